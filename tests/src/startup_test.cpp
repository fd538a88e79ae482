// The whole program: start-up builds everything in its order, the window opens on the connections
// screen, closing it ends the run with 0, command-line arguments change nothing, and the font
// answers a start keeps are those of the machine's font set-up.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/runtime/runtime.h"
#include "platform/ui/font_families.h"
#include "src/data/connection_store.h"
#include "src/data/telemetry.h"
#include "src/kit/palette.h"
#include "src/startup.h"
#include "tests/src/app_test_support.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

TEST(StartupTest, WindowOpensOnTheConnectionsScreenAndClosingAnswersZero) {
  testing::WorkingDirectory dir;
  testing::setDarkMode(false);
  app() = AppState{};
  struct Seen {
    std::string title;
    UiRect size;
    std::vector<UiHandle> rootChildren;
    bool connections = false, workspace = true, about = true, status = true;
    UiColor rootBackground;
  } seen;
  bool inspected = false;
  runtime_set_timeout(0, [&] {
    UiHandle window = ui_inspect_main_window();
    ui_inspect_process_events();
    seen.title = ui_inspect_window_title(window);
    seen.size = ui_inspect_window_size(window);
    const auto& s = app();
    seen.rootChildren = ui_inspect_children(s.rootStack);
    seen.connections = ui_inspect_visible(s.connectionsScreen);
    seen.workspace = ui_inspect_visible(s.workspaceScreen);
    seen.about = ui_inspect_visible(s.aboutScreen);
    seen.status = !ui_inspect_text(s.statusLine).empty();
    seen.rootBackground = ui_inspect_background(s.rootStack).value_or(UiColor{});
    inspected = true;
    ui_inspect_close_window(window);
  });
  EXPECT_EQ(startApplication(), 0);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(seen.title, "Korvane");
  EXPECT_EQ(seen.size.width, 1100);
  EXPECT_EQ(seen.size.height, 750);
  const auto& s = app();
  EXPECT_EQ(seen.rootChildren,
            (std::vector<UiHandle>{s.connectionsScreen, s.workspaceScreen, s.aboutScreen}));
  EXPECT_TRUE(seen.connections);
  EXPECT_FALSE(seen.workspace);
  EXPECT_FALSE(seen.about);
  EXPECT_FALSE(seen.status) << "no status on a first start";
  EXPECT_EQ(seen.rootBackground, (UiColor{1, 0.973, 0.941, 1}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/korvane.db")) << "the store was opened";
  EXPECT_EQ(s.currentFilter, "{}");
  EXPECT_EQ(s.connectionFormValues.host, "localhost");
  EXPECT_EQ(s.connectionFormValues.port, "27017");
  unsetenv("KORVANE_DARK");
}

// The program's environment for a start in `dir`: offscreen, its own settings, data and cache.
QProcessEnvironment programEnvironment(const std::string& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KORVANE_DARK", "0");
  env.insert("KORVANE_TELEMETRY_URL", "");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir + "/data"));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(dir + "/cache"));
  return env;
}

// Arguments that Qt would act on (another platform plugin, a style, its help) never reach it:
// the program starts and keeps its window open as without them.
TEST(StartupTest, CommandLineArgumentsHaveNoEffect) {
  testing::WorkingDirectory dir;
  QProcess program;
  program.setProcessEnvironment(programEnvironment(dir.path()));
  program.setWorkingDirectory(QString::fromStdString(dir.path()));
  program.start(KORVANE_BINARY, {"-platform", "no-such-platform", "--help", "-style", "none",
                                 "--version", "mongodb://127.0.0.1:1/"});
  ASSERT_TRUE(program.waitForStarted(10000));
  EXPECT_FALSE(program.waitForFinished(3000))
      << "the program ended: " << program.readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/korvane.db"));
  program.kill();
  program.waitForFinished(5000);
}

