/*
 * Isolates HOME and the XDG folders before gtest reads its arguments and runs any test.
 */
#include <gtest/gtest.h>

#include "ScratchDir.h"

int main(int argc, char** argv) {
  pelmiro::test::IsolateFromUserFiles();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
