#include "src/connections/connection_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/protect/protect.h"
#include "src/connections/saved_connections.h"
#include "src/kit/palette.h"
#include "tests/src/connections/connections_test_support.h"

namespace korvane {
namespace {

using platform::UiKind;

TEST(ConnectionFormTest, PercentEncodingFollowsRfc3986) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a:b@c", "a%3Ab%40c"},
      {"p@ss/w?rd%", "p%40ss%2Fw%3Frd%25"},
      {"a b+c", "a%20b%2Bc"},
      {"\xC3\xBC", "%C3%BC"},  // ü
      {"[]#", "%5B%5D%23"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(percentEncode(in), out) << in;
}

TEST(ConnectionFormTest, PortTexts) {
  const std::pair<std::string, int64_t> rows[] = {
      {"27018", 27018},
      {" 27018 ", 27018},
      {"", 27017},
      {"0", 27017},
      {"-5", 27017},
      {"abc", 27017},
      {"12ab", 27017},
      {"1.5", 27017},
      {"+5", 27017},
      {"99999", 99999},
      {"99999999999999999999", 27017},
  };
  for (const auto& [in, port] : rows) EXPECT_EQ(portFromText(in), port) << "'" << in << "'";
}

// The six values after the field/variable/default choice, and what a save stores from them.
TEST(ConnectionFormTest, UriBuildAndHostPortTable) {
  struct Row {
    ConnectionFormValues in;
    std::string uri, host;
    int64_t port;
  };
  auto values = [](std::string host, std::string port, std::string user = "",
                   std::string password = "", std::string uri = "") {
    ConnectionFormValues v;
    v.name = "n";
    v.host = std::move(host);
    v.port = std::move(port);
    v.username = std::move(user);
    v.password = std::move(password);
    v.connectionString = std::move(uri);
    return v;
  };
  const Row rows[] = {
      // An empty form.
      {values("localhost", "27017"), "mongodb://localhost:27017", "localhost", 27017},
      // Credentials only when both are there.
      {values("h", "1", "ann", ""), "mongodb://h:1", "h", 1},
      {values("h", "1", "", "pw"), "mongodb://h:1", "h", 1},
      {values("db.example.net", "27018", "a:n@/", "p:w@/"),
       "mongodb://a%3An%40%2F:p%3Aw%40%2F@db.example.net:27018", "db.example.net", 27018},
      // IPv6 built from the fields, and typed.
      {values("[::1]", "27018"), "mongodb://[::1]:27018", "[::1]", 27018},
      {values("h", "1", "", "", "mongodb://[::1]/"), "mongodb://[::1]/", "[:", 27017},
      // Port texts that are no port: the URI keeps them, the store gets 27017.
      {values("h", "0"), "mongodb://h:0", "h", 27017},
      {values("h", "-5"), "mongodb://h:-5", "h", 27017},
      {values("h", "abc"), "mongodb://h:abc", "h", 27017},
      // A host field that names a port.
      {values("localhost:27018", "27017"), "mongodb://localhost:27018:27017", "localhost:27018",
       27017},
      // Typed connection strings are kept as typed; credentials in them are not used.
      {values("h", "1", "x", "y", "mongodb://u:p@db:27019/admin?tls=true"),
       "mongodb://u:p@db:27019/admin?tls=true", "db", 27019},
      {values("h", "1", "", "", "mongodb://localhost:27017,localhost:27018/"),
       "mongodb://localhost:27017,localhost:27018/", "localhost:27017,localhost", 27018},
      {values("h", "27020", "", "", "mongodb+srv://cluster.example.net/db"),
       "mongodb+srv://cluster.example.net/db", "cluster.example.net", 27020},
      {values("h", "27020", "", "", "localhost:9999"), "localhost:9999", "h", 27020},
      // A raw "@" in a typed password stays out of the host.
      {values("h", "1", "", "", "mongodb://ann:p@ss@db:27019/x"), "mongodb://ann:p@ss@db:27019/x",
       "db", 27019},
      {values("h", "1", "", "", "mongodb://ann:p@ss@db"), "mongodb://ann:p@ss@db", "db", 1},
      {values("h", "1", "", "", "mongodb://ann:p@ss/secret@db:27017/x"),
       "mongodb://ann:p@ss/secret@db:27017/x", "db", 27017},
      {values("h", "1", "", "", "mongodb://ann:p@s?s@db:27018/x?tls=true"),
       "mongodb://ann:p@s?s@db:27018/x?tls=true", "db", 27018},
      // An "@" in the database name or the options is no end of credentials.
      {values("h", "1", "", "", "mongodb://u:p@127.0.0.1:27019/team@2024"),
       "mongodb://u:p@127.0.0.1:27019/team@2024", "127.0.0.1", 27019},
      {values("h", "1", "", "", "mongodb://db:27019/?appName=x@y"),
       "mongodb://db:27019/?appName=x@y", "db", 27019},
      {values("h", "1", "", "", "mongodb://[::1]:27019/a@b?authSource=c@d"),
       "mongodb://[::1]:27019/a@b?authSource=c@d", "[::1]", 27019},
  };
  for (const auto& r : rows) {
    ConnectionDraft d = draftFromValues(r.in);
    SCOPED_TRACE(r.uri);
    EXPECT_EQ(d.connectionString, r.uri);
    EXPECT_EQ(d.host, r.host);
    EXPECT_EQ(d.port, r.port);
  }
}

class ConnectionFormScreenTest : public testing::ConnectionsScreenTest {
 protected:
  // The one form stack inside the form panel.
  UiHandle form() const {
    auto kids = children(app().connectionFormPanel);
    EXPECT_EQ(kids.size(), 1u);
    return kids.empty() ? kNoHandle : kids[0];
  }
  std::vector<UiHandle> fields() const { return ofKind(form(), UiKind::TextField); }
  void type(size_t field, const std::string& value) {
    platform::ui_inspect_type(fields().at(field), value);
  }
  void click(const std::string& label) {
    UiHandle b = find(form(), label);
    ASSERT_NE(b, kNoHandle) << label;
    platform::ui_inspect_click(b);
  }
};

TEST_F(ConnectionFormScreenTest, OpensOneFreshFormInPlaceOfTheList) {
  showConnectionForm();
  EXPECT_TRUE(hidden(app().connectionsList));
  EXPECT_FALSE(hidden(app().connectionFormPanel));
  std::vector<std::string> labels;
  for (UiHandle c : children(form())) {
    if (platform::ui_inspect_kind(c) == UiKind::Text) labels.push_back(text(c));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"New Connection", "Name", "Host", "Port",
                                              "Username (optional)", "Password (optional)",
                                              "or connect via full URI (overrides above)",
                                              "Connection String"}));
  auto f = fields();
  ASSERT_EQ(f.size(), 6u);
  std::vector<std::string> placeholders;
  for (UiHandle h : f) {
    EXPECT_EQ(text(h), "");
    placeholders.push_back(platform::ui_inspect_placeholder(h));
  }
  EXPECT_EQ(placeholders[1], "localhost");
  EXPECT_EQ(placeholders[2], "27017");
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(platform::ui_inspect_masked(f[i]), i == 4);

