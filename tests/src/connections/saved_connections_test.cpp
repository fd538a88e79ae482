#include "src/connections/saved_connections.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "platform/protect/protect.h"
#include "src/connections/connection_form.h"
#include "src/kit/palette.h"
#include "support/mongo_test_server.h"
#include "support/silent_listener.h"
#include "tests/src/app_test_support.h"
#include "tests/src/connections/connections_test_support.h"

namespace korvane {
namespace {

using platform::UiKind;
using testing::rawSql;

const std::string kDots = "\u2022\u2022\u2022\u2022\u2022\u2022";

class SavedConnectionsTest : public testing::ConnectionsScreenTest {
 protected:
  void TearDown() override {
    testing::closeAppClient();
    ConnectionsScreenTest::TearDown();
  }

  // Saves through the store; each one later than the last, so the newest-first order is sure.
  std::string save(const std::string& name, const std::string& host, double port,
                   const std::string& uri) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return createConnection({.name = name, .host = host, .port = port, .connectionString = uri}).id;
  }
  void reload() {
    loadConnections();
    renderConnections();
  }
  std::vector<UiHandle> listItems() const { return children(app().connectionsList); }
  // A card's title and address labels.
  std::pair<std::string, std::string> cardTexts(UiHandle card) const {
    auto labels = ofKind(card, UiKind::Text);
    EXPECT_GE(labels.size(), 2u);
    return labels.size() >= 2 ? std::pair{text(labels[0]), text(labels[1])}
                              : std::pair{std::string(), std::string()};
  }
  std::string rawState(const std::string& key) {
    auto rows = rawSql(storePath_, "SELECT value FROM app_state WHERE key = '" + key + "'");
    return rows.empty() ? "<none>" : rows[0][0];
  }
};

TEST_F(SavedConnectionsTest, LoadFillsFiveAlignedListsWithDefaults) {
  const std::string pre =
      "INSERT INTO connections (id, name, host, port, connection_string, "
      "created_at, updated_at) VALUES ";
  rawSql(storePath_, pre +
                         "('a', '', '', 0, '', 1, 60), ('b', ' ', 'h', 27018, "
                         "'mongodb://h:27018/?x=1', 1, 50), ('c', 'c', 'h', 1, '', 1, 40), "
                         "('', 'no id', 'h', 2, '', 1, 35), ('d', 'd', 'h', 2, '', 1, 30)");
  platform::ui_prefs_set(savedConnectionPrefsKey("a"), "mongodb://from-prefs:1");
  platform::ui_prefs_set(savedConnectionPrefsKey("b"), "mongodb://not-this:1");
  platform::ui_prefs_set(savedConnectionPrefsKey("c"), "");
  loadConnections();

  const ConnectionCache& c = app().connectionCache;
  using V = std::vector<std::string>;
  EXPECT_EQ(c.ids, (V{"a", "b", "c", "d"}));
  EXPECT_EQ(c.names, (V{"Untitled", " ", "c", "d"}));
  EXPECT_EQ(c.hosts, (V{"localhost", "h", "h", "h"}));
  EXPECT_EQ(c.ports, (V{"27017", "27018", "1", "2"}));
  EXPECT_EQ(c.uris, (V{"mongodb://from-prefs:1", "mongodb://h:27018/?x=1", "", ""}));

  // Loading twice gives the same lists.
  ConnectionCache before = c;
  loadConnections();
  EXPECT_EQ(app().connectionCache.ids, before.ids);
  EXPECT_EQ(app().connectionCache.uris, before.uris);

  // A store that cannot be read empties every list, silently.
  useStore(dir_ + "/missing/korvane.db");
  loadConnections();
  EXPECT_TRUE(app().connectionCache.ids.empty());
  EXPECT_TRUE(app().connectionCache.names.empty());
  EXPECT_TRUE(app().connectionCache.uris.empty());
  EXPECT_FALSE(statusShown());
}

TEST_F(SavedConnectionsTest, WelcomePanelShowsTheNoticeOnce) {
  reload();
  auto items = listItems();
  ASSERT_EQ(items.size(), 1u);
  UiHandle panel = items[0];
  auto labels = ofKind(panel, UiKind::Text);
  std::vector<std::string> texts;
  for (UiHandle l : labels) texts.push_back(text(l));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Welcome to Korvane",
                       "Connect to your MongoDB instance to browse databases, query "
                       "collections, and manage documents.",
                       "Databases & Collections", "Query & Filter", "Edit & Insert", "Index Viewer",
                       "Korvane sends anonymous usage statistics to help improve the app. You "
                       "can change this in About."}));
  EXPECT_EQ(find(panel, "Your Connections"), kNoHandle);
  EXPECT_EQ(getAppState("analyticsNoticeShown"), "1");
  auto buttons = ofKind(panel, UiKind::Button);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(text(buttons[0]), "+ New Connection");

  // The next rebuild: the same panel without the notice.
  renderConnections();
  items = listItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(ofKind(items[0], UiKind::Text).size(), labels.size() - 1);
  EXPECT_EQ(find(items[0],
                 "Korvane sends anonymous usage statistics to help improve the app. "
                 "You can change this in About."),
            kNoHandle);

  // Its button opens the form in place of the list.
  platform::ui_inspect_click(ofKind(items[0], UiKind::Button)[0]);
  EXPECT_TRUE(hidden(app().connectionsList));
  EXPECT_EQ(children(app().connectionFormPanel).size(), 1u);
}

