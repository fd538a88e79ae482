/*
 * Takes a find from the request to the results list, leaving early with a message there when a
 * check fails. The query is stored in the app state first, because renderResults reads the names
 * and filter back from it for the header and the cards.
 */
#include "src/workspace/query.h"

#include "platform/mongo/mongo.h"
#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/data/telemetry.h"
#include "src/db_operations.h"
#include "src/kit/screen_kit.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/results.h"

namespace korvane {

using namespace platform;

void runQuery(const std::optional<std::string>& database,
              const std::optional<std::string>& collection,
              const std::optional<std::string>& filter) {
  // The capture copies all three arguments, so the postponed rerun does not depend on the caller's
  // strings.
  if (askBeforeDiscardingEdits([=] { runQuery(database, collection, filter); })) return;
  auto& s = app();
  ui_widget_clear_children(s.resultsList);
  if (s.currentClient == kNoHandle && !s.serverConnectionOpen) {
    ui_widget_add_child(s.resultsList, mutedText("Not connected to MongoDB.", 13));
    return;
  }
  if (!database || database->empty() || !collection || collection->empty()) {
    ui_widget_add_child(s.resultsList, mutedText("Enter both database and collection names.", 13));
    return;
  }
  s.currentDatabase = *database;
  s.currentCollection = *collection;
  // Only an absent filter becomes "{}"; an empty string is stored as it is.
  s.currentFilter = filter.value_or("{}");
  ui_text_set_string(s.resultTitle, *database + "." + *collection);
  ui_widget_set_hidden(s.resultTitle, false);
  ui_widget_add_child(s.resultsList, mutedText("Querying...", 13));

  // A filter that is not a JSON object is the user's typo, not a query: show the error and
  // neither count nor send it.
  if (filter) {
    std::string error = platform::mongo_filter_error(*filter);
    if (!error.empty()) {
      // Shaped as an error object so renderResults shows an "Error: " card; escaping keeps quotes
      // in the message from breaking the JSON.
      renderResults("{\"error\":\"" + escapeJsonText(error) + "\"}");
      return;
    }
  }
  trackQuery();
  renderResults(findDocuments(*database, *collection, filter));
}

}  // namespace korvane