  auto buttons = ofKind(form(), UiKind::Button);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(text(buttons[0]), "Cancel");
  EXPECT_EQ(text(buttons[1]), "Save Connection");

  // Cancel, then open again: still one form, and the list is back meanwhile.
  click("Cancel");
  EXPECT_FALSE(hidden(app().connectionsList));
  EXPECT_TRUE(hidden(app().connectionFormPanel));
  showConnectionForm();
  EXPECT_EQ(children(app().connectionFormPanel).size(), 1u);
}

TEST_F(ConnectionFormScreenTest, FormTreeInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto& s = app();
    s.palette = paletteFor(dark);
    s.uiFontFamily = kUiFontFamily;
    const Palette& p = s.palette;
    auto c = [](const Rgb& rgb) { return colorText({rgb.r, rgb.g, rgb.b, 1}); };
    auto label = [&](const std::string& text) {
      return "    text '" + text + "' color=" + c(p.secondaryText) + " font=Rubik/11/-1";
    };
    auto field = [](const std::string& placeholder, bool masked = false) {
      return "    textfield '' placeholder='" + placeholder + "'" + (masked ? " masked" : "");
    };
    showConnectionForm();
    EXPECT_EQ(describeTree(s.connectionFormPanel),
              (std::vector<std::string>{
                  "vstack '' spacing=12",
                  "  vstack '' bg=" + c(p.surface) + " radius=12 insets=20,24,20,24 spacing=12",
                  "    text 'New Connection' color=" + c(p.text) + " font=Rubik/18/0.5",
                  label("Name"),
                  field("e.g. Production, Local dev..."),
                  label("Host"),
                  field("localhost"),
                  label("Port"),
                  field("27017"),
                  label("Username (optional)"),
                  field(""),
                  label("Password (optional)"),
                  field("", true),
                  "    divider ''",
                  "    text 'or connect via full URI (overrides above)' color=" + c(p.mutedText) +
                      " font=Rubik/11/-1",
                  label("Connection String"),
                  field("mongodb+srv://user:password@cluster.example.net/db"),
                  "    hstack '' spacing=8",
                  "      button 'Cancel' color=" + c(p.secondaryText) + " bordered=0",
                  "      spacer ''",
                  "      button 'Save Connection' color=1,0.624,0.11,1 bordered=1",
              }));
    EXPECT_TRUE(platform::ui_inspect_flag_b(form()));
  }
}

