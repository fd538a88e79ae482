// The whole program: start-up builds everything, the window opens on the connections screen,
// closing it ends the run with 0, and command-line arguments change nothing.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "platform/runtime/runtime.h"
#include "src/startup.h"
#include "tests/src/app_test_support.h"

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
    seen.status = ui_inspect_visible(s.statusLine);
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

// Arguments that Qt would act on (another platform plugin, a style, its help) never reach it:
// the program starts and keeps its window open as without them.
TEST(StartupTest, CommandLineArgumentsHaveNoEffect) {
  testing::WorkingDirectory dir;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KORVANE_DARK", "0");
  env.insert("KORVANE_TELEMETRY_URL", "");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.path() + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(dir.path() + "/data"));
  program.setProcessEnvironment(env);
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

}  // namespace
}  // namespace korvane
