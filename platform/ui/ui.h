// The user-interface toolkit: windows, stacks, texts, buttons, fields and the preferences store,
// addressed by small integer handles (-1 for none). Every call runs on the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

using UiHandle = int;
constexpr UiHandle kNoHandle = -1;

// Main window. Created hidden; `ui_app_run` shows it and runs the loop until it is closed (or,
// with KORVANE_EXIT_AFTER_FIRST_FRAME set, for start-up measurements, until its first frame is
// painted).
UiHandle ui_app_create(const std::string& title, int width, int height);
void ui_app_set_body(UiHandle app, UiHandle body);
// Texts ask for the installed family their family came out as at an earlier start (the
// application's default family too), so no fallback search runs; call before the first widget.
void ui_use_installed_font_families();
// The icon is read and set once the window's first frame is painted.
void ui_app_set_icon(const std::string& imagePath);
int ui_app_run(UiHandle app);
// Asked whenever the window is to close, however that was asked for (the window manager's close
// button or keys, a close event, the application quitting): answering false keeps it open.
void ui_app_set_close_guard(UiHandle app, std::function<bool()> mayClose);
// Closes the window as the window manager's close button does (the guard is asked).
void ui_app_close(UiHandle app);

bool ui_system_is_dark_mode();

// Stacks lay out children in append order with `spacing` between neighbours; hidden children
// take no space. Along the stack only children that ask for room grow (spacers, scroll views,
// text fields across a row, hugging 250 or less); the others keep their natural size and free
// space stays after the last child. Across the stack children fill its width (or height), but
// buttons and images in a column keep their natural width at the leading edge. A scroll view's
// content keeps its natural height, at the top.
UiHandle ui_vstack_create(double spacing);
UiHandle ui_hstack_create(double spacing);
// The row's children keep their natural height at its top instead of filling its height (a
// label beside the first line of a value that wraps over many).
void ui_hstack_align_top(UiHandle row);
// A vertical stack whose children `fill` adds only when the stack first comes near the visible
// part of its scroll view (or is inspected). Until then it is `estimatedHeight` tall.
UiHandle ui_lazy_vstack_create(double spacing, double estimatedHeight,
                               std::function<void(UiHandle)> fill);
// Appends `count` children to a vertical stack that exist only while they are in or near the
// visible part of its scroll view: `make(i)` creates child i (unplaced) when it comes near, and it
// is released again once far from the view, unless it holds the keyboard focus or a kept widget.
// Until child i has been laid out it is `estimatedHeight(i)` tall. Inspection makes and keeps every
// child.
void ui_vstack_add_virtual_children(UiHandle stack, size_t count,
                                    const std::function<double(size_t)>& estimatedHeight,
                                    std::function<UiHandle(size_t)> make);
UiHandle ui_scrollview_create();
void ui_scrollview_set_child(UiHandle scroll, UiHandle child);
void ui_widget_add_child(UiHandle parent, UiHandle child);
// Removes and releases every child; safe when called from a child's own click handler.
void ui_widget_clear_children(UiHandle parent);
UiHandle ui_spacer_create();
UiHandle ui_divider_create();

UiHandle ui_text_create(const std::string& text);
// A text made ready to show ahead of time. Unlike every other call, `ui_text_prepare` may run on
// any thread: converting a value of megabytes for display takes tens of milliseconds, which a
// worker can spend while the window keeps painting.
struct UiPreparedText;
std::shared_ptr<const UiPreparedText> ui_text_prepare(std::string_view text);
// A text widget as ui_text_create makes it, showing a prepared text.
UiHandle ui_text_create_prepared(const std::shared_ptr<const UiPreparedText>& text);
void ui_text_set_string(UiHandle text, const std::string& value);
// The text keeps one line's height whatever it shows, empty too: a longer text is cut with an
// ellipsis instead of wrapping, so nothing below it moves when it changes.
void ui_text_set_single_line(UiHandle text);
UiHandle ui_image_create(const std::string& imagePath);

