// A test that shows what it builds in a window of its own, closed at the end.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "platform/ui/widget_registry.h"

namespace korvane::platform {

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { closeWindow(); }
  UiHandle showInWindow(UiHandle body, int width = 400, int height = 300) {
    window_ = ui_app_create("Test", width, height);
    ui_app_set_body(window_, body);
    ui_inspect_show_window(window_);
    ui_inspect_process_events();
    return window_;
  }
  // Lets a test show another window after this one.
  void closeWindow() {
    if (window_ != kNoHandle) ui_inspect_close_window(window_);
    window_ = kNoHandle;
    ui_inspect_process_events();
  }
  // The shown window as Qt has it, to resize it or look at its widgets.
  QWidget* windowWidget() const {
    const detail::WidgetEntry* e = detail::entryFor(window_);
    return e ? e->widget.data() : nullptr;
  }
  // The widget as painted, also kept as `name`.png among the test's files to look at when it
  // fails.
  QImage grab(UiHandle widget, const std::string& name) {
    std::string path = ::testing::TempDir() + name + ".png";
    EXPECT_TRUE(ui_inspect_grab_png(widget, path));
    return QImage(QString::fromStdString(path));
  }
  UiHandle window_ = kNoHandle;
};

}  // namespace korvane::platform