TEST_F(SavedConnectionsTest, CardsNewestFirstWithMaskedTextsBetweenHeadingAndButton) {
  save("Plain", "db.local", 27018, "");
  save("Secured", "ignored", 1, "mongodb://ann:hunter2@db.example.net:27017/admin");
  save("mongodb://bob:letmein@named.example.net", "h", 2, "");
  reload();

  auto items = listItems();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(text(items[0]), "Your Connections");
  EXPECT_EQ(text(items[4]), "+ New Connection");
  EXPECT_EQ(
      cardTexts(items[1]),
      std::pair(std::string("mongodb://bob:" + kDots + "@named.example.net"), std::string("h:2")));
  EXPECT_EQ(cardTexts(items[2]),
            std::pair(std::string("Secured"),
                      std::string("mongodb://ann:" + kDots + "@db.example.net:27017/admin")));
  EXPECT_EQ(cardTexts(items[3]), std::pair(std::string("Plain"), std::string("db.local:27018")));
  for (UiHandle h : descendants(app().connectionsList)) {
    std::string t = text(h);
    EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
    EXPECT_EQ(t.find("letmein"), std::string::npos) << t;
  }
  // A card: Remove and Connect shown, the confirmation hidden.
  std::vector<std::string> shownButtons;
  for (UiHandle b : ofKind(items[1], UiKind::Button)) {
    if (!hidden(b)) shownButtons.push_back(text(b));
  }
  EXPECT_EQ(shownButtons, (std::vector<std::string>{"Remove", "Connect"}));
  // Connections already saved at the first start: no notice, and none recorded.
  EXPECT_EQ(getAppState("analyticsNoticeShown"), "");
}

// The welcome panel, then a card and the list around it, in both modes: order, texts, fonts,
// colours and what starts hidden.
TEST_F(SavedConnectionsTest, WelcomePanelAndCardTreesInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto& s = app();
    s.isDarkMode = dark;
    s.palette = paletteFor(dark);
    s.uiFontFamily = kUiFontFamily;
    s.monoFontFamily = kMonoFontFamily;
    const Palette& p = s.palette;
    auto c = [](const Rgb& rgb, double a = 1) { return colorText({rgb.r, rgb.g, rgb.b, a}); };
    const std::string chipBg = dark ? "0.2,0.15,0.1,1" : "1,0.96,0.92,1";
    auto chip = [&](const std::string& label) {
      return std::vector<std::string>{
          "        vstack '' bg=" + chipBg + " radius=8 insets=6,14,6,14 spacing=0",
          "          text '" + label + "' color=" + c(p.accent) + " font=Rubik/12/0.4"};
    };
    std::vector<std::string> welcome = {
        "vstack '' spacing=10",
        "  vstack '' bg=" + c(p.surface) + " radius=14 insets=32,36,28,36 spacing=16",
        "    text 'Welcome to Korvane' color=" + c(p.text) + " font=Rubik/24/0.5",
        "    text 'Connect to your MongoDB instance to browse databases, query collections, and "
        "manage documents.' color=" +
            c(p.mutedText) + " font=Rubik/14/-1",
        "    vstack '' spacing=8",
        "      hstack '' spacing=8"};
    for (const char* label : {"Databases & Collections", "Query & Filter"}) {
      auto lines = chip(label);
      welcome.insert(welcome.end(), lines.begin(), lines.end());
    }
    welcome.push_back("      hstack '' spacing=8");
    for (const char* label : {"Edit & Insert", "Index Viewer"}) {
      auto lines = chip(label);
      welcome.insert(welcome.end(), lines.begin(), lines.end());
    }
    welcome.push_back("    button '+ New Connection' color=1,1,1,1 bg=" + c(p.accent) +
                      " radius=8 insets=12,20,12,20 bordered=1");
    welcome.push_back(
        "    text 'Korvane sends anonymous usage statistics to help improve the app. You can "
        "change this in About.' color=" +
        c(p.mutedText, 0.8) + " font=Rubik/11/-1");
    setAppState("analyticsNoticeShown", "");
    reload();
    EXPECT_EQ(describeTree(app().connectionsList), welcome);

    std::string id = save("Prod", "h", 1, "mongodb://u:pw@h:1/db");
    reload();
    const std::vector<std::string> list = {
        "vstack '' spacing=10",
        "  text 'Your Connections' color=" + c(p.text) + " font=Rubik/16/0.5",
        "  vstack '' bg=" + c(p.surface) + " radius=10 insets=12,16,12,16 spacing=0",
        "    hstack '' spacing=12",
        "      vstack '' bg=" + c(p.accent) + " radius=3 insets=20,3,20,3 spacing=0",
        "      vstack '' spacing=3",
        "        text 'Prod' color=" + c(p.text) + " font=Rubik/15/0.5",
        "        text 'mongodb://u:" + kDots + "@h:1/db' color=" + c(p.mutedText) +
            " font=JetBrains Mono/11/-1",
        "      spacer ''",
        "      text '' color=" + c(p.error) + " font=Rubik/11/-1 hidden",
        "      button 'Yes, delete' color=" + c(p.error) + " bordered=0 hidden",
        "      button 'Cancel' color=" + c(p.secondaryText) + " bordered=0 hidden",
        "      button 'Remove' color=" + c(p.error) + " bordered=0",
        "      button 'Connect' bordered=1",
        "  button '+ New Connection' color=" + c(p.accent) + " bordered=1"};
    EXPECT_EQ(describeTree(app().connectionsList), list);
    deleteConnection(id);
  }
}