// How texts show: as ui_widget_set_font_size, ui_text_set_font_family, ui_widget_set_font_weight
// (when `weight` is 0 or more) and ui_text_set_color would style them.
struct UiTextStyle {
  std::string family;
  double size = 0;
  double weight = -1;
  double r = 0, g = 0, b = 0, a = 1;
};
// Rows of a key beside a value, `rowSpacing` apart, drawn by one widget: each row shows, wraps and
// is inspected as a row of `ui_hstack_create(keySpacing)` aligned to the top holding the key, a
// spacer and the value would, for a small part of what those widgets cost to make and paint.
UiHandle ui_field_rows_create(double rowSpacing, double keySpacing, const UiTextStyle& key,
                              const UiTextStyle& value);
// Adds a row at the end; call before the rows are placed.
void ui_field_rows_add(UiHandle rows, const std::string& key,
                       const std::shared_ptr<const UiPreparedText>& value);

UiHandle ui_button_create(const std::string& label, std::function<void()> onClick);
void ui_button_set_bordered(UiHandle button, bool bordered);
void ui_button_set_text_color(UiHandle button, double r, double g, double b, double a);

// `onChange` receives the field's whole text after every change.
UiHandle ui_textfield_create(const std::string& placeholder,
                             std::function<void(const std::string&)> onChange = {});
// The same field with what is typed shown as dots (passwords).
UiHandle ui_textfield_create_secure(const std::string& placeholder,
                                    std::function<void(const std::string&)> onChange = {});
std::string ui_textfield_get_string(UiHandle field);
void ui_textfield_set_string(UiHandle field, const std::string& value);

void ui_widget_set_font_size(UiHandle widget, double size);
void ui_text_set_font_family(UiHandle widget, const std::string& family);
// A weight of 1.0 stands for bold.
void ui_widget_set_font_weight(UiHandle widget, double size, double weight);
void ui_text_set_color(UiHandle widget, double r, double g, double b, double a);
void ui_widget_set_background(UiHandle widget, double r, double g, double b, double a);
void ui_widget_set_background_gradient(UiHandle widget, double r1, double g1, double b1, double a1,
                                       double r2, double g2, double b2, double a2,
                                       double direction);
void ui_widget_set_corner_radius(UiHandle widget, double radius);
void ui_widget_set_edge_insets(UiHandle widget, double top, double left, double bottom,
                               double right);
void ui_widget_set_width(UiHandle widget, double width);
void ui_widget_set_height(UiHandle widget, double height);
// Priority 250 or less takes the free space along its stack; 750 keeps its natural size.
void ui_widget_set_hugging(UiHandle widget, double priority);
// Hiding a widget that holds the keyboard focus, or removing it, leaves the focus with the window
// itself, where no key acts, never on whatever control comes next.
void ui_widget_set_hidden(UiHandle widget, bool hidden);
// Gives a shown widget the keyboard focus (a scroll view then scrolls with the keys, an editor
// takes typing); nothing for a hidden one.
void ui_widget_focus(UiHandle widget);
// Whether the keyboard focus is on the widget or on one inside it.
bool ui_widget_has_focus(UiHandle widget);
// While kept, the virtual child holding `widget` stays however far the list is scrolled (a
// question it shows must not be forgotten).
void ui_widget_set_kept(UiHandle widget, bool kept);
// A marker with no visible effect in this toolkit.
void ui_widget_set_flag_b(UiHandle widget);
// Wraps a native child window (a QWidget* passed as an integer) as a widget.
UiHandle ui_widget_wrap_native(long long nativeWindow);

// Per-user preferences store; values are protected at rest.
std::optional<std::string> ui_prefs_get(const std::string& key);
// Throws PrefsError (platform/prefs) when the value could not be stored.
void ui_prefs_set(const std::string& key, const std::string& value);
// Removes a key; nothing when it is absent.
void ui_prefs_remove(const std::string& key);

}  // namespace korvane::platform
