/*
 * Checks the explorer sidebar from the inside out: first the bare state functions, then the
 * application's explorer fed by fake listings, then the whole application against a test server.
 * In the fake-listing tests, loadDatabases() or a click calls a listing callback, the answer lands
 * in app().explorerState, and the rows are redrawn into app().explorerList. Small readers turn
 * that widget tree back into strings, so the expectations compare what is shown as well as what is
 * stored. The state and widgets hang off the shared app(), so the fixture sets them up before a
 * test and resets the listings and explorer state afterwards.
 */
#include "src/workspace/explorer.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/mongo/mongo.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/kit/status_line.h"
#include "support/mongo_test_server.h"
#include "tests/src/data/store_test_support.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace platform;
using Names = std::vector<std::string>;

// ---- The state alone ----

TEST(ExplorerStateTest, StoringCollectionsKeepsOneRunPerDatabaseInFetchOrder) {
  ExplorerState s;
  resetExplorerState(s, {"x", "y", "z"});
  storeCollections(s, 0, {"a", "b"});
  storeCollections(s, 2, {"c"});
  // The two vectors run in parallel: entry i of loadedIndices is the position of the database that
  // owns entry i of collectionLists. Here "a" and "b" belong to position 0 and "c" to position 2.
  EXPECT_EQ(s.loadedIndices, (std::vector<int>{0, 0, 2}));
  EXPECT_EQ(s.collectionLists, (Names{"a", "b", "c"}));
  EXPECT_EQ(collectionsOfDatabase(s, 0), (Names{"a", "b"}));
  EXPECT_EQ(collectionsOfDatabase(s, 2), (Names{"c"}));
  // Position 1 exists but was not fetched, -1 is the value for nothing expanded, and 7 lies past
  // the three databases. The lookups must answer quietly for each.
  for (int p : {1, -1, 7}) {
    EXPECT_TRUE(collectionsOfDatabase(s, p).empty()) << p;
    EXPECT_FALSE(isDatabaseLoaded(s, p)) << p;
  }

  // Fetched again: the old run goes, the new one is appended at the end.
  storeCollections(s, 0, {"a", "b", "d"});
  EXPECT_EQ(s.loadedIndices, (std::vector<int>{2, 0, 0, 0}));
  EXPECT_EQ(s.collectionLists, (Names{"c", "a", "b", "d"}));

  // An empty answer drops what was stored and leaves the database not loaded.
  storeCollections(s, 2, {});
  // Loaded means that at least one collection is stored, so an empty answer cannot be told from a
  // database that was not fetched yet. The sidebar's repeated fetching of empty databases follows
  // from this.
  EXPECT_FALSE(isDatabaseLoaded(s, 2));
  EXPECT_EQ(s.loadedIndices, (std::vector<int>{0, 0, 0}));

  // Resetting with the very same names must still clear the expansion and the stored runs, since
  // positions from an earlier listing may no longer mean the same database.
  s.expandedIndex = 0;
  resetExplorerState(s, {"x", "y", "z"});
  EXPECT_EQ(s.expandedIndex, -1);
  EXPECT_TRUE(s.loadedIndices.empty());
  EXPECT_TRUE(s.collectionLists.empty());
  EXPECT_FALSE(isDatabaseLoaded(s, 0));
}

// ---- The application's explorer, with fake listings ----

std::string colorText(const std::optional<UiColor>& c) {
  // A missing colour prints as "-", which keeps it apart from a colour whose components are all
  // zero.
  if (!c) return "-";
  std::ostringstream out;
  out << c->r << "," << c->g << "," << c->b << "," << c->a;
  return out.str();
}

const char* kindName(UiKind kind) {
  switch (kind) {
    case UiKind::VStack:
      return "VStack";
    case UiKind::HStack:
      return "HStack";
    case UiKind::Spacer:
      return "Spacer";
    case UiKind::Text:
      return "Text";
    case UiKind::Button:
      return "Button";
    default:
      return "Other";
  }
}

