#include "src/workspace/explorer.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"
#include "src/data/connection_store.h"
#include "src/db_operations.h"
#include "src/kit/screen_kit.h"
#include "src/kit/status_line.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/query.h"

namespace korvane {

using namespace platform;

namespace {

ExplorerListings& listings() {
  static ExplorerListings l;
  return l;
}

std::vector<std::string> listDatabases() {
  return listings().databases ? listings().databases() : fetchDatabases();
}

std::vector<std::string> listCollections(const std::string& database) {
  return listings().collections ? listings().collections(database) : fetchCollections(database);
}

// The chevron of a database row and the bullet of a collection row.
constexpr const char* kExpandedChevron = "\u2304";
constexpr const char* kCollapsedChevron = "\u203A";
constexpr const char* kCollectionBullet = "\u25E6";

UiHandle mutedLine(const std::string& text, double size, double top, double side, double bottom) {
  UiHandle line = mutedText(text, size);
  ui_widget_set_edge_insets(line, top, side, bottom, side);
  return line;
}

// The sidebar's buttons as last built, each with what it stands for ("db" and the database,
// "coll" and the database and collection, "refresh"), so that a rebuild gives the keyboard back
// to the button standing for the same thing.
struct KeyboardRows {
  std::vector<std::pair<UiHandle, std::string>> buttons;
  // What the button that had the keyboard stood for, until the rebuild.
  std::string focused;
};

KeyboardRows& keyboardRows() {
  static KeyboardRows rows;
  return rows;
}

void noteFocusedRow() {
  // Most rebuilds find the keyboard elsewhere: one look at the list spares a look at every row.
  if (!ui_widget_has_focus(app().explorerList)) return;
  for (const auto& [button, key] : keyboardRows().buttons) {
    if (ui_widget_has_focus(button)) {
      keyboardRows().focused = key;
      return;
    }
  }
}

UiHandle rowButton(UiHandle button, std::string key) {
  keyboardRows().buttons.emplace_back(button, std::move(key));
  return button;
}

// After a rebuild: the keyboard goes to the same row's new button, or to the sidebar when that
// row is gone, never to whatever control comes next.
void restoreFocusedRow() {
  auto& rows = keyboardRows();
  if (rows.focused.empty()) return;
  UiHandle target = app().explorerSidebar;
  for (const auto& [button, key] : rows.buttons) {
    if (key == rows.focused) target = button;
  }
  rows.focused.clear();
  ui_widget_focus(target);
}

// A flat button labelled with a database or collection name, in the text colour.
UiHandle nameButton(const std::string& name, std::function<void()> onClick) {
  UiHandle button = ui_button_create(name, std::move(onClick));
  ui_button_set_bordered(button, false);
  const Rgb& c = app().palette.text;
  ui_button_set_text_color(button, c.r, c.g, c.b, 1);
  return button;
}

UiHandle row(UiHandle mark, UiHandle button, double top, double side, double bottom) {
  UiHandle r = ui_hstack_create(6);
  ui_widget_add_child(r, mark);
  ui_widget_add_child(r, button);
  ui_widget_add_child(r, ui_spacer_create());
  ui_widget_set_edge_insets(r, top, side, bottom, side);
  return r;
}

}  // namespace

void resetExplorerState(ExplorerState& state, std::vector<std::string> databases) {
  state.databases = std::move(databases);
  state.expandedIndex = -1;
  state.loadedIndices = {};
  state.collectionLists = {};
}

void storeCollections(ExplorerState& state, int position, const std::vector<std::string>& names) {
  std::vector<int> indices;
  std::vector<std::string> collections;
  for (size_t k = 0; k < state.loadedIndices.size(); ++k) {
    if (state.loadedIndices[k] == position) continue;
    indices.push_back(state.loadedIndices[k]);
    collections.push_back(state.collectionLists[k]);
  }
  for (const auto& name : names) {
    indices.push_back(position);
    collections.push_back(name);
  }
  state.loadedIndices = std::move(indices);
  state.collectionLists = std::move(collections);
}

bool isDatabaseLoaded(const ExplorerState& state, int position) {
  for (int index : state.loadedIndices) {
    if (index == position) return true;
  }
  return false;
}

std::vector<std::string> collectionsOfDatabase(const ExplorerState& state, int position) {
  std::vector<std::string> names;
  for (size_t k = 0; k < state.loadedIndices.size(); ++k) {
    if (state.loadedIndices[k] == position) names.push_back(state.collectionLists[k]);
  }
  return names;
}

void setExplorerListings(ExplorerListings l) {
  listings() = std::move(l);
}

void loadDatabases() {
  auto& s = app();
  noteFocusedRow();
  ui_widget_clear_children(s.explorerList);
  ui_widget_add_child(s.explorerList, mutedLine("Loading databases...", 12, 8, 12, 8));
  std::vector<std::string> names = listDatabases();
  resetExplorerState(s.explorerState, std::move(names));
  renderExplorer();
}

void expandDatabase(int position) {
  auto& state = app().explorerState;
  if (position < 0 || position >= static_cast<int>(state.databases.size())) return;
  // The name is taken before the wait; the lists are read after it.
  std::string name = state.databases[position];
  std::vector<std::string> names = listCollections(name);
  storeCollections(app().explorerState, position, names);
  renderExplorer();
}

bool isDatabaseLoaded(int position) {
  return isDatabaseLoaded(app().explorerState, position);
}

std::vector<std::string> collectionsOfDatabase(int position) {
  return collectionsOfDatabase(app().explorerState, position);
}

void renderExplorer() {
  const auto& s = app();
  const Palette& p = s.palette;
  UiHandle list = s.explorerList;
  noteFocusedRow();
  keyboardRows().buttons.clear();
  ui_widget_clear_children(list);

  UiHandle heading = headingText("Explorer", 13, true);
  ui_widget_set_edge_insets(heading, 6, 12, 10, 12);
  ui_widget_add_child(list, heading);

  if (s.explorerState.databases.empty()) {
    ui_widget_add_child(list, mutedLine("No databases", 12, 4, 12, 4));
    restoreFocusedRow();
    return;
  }

  // Copies: a handler made here may replace the state while this redraw's rows still exist.
  const std::vector<std::string> databases = s.explorerState.databases;
  const int expanded = s.explorerState.expandedIndex;
  for (int i = 0; i < static_cast<int>(databases.size()); ++i) {
    bool isExpanded = expanded == i;
    UiHandle chevron = ui_text_create(isExpanded ? kExpandedChevron : kCollapsedChevron);
    ui_widget_set_font_size(chevron, 14);
    ui_widget_set_font_weight(chevron, 14, 0.3);
    ui_text_set_color(chevron, p.mutedText.r, p.mutedText.g, p.mutedText.b, 1);
    UiHandle button =
        rowButton(nameButton(databases[i], [i] { toggleDatabase(i); }), "db\n" + databases[i]);
    ui_widget_add_child(list, row(chevron, button, 5, 12, 5));
    if (!isExpanded) continue;

    std::vector<std::string> names = collectionsOfDatabase(s.explorerState, i);
    if (names.empty()) {
      ui_widget_add_child(list, mutedLine("Loading...", 11, 3, 36, 3));
      continue;
    }
    for (const auto& name : names) {
      UiHandle bullet = ui_text_create(kCollectionBullet);
      ui_widget_set_font_size(bullet, 10);
      ui_text_set_color(bullet, p.secondaryText.r, p.secondaryText.g, p.secondaryText.b, 1);
      UiHandle collectionButton = rowButton(
          nameButton(name, [database = databases[i], name] { selectCollection(database, name); }),
          "coll\n" + databases[i] + "\n" + name);
      ui_widget_add_child(list, row(bullet, collectionButton, 3, 36, 3));
    }
  }

  UiHandle refresh = rowButton(plainButton("Refresh", [] { refreshExplorer(); }), "refresh");
  ui_widget_set_edge_insets(refresh, 8, 12, 8, 12);
  ui_widget_add_child(list, refresh);
  restoreFocusedRow();
}

void toggleDatabase(int position) {
  auto& state = app().explorerState;
  if (state.expandedIndex == position) {
    // Collapsing keeps the collections stored.
    state.expandedIndex = -1;
    renderExplorer();
    return;
  }
  state.expandedIndex = position;
  renderExplorer();
  if (!isDatabaseLoaded(state, position)) expandDatabase(position);
}

void selectCollection(const std::string& database, const std::string& collection) {
  if (askBeforeDiscardingEdits([=] { selectCollection(database, collection); })) return;
  auto& s = app();
  s.currentDatabase = database;
  s.currentCollection = collection;
  // Stored before the query runs, so the next start reopens it even when the query fails.
  setAppState("lastDb", database);
  setAppState("lastColl", collection);
  ui_textfield_set_string(s.databaseField, database);
  ui_textfield_set_string(s.collectionField, collection);
  setStatus("Loading " + database + "." + collection + "...", false);
  runQuery(database, collection, "{}");
  clearStatus();
}

void refreshExplorer() {
  loadDatabases();
}

}  // namespace korvane
