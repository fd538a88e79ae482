// Builds the whole application the way start-up does, in a private working directory (its own
// store file, preferences, protection key and a link to the logo files), in dark or light mode.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <string>

#include "platform/mongo/mongo.h"
#include "platform/prefs/prefs.h"
#include "platform/protect/protect.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "platform/ui/widget_registry.h"
#include "src/app_state.h"
#include "src/startup.h"

namespace korvane::testing {

// Enters a fresh working directory for one test and leaves it afterwards.
class WorkingDirectory {
 public:
  WorkingDirectory() {
    previous_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-app-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    std::filesystem::create_directory_symlink(std::filesystem::path(KORVANE_SOURCE_DIR) / "logo",
                                              std::filesystem::path(dir_) / "logo");
    std::filesystem::current_path(dir_);
    platform::protect_set_key_dir(dir_ + "/keys");
    platform::prefs_set_file_path(dir_ + "/config/preferences.ini");
  }
  ~WorkingDirectory() {
    platform::protect_set_key_dir("");
    platform::prefs_set_file_path("");
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::string dir_;
};

inline void setDarkMode(bool dark) {
  setenv("KORVANE_DARK", dark ? "1" : "0", 1);
}

// Closes the client a test left open in the application state; a close that fails is not the
// test's failure.
inline void closeAppClient() {
  if (app().currentClient == kNoHandle) return;
  try {
    platform::waitFor(platform::mongo_client_close(app().currentClient));
  } catch (const platform::PromiseRejected&) {
  }
  app().currentClient = kNoHandle;
}

// A test that builds the application (state reset first) and shows it in a 1100 x 750 window.
class AppTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (window_ != kNoHandle) platform::ui_inspect_close_window(window_);
    platform::ui_inspect_process_events();
    unsetenv("KORVANE_DARK");
  }

  void start(bool dark) {
    if (window_ != kNoHandle) platform::ui_inspect_close_window(window_);
    setDarkMode(dark);
    app() = AppState{};
    UiHandle root = buildApplication();
    window_ = openMainWindow(root);
    platform::ui_inspect_show_window(window_);
    platform::ui_inspect_process_events();
  }

  // The window as Qt has it; input sent to it goes where the window system would deliver it.
  QWidget* windowWidget() const { return platform::detail::entryFor(window_)->widget; }
  QWidget* widgetOf(UiHandle handle) const { return platform::detail::entryFor(handle)->widget; }
  // A click of the mouse on a shown button, which (as for a user) also gives it the keyboard.
  void userClick(UiHandle button) {
    platform::ui_inspect_process_events();
    ASSERT_TRUE(button != kNoHandle && platform::ui_inspect_visible(button));
    platform::UiRect r = platform::ui_inspect_geometry(button);
    QTest::mouseClick(windowWidget()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.x + r.width / 2, r.y + r.height / 2));
  }
  // A key pressed and released, sent to whatever has the keyboard.
  void userPress(char key) { QTest::keyClick(windowWidget()->windowHandle(), key); }
  void userPress(Qt::Key key) { QTest::keyClick(windowWidget()->windowHandle(), key); }

  WorkingDirectory dir_;
  UiHandle window_ = kNoHandle;
};

}  // namespace korvane::testing
