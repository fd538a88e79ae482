/*
 * Connects the abstract editor interface to the free functions of the native surface. Each call
 * goes straight through to one surface function, with the view handle as the only link to a
 * particular view, so the object itself holds no state and one instance serves all views. String
 * views are wrapped in the surface's own text type on the way in, while numbers and results pass
 * without conversion here. Code elsewhere reaches the class only through the accessor at the end,
 * as a reference to the interface.
 */
#include "editor/native/ffi_bridge.h"

#include "native-surface/src/editor_view.h"

namespace korvane::editor {
namespace {

// The class must override every pure virtual method of the interface: an operation added there
// without a counterpart here leaves this class abstract, and the static object below no longer
// compiles. `override` likewise turns a changed signature into a compile error instead of a
// separate method that nobody calls.
class SurfaceEditorFFI final : public NativeEditorFFI {
 public:
  NativeViewHandle create(double width, double height) override {
    return surface::editor_create(width, height);
  }
  void destroy(NativeViewHandle h) override { surface::editor_destroy(h); }
  void setParent(NativeViewHandle h, std::uint64_t parentWindow) override {
    surface::editor_set_parent(h, parentWindow);
  }
  std::uint64_t getHwnd(NativeViewHandle h) override { return surface::editor_get_hwnd(h); }
  // Takes no handle, so it can be asked before a view has been created.
  double isIos() override { return surface::editor_is_ios(); }
  void beginFrame(NativeViewHandle h) override { surface::editor_begin_frame(h); }
  void renderLine(NativeViewHandle h, double lineNumber, std::string_view text,
                  std::string_view tokensJson, double y) override {
    // The wrapped texts are temporaries that last until the end of this call expression. The same
    // holds for the other methods that take text.
    surface::editor_add_line(h, lineNumber, surface::NativeText(text),
                             surface::NativeText(tokensJson), y);
  }
  void endFrame(NativeViewHandle h) override { surface::editor_end_frame(h); }
  void cacheLine(NativeViewHandle h, double lineNumber, std::string_view text,
                 std::string_view packedTokens) override {
    surface::editor_cache_line(h, lineNumber, surface::NativeText(text),
                               surface::NativeText(packedTokens));
  }
  void cacheLinePart(NativeViewHandle h, double lineNumber, std::string_view text,
                     std::string_view packedTokens, double startColumn, double startCell,
                     double lineLength) override {
    // The last three numbers are all doubles, so swapping them would still compile. For a part
    // that starts at byte 4096 of a 5000-byte line, startColumn is 4096 and lineLength is 5000,
    // and a token at column 3 of the part stands for column 4099 of the line.
    surface::editor_cache_line_part(h, lineNumber, surface::NativeText(text),
                                    surface::NativeText(packedTokens), startColumn, startCell,
                                    lineLength);
  }
  void setViewport(NativeViewHandle h, double firstLine, double lastLine, double scrollTop,
                   double lineCount, double lineHeight) override {
    surface::editor_set_viewport(h, firstLine, lastLine, scrollTop, lineCount, lineHeight);
  }
  void clearLineCache(NativeViewHandle h) override { surface::editor_clear_line_cache(h); }
  void setCursor(NativeViewHandle h, double x, double y, double style) override {
    // This caret is placed by pixel position; setCaretPosition gives the surface the caret as line
    // and column instead. The two are separate calls, and neither one makes the other.
    surface::editor_set_cursor_pixel(h, x, y, style);
  }
  void setCaretPosition(NativeViewHandle h, double line, double column, double anchorLine,
                        double anchorColumn, double carets) override {
    surface::editor_set_caret_position(h, line, column, anchorLine, anchorColumn, carets);
  }
  void setCursors(NativeViewHandle h, std::string_view cursorsJson) override {
    surface::editor_set_cursors(h, surface::NativeText(cursorsJson));
  }
  void setSelection(NativeViewHandle h, std::string_view selectionsJson) override {
    surface::editor_set_selections(h, surface::NativeText(selectionsJson));
  }
  void beginSelections(NativeViewHandle h, double count) override {
    surface::editor_begin_selections(h, count);
  }
  void addSelectionRect(NativeViewHandle h, double x, double y, double w, double hgt) override {
    // The height is called `hgt` because `h` already names the view handle.
    surface::editor_add_selection_rect(h, x, y, w, hgt);
  }
  void renderDecorations(NativeViewHandle h, std::string_view decorationsJson) override {
    surface::editor_add_decorations(h, surface::NativeText(decorationsJson));
  }
  void renderGhostText(NativeViewHandle h, std::string_view text, double x, double y,
                       std::string_view color) override {
    // Both the ghost text and its colour are strings and are wrapped separately; the position
    // stands between them, in the same order as in the interface.
    surface::editor_set_ghost_text(h, surface::NativeText(text), x, y, surface::NativeText(color));
  }
  void setGutterWidth(NativeViewHandle h, double width) override {
    surface::editor_set_gutter_width(h, width);
  }
  void prepareDirectFrame(NativeViewHandle h) override { surface::editor_prepare_direct_frame(h); }
  void invalidate(NativeViewHandle h) override { surface::editor_invalidate(h); }
  void scroll(NativeViewHandle h, double value) override { surface::editor_scroll(h, value); }
  void setFont(NativeViewHandle h, std::string_view family, double size) override {
    surface::editor_set_font(h, surface::NativeText(family), size);
  }
  double measureText(NativeViewHandle h, std::string_view text) override {
    return surface::editor_measure_text(h, surface::NativeText(text));
  }
  void setBgColor(NativeViewHandle h, double r, double g, double b) override {
    surface::editor_set_bg_color(h, r, g, b);
  }
  void setFgColor(NativeViewHandle h, double r, double g, double b) override {
    surface::editor_set_fg_color(h, r, g, b);
  }
  void setGutterFgColor(NativeViewHandle h, double r, double g, double b) override {
    surface::editor_set_gutter_fg_color(h, r, g, b);
  }
  void setCursorColor(NativeViewHandle h, double r, double g, double b) override {
    surface::editor_set_cursor_color(h, r, g, b);
  }
  void setSelectionColor(NativeViewHandle h, double r, double g, double b, double a) override {
    // The only colour setter with a fourth component; the others pass just r, g and b.
    surface::editor_set_selection_color(h, r, g, b, a);
  }
  void setStartupFlag(NativeViewHandle h, double flag) override {
    surface::editor_set_startup_flag(h, flag);
  }
  void setReadOnly(NativeViewHandle h, double flag) override {
    surface::editor_set_read_only(h, flag);
  }
  void setFindHighlights(NativeViewHandle h, std::string_view text) override {
    surface::editor_set_find_highlights(h, surface::NativeText(text));
  }
  void clearFindHighlights(NativeViewHandle h) override {
    surface::editor_clear_find_highlights(h);
  }
  void setLineDiagnostics(NativeViewHandle h, std::string_view text) override {
    surface::editor_set_line_diagnostics(h, surface::NativeText(text));
  }
  void clearDiagnostics(NativeViewHandle h) override { surface::editor_clear_diagnostics(h); }
  void setBreakpoints(NativeViewHandle h, std::string_view text) override {
    surface::editor_set_breakpoints(h, surface::NativeText(text));
  }
  void setFoldRanges(NativeViewHandle h, std::string_view text) override {
    surface::editor_set_fold_ranges(h, surface::NativeText(text));
  }
  void setLineBackground(NativeViewHandle h, double a, double b, double c, double d,
                         double e) override {
    // The five numbers are matched by position alone, so their order here has to follow the
    // surface function's parameters.
    surface::editor_set_line_background(h, a, b, c, d, e);
  }
  void clearLineBackgrounds(NativeViewHandle h) override {
    surface::editor_clear_line_backgrounds(h);
  }
  double getViewWidth(NativeViewHandle h) override { return surface::editor_get_view_width(h); }
  double getViewHeight(NativeViewHandle h) override { return surface::editor_get_view_height(h); }
  double getScrollDelta(NativeViewHandle h) override { return surface::editor_get_scroll_delta(h); }
  void clearScrollDelta(NativeViewHandle h) override { surface::editor_clear_scroll_delta(h); }
  double needsRender(NativeViewHandle h) override { return surface::editor_needs_render(h); }
  void setClipboardText(NativeViewHandle h, std::string_view text) override {
    surface::editor_set_clipboard_text(h, surface::NativeText(text));
  }
  std::string readClipboardText(NativeViewHandle h) override {
    // Returned by value, so the caller owns the text and may keep it after later clipboard calls.
    return surface::editor_read_clipboard_text(h);
  }
  double eventCount(NativeViewHandle h) override { return surface::editor_event_count(h); }
  double eventKind(NativeViewHandle h, double index) override {
    // The queue is read field by field: each event getter takes the same handle and index, and the
    // index goes through without a range check here. Callers take their bound from eventCount and
    // read what they need before clearEvents.
    return surface::editor_event_kind(h, index);
  }
  double eventChar(NativeViewHandle h, double index) override {
    return surface::editor_event_char(h, index);
  }
  double eventCommand(NativeViewHandle h, double index) override {
    return surface::editor_event_command(h, index);
  }
  double eventX(NativeViewHandle h, double index) override {
    return surface::editor_event_x(h, index);
  }
  double eventY(NativeViewHandle h, double index) override {
    return surface::editor_event_y(h, index);
  }
  std::optional<std::string> eventText(NativeViewHandle h, double index) override {
    // No value and an empty string are different answers, so the caller has to test the optional
    // before using its text.
    return surface::editor_event_text(h, index);
  }
  void clearEvents(NativeViewHandle h) override { surface::editor_clear_events(h); }
};

}  // namespace

NativeEditorFFI& surfaceEditorFFI() {
  // Built on the first call, and the language makes that initialisation happen once even when
  // threads race for it. The object lives until static destruction at exit; callers hold a
  // reference and must not delete it.
  static SurfaceEditorFFI ffi;
  return ffi;
}

}  // namespace korvane::editor