// Starts the program in `dir` until its first frame is painted; answers the font families it
// kept then.
platform::detail::KeptFamilies startUntilFirstFrame(const std::string& dir) {
  QProcess program;
  QProcessEnvironment env = programEnvironment(dir);
  env.insert("KORVANE_EXIT_AFTER_FIRST_FRAME", "1");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(dir));
  program.start(KORVANE_BINARY, {});
  EXPECT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  std::ifstream in(dir + "/cache/korvane/font-families");
  std::stringstream text;
  text << in.rdbuf();
  return platform::detail::parseKeptFamilies(text.str());
}

// Sets an environment variable for the scope, then puts it back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What a start keeps of its fonts once its first frame is painted is what this process works out
// under the same environment: the same fingerprint, the same families.
TEST(StartupTest, FontAnswersKeptAtAStartAreThoseOfThisFontSetUp) {
  testing::WorkingDirectory dir;
  platform::detail::KeptFamilies kept = startUntilFirstFrame(dir.path());
  ASSERT_FALSE(kept.installed.empty()) << "nothing kept";
  ScopedVariable config("XDG_CONFIG_HOME", dir.path() + "/config");
  ScopedVariable data("XDG_DATA_HOME", dir.path() + "/data");
  EXPECT_EQ(kept.fingerprint, platform::detail::fontSetupFingerprint());
  for (const auto& [asked, installed] : kept.installed) {
    EXPECT_EQ(installed, QFontInfo(QFont(asked)).family()) << asked.toStdString();
  }
}

