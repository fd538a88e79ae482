// Test main for suites that need Qt: one QApplication on the main (UI) thread, run time attached.
#include <gtest/gtest.h>
#include <QApplication>

#include "platform/runtime/qt_pump.h"
#include "platform/runtime/runtime.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  int qtArgc = 1;
  char name[] = "korvane-tests";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  korvane::platform::runtime_attach_qt();
  int rc = RUN_ALL_TESTS();
  korvane::platform::runtime_stop();
  return rc;
}
