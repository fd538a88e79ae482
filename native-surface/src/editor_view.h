// The native editor interface: the flat operations through which the editor adapter drives one
// native editor view. A view shows the lines, carets, selections, decorations and ghost text the
// adapter sends as frames, takes keyboard and mouse input in its own window, applies it to its
// own copy of the lines at once and reports it only through its event queue.
//
// Conventions of every operation:
// - Numbers are f64. Where a 32-bit integer is needed the number is truncated toward zero and
//   clamped to the i32 range, NaN giving 0. Event indices are truncated to an unsigned 64-bit
//   index: negative or NaN gives 0, beyond the range the largest index.
// - A text is `NativeText`: no text (nullopt) and an empty text both take the operation's default.
// - Colour components are 0..1.
// - A handle names a view from `editor_create` to `editor_destroy`; 0 and stale handles are
//   ignored: every operation on them does nothing and answers 0.
// - All operations run on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform::surface {
class SurfacePlatform;
}

namespace korvane::editor::surface {

using ViewHandle = std::uint64_t;
using NativeText = std::optional<std::string_view>;

// Kinds of queued events.
enum NativeEventKind : int {
  kEventText = 1,       // one typed code point
  kEventAction = 2,     // `command` holds an EditorAction code
  kEventScroll = 3,     // sideways wheel: x is the text's shift (negative when it moves left)
  kEventMouseDown = 4,  // left button pressed at (x, y)
  kEventMouseMove = 5,  // pointer dragged with the left button to (x, y)
};

// Modifier bits a mouse-down event carries in its `code_point` (`command` is its click count).
enum MouseModifier : std::uint32_t {
  kMouseShift = 1,  // extend the selection to the press
  kMouseAlt = 2,    // add a caret at the press
};

// EditorAction codes and their selectors. 1..29 as the adapter's action table has them; 30 and
// above carry the rest of the editor's key bindings, so every binding is reachable from the
// keyboard. Selectors match exactly, colon included; any other text is code 0 and queues nothing.
// The key event each code from 30 on stands for: 30/31 ArrowLeft/ArrowRight with alt+shift,
// 32/33 ArrowUp/ArrowDown with ctrl+shift, 34/35 ArrowUp/ArrowDown with ctrl+alt, 36/37
// PageUp/PageDown with shift, 38 Tab with shift, 39 Escape, 40 "d" ctrl, 41 "l" ctrl+shift,
// 42 "f" ctrl, 43 "h" ctrl, 44 "g" ctrl, 45 "g" ctrl+shift, 46 "[" ctrl+shift, 47 "]" ctrl+shift.
enum EditorAction : int {
  kMoveLeft = 1,                                      // "moveLeft:"
  kMoveRight = 2,                                     // "moveRight:"
  kMoveUp = 3,                                        // "moveUp:"
  kMoveDown = 4,                                      // "moveDown:"
  kMoveToBeginningOfLine = 5,                         // "moveToBeginningOfLine:"
  kMoveToEndOfLine = 6,                               // "moveToEndOfLine:"
  kMoveToBeginningOfDocument = 7,                     // "moveToBeginningOfDocument:" (Ctrl+Home)
  kMoveToEndOfDocument = 8,                           // "moveToEndOfDocument:" (Ctrl+End)
  kInsertNewline = 9,                                 // "insertNewline:"
  kDeleteBackward = 10,                               // "deleteBackward:"
  kDeleteForward = 11,                                // "deleteForward:"
  kInsertTab = 12,                                    // "insertTab:"
  kMoveWordLeft = 13,                                 // "moveWordLeft:" (Ctrl+Left)
  kMoveWordRight = 14,                                // "moveWordRight:" (Ctrl+Right)
  kMoveLeftAndModifySelection = 15,                   // "moveLeftAndModifySelection:"
  kMoveRightAndModifySelection = 16,                  // "moveRightAndModifySelection:"
  kMoveUpAndModifySelection = 17,                     // "moveUpAndModifySelection:"
  kMoveDownAndModifySelection = 18,                   // "moveDownAndModifySelection:"
  kMoveToBeginningOfLineAndModifySelection = 19,      // "moveToBeginningOfLineAndModifySelection:"
  kMoveToEndOfLineAndModifySelection = 20,            // "moveToEndOfLineAndModifySelection:"
  kSelectAll = 21,                                    // "selectAll:"
  kCut = 22,                                          // "cut:"
  kCopy = 23,                                         // "copy:"
  kPaste = 24,                                        // "paste:"
  kUndo = 25,                                         // "undo:" (Ctrl+Z)
  kRedo = 26,                                         // "redo:" (Ctrl+Y, Ctrl+Shift+Z)
  kDeleteWordBackward = 27,                           // "deleteWordBackward:" (Ctrl+Backspace)
  kPageUp = 28,                                       // "pageUp:"
  kPageDown = 29,                                     // "pageDown:"
  kMoveWordLeftAndModifySelection = 30,               // "moveWordLeftAndModifySelection:"
  kMoveWordRightAndModifySelection = 31,              // "moveWordRightAndModifySelection:"
  kMoveToBeginningOfDocumentAndModifySelection = 32,  // Ctrl+Shift+Home
  kMoveToEndOfDocumentAndModifySelection = 33,        // Ctrl+Shift+End
  kAddCursorAbove = 34,                               // "addCursorAbove:" (Ctrl+Alt+Up)
  kAddCursorBelow = 35,                               // "addCursorBelow:" (Ctrl+Alt+Down)
  kPageUpAndModifySelection = 36,                     // Shift+PageUp
  kPageDownAndModifySelection = 37,                   // Shift+PageDown
  kInsertBacktab = 38,                                // "insertBacktab:" (Shift+Tab)
  kCancelOperation = 39,                              // "cancelOperation:" (Escape)
  kSelectNextOccurrence = 40,                         // "selectNextOccurrence:" (Ctrl+D)
  kSelectAllOccurrences = 41,                         // "selectAllOccurrences:" (Ctrl+Shift+L)
  kFind = 42,                                         // "find:" (Ctrl+F)
  kReplace = 43,                                      // "replace:" (Ctrl+H)
  kFindNext = 44,                                     // "findNext:" (Ctrl+G, F3)
  kFindPrevious = 45,                                 // "findPrevious:" (Ctrl+Shift+G, Shift+F3)
  kFold = 46,                                         // "fold:" (Ctrl+Shift+[)
  kUnfold = 47,                                       // "unfold:" (Ctrl+Shift+])
};

// The selector of a code; empty for an unknown code.
std::string_view selector_for_action(int code);
// The code whose selector equals the text byte for byte; 0 for any other text.
int action_code_for_selector(std::string_view selector);

// ---- views ----
ViewHandle editor_create(double width, double height);
void editor_destroy(ViewHandle view);
// Moves the view's window into `parentWindow` (a native window handle, e.g. a QWidget* as an
// integer) sized to its client area; creates the window there when the view has none.
void editor_set_parent(ViewHandle view, std::uint64_t parentWindow);
// The view's window for the toolkit (`ui_widget_wrap_native`); 0 when it has none.
std::uint64_t editor_get_hwnd(ViewHandle view);
// Whether views draw through the direct text path; always 0 here.
double editor_is_ios();

// ---- frames ----
void editor_begin_frame(ViewHandle view);
void editor_add_line(ViewHandle view, double lineNumber, NativeText text, NativeText tokensJson,
                     double y);
void editor_end_frame(ViewHandle view);
// The frame path: cached lines (1-based numbers, `PackedLineTokens` text) shown by the viewport.
void editor_cache_line(ViewHandle view, double lineNumber, NativeText text, NativeText packed);
// A part of a long line: its text from byte column `startColumn` (at cell `startCell`) of a line
// `lineLength` bytes long; the packed tokens count from the part's start.
void editor_cache_line_part(ViewHandle view, double lineNumber, NativeText text, NativeText packed,
                            double startColumn, double startCell, double lineLength);
void editor_set_viewport(ViewHandle view, double firstLine, double lastLine, double scrollTop,
                         double lineCount, double lineHeight);
void editor_clear_line_cache(ViewHandle view);
void editor_set_cursor_pixel(ViewHandle view, double x, double y, double style);
void editor_set_cursors(ViewHandle view, NativeText cursorsJson);
// The editor's primary caret (1-based line, byte column), its selection's anchor (line 0 for
// none) and its number of carets. From the first such call on, the view's own echo of input
// shows only what the editor will do from that state; input the view cannot follow exactly is
// queued without an echo until the next call. Ignored while input is queued.
void editor_set_caret_position(ViewHandle view, double line, double column, double anchorLine,
                               double anchorColumn, double carets);
void editor_set_selections(ViewHandle view, NativeText selectionsJson);
// A set of selection rectangles that stays shown until the next `editor_begin_selections`.
void editor_begin_selections(ViewHandle view, double count);
void editor_add_selection_rect(ViewHandle view, double x, double y, double width, double height);
void editor_add_decorations(ViewHandle view, NativeText decorationsJson);
void editor_set_ghost_text(ViewHandle view, NativeText text, double x, double y, NativeText color);
void editor_set_gutter_width(ViewHandle view, double width);
void editor_prepare_direct_frame(ViewHandle view);
void editor_invalidate(ViewHandle view);
// The text's horizontal scroll in pixels (0 or more): lines, not the gutter, are drawn shifted left
// by it, and the view's own clicks, caret and selection map through it.
void editor_scroll(ViewHandle view, double value);

// ---- font and colours ----
void editor_set_font(ViewHandle view, NativeText family, double size);
double editor_measure_text(ViewHandle view, NativeText text);
void editor_set_bg_color(ViewHandle view, double r, double g, double b);
void editor_set_fg_color(ViewHandle view, double r, double g, double b);
void editor_set_gutter_fg_color(ViewHandle view, double r, double g, double b);
void editor_set_cursor_color(ViewHandle view, double r, double g, double b);
void editor_set_selection_color(ViewHandle view, double r, double g, double b, double a);

// ---- what the adapter tells the view ----
void editor_set_startup_flag(ViewHandle view, double flag);
// While set, the view's own copy is not edited by typing, deleting or pasting; events are still
// queued (the adapter drops the edits).
void editor_set_read_only(ViewHandle view, double flag);
void editor_set_find_highlights(ViewHandle view, NativeText highlights);
void editor_clear_find_highlights(ViewHandle view);
void editor_set_line_diagnostics(ViewHandle view, NativeText diagnostics);
void editor_clear_diagnostics(ViewHandle view);
void editor_set_breakpoints(ViewHandle view, NativeText breakpoints);
void editor_set_fold_ranges(ViewHandle view, NativeText foldRanges);
void editor_set_line_background(ViewHandle view, double a, double b, double c, double d, double e);
void editor_clear_line_backgrounds(ViewHandle view);

// ---- queries ----
double editor_get_view_width(ViewHandle view);
double editor_get_view_height(ViewHandle view);
// Vertical scroll made in the view since the last clear (negative when the text moved up).
double editor_get_scroll_delta(ViewHandle view);
void editor_clear_scroll_delta(ViewHandle view);
// Above 0 when the view needs a full frame without input (its line cache was emptied, its font
// changed, or a direct-path draw replaced the adapter's lines); the next frame-path frame clears
// it.
double editor_needs_render(ViewHandle view);

// ---- clipboard ----
// Writes the text to the system clipboard (the editor's clipboard after its cut or copy).
void editor_set_clipboard_text(ViewHandle view, NativeText text);
// The system clipboard's text with CR LF made LF; empty when it holds none. For the adapter's
// paste, which hands it to the editor first.
std::string editor_read_clipboard_text(ViewHandle view);

// ---- event queue ----
double editor_event_count(ViewHandle view);
double editor_event_kind(ViewHandle view, double index);
double editor_event_char(ViewHandle view, double index);
double editor_event_command(ViewHandle view, double index);
double editor_event_x(ViewHandle view, double index);
double editor_event_y(ViewHandle view, double index);
// A paste's clipboard text as the view read it at the key; none for other events and for a
// paste whose text the editor reads itself.
std::optional<std::string> editor_event_text(ViewHandle view, double index);
void editor_clear_events(ViewHandle view);

// Called whenever a view queues an event, so its owner can take the queue at once instead of at
// its next poll; an empty function removes it.
void editor_set_input_hook(std::function<void()> hook);

// The platform new views use (windows, fonts, clipboard); none restores the Qt one. For tests.
void set_surface_platform(platform::surface::SurfacePlatform* platform);

}  // namespace korvane::editor::surface
