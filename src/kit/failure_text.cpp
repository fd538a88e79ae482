#include "src/kit/failure_text.h"

namespace korvane {
namespace {

// The client's and the companion server's clauses that only name the operation that failed.
constexpr std::string_view kOperationClauses[] = {
    "Update failed: ",
    "Delete failed: ",
    "Find failed: ",
    "Failed to connect: ",
    "List databases failed: ",
    "List collections failed: ",
    "Failed to list databases: ",
    "Failed to list collections: ",
    "Connection failed: ",
    "Save failed: ",
};

}  // namespace

std::string failureStatus(std::string_view prefix, std::string_view reason) {
  for (std::string_view clause : kOperationClauses) {
    if (reason.size() > clause.size() && reason.substr(0, clause.size()) == clause) {
      reason.remove_prefix(clause.size());
      break;
    }
  }
  std::string text(prefix);
  text.append(reason);
  return text;
}

}  // namespace korvane
