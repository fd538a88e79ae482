#include "platform/process/process.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/qt_pump.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"

namespace korvane::platform {

void process_start(const char* programName) {
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[64];
  std::snprintf(name, sizeof name, "%s", programName);
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  ui_use_installed_font_families();
  runtime_attach_qt();
  // libmongoc (with OpenSSL and the SASL plug-ins it starts) and libcurl are loaded and
  // initialised by the client layers with the first connection and the first request: the first
  // frame needs neither.
}

void process_exit(int code) {
  // A usage request may still be running on a worker: wait briefly, then leave it behind.
  runtime_stop(1500);
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace korvane::platform