TEST_F(SavedConnectionsTest, RemoveAsksAndCancelRestoresEachCardOnItsOwn) {
  save("one", "h", 1, "");
  save("two", "h", 2, "");
  reload();
  auto items = listItems();
  ASSERT_EQ(items.size(), 4u);
  UiHandle first = items[1], second = items[2];
  auto shown = [&](UiHandle card) {
    std::vector<std::string> out;
    for (UiHandle h : descendants(card)) {
      auto kind = platform::ui_inspect_kind(h);
      if ((kind == UiKind::Text || kind == UiKind::Button) && !hidden(h)) out.push_back(text(h));
    }
    return out;
  };
  const auto asBuilt = shown(first);
  EXPECT_EQ(asBuilt, (std::vector<std::string>{"two", "h:2", "Remove", "Connect"}));

  platform::ui_inspect_click(find(first, "Remove"));
  EXPECT_EQ(shown(first), (std::vector<std::string>{"two", "h:2", "Remove this connection?",
                                                    "Yes, delete", "Cancel", "Remove", "Connect"}));
  platform::ui_inspect_click(find(second, "Remove"));
  platform::ui_inspect_click(find(first, "Cancel"));
  EXPECT_EQ(shown(first), asBuilt);
  EXPECT_EQ(shown(second).size(), 7u);
  EXPECT_EQ(getConnections().size(), 2u);
}

TEST_F(SavedConnectionsTest, YesDeleteOnTheOnlyCardShowsTheWelcomePanel) {
  setAppState("analyticsNoticeShown", "1");
  std::string id = save("only", "h", 1, "");
  platform::ui_prefs_set(savedConnectionPrefsKey(id), "mongodb://u:pw@h:1");
  reload();
  auto items = listItems();
  ASSERT_EQ(items.size(), 3u);
  platform::ui_inspect_click(find(items[1], "Remove"));
  platform::ui_inspect_click(find(items[1], "Yes, delete"));
  platform::ui_inspect_process_events();  // the old card goes away after its own handler

  EXPECT_TRUE(getConnections().empty());
  EXPECT_TRUE(app().connectionCache.ids.empty());
  EXPECT_FALSE(platform::ui_prefs_get(savedConnectionPrefsKey(id)).has_value());
  items = listItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(find(items[0], "Welcome to Korvane"), kNoHandle);
  // The notice was shown before: not again.
  EXPECT_EQ(ofKind(items[0], UiKind::Text).size(), 6u);
  EXPECT_FALSE(statusShown());
}

