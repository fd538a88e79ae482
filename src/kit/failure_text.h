// How a failure reads on the screen: what failed, then why, each said once.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// `prefix` followed by `reason`, without the reason's own opening clause when that only says
// again that an operation failed: "Update failed: " with the client's "Update failed: E" reads
// "Update failed: E"; the connect's check "List databases failed: E" under "Connection failed: "
// reads "Connection failed: E". Clauses that say why ("Failed to parse URI: ", "Invalid filter
// JSON: ") stay.
std::string failureStatus(std::string_view prefix, std::string_view reason);

}  // namespace korvane