// The user changes fontconfig's set-up between two starts: the next start draws with the fonts
// the new set-up gives and keeps those, not the answers of the start before.
TEST(StartupTest, AChangedFontSetUpIsSeenByTheNextStart) {
  const QString replacement = QStringLiteral("DejaVu Serif");
  if (!QFontDatabase::hasFamily(replacement)) GTEST_SKIP() << "DejaVu Serif is not installed";
  testing::WorkingDirectory dir;
  platform::detail::KeptFamilies before = startUntilFirstFrame(dir.path());
  const QString uiFamily = QString::fromUtf8(kUiFontFamily);
  ASSERT_TRUE(before.installed.contains(uiFamily));
  ASSERT_NE(before.installed[uiFamily], replacement);

  std::filesystem::create_directories(dir.path() + "/config/fontconfig");
  std::ofstream(dir.path() + "/config/fontconfig/fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <alias binding=\"same\"><family>"
      << kUiFontFamily << "</family><prefer><family>DejaVu Serif</family></prefer></alias>\n"
      << "</fontconfig>\n";
  platform::detail::KeptFamilies after = startUntilFirstFrame(dir.path());
  EXPECT_NE(after.fingerprint, before.fingerprint);
  EXPECT_EQ(after.installed[uiFamily], replacement);
}

// Start-up in its steps' order, seen from outside: the widgets of each building step are made
// after those of the step before; the reconnect runs once every screen and the About link are
// built and before the root stack; the launch event goes out after the reconnect's own events.
class StartupOrderTest : public testing::ServerAppTest {
 protected:
  void SetUp() override {
    saved_ = telemetry();
    telemetry() =
        Telemetry({.endpoint = "https://statistics.invalid/api/v1/event",
                   .platformId = 4,
                   .getAppState = [](const std::string& key) { return getAppState(key); },
                   .fetch =
                       [this](const std::string&, const std::string&, const std::string& body,
                              const std::string&) {
                         size_t from = body.find("\"event\":\"") + 9;
                         events_.push_back(body.substr(from, body.find('"', from) - from));
                         return Promise<HttpResponse>();
                       }});
  }
  void TearDown() override {
    telemetry() = saved_;
    ServerAppTest::TearDown();
  }

  Telemetry saved_ = Telemetry({});
  std::vector<std::string> events_;
};

TEST_F(StartupOrderTest, ScreensAreBuiltStepByStepAndTheReconnectEndsBeforeTheRootStack) {
  REQUIRE_TEST_MONGO();
  const std::string db = testing::uniqueDbName("startup");
  insert(db, "items", R"({"n":1})");
  init_src_data_connection_store();
  setAppState("lastConnUri", testing::testMongoUri());
  setAppState("lastDb", db);
  setAppState("lastColl", "items");
  start(false);
  const auto& s = app();
  ASSERT_FALSE(ui_inspect_hidden(s.workspaceScreen)) << "the reconnect did not open the workspace";

  // Handles are numbered in the order widgets are made.
  const std::vector<UiHandle> built = {
      s.statusLine, s.connectionsList, s.connectionFormPanel, s.connectionsLogo, s.connectionsTitle,
      s.connectionsTagline, s.connectionsTitleRow, s.connectionsHeader, s.connectionsContent,
      s.connectionsColumn, s.connectionsScreen,
      // The workspace: results area, top bar start, query fields, sidebar and top bar, layout.
      s.resultsList, s.resultsScroll, s.editorPanel, s.connectionLabel, s.disconnectButton,
      s.topBarLogo, s.topBarTitle, s.databaseField, s.collectionField, s.filterField, s.resultTitle,
      s.runQueryButton, s.explorerList, s.explorerSidebar, s.topBarAboutButton, s.topBar,
      s.queryCard, s.mainColumn, s.workspaceBody, s.workspaceScreen,
      // The About screen with the statistics row in its place.
      s.aboutLogo, s.aboutTitle, s.aboutVersion, s.aboutTagline, s.aboutMaker, s.aboutWebAddress,
      s.settingsHeading, s.statisticsTitle, s.statisticsDescription, s.statisticsStateText,
      s.disableStatisticsBox, s.enableStatisticsBox, s.disableStatisticsButton,
      s.enableStatisticsButton, s.aboutBackButton, s.aboutHeader, s.aboutInfoCard, s.statisticsCard,
      s.aboutBackRow, s.aboutColumn, s.aboutContent, s.aboutScreen, s.connectionsAboutLink,
      s.rootStack};
  for (size_t i = 1; i < built.size(); ++i) {
    EXPECT_LT(built[i - 1], built[i]) << "widget " << i << " was made too early";
  }

  // The saved-connections list is drawn inside the first building step, before its header.
  std::vector<UiHandle> listed = ui_inspect_children(s.connectionsList);
  ASSERT_FALSE(listed.empty());
  for (size_t i = 0; i < listed.size(); ++i) {
    auto more = ui_inspect_children(listed[i]);
    listed.insert(listed.end(), more.begin(), more.end());
    EXPECT_GT(listed[i], s.connectionFormPanel);
    EXPECT_LT(listed[i], s.connectionsLogo);
  }
  // What the reconnect drew (the sidebar's rows, the results) comes after the About link and
  // before the root stack.
  auto explorerRows = ui_inspect_children(s.explorerList);
  auto results = ui_inspect_children(s.resultsList);
  ASSERT_FALSE(explorerRows.empty());
  ASSERT_FALSE(results.empty());
  for (UiHandle h : explorerRows) {
    EXPECT_GT(h, s.connectionsAboutLink);
    EXPECT_LT(h, s.rootStack);
  }
  // Result cards are made only once they come into view; the list's heading, made with them,
  // stands for what the reconnect drew there.
  EXPECT_GT(results.front(), s.connectionsAboutLink);
  EXPECT_LT(results.front(), s.rootStack);
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "query", "app_launch"}));
}

TEST_F(StartupOrderTest, TheLaunchEventFollowsTheStoredStatisticsSetting) {
  struct Case {
    const char* analytics;
    const char* lastConnUri;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"", "", {"app_launch"}},  // a first start: on while no choice is stored
      {"", "mongodb://127.0.0.1:1/?serverSelectionTimeoutMS=200", {"app_launch"}},
      {"0", "", {}},
      {"false", "", {}},
      {"1", "", {"app_launch"}},
  };
  init_src_data_connection_store();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("analyticsEnabled \"") + c.analytics + "\", lastConnUri \"" +
                 c.lastConnUri + "\"");
    setAppState("analyticsEnabled", c.analytics);
    setAppState("lastConnUri", c.lastConnUri);
    events_.clear();
    start(false);
    EXPECT_EQ(events_, c.events);
  }
}

}  // namespace
}  // namespace korvane