TEST_F(SavedConnectionsTest, ConnectOpensTheWorkspaceAndRemembersTheConnection) {
  REQUIRE_TEST_MONGO();
  const std::string uri = testing::testMongoUri();
  const std::string name = "mongodb://ops:topsecret@cluster.example.net";
  std::string id = save(name, "ignored", 1, uri);
  reload();
  setStatus("an earlier message", true);

  UiHandle card = listItems()[1];
  platform::ui_inspect_click(find(card, "Connect"));

  const std::string shownName = "mongodb://ops:" + kDots + "@cluster.example.net";
  EXPECT_NE(app().currentClient, kNoHandle) << statusText();
  EXPECT_FALSE(statusShown());
  EXPECT_EQ(text(app().connectionLabel), shownName);
  EXPECT_EQ(app().currentConnectionName, shownName);
  EXPECT_EQ(cardTexts(card).first, shownName);
  EXPECT_EQ(getAppState("lastConnId"), id);
  EXPECT_EQ(getAppState("lastConnUri"), uri);
  EXPECT_EQ(getAppState("lastConnName"), shownName);
  // The URI is kept protected in the file.
  std::string stored = rawState("lastConnUri");
  EXPECT_NE(stored, uri);
  EXPECT_EQ(stored.find(uri), std::string::npos);
  EXPECT_EQ(platform::unprotect(stored), uri);
  EXPECT_FALSE(hidden(app().workspaceScreen));
  EXPECT_TRUE(hidden(app().connectionsScreen));
  EXPECT_TRUE(hidden(app().aboutScreen));
}

TEST_F(SavedConnectionsTest, AConnectionWithoutUriConnectsToItsHostAndPort) {
  REQUIRE_TEST_MONGO();
  HostAndPort server = hostAndPortFromUri(testing::testMongoUri(), "", "");
  const std::string port = std::to_string(server.port);
  save("", server.host, static_cast<double>(server.port), "");
  reload();
  UiHandle card = listItems()[1];
  EXPECT_EQ(cardTexts(card), std::pair(std::string("Untitled"), server.host + ":" + port));
  platform::ui_inspect_click(find(card, "Connect"));
  EXPECT_NE(app().currentClient, kNoHandle) << statusText();
  EXPECT_EQ(getAppState("lastConnUri"), "mongodb://" + server.host + ":" + port);
  EXPECT_EQ(getAppState("lastConnName"), "Untitled");
  EXPECT_EQ(text(app().connectionLabel), "Untitled");
}

TEST_F(SavedConnectionsTest, AFailedConnectShowsTheMaskedReasonAndStoresNothing) {
  // A refused server, and URIs the driver rejects while parsing them.
  const std::string uris[] = {
      "mongodb://ann:hunter2@127.0.0.1:1/?serverSelectionTimeoutMS=200",
      "mongodb//ann:hunter2@127.0.0.1:1",
      "mongodb://ann:hunter2%zz@127.0.0.1:1",
      "mongodb://ann:hunter2@127.0.0.1:1/?tls=maybe",
  };
  for (const std::string& uri : uris) {
    SCOPED_TRACE(uri);
    app().connectionFormValues = ConnectionFormValues{};
    std::string id = save("bad", "h", 1, uri);
    reload();
    UiHandle card = listItems()[1];
    platform::ui_inspect_click(find(card, "Connect"));

    EXPECT_TRUE(statusShown());
    EXPECT_EQ(statusText().rfind("Connection failed: ", 0), 0u) << statusText();
    EXPECT_GT(statusText().size(), std::string("Connection failed: ").size());
    EXPECT_EQ(statusText().find("hunter2"), std::string::npos) << statusText();
    EXPECT_EQ(cardTexts(card).first, "bad");
    EXPECT_EQ(app().currentClient, kNoHandle);
    EXPECT_EQ(text(app().connectionLabel), "");
    EXPECT_EQ(getAppState("lastConnId"), "");
    EXPECT_EQ(rawState("lastConnUri"), "<none>");
    EXPECT_FALSE(hidden(app().connectionsScreen));
    EXPECT_TRUE(hidden(app().workspaceScreen));
    deleteConnection(id);
  }
}

