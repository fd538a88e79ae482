// main() of the benchmarks that drive the application's window: a QApplication joined to the
// run time's completion queue, then every benchmark asked for.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "platform/runtime/qt_pump.h"
#include "platform/runtime/runtime.h"

namespace korvane::bench {

inline void runWithApplication(int argc, char** argv, const char* programName) {
  // The platform of the environment; offscreen only where there is no display at all.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int qtArgc = 1;
  std::string name = programName;
  char* qtArgv[] = {name.data(), nullptr};
  QApplication app(qtArgc, qtArgv);
  platform::runtime_attach_qt();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// The same for the benchmarks that time the editor from a key to its frame: always offscreen
// unless a platform is named, rows registered once the application exists, and the run time's
// workers stopped before the application goes.
inline void runEditorLatency(int argc, char** argv, const char* programName,
                             void (*registerRows)()) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  std::string name = programName;
  char* qtArgv[] = {name.data(), nullptr};
  QApplication app(qtArgc, qtArgv);
  platform::runtime_attach_qt();
  registerRows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::runtime_stop();
}

}  // namespace korvane::bench
