#include <gtest/gtest.h>

#include <QApplication>

#include "ScratchDir.h"

// Widget tests run without a display; the resources of the static GUI library are pulled in.
int main(int argc, char** argv) {
  pelmiro::test::IsolateFromUserFiles();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(pelmiro);
  Q_INIT_RESOURCE(dialogs);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
