/*
 * Handles the presses of Run Query and Disconnect. Both work on the shared state from app(): one
 * reads the query fields and passes their texts to runQuery, the other takes the connection's
 * state apart step by step and ends on the connections screen.
 */
#include "src/workspace/workspace_actions.h"

#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/explorer.h"
#include "src/workspace/query.h"

namespace korvane {

using namespace platform;

// Only a truly empty text is replaced; a single space, for example, is passed on as it stands.
std::string filterForQuery(const std::string& fieldText) {
  return fieldText.empty() ? "{}" : fieldText;
}

void runQueryFromFields() {
  const auto& s = app();
  std::string database = ui_textfield_get_string(s.databaseField);
  std::string collection = ui_textfield_get_string(s.collectionField);
  std::string filter = filterForQuery(ui_textfield_get_string(s.filterField));
  runQuery(database, collection, filter);
}

void disconnect() {
  // The function hands itself over as the action to ask about; a true result ends this call before
  // any state has changed.
  if (askBeforeDiscardingEdits(disconnect)) return;
  auto& s = app();
  if (s.currentClient != kNoHandle) {
    try {
      waitFor(mongo_client_close(s.currentClient));
    } catch (const PromiseRejected&) {
      // A failed close still leaves no client of ours open.
    }
    // Cleared whether the close succeeded or was rejected, so a second disconnect skips the close.
    s.currentClient = kNoHandle;
  }
  s.serverConnectionOpen = false;
  // Cards and the document panel built under the closed connection must not act any more.
  ++s.connectionEpoch;
  // The state is emptied before the explorer is drawn again, or the old entries would be drawn.
  resetExplorerState(s.explorerState, {});
  renderExplorer();
  for (const char* key : {"lastConnId", "lastConnUri", "lastConnName", "lastDb", "lastColl"}) {
    setAppState(key, "");
  }
  showScreen(kConnectionsScreenNumber);
}

}  // namespace korvane
