// The connections screen's pieces in a private temporary directory: a store file, a preferences
// file and a protection key of the test's own, and the containers the screen fills.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/connection_store.h"
#include "src/data/store_test_support.h"
#include "src/status_line.h"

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

  // One line per widget, indented by depth: its kind, text and every style a screen sets on it.
  static std::string colorText(const platform::UiColor& c) {
    std::ostringstream out;
    out << c.r << "," << c.g << "," << c.b << "," << c.a;
    return out.str();
  }
  static void describe(UiHandle w, int depth, std::vector<std::string>& lines) {
    using platform::UiKind;
    UiKind kind = platform::ui_inspect_kind(w);
    std::ostringstream out;
    out << std::string(depth * 2, ' ') << platform::ui_kind_name(kind) << " '" << text(w) << "'";
    if (kind == UiKind::TextField) {
      out << " placeholder='" << platform::ui_inspect_placeholder(w) << "'";
      if (platform::ui_inspect_masked(w)) out << " masked";
    }
    if (auto c = platform::ui_inspect_text_color(w)) out << " color=" << colorText(*c);
    if (kind == UiKind::Text) {
      platform::UiFontInfo f = platform::ui_inspect_font(w);
      out << " font=" << f.family << "/" << f.size << "/" << f.weight;
    }
    if (auto bg = platform::ui_inspect_background(w)) out << " bg=" << colorText(*bg);
    if (double r = platform::ui_inspect_corner_radius(w); r != 0) out << " radius=" << r;
    platform::UiInsets in = platform::ui_inspect_edge_insets(w);
    if (in != platform::UiInsets{}) {
      out << " insets=" << in.top << "," << in.left << "," << in.bottom << "," << in.right;
    }
    if (kind == UiKind::VStack || kind == UiKind::HStack) {
      out << " spacing=" << platform::ui_inspect_spacing(w);
    }
    if (kind == UiKind::Button) out << " bordered=" << platform::ui_inspect_bordered(w);
    if (hidden(w)) out << " hidden";
    lines.push_back(out.str());
    for (UiHandle c : children(w)) describe(c, depth + 1, lines);
  }
  static std::vector<std::string> describeTree(UiHandle root) {
    std::vector<std::string> lines;
    describe(root, 0, lines);
    return lines;
  }

 protected:
  std::string statusText() const { return text(app().statusLine); }
  bool statusShown() const { return !hidden(app().statusLine); }

  std::string storePath_, prefsPath_;
};

}  // namespace korvane::testing