// One line per widget, indented by depth: kind, text and the styling the sidebar sets. Fonts are
// shown for texts only, the family only when one was asked for.
void describe(UiHandle w, int depth, std::ostringstream& out) {
  UiKind kind = ui_inspect_kind(w);
  UiInsets in = ui_inspect_edge_insets(w);
  out << std::string(depth * 2, ' ') << kindName(kind) << " '" << ui_inspect_text(w)
      << "' color=" << colorText(ui_inspect_text_color(w));
  if (kind == UiKind::Text) {
    UiFontInfo font = ui_inspect_font(w);
    out << " font=" << (font.family == app().uiFontFamily ? font.family : "") << "/" << font.size
        << "/" << font.weight;
  }
  out << " insets=" << in.top << "," << in.left << "," << in.bottom << "," << in.right;
  if (kind == UiKind::Button) out << " bordered=" << ui_inspect_bordered(w);
  if (kind == UiKind::HStack) out << " spacing=" << ui_inspect_spacing(w);
  out << (ui_inspect_hidden(w) ? " hidden" : "") << "\n";
  // Each widget is written before its children, in child order, so a swapped, missing or leftover
  // widget changes the text.
  for (UiHandle c : ui_inspect_children(w)) describe(c, depth + 1, out);
}

std::string describeTree(UiHandle w) {
  std::ostringstream out;
  describe(w, 0, out);
  return out.str();
}

// The rows of the sidebar as short texts: "Explorer", "› db", "  ◦ coll", "Loading...".
Names rowsOf(UiHandle list) {
  Names rows;
  for (UiHandle child : ui_inspect_children(list)) {
    // Heading, message lines and Refresh are single widgets and give their own text. Database and
    // collection rows are stacks with the mark at child 0 and the name button at child 1.
    if (ui_inspect_kind(child) != UiKind::HStack) {
      rows.push_back(ui_inspect_text(child));
      continue;
    }
    auto parts = ui_inspect_children(child);
    std::string mark = ui_inspect_text(parts.at(0));
    std::string name = ui_inspect_text(parts.at(1));
    rows.push_back(mark == "\u25E6" ? "  \u25E6 " + name : mark + " " + name);
  }
  return rows;
}

// The button of the row whose label is `label`.
UiHandle rowButton(UiHandle list, const std::string& label) {
  // The first match wins, so of two databases with one name only the upper can be reached this
  // way. Plain texts such as "Loading..." are passed over because they are neither buttons nor
  // stacks.
  for (UiHandle child : ui_inspect_children(list)) {
    if (ui_inspect_kind(child) == UiKind::Button && ui_inspect_text(child) == label) return child;
    if (ui_inspect_kind(child) != UiKind::HStack) continue;
    UiHandle button = ui_inspect_children(child).at(1);
    if (ui_inspect_text(button) == label) return button;
  }
  return kNoHandle;
}