TEST_F(ConnectionFormScreenTest, ReopenedFormShowsAndSavesWhatWasTypedBeforeCancel) {
  showConnectionForm();
  type(0, "Staging");
  type(1, "db.internal");
  type(3, "ann");
  type(4, "s3cret");
  click("Cancel");
  EXPECT_EQ(app().connectionFormValues.host, "db.internal");

  showConnectionForm();
  auto f = fields();
  EXPECT_EQ(text(f[0]), "Staging");
  EXPECT_EQ(text(f[1]), "db.internal");
  EXPECT_EQ(text(f[2]), "");  // still the start value: the placeholder shows it
  EXPECT_EQ(text(f[4]), "s3cret");
  EXPECT_TRUE(platform::ui_inspect_masked(f[4]));
  // Clearing a shown value really clears it.
  type(3, "");
  click("Save Connection");

  auto list = getConnections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Staging");
  EXPECT_EQ(list[0].host, "db.internal");
  EXPECT_EQ(list[0].port, 27017);
  EXPECT_EQ(list[0].connectionString, "mongodb://db.internal:27017");
  EXPECT_EQ(app().connectionFormValues.name, "");
  EXPECT_EQ(app().connectionFormValues.host, "localhost");
  EXPECT_EQ(app().connectionFormValues.password, "");
}

