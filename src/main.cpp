// Korvane's entry point. The command line is not read.
#include "platform/process/process.h"
#include "src/startup.h"

int main() {
  korvane::platform::process_start("korvane");
  int code = korvane::startApplication();
  korvane::platform::process_exit(code);
}