// A sidebar, query fields and status line of their own, a store in a temporary working
// directory and fake listings that count their calls.
class ExplorerTest : public korvane::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    cwd_ = fs::current_path();
    // The working directory changes before the store is initialised, so that the store is created
    // in the temporary directory and not where the test was started.
    fs::current_path(dir_);
    init_src_data_connection_store();
    auto& s = app();
    s.palette.text = {0.9, 0.9, 0.9};
    s.palette.secondaryText = {0.5, 0.6, 0.7};
    s.palette.mutedText = {0.4, 0.4, 0.6};
    s.uiFontFamily = "Rubik";
    // app() outlives a single test, so a status line made by an earlier one is kept and reused.
    if (s.statusLine == kNoHandle) createStatusLine();
    s.explorerList = ui_vstack_create(2);
    s.databaseField = ui_textfield_create("database");
    s.collectionField = ui_textfield_create("collection");
    s.filterField = ui_textfield_create("filter: {}");
    s.currentClient = kNoHandle;
    resetExplorerState(s.explorerState, {});
    // Both callbacks capture the fixture, so they may stay installed only while it lives; TearDown
    // replaces them.
    setExplorerListings({.databases = [this] { return databases_; },
                         .collections =
                             [this](const std::string& db) {
                               ++collectionFetches_[db];
                               // Taken inside the callback, before it answers, so this is the
                               // sidebar a user would see while waiting for the listing.
                               rowsDuringFetch_ = rows();
                               return collections_[db];
                             }});
  }
  void TearDown() override {
    // The callbacks go first because they point into this fixture. The old working directory is
    // restored before the base class tears down, so the temporary directory is no longer the
    // current one by then.
    setExplorerListings({});
    resetExplorerState(app().explorerState, {});
    fs::current_path(cwd_);
    TempDirTest::TearDown();
  }
  Names rows() { return rowsOf(app().explorerList); }
  void click(const std::string& label) {
    UiHandle b = rowButton(app().explorerList, label);
    // A fatal assertion leaves only this helper: a missing row is reported and not clicked, but
    // the calling test carries on with its next line.
    ASSERT_NE(b, kNoHandle) << label;
    ui_inspect_click(b);
  }

  fs::path cwd_;
  Names databases_;
  std::map<std::string, Names> collections_;
  std::map<std::string, int> collectionFetches_;
  Names rowsDuringFetch_;  // the sidebar as the last collection listing found it
};

