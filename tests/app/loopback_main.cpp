// The program as the end-to-end tests run it: the real one in every respect but its service,
// which is a fake on this machine's loopback at a port fixed when the tests are built.
#include <string>

#include "app/Application.h"

int main(int argc, char** argv) {
  return pelmiro::RunPelmiro(argc, argv, "127.0.0.1:" + std::to_string(PELMIRO_LOOPBACK_PORT));
}
