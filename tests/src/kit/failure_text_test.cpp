/*
 * Runs failureStatus over a table of prefix, reason and expected line: an opening clause of the
 * reason that only says again that something failed gives way to the prefix, while one that says
 * why is kept after it.
 */
#include "src/kit/failure_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(FailureTextTest, WhatFailedIsSaidOnce) {
  struct Row {
    const char *prefix, *reason, *shown;
  };
  // The words "Failed to" don't decide by themselves: "Failed to connect: " is dropped, "Failed to
  // parse URI: " stays.
  const Row rows[] = {
      {"Update failed: ", "Update failed: no such field", "Update failed: no such field"},
      {"Delete failed: ", "Delete failed: not authorized", "Delete failed: not authorized"},
      {"Failed to list databases: ", "List databases failed: refused",
       "Failed to list databases: refused"},
      {"Failed to list collections: ", "List collections failed: refused",
       "Failed to list collections: refused"},
      {"Connection failed: ", "List databases failed: not authorized",
       "Connection failed: not authorized"},
      {"Reconnect failed: ", "Failed to connect: no SRV record", "Reconnect failed: no SRV record"},
      {"Save failed: ", "Find failed: gone", "Save failed: gone"},
      // Clauses that say why stay; so does a reason that is only a clause.
      {"Update failed: ", "Invalid update JSON: x", "Update failed: Invalid update JSON: x"},
      {"Connection failed: ", "Failed to parse URI: bad",
       "Connection failed: Failed to parse URI: bad"},
      {"Update failed: ", "Update failed: ", "Update failed: Update failed: "},
      {"Delete failed: ", "Invalid collection handle", "Delete failed: Invalid collection handle"},
  };
  // The reason is printed on a mismatch because it differs in each row, while prefixes repeat.
  for (const Row& r : rows) EXPECT_EQ(failureStatus(r.prefix, r.reason), r.shown) << r.reason;
}

}  // namespace
}  // namespace korvane
