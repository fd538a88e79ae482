// Read-only inspection of the toolkit's widgets, for tests: what a widget is, what it holds and
// how it is styled, plus a few drivers (click, type, show, grab to PNG) that tests need to act
// like a user. Application code never calls these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/ui/ui_types.h"

namespace korvane::platform {

const char* ui_kind_name(UiKind kind);

struct UiFontInfo {
  std::string family;  // as requested, not as resolved
  double size = 0;     // pixels
  double weight = -1;  // the last weight set (1.0 bold), -1 when none was set
  int qtWeight = 400;  // what the toolkit uses
};

struct UiRect {
  int x = 0, y = 0, width = 0, height = 0;
};

UiKind ui_inspect_kind(UiHandle widget);
// Placed children in layout order (a scroll view's content; a window's body). A lazy stack still
// waiting for its children is filled first; a stack's virtual children are all made (and kept).
std::vector<UiHandle> ui_inspect_children(UiHandle widget);
// A lazy stack whose children are not made yet (nothing has brought it into view).
bool ui_inspect_waiting(UiHandle stack);
UiHandle ui_inspect_parent(UiHandle widget);
// A label's or button's text, a field's current text, an image's path.
std::string ui_inspect_text(UiHandle widget);
std::string ui_inspect_placeholder(UiHandle field);
// A field that shows dots instead of what is typed.
bool ui_inspect_masked(UiHandle field);
// Hidden by `ui_widget_set_hidden`.
bool ui_inspect_hidden(UiHandle widget);
// Actually on screen: the widget and every ancestor up to a shown window are visible.
bool ui_inspect_visible(UiHandle widget);
std::optional<UiColor> ui_inspect_text_color(UiHandle widget);
std::optional<UiColor> ui_inspect_background(UiHandle widget);
std::optional<UiGradient> ui_inspect_gradient(UiHandle widget);
double ui_inspect_corner_radius(UiHandle widget);
UiInsets ui_inspect_edge_insets(UiHandle widget);
double ui_inspect_spacing(UiHandle stack);
UiFontInfo ui_inspect_font(UiHandle widget);
// Fixed width or height, -1 when none was set.
int ui_inspect_fixed_width(UiHandle widget);
int ui_inspect_fixed_height(UiHandle widget);
bool ui_inspect_bordered(UiHandle button);
// -1 when never set.
double ui_inspect_hugging(UiHandle widget);
bool ui_inspect_flag_b(UiHandle widget);
// Geometry relative to the widget's window (after layout).
UiRect ui_inspect_geometry(UiHandle widget);
// Every live handle, in creation order (every lazy stack filled first).
std::vector<UiHandle> ui_inspect_live_handles();

// Windows.
std::string ui_inspect_window_title(UiHandle app);
UiRect ui_inspect_window_size(UiHandle app);
// Shows the window and lays it out without entering the loop; closing it ends `ui_app_run`.
void ui_inspect_show_window(UiHandle app);
// Closes the window whatever its close guard would answer (a test's clean-up).
void ui_inspect_close_window(UiHandle app);
// The most recently created window, -1 before `ui_app_create`.
UiHandle ui_inspect_main_window();

// Drivers.
void ui_inspect_click(UiHandle button);
// Replaces a field's text as typing would (change callback included).
void ui_inspect_type(UiHandle field, const std::string& text);
// Lets posted events run, deferred deletions included.
void ui_inspect_process_events();
// How many times memory freed by deleted widgets has been handed back to the system.
int ui_inspect_freed_memory_releases();
// Renders a widget (or a window) to a PNG file; answers false when it could not.
bool ui_inspect_grab_png(UiHandle widget, const std::string& path);

}  // namespace korvane::platform
