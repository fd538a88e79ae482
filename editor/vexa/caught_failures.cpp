/*
 * Counts a caught failure in module state and prints it to stderr, rethrowing the exception in
 * flight to learn its type; a thrown value outside std::exception still gets a line, without a
 * message.
 */
#include "editor/vexa/caught_failures.h"

#include <cstdio>
#include <exception>

#include "platform/runtime/module_state.h"

namespace korvane::editor {
namespace {

struct CaughtFailures {
  int count = 0;
};

}  // namespace

void reportCaughtFailure(const char* where) noexcept {
  ++platform::moduleState<CaughtFailures>().count;
  try {
    throw;  // the exception being handled, to read its message
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane: %s failed: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "korvane: %s failed\n", where);
  }
}

int caughtFailureCount() {
  return platform::moduleState<CaughtFailures>().count;
}

}  // namespace korvane::editor
