// Running a find from the workspace and showing its outcome in the results list.
#pragma once

#include <optional>
#include <string>

namespace korvane {

// Checks the connection and the names, records the query as the last one, reports the usage
// event and shows the documents found. Refusals and failures are shown in the results list.
void runQuery(const std::optional<std::string>& database,
              const std::optional<std::string>& collection,
              const std::optional<std::string>& filter);

}  // namespace korvane
