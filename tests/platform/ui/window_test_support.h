// A test that shows what it builds in a window of its own, closed at the end.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"

namespace korvane::platform {

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (window_ != kNoHandle) ui_inspect_close_window(window_);
    ui_inspect_process_events();
  }
  UiHandle showInWindow(UiHandle body, int width = 400, int height = 300) {
    window_ = ui_app_create("Test", width, height);
    ui_app_set_body(window_, body);
    ui_inspect_show_window(window_);
    ui_inspect_process_events();
    return window_;
  }
  UiHandle window_ = kNoHandle;
};

}  // namespace korvane::platform
