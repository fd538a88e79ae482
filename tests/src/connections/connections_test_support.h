// The connections screen's pieces in a private temporary directory: a store file, a preferences
// file and a protection key of the test's own, and the containers the screen fills.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/data/store_test_support.h"
#include "src/kit/status_line.h"
#include "tests/src/widget_tree_support.h"

namespace korvane::testing {

class ConnectionsScreenTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    storePath_ = dir_ + "/korvane.db";
    prefsPath_ = dir_ + "/config/korvane/preferences.ini";
    platform::prefs_set_file_path(prefsPath_);
    useStore(storePath_);

    // Nothing left over from an earlier test: every handle and value starts unset.
    app() = AppState{};
    auto& s = app();
    createStatusLine();
    s.connectionsList = platform::ui_vstack_create(10);
    s.connectionFormPanel = platform::ui_vstack_create(12);
    platform::ui_widget_set_hidden(s.connectionFormPanel, true);
    s.connectionLabel = platform::ui_text_create("");
    s.connectionsScreen = platform::ui_vstack_create(16);
    for (UiHandle child : {s.statusLine, s.connectionsList, s.connectionFormPanel}) {
      platform::ui_widget_add_child(s.connectionsScreen, child);
    }
    s.workspaceScreen = platform::ui_vstack_create(0);
    platform::ui_widget_set_hidden(s.workspaceScreen, true);
    platform::ui_widget_add_child(s.workspaceScreen, s.connectionLabel);
    s.aboutScreen = platform::ui_vstack_create(0);
    platform::ui_widget_set_hidden(s.aboutScreen, true);
  }

  void TearDown() override {
    platform::ui_inspect_process_events();
    platform::prefs_set_file_path("");
    connectionStore() = ConnectionStore();
    TempDirTest::TearDown();
  }

  // Points the module's store at `path`, as a new process opening that file would.
  static void useStore(const std::string& path) {
    connectionStore() = ConnectionStore({.databasePath = path});
    connectionStore().init();
  }

  // Walking the widget tree (also for tests that build the whole application).
 public:
  static std::vector<UiHandle> children(UiHandle w) { return platform::ui_inspect_children(w); }
  static std::string text(UiHandle w) { return platform::ui_inspect_text(w); }
  static bool hidden(UiHandle w) { return platform::ui_inspect_hidden(w); }

  // Every handle under `root` (itself included), depth first.
  static std::vector<UiHandle> descendants(UiHandle root) {
    std::vector<UiHandle> out{root};
    for (UiHandle c : children(root)) {
      auto sub = descendants(c);
      out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
  }
  // The first widget under `root` whose text is `label`, or -1.
  static UiHandle find(UiHandle root, const std::string& label) {
    for (UiHandle h : descendants(root)) {
      if (h != root && text(h) == label) return h;
    }
    return kNoHandle;
  }
  static std::vector<UiHandle> ofKind(UiHandle root, platform::UiKind kind) {
    std::vector<UiHandle> out;
    for (UiHandle h : descendants(root)) {
      if (platform::ui_inspect_kind(h) == kind) out.push_back(h);
    }
    return out;
  }

  static std::string colorText(const platform::UiColor& c) { return testing::colorText(c); }
  static std::vector<std::string> describeTree(UiHandle root) {
    return testing::describeTree(root);
  }

 protected:
  std::string statusText() const { return text(app().statusLine); }
  bool statusShown() const { return !text(app().statusLine).empty(); }

  std::string storePath_, prefsPath_;
};

}  // namespace korvane::testing