// Whatever the driver makes of a password (refused and quoted, cut apart into a host name and
// lower-cased, or taken and failing later), no form of it reaches the status line, the failure
// text or stderr, where the driver's log lines go.
TEST_F(SavedConnectionsTest, APasswordNeverShowsWhateverTheDriverMakesOfIt) {
  testing::SilentListener dropsAtOnce(testing::SilentListener::Mode::ClosesAtOnce);
  const std::string port = std::to_string(dropsAtOnce.port());
  struct Row {
    std::string uri;
    std::vector<std::string> hidden;  // the password and the pieces a misreading makes of it
  };
  const Row rows[] = {
      // Refused by the driver, which quoted them.
      {"mongodb://carol:Tr0ub4dor:3@127.0.0.1:1/", {"Tr0ub4dor:3", "Tr0ub4dor"}},
      {"mongodb://carol:Pa/ssW0rd@127.0.0.1:1/", {"Pa/ssW0rd", "ssW0rd"}},
      {"mongodb://carol:100%Sure@127.0.0.1:1/", {"100%Sure"}},
      {"mongodb://carol:Qm9/x?authSource=Zz81@127.0.0.1:1", {"authSource=Zz81", "Zz81"}},
      // Cut at an "@" into a host name that is looked up.
      {"mongodb://carol:Sw0rd@Qx7kHost@127.0.0.1:1/", {"Sw0rd@Qx7kHost", "Sw0rd", "Qx7kHost"}},
      {"mongodb+srv://carol:Sw0rd@Qx7kHost@cluster.invalid/", {"Sw0rd", "Qx7kHost"}},
      {"mongodb://carol:Sw0rd@Qx7kHost@127.0.0.1:" + port + "/", {"Sw0rd", "Qx7kHost"}},
      // Taken as written, and the server is not there or drops the connection.
      {"mongodb://carol:Qm?Zx#Wv99@127.0.0.1:1/", {"Qm?Zx#Wv99"}},
      {"mongodb://carol:Sp ace Pw99@127.0.0.1:" + port + "/", {"Sp ace Pw99"}},
      {"mongodb://carol:P\xC3\xA4ssw\xC3\xB6rd@127.0.0.1:1/", {"P\xC3\xA4ssw\xC3\xB6rd"}},
      {"mongodb://carol:Tr0ub4dor%3A3@127.0.0.1:" + port + "/", {"Tr0ub4dor:3", "Tr0ub4dor%3A3"}},
      {"mongodb://carol:Hunter2222@nosuchhost.invalid/", {"Hunter2222"}},
  };
  auto lowered = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    std::string id = save("bad", "h", 1, row.uri);
    reload();
    ::testing::internal::CaptureStderr();
    platform::ui_inspect_click(find(listItems()[1], "Connect"));
    std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(statusText().rfind("Connection failed: ", 0), 0u) << statusText();
    EXPECT_EQ(app().currentClient, kNoHandle);
    for (const std::string& text : {statusText(), app().lastConnectError, logged}) {
      for (const std::string& secret : row.hidden) {
        EXPECT_EQ(lowered(text).find(lowered(secret)), std::string::npos) << text;
      }
    }
    deleteConnection(id);
  }
}

// The whole start-up: the first start shows the welcome notice; a connection saved then is
// listed by the next start-up over the same working directory, without the notice.
using SavedConnectionsAppTest = testing::AppTest;

TEST_F(SavedConnectionsAppTest, StartUpListsWhatAnEarlierRunSaved) {
  const std::string notice =
      "Korvane sends anonymous usage statistics to help improve the app. You can change this in "
      "About.";
  auto texts = [] {
    std::vector<std::string> out;
    for (UiHandle h : testing::ConnectionsScreenTest::descendants(app().connectionsList)) {
      auto kind = platform::ui_inspect_kind(h);
      if (kind == UiKind::Text || kind == UiKind::Button)
        out.push_back(platform::ui_inspect_text(h));
    }
    return out;
  };
  start(false);
  auto first = texts();
  EXPECT_NE(std::find(first.begin(), first.end(), notice), first.end());

  showConnectionForm();
  auto fields =
      testing::ConnectionsScreenTest::ofKind(app().connectionFormPanel, UiKind::TextField);
  ASSERT_EQ(fields.size(), 6u);
  platform::ui_inspect_type(fields[0], "Mine");
  platform::ui_inspect_type(fields[5], "mongodb://me:pw@db.example.net:27019/");
  platform::ui_inspect_click(
      testing::ConnectionsScreenTest::find(app().connectionFormPanel, "Save Connection"));

  start(false);
  auto second = texts();
  EXPECT_EQ(std::find(second.begin(), second.end(), notice), second.end());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), "Your Connections");
  EXPECT_EQ(second.back(), "+ New Connection");
  EXPECT_NE(std::find(second.begin(), second.end(), "Mine"), second.end());
  EXPECT_NE(
      std::find(second.begin(), second.end(), "mongodb://me:" + kDots + "@db.example.net:27019/"),
      second.end());
  EXPECT_EQ(app().connectionCache.hosts, (std::vector<std::string>{"db.example.net"}));
}

}  // namespace
}  // namespace korvane