TEST_F(ExplorerTest, ExpandingCollapsingAndLoadingFollowTheStateTable) {
  databases_ = {"x", "y", "z"};
  collections_ = {{"x", {"a", "b"}}, {"y", {}}, {"z", {"c"}}};
  const auto& st = app().explorerState;
  loadDatabases();
  EXPECT_EQ(st.databases, databases_);
  EXPECT_EQ(rows(), (Names{"Explorer", "\u203A x", "\u203A y", "\u203A z", "Refresh"}));

  struct Step {
    const char* click;
    int expanded;
    std::map<std::string, int> fetches;  // cumulative
    Names rows;
  };
  const std::string c = "\u203A ", e = "\u2304 ", b = "  \u25E6 ";
  // The steps share one state, so each expectation depends on the clicks before it. The second
  // expansion of "y" raises its count to 2 because its first answer was empty and stored nothing,
  // while "x" and "z" stay at 1.
  const std::vector<Step> steps = {
      // First expansion fetches.
      {"x", 0, {{"x", 1}}, {"Explorer", e + "x", b + "a", b + "b", c + "y", c + "z", "Refresh"}},
      // Collapsing keeps the collections; expanding again fetches nothing.
      {"x", -1, {{"x", 1}}, {"Explorer", c + "x", c + "y", c + "z", "Refresh"}},
      {"x", 0, {{"x", 1}}, {"Explorer", e + "x", b + "a", b + "b", c + "y", c + "z", "Refresh"}},
      // Another database collapses the first.
      {"z", 2, {{"x", 1}, {"z", 1}}, {"Explorer", c + "x", c + "y", e + "z", b + "c", "Refresh"}},
      // An empty database stays "Loading..." and is fetched on every expansion.
      {"y",
       1,
       {{"x", 1}, {"y", 1}, {"z", 1}},
       {"Explorer", c + "x", e + "y", "Loading...", c + "z", "Refresh"}},
      {"y", -1, {{"x", 1}, {"y", 1}, {"z", 1}}, {"Explorer", c + "x", c + "y", c + "z", "Refresh"}},
      {"y",
       1,
       {{"x", 1}, {"y", 2}, {"z", 1}},
       {"Explorer", c + "x", e + "y", "Loading...", c + "z", "Refresh"}},
      {"z",
       2,
       {{"x", 1}, {"y", 2}, {"z", 1}},
       {"Explorer", c + "x", c + "y", e + "z", b + "c", "Refresh"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string("click ") + step.click);
    // Cleared before each click, so that a filled snapshot means this very click fetched. Steps
    // that collapse, or expand from stored collections, leave it empty and skip the check below.
    rowsDuringFetch_.clear();
    click(step.click);
    EXPECT_EQ(st.expandedIndex, step.expanded);
    // Comparing the whole map also catches a fetch for a database that was not clicked, since a
    // name enters it on its first call.
    EXPECT_EQ(collectionFetches_, step.fetches);
    EXPECT_EQ(rows(), step.rows);
    if (!rowsDuringFetch_.empty()) {
      // The sidebar was redrawn with the clicked database expanded and loading before its
      // listing began.
      auto row = std::find(rowsDuringFetch_.begin(), rowsDuringFetch_.end(), e + step.click);
      ASSERT_NE(row, rowsDuringFetch_.end());
      EXPECT_EQ(*(row + 1), "Loading...");
    }
  }

  // Refresh lists again and forgets every stored collection, even for the same names.
  click("Refresh");
  EXPECT_EQ(st.expandedIndex, -1);
  EXPECT_TRUE(st.loadedIndices.empty());
  EXPECT_TRUE(st.collectionLists.empty());
  // The count for "x" stood at 1 throughout the table, so reaching 2 here shows that the
  // collections were really forgotten and fetched anew.
  click("x");
  EXPECT_EQ(collectionFetches_["x"], 2);
}

TEST_F(ExplorerTest, LoadingShowsItsLineUntilTheListingAnswersAndEmptyListingsShowNoDatabases) {
  Names seenDuringFetch;
  // This replaces the fixture's listings. The callback refers to a local of this test, so it must
  // not be called after the body ends; TearDown drops it.
  setExplorerListings({.databases =
                           [&] {
                             seenDuringFetch = rows();
                             return Names{};
                           },
                       .collections = {}});
  // Leftovers of an earlier listing: "old" must not show while the new listing runs, and its
  // expansion must not survive the empty answer.
  app().explorerState.databases = {"old"};
  app().explorerState.expandedIndex = 0;
  loadDatabases();
  EXPECT_EQ(seenDuringFetch, (Names{"Loading databases..."}));
  EXPECT_EQ(rows(), (Names{"Explorer", "No databases"}));
  EXPECT_EQ(app().explorerState.expandedIndex, -1);
}

// These trees are compared word for word, so a deliberate change of inset, font, colour or row
// order in the sidebar has to be repeated here. The state is set directly and drawn with
// renderExplorer(), without going through the listings.
TEST_F(ExplorerTest, SidebarTrees) {
  auto& st = app().explorerState;
  const UiHandle list = app().explorerList;
  // The palette colours from SetUp as colorText() prints them; the final 1 is the alpha, which
  // SetUp leaves at its default.
  const std::string muted = "0.4,0.4,0.6,1", text = "0.9,0.9,0.9,1", secondary = "0.5,0.6,0.7,1";

  // No databases: the heading and one line, no Refresh.
  renderExplorer();
  EXPECT_EQ(describeTree(list),
            "VStack '' color=- insets=0,0,0,0\n"
            "  Text 'Explorer' color=" +
                text +
                " font=Rubik/13/0.5 insets=6,12,10,12\n"
                "  Text 'No databases' color=" +
                muted + " font=Rubik/12/-1 insets=4,12,4,12\n");

  // Three collapsed databases.
  resetExplorerState(st, {"x", "y", "z"});
  renderExplorer();
  std::string collapsedRow =
      "  HStack '' color=- insets=5,12,5,12 spacing=6\n"
      "    Text '\u203A' color=" +
      muted +
      " font=/14/0.3 insets=0,0,0,0\n"
      "    Button '%s' color=" +
      text +
      " insets=0,0,0,0 bordered=0\n"
      "    Spacer '' color=- insets=0,0,0,0\n";
  // The "%s" is an ordinary marker swapped by string replacement, not a printf format.
  auto collapsed = [&](const std::string& name) {
    std::string r = collapsedRow;
    r.replace(r.find("%s"), 2, name);
    return r;
  };
  const std::string heading =
      "VStack '' color=- insets=0,0,0,0\n"
      "  Text 'Explorer' color=" +
      text + " font=Rubik/13/0.5 insets=6,12,10,12\n";
  const std::string refresh =
      "  Button 'Refresh' color=" + secondary + " insets=8,12,8,12 bordered=0\n";
  EXPECT_EQ(describeTree(list),
            heading + collapsed("x") + collapsed("y") + collapsed("z") + refresh);
  EXPECT_EQ(ui_inspect_children(list).size(), 5u);

  // The middle one expanded with its collections.
  storeCollections(st, 1, {"a", "b"});
  st.expandedIndex = 1;
  renderExplorer();
  std::string expanded = collapsed("y");
  // An expanded row differs from a collapsed one in its mark alone. The length is taken from the
  // string because the mark is several bytes long in UTF-8; replacing a single byte would leave a
  // broken character.
  expanded.replace(expanded.find("\u203A"), std::string("\u203A").size(), "\u2304");
  auto collection = [&](const std::string& name) {
    return "  HStack '' color=- insets=3,36,3,36 spacing=6\n"
           "    Text '\u25E6' color=" +
           secondary +
           " font=/10/-1 insets=0,0,0,0\n"
           "    Button '" +
           name + "' color=" + text +
           " insets=0,0,0,0 bordered=0\n"
           "    Spacer '' color=- insets=0,0,0,0\n";
  };
  const std::string withCollections = heading + collapsed("x") + expanded + collection("a") +
                                      collection("b") + collapsed("z") + refresh;
  EXPECT_EQ(describeTree(list), withCollections);

  // Two redraws in a row give the same tree, nothing left over.
  renderExplorer();
  // Lets work the redraw left to the event loop finish before the tree is read again.
  ui_inspect_process_events();
  EXPECT_EQ(describeTree(list), withCollections);

  // Expanded and still loading.
  resetExplorerState(st, {"x", "y", "z"});
  // The reset emptied the stored collections, and an expanded position without any is what draws
  // the "Loading..." line.
  st.expandedIndex = 1;
  renderExplorer();
  EXPECT_EQ(describeTree(list),
            heading + collapsed("x") + expanded + "  Text 'Loading...' color=" + muted +
                " font=Rubik/11/-1 insets=3,36,3,36\n" + collapsed("z") + refresh);

  // A position past the end expands nothing.
  st.expandedIndex = 3;
  renderExplorer();
  EXPECT_EQ(describeTree(list),
            heading + collapsed("x") + collapsed("y") + collapsed("z") + refresh);
}

TEST_F(ExplorerTest, SameNamedDatabasesKeepTheirOwnPositions) {
  databases_ = {"d", "d"};
  collections_ = {{"d", {"c"}}};
  loadDatabases();
  auto rowsList = ui_inspect_children(app().explorerList);
  // Child 0 is the heading, so the second "d" is child 2, and its button is child 1 of that row.
  // Looking it up by label would find the first "d" instead.
  ui_inspect_click(ui_inspect_children(rowsList.at(2)).at(1));  // the second "d"
  EXPECT_EQ(app().explorerState.expandedIndex, 1);
  EXPECT_EQ(app().explorerState.loadedIndices, (std::vector<int>{1}));
}

TEST_F(ExplorerTest, SelectingACollectionFillsTheFieldsAndRemembersIt) {
  databases_ = {"shop"};
  // The dot is deliberate: the collection's name must arrive whole, although a dot also separates
  // database and collection in a title like "shop.orders".
  collections_ = {{"shop", {"or.ders"}}};
  loadDatabases();
  click("shop");
  ui_textfield_set_string(app().filterField, "{\"a\":1}");
  click("or.ders");
  EXPECT_EQ(ui_textfield_get_string(app().databaseField), "shop");
  EXPECT_EQ(ui_textfield_get_string(app().collectionField), "or.ders");
  EXPECT_EQ(ui_textfield_get_string(app().filterField), "{\"a\":1}");
  EXPECT_EQ(app().currentDatabase, "shop");
  EXPECT_EQ(app().currentCollection, "or.ders");
  EXPECT_EQ(getAppState("lastDb"), "shop");
  EXPECT_EQ(getAppState("lastColl"), "or.ders");
  // The progress text is gone once the query has run.
  EXPECT_EQ(ui_inspect_text(app().statusLine), "");
}

// ---- Against the test server, in the whole application ----

class ExplorerServerTest : public korvane::testing::ServerAppTest {};

TEST_F(ExplorerServerTest, ListsTheServersDatabasesAndOpensACollection) {
  REQUIRE_TEST_MONGO();
  const std::string db = korvane::testing::uniqueDbName("explorer");
  // MongoDB creates a database and its collections with the first insert, so these come before the
  // listing is asked for.
  insert(db, "alpha", R"({"n":1})");
  insert(db, "beta", R"({"title":"Solaris","n":2})");
  start(false);
  const auto& s = app();
  ASSERT_TRUE(connectMongo(korvane::testing::testMongoUri())) << s.lastConnectError;
  showScreen(kWorkspaceScreenNumber);

  loadDatabases();
  const auto& st = s.explorerState;
  // The server may hold other databases too, so the test looks for its own unique name and does
  // not compare the complete list.
  auto it = std::find(st.databases.begin(), st.databases.end(), db);
  ASSERT_NE(it, st.databases.end());
  Names shown = rowsOf(s.explorerList);
  EXPECT_EQ(shown.front(), "Explorer");
  EXPECT_EQ(shown.back(), "Refresh");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "\u203A " + db), shown.end());

  ui_inspect_click(rowButton(s.explorerList, db));
  EXPECT_EQ(st.expandedIndex, it - st.databases.begin());
  Names collections = collectionsOfDatabase(st.expandedIndex);
  // Sorted because the order in which the server lists collections is not part of what is tested.
  std::sort(collections.begin(), collections.end());
  EXPECT_EQ(collections, (Names{"alpha", "beta"}));
  shown = rowsOf(s.explorerList);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "  \u25E6 beta"), shown.end());

  // This filter would match nothing in "beta", whose only document has n = 2. Seeing "Solaris"
  // below therefore proves that the click queried with "{}" and left the field's text alone.
  ui_textfield_set_string(s.filterField, R"({"n":1})");
  ui_inspect_click(rowButton(s.explorerList, "beta"));
  EXPECT_EQ(ui_textfield_get_string(s.databaseField), db);
  EXPECT_EQ(ui_textfield_get_string(s.collectionField), "beta");
  EXPECT_EQ(ui_textfield_get_string(s.filterField), R"({"n":1})");
  EXPECT_EQ(getAppState("lastDb"), db);
  EXPECT_EQ(getAppState("lastColl"), "beta");
  // Queried with "{}", whatever the filter field holds.
  EXPECT_EQ(s.currentFilter, "{}");
  EXPECT_EQ(ui_inspect_text(s.resultTitle), db + ".beta");
  EXPECT_TRUE(korvane::testing::showsTextContaining(s.resultsList, "Solaris"));
  EXPECT_EQ(ui_inspect_text(s.workspaceStatusLine), "");
  EXPECT_FALSE(ui_inspect_hidden(s.explorerSidebar));

  if (const char* keep = std::getenv("KORVANE_SCREENSHOT_DIR")) {
    ui_inspect_process_events();
    EXPECT_TRUE(ui_inspect_grab_png(window_, std::string(keep) + "/workspace-collection.png"));
  }
}

}  // namespace
}  // namespace korvane