TEST_F(ConnectionFormScreenTest, SaveStoresTheConnectionFirstAndItsUriProtected) {
  createConnection({.name = "older", .host = "h", .port = 1, .connectionString = ""});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a later update time
  loadConnections();
  renderConnections();

  showConnectionForm();
  type(0, "Prod");
  type(1, "db.example.net");
  type(2, "27018");
  type(3, "admin");
  type(4, "p@ss:w/rd");
  click("Save Connection");

  const std::string uri = "mongodb://admin:p%40ss%3Aw%2Frd@db.example.net:27018";
  EXPECT_TRUE(hidden(app().connectionFormPanel));
  EXPECT_FALSE(hidden(app().connectionsList));
  EXPECT_FALSE(statusShown());
  auto& cache = app().connectionCache;
  ASSERT_EQ(cache.names.size(), 2u);
  EXPECT_EQ(cache.names[0], "Prod");
  EXPECT_EQ(cache.uris[0], uri);
  // The list on screen: the new card first, its password masked.
  EXPECT_NE(find(app().connectionsList, "Prod"), kNoHandle);
  EXPECT_NE(find(app().connectionsList,
                 "mongodb://admin:\u2022\u2022\u2022\u2022\u2022\u2022@db.example.net:27018"),
            kNoHandle);

  // The preferences entry holds the URI, protected in the file.
  const std::string id = cache.ids[0];
  EXPECT_EQ(platform::ui_prefs_get(savedConnectionPrefsKey(id)), uri);
  std::string prefsFile = testing::readBytes(prefsPath_);
  EXPECT_NE(prefsFile.find(id), std::string::npos);
  EXPECT_EQ(prefsFile.find("p%40ss"), std::string::npos);
  EXPECT_EQ(prefsFile.find("admin"), std::string::npos);
  EXPECT_EQ(testing::readBytes(storePath_).find("p%40ss"), std::string::npos);

  // A restart: a fresh store over the same file, and the list loaded anew.
  app().connectionCache = ConnectionCache{};
  useStore(storePath_);
  loadConnections();
  ASSERT_EQ(app().connectionCache.ids.size(), 2u);
  EXPECT_EQ(app().connectionCache.ids[0], id);
  EXPECT_EQ(app().connectionCache.hosts[0], "db.example.net");
  EXPECT_EQ(app().connectionCache.ports[0], "27018");
  EXPECT_EQ(app().connectionCache.uris[0], uri);
}

TEST_F(ConnectionFormScreenTest, AFailedSaveShowsTheErrorAndKeepsTheForm) {
  // A store whose file cannot be created: the insert fails.
  useStore(dir_ + "/missing/dir/korvane.db");
  showConnectionForm();
  type(0, "Lost");
  type(1, "db");
  click("Save Connection");

  EXPECT_TRUE(statusShown());
  EXPECT_EQ(statusText().rfind("Error saving: ", 0), 0u) << statusText();
  EXPECT_GT(statusText().size(), std::string("Error saving: ").size());
  EXPECT_FALSE(hidden(app().connectionFormPanel));
  EXPECT_TRUE(hidden(app().connectionsList));
  EXPECT_EQ(text(fields()[0]), "Lost");
  EXPECT_EQ(app().connectionFormValues.name, "Lost");
  EXPECT_EQ(app().connectionFormValues.host, "db");
  EXPECT_FALSE(std::filesystem::exists(prefsPath_));

  // Once the store works again the same form saves, and the earlier error stays shown.
  useStore(storePath_);
  click("Save Connection");
  EXPECT_TRUE(hidden(app().connectionFormPanel));
  ASSERT_EQ(getConnections().size(), 1u);
  EXPECT_EQ(getConnections()[0].name, "Lost");
  EXPECT_EQ(statusText().rfind("Error saving: ", 0), 0u);
}

TEST_F(ConnectionFormScreenTest, AFailedPreferencesWriteShowsTheErrorAndKeepsTheForm) {
  // A directory in place of the preferences file: the insert works, the entry cannot be kept.
  std::filesystem::create_directories(prefsPath_);
  showConnectionForm();
  type(0, "Half");
  type(1, "db");
  click("Save Connection");

  EXPECT_TRUE(statusShown());
  EXPECT_EQ(statusText().rfind("Error saving: ", 0), 0u) << statusText();
  EXPECT_GT(statusText().size(), std::string("Error saving: ").size());
  EXPECT_FALSE(hidden(app().connectionFormPanel));
  EXPECT_TRUE(hidden(app().connectionsList));
  EXPECT_EQ(text(fields()[0]), "Half");
  EXPECT_EQ(app().connectionFormValues.name, "Half");
  // What was done before the failure stays done; the list was not reloaded.
  ASSERT_EQ(getConnections().size(), 1u);
  EXPECT_EQ(getConnections()[0].name, "Half");
  EXPECT_TRUE(app().connectionCache.ids.empty());
}

}  // namespace
}  // namespace korvane
