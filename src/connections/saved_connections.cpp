#include "src/connections/saved_connections.h"

#include <exception>
#include <memory>
#include <vector>

#include "platform/ui/ui.h"
#include "src/connections/connection_form.h"
#include "src/connections/mask_uri.h"
#include "src/data/connection_store.h"
#include "src/db_operations.h"
#include "src/kit/failure_text.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"
#include "src/kit/status_line.h"
#include "src/workspace/explorer.h"

namespace korvane {

using namespace platform;

namespace {

// One saved connection as a card's handlers hold it, copied when the card is built.
struct CardEntry {
  std::string id, name, host, port, uri;
};

// The widgets of one card that its handlers change.
struct CardWidgets {
  UiHandle title = kNoHandle, question = kNoHandle, yesDelete = kNoHandle, cancel = kNoHandle;
};

void setBackground(UiHandle widget, const Rgb& c) {
  ui_widget_set_background(widget, c.r, c.g, c.b, 1);
}

UiHandle uiText(const std::string& text, double size, const Rgb& color, double alpha = 1) {
  return uiFontText(text, size, -1, color, alpha);
}

void connectSavedConnection(const CardEntry& entry, UiHandle title) {
  auto& s = app();
  std::string uri = connectionConnectUri(entry.host, entry.port, entry.uri);
  std::string shownName = connectionDisplayName(entry.name);
  setStatus("Connecting...", false);
  ui_text_set_string(title, shownName + " \u2014 connecting...");
  bool connected = connectMongo(uri);
  ui_text_set_string(title, shownName);
  if (!connected) {
    // connectMongo keeps its failure text free of passwords.
    setStatus(failureStatus("Connection failed: ", s.lastConnectError), true);
    return;
  }
  clearStatus();
  std::string topBarName = connectionTopBarName(entry.name);
  s.currentConnectionName = topBarName;
  ui_text_set_string(s.connectionLabel, topBarName);
  setAppState("lastConnId", entry.id);
  setAppState("lastConnUri", uri);
  setAppState("lastConnName", topBarName);
  showScreen(kWorkspaceScreenNumber);
  loadDatabases();
}

void askRemoveConnection(const CardWidgets& w) {
  ui_text_set_string(w.question, "Remove this connection?");
  ui_widget_set_hidden(w.question, false);
  ui_widget_set_hidden(w.yesDelete, false);
  ui_widget_set_hidden(w.cancel, false);
  // While it asks, the keyboard is on the answer that loses nothing.
  ui_widget_focus(w.cancel);
}

void cancelRemoveConnection(const CardWidgets& w) {
  ui_widget_set_hidden(w.question, true);
  ui_widget_set_hidden(w.yesDelete, true);
  ui_widget_set_hidden(w.cancel, true);
  // Answered, the keyboard is on the screen, where no key acts on a card.
  ui_widget_focus(app().connectionsScreen);
}

void removeConnectionConfirmed(const std::string& id) {
  deleteConnection(id);
  // The entry holds the full URI, password included: it goes with the connection.
  ui_prefs_remove(savedConnectionPrefsKey(id));
  loadConnections();
  renderConnections();
}

UiHandle buildCard(const CardEntry& entry) {
  const Palette& p = app().palette;

  UiHandle accentBar = ui_vstack_create(0);
  setBackground(accentBar, p.accent);
  ui_widget_set_corner_radius(accentBar, 3);
  ui_widget_set_edge_insets(accentBar, 20, 3, 20, 3);

  CardWidgets w;
  w.title = headingText(connectionDisplayName(entry.name), 15, true);
  UiHandle address = monoMutedText(connectionAddress(entry.host, entry.port, entry.uri), 11);
  UiHandle textColumn = ui_vstack_create(3);
  ui_widget_add_child(textColumn, w.title);
  ui_widget_add_child(textColumn, address);

  UiHandle connect = ui_button_create(
      "Connect", [entry, title = w.title] { connectSavedConnection(entry, title); });

  w.question = uiText("", 11, p.error);
  ui_widget_set_hidden(w.question, true);
  w.yesDelete = ui_button_create("Yes, delete", [id = entry.id] { removeConnectionConfirmed(id); });
  ui_button_set_bordered(w.yesDelete, false);
  ui_button_set_text_color(w.yesDelete, p.error.r, p.error.g, p.error.b, 1);
  ui_widget_set_hidden(w.yesDelete, true);
  // The handle is known only after the button exists; the handler reads it from the copy.
  auto widgets = std::make_shared<CardWidgets>();
  w.cancel = ui_button_create("Cancel", [widgets] { cancelRemoveConnection(*widgets); });
  ui_button_set_bordered(w.cancel, false);
  ui_button_set_text_color(w.cancel, p.secondaryText.r, p.secondaryText.g, p.secondaryText.b, 1);
  ui_widget_set_hidden(w.cancel, true);
  *widgets = w;
  UiHandle remove = dangerButton("Remove", [w] { askRemoveConnection(w); });

  UiHandle row = ui_hstack_create(12);
  for (UiHandle child : {accentBar, textColumn, ui_spacer_create(), w.question, w.yesDelete,
                         w.cancel, remove, connect}) {
    ui_widget_add_child(row, child);
  }

  UiHandle card = ui_vstack_create(0);
  ui_widget_add_child(card, row);
  setBackground(card, p.surface);
  ui_widget_set_corner_radius(card, 10);
  ui_widget_set_edge_insets(card, 12, 16, 12, 16);
  return card;
}

UiHandle buildWelcomePanel() {
  const Palette& p = app().palette;
  UiHandle panel = ui_vstack_create(16);
  setBackground(panel, p.surface);
  ui_widget_set_corner_radius(panel, 14);
  ui_widget_set_edge_insets(panel, 32, 36, 28, 36);

  UiHandle title = uiText("Welcome to Korvane", 24, p.text);
  ui_widget_set_font_weight(title, 24, 0.5);
  UiHandle description = uiText(
      "Connect to your MongoDB instance to browse databases, query collections, and manage "
      "documents.",
      14, p.mutedText);

  UiHandle chips = ui_vstack_create(8);
  UiHandle firstRow = ui_hstack_create(8);
  ui_widget_add_child(firstRow, featureChip("Databases & Collections"));
  ui_widget_add_child(firstRow, featureChip("Query & Filter"));
  UiHandle secondRow = ui_hstack_create(8);
  ui_widget_add_child(secondRow, featureChip("Edit & Insert"));
  ui_widget_add_child(secondRow, featureChip("Index Viewer"));
  ui_widget_add_child(chips, firstRow);
  ui_widget_add_child(chips, secondRow);

  UiHandle button = ui_button_create("+ New Connection", showConnectionForm);
  ui_button_set_text_color(button, kOnAccent.r, kOnAccent.g, kOnAccent.b, 1);
  setBackground(button, p.accent);
  ui_widget_set_corner_radius(button, 8);
  ui_widget_set_edge_insets(button, 12, 20, 12, 20);

  for (UiHandle child : {title, description, chips, button}) ui_widget_add_child(panel, child);

  if (getAppState("analyticsNoticeShown").empty()) {
    ui_widget_add_child(panel, uiText("Korvane sends anonymous usage statistics to help improve "
                                      "the app. You can change this in About.",
                                      11, p.mutedText, 0.8));
    setAppState("analyticsNoticeShown", "1");
  }
  return panel;
}

}  // namespace

std::string savedConnectionPrefsKey(const std::string& id) {
  return "korvane-conn-" + id;
}

std::string connectionDisplayName(const std::string& name) {
  std::string shown = maskUri(name);
  return shown.empty() ? "Untitled" : shown;
}

std::string connectionTopBarName(const std::string& name) {
  std::string shown = maskUri(name);
  return shown.empty() ? "Server" : shown;
}

std::string connectionAddress(const std::string& host, const std::string& port,
                              const std::string& uri) {
  return uri.empty() ? host + ":" + port : maskUri(uri);
}

std::string connectionConnectUri(const std::string& host, const std::string& port,
                                 const std::string& uri) {
  return uri.empty() ? "mongodb://" + host + ":" + port : uri;
}

void loadConnections() {
  std::vector<SavedConnection> records;
  try {
    records = getConnections();
  } catch (...) {
    records.clear();
  }
  const bool web = connectionStore().isWeb();
  ConnectionCache cache;
  for (const SavedConnection& r : records) {
    if (r.id.empty()) continue;
    cache.ids.push_back(r.id);
    cache.names.push_back(r.name.empty() ? "Untitled" : r.name);
    cache.hosts.push_back(r.host.empty() ? "localhost" : r.host);
    cache.ports.push_back(r.port == 0 ? "27017" : std::to_string(r.port));
    std::string uri = r.connectionString;
    if (uri.empty() && !web) {
      try {
        uri = ui_prefs_get(savedConnectionPrefsKey(r.id)).value_or("");
      } catch (...) {
        uri.clear();
      }
    }
    cache.uris.push_back(std::move(uri));
  }
  // Replaced whole: a handler made from an earlier load keeps its own copy.
  app().connectionCache = std::move(cache);
}

UiHandle featureChip(const std::string& label) {
  const auto& s = app();
  UiHandle text = uiText(label, 12, s.palette.accent);
  ui_widget_set_font_weight(text, 12, 0.4);
  UiHandle chip = ui_vstack_create(0);
  ui_widget_add_child(chip, text);
  setBackground(chip, s.isDarkMode ? kChipDark : kChipLight);
  ui_widget_set_corner_radius(chip, 8);
  ui_widget_set_edge_insets(chip, 6, 14, 6, 14);
  return chip;
}

namespace {

void fillConnectionsList() {
  auto& s = app();
  ui_widget_clear_children(s.connectionsList);
  const ConnectionCache& cache = s.connectionCache;
  if (cache.names.empty()) {
    UiHandle panel = buildWelcomePanel();
    ui_widget_add_child(s.connectionsList, panel);
    ui_widget_set_flag_b(panel);
    return;
  }
  ui_widget_add_child(s.connectionsList, headingText("Your Connections", 16, true));
  for (size_t i = 0; i < cache.names.size(); ++i) {
    CardEntry entry{cache.ids[i], cache.names[i], cache.hosts[i], cache.ports[i], cache.uris[i]};
    UiHandle card = buildCard(entry);
    ui_widget_add_child(s.connectionsList, card);
    ui_widget_set_flag_b(card);
  }
  ui_widget_add_child(s.connectionsList, accentButton("+ New Connection", showConnectionForm));
}

}  // namespace

void renderConnections() {
  // A card's control that had the keyboard goes with the list: the keyboard stays on the screen.
  moveFocusOnLeaving(app().connectionsList, app().connectionsScreen, fillConnectionsList);
}

}  // namespace korvane
