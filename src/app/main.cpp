// Process entry: the program, with the service it was built for.
#include "BuildConfig.h"
#include "app/Application.h"

int main(int argc, char** argv) {
  return pelmiro::RunPelmiro(argc, argv, pelmiro::build::ServiceHost);
}
