#include "src/connections/reconnect.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/db_operations.h"
#include "src/kit/failure_text.h"
#include "src/kit/navigation.h"
#include "src/kit/status_line.h"
#include "src/workspace/explorer.h"
#include "src/workspace/query.h"

namespace korvane {

using namespace platform;

void reconnectLastSession() {
  auto& s = app();
  // A value planted in the clear (or one that no longer decrypts) counts as nothing stored.
  std::string uri = getProtectedAppState("lastConnUri");
  std::string name = getAppState("lastConnName");
  if (uri.empty()) return;

  setStatus("Reconnecting...", false);
  if (!connectMongo(uri)) {
    // connectMongo keeps its failure text free of passwords.
    if (!s.lastConnectError.empty()) {
      setStatus(failureStatus("Reconnect failed: ", s.lastConnectError), true);
    } else {
      clearStatus();
    }
    return;
  }
  clearStatus();

  std::string label = name.empty() ? "Server" : name;
  s.currentConnectionName = label;
  ui_text_set_string(s.connectionLabel, label);
  showScreen(kWorkspaceScreenNumber);
  loadDatabases();

  std::string database = getAppState("lastDb");
  std::string collection = getAppState("lastColl");
  if (database.empty() || collection.empty()) return;
  s.currentDatabase = database;
  s.currentCollection = collection;
  ui_textfield_set_string(s.databaseField, database);
  ui_textfield_set_string(s.collectionField, collection);
  runQuery(database, collection, "{}");
}

}  // namespace korvane
