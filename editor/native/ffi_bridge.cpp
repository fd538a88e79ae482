#include "editor/native/ffi_bridge.h"

#include <cmath>

#include "native-surface/src/editor_view.h"

namespace korvane::editor {
namespace {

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
  double isIos() override { return surface::editor_is_ios(); }
  void beginFrame(NativeViewHandle h) override { surface::editor_begin_frame(h); }
  void renderLine(NativeViewHandle h, double lineNumber, std::string_view text,
                  std::string_view tokensJson, double y) override {
    surface::editor_add_line(h, lineNumber, surface::NativeText(text),
                             surface::NativeText(tokensJson), y);
  }
  void endFrame(NativeViewHandle h) override { surface::editor_end_frame(h); }
  void cacheLine(NativeViewHandle h, double lineNumber, std::string_view text,
                 std::string_view packedTokens) override {
    surface::editor_cache_line(h, lineNumber, surface::NativeText(text),
                               surface::NativeText(packedTokens));
  }
  void setViewport(NativeViewHandle h, double firstLine, double lastLine, double scrollTop,
                   double lineCount, double lineHeight) override {
    surface::editor_set_viewport(h, firstLine, lastLine, scrollTop, lineCount, lineHeight);
  }
  void clearLineCache(NativeViewHandle h) override { surface::editor_clear_line_cache(h); }
  void setCursor(NativeViewHandle h, double x, double y, double style) override {
    surface::editor_set_cursor_pixel(h, x, y, style);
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
    surface::editor_add_selection_rect(h, x, y, w, hgt);
  }
  void renderDecorations(NativeViewHandle h, std::string_view decorationsJson) override {
    surface::editor_add_decorations(h, surface::NativeText(decorationsJson));
  }
  void renderGhostText(NativeViewHandle h, std::string_view text, double x, double y,
                       std::string_view color) override {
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
    return surface::editor_read_clipboard_text(h);
  }
  double eventCount(NativeViewHandle h) override { return surface::editor_event_count(h); }
  double eventKind(NativeViewHandle h, double index) override {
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
  void clearEvents(NativeViewHandle h) override { surface::editor_clear_events(h); }
};

}  // namespace

NativeEditorFFI& surfaceEditorFFI() {
  static SurfaceEditorFFI ffi;
  return ffi;
}

std::vector<std::vector<FFIValue>> RecordingEditorFFI::getCalls(std::string_view method) const {
  std::vector<std::vector<FFIValue>> out;
  for (const FFICall& call : _calls) {
    if (call.method == method) out.push_back(call.args);
  }
  return out;
}

void RecordingEditorFFI::record(std::string_view method, std::vector<FFIValue> args) {
  _calls.push_back(FFICall{std::string(method), std::move(args)});
}

// Out-of-range and negative indices read as the surface reads them: nothing (all zero), and the
// first event.
const RecordedEvent& RecordingEditorFFI::recordEventQuery(std::string_view method,
                                                          NativeViewHandle h, double index) {
  record(method, {static_cast<double>(h), index});
  static const RecordedEvent kNone;
  if (events.empty() || index >= static_cast<double>(events.size())) return kNone;
  return events[std::isnan(index) || index < 0 ? 0 : static_cast<std::size_t>(index)];
}

NativeViewHandle RecordingEditorFFI::create(double width, double height) {
  record("create", {width, height});
  NativeViewHandle handle = _nextHandle++;
  return handle;
}

void RecordingEditorFFI::destroy(NativeViewHandle h) {
  record("destroy", {static_cast<double>(h)});
}

void RecordingEditorFFI::setParent(NativeViewHandle h, std::uint64_t parentWindow) {
  record("setParent", {static_cast<double>(h), static_cast<double>(parentWindow)});
}

std::uint64_t RecordingEditorFFI::getHwnd(NativeViewHandle h) {
  record("getHwnd", {static_cast<double>(h)});
  return hwndAnswer;
}

double RecordingEditorFFI::isIos() {
  record("isIos", {});
  return isIosAnswer;
}

void RecordingEditorFFI::beginFrame(NativeViewHandle h) {
  record("beginFrame", {static_cast<double>(h)});
}

void RecordingEditorFFI::renderLine(NativeViewHandle h, double lineNumber, std::string_view text,
                                    std::string_view tokensJson, double y) {
  record("renderLine",
         {static_cast<double>(h), lineNumber, std::string(text), std::string(tokensJson), y});
}

void RecordingEditorFFI::endFrame(NativeViewHandle h) {
  record("endFrame", {static_cast<double>(h)});
}

void RecordingEditorFFI::cacheLine(NativeViewHandle h, double lineNumber, std::string_view text,
                                   std::string_view packedTokens) {
  record("cacheLine",
         {static_cast<double>(h), lineNumber, std::string(text), std::string(packedTokens)});
}

void RecordingEditorFFI::setViewport(NativeViewHandle h, double firstLine, double lastLine,
                                     double scrollTop, double lineCount, double lineHeight) {
  record("setViewport",
         {static_cast<double>(h), firstLine, lastLine, scrollTop, lineCount, lineHeight});
}

void RecordingEditorFFI::clearLineCache(NativeViewHandle h) {
  record("clearLineCache", {static_cast<double>(h)});
}

void RecordingEditorFFI::setCursor(NativeViewHandle h, double x, double y, double style) {
  record("setCursor", {static_cast<double>(h), x, y, style});
}

void RecordingEditorFFI::setCursors(NativeViewHandle h, std::string_view cursorsJson) {
  record("setCursors", {static_cast<double>(h), std::string(cursorsJson)});
}

void RecordingEditorFFI::setSelection(NativeViewHandle h, std::string_view selectionsJson) {
  record("setSelection", {static_cast<double>(h), std::string(selectionsJson)});
}

void RecordingEditorFFI::beginSelections(NativeViewHandle h, double count) {
  record("beginSelections", {static_cast<double>(h), count});
}

void RecordingEditorFFI::addSelectionRect(NativeViewHandle h, double x, double y, double w,
                                          double hgt) {
  record("addSelectionRect", {static_cast<double>(h), x, y, w, hgt});
}

void RecordingEditorFFI::renderDecorations(NativeViewHandle h, std::string_view decorationsJson) {
  record("renderDecorations", {static_cast<double>(h), std::string(decorationsJson)});
}

void RecordingEditorFFI::renderGhostText(NativeViewHandle h, std::string_view text, double x,
                                         double y, std::string_view color) {
  record("renderGhostText", {static_cast<double>(h), std::string(text), x, y, std::string(color)});
}

void RecordingEditorFFI::setGutterWidth(NativeViewHandle h, double width) {
  record("setGutterWidth", {static_cast<double>(h), width});
}

void RecordingEditorFFI::prepareDirectFrame(NativeViewHandle h) {
  record("prepareDirectFrame", {static_cast<double>(h)});
}

void RecordingEditorFFI::invalidate(NativeViewHandle h) {
  record("invalidate", {static_cast<double>(h)});
}

void RecordingEditorFFI::scroll(NativeViewHandle h, double value) {
  record("scroll", {static_cast<double>(h), value});
}

void RecordingEditorFFI::setFont(NativeViewHandle h, std::string_view family, double size) {
  record("setFont", {static_cast<double>(h), std::string(family), size});
}

double RecordingEditorFFI::measureText(NativeViewHandle h, std::string_view text) {
  record("measureText", {static_cast<double>(h), std::string(text)});
  return 8.0 * static_cast<double>(text.size());
}

void RecordingEditorFFI::setBgColor(NativeViewHandle h, double r, double g, double b) {
  record("setBgColor", {static_cast<double>(h), r, g, b});
}

void RecordingEditorFFI::setFgColor(NativeViewHandle h, double r, double g, double b) {
  record("setFgColor", {static_cast<double>(h), r, g, b});
}

void RecordingEditorFFI::setGutterFgColor(NativeViewHandle h, double r, double g, double b) {
  record("setGutterFgColor", {static_cast<double>(h), r, g, b});
}

void RecordingEditorFFI::setCursorColor(NativeViewHandle h, double r, double g, double b) {
  record("setCursorColor", {static_cast<double>(h), r, g, b});
}

void RecordingEditorFFI::setSelectionColor(NativeViewHandle h, double r, double g, double b,
                                           double a) {
  record("setSelectionColor", {static_cast<double>(h), r, g, b, a});
}

void RecordingEditorFFI::setStartupFlag(NativeViewHandle h, double flag) {
  record("setStartupFlag", {static_cast<double>(h), flag});
}

void RecordingEditorFFI::setReadOnly(NativeViewHandle h, double flag) {
  record("setReadOnly", {static_cast<double>(h), flag});
}

void RecordingEditorFFI::setFindHighlights(NativeViewHandle h, std::string_view text) {
  record("setFindHighlights", {static_cast<double>(h), std::string(text)});
}

void RecordingEditorFFI::clearFindHighlights(NativeViewHandle h) {
  record("clearFindHighlights", {static_cast<double>(h)});
}

void RecordingEditorFFI::setLineDiagnostics(NativeViewHandle h, std::string_view text) {
  record("setLineDiagnostics", {static_cast<double>(h), std::string(text)});
}

void RecordingEditorFFI::clearDiagnostics(NativeViewHandle h) {
  record("clearDiagnostics", {static_cast<double>(h)});
}

void RecordingEditorFFI::setBreakpoints(NativeViewHandle h, std::string_view text) {
  record("setBreakpoints", {static_cast<double>(h), std::string(text)});
}

void RecordingEditorFFI::setFoldRanges(NativeViewHandle h, std::string_view text) {
  record("setFoldRanges", {static_cast<double>(h), std::string(text)});
}

void RecordingEditorFFI::setLineBackground(NativeViewHandle h, double a, double b, double c,
                                           double d, double e) {
  record("setLineBackground", {static_cast<double>(h), a, b, c, d, e});
}

void RecordingEditorFFI::clearLineBackgrounds(NativeViewHandle h) {
  record("clearLineBackgrounds", {static_cast<double>(h)});
}

double RecordingEditorFFI::getViewWidth(NativeViewHandle h) {
  record("getViewWidth", {static_cast<double>(h)});
  return viewWidth;
}

double RecordingEditorFFI::getViewHeight(NativeViewHandle h) {
  record("getViewHeight", {static_cast<double>(h)});
  return viewHeight;
}

double RecordingEditorFFI::getScrollDelta(NativeViewHandle h) {
  record("getScrollDelta", {static_cast<double>(h)});
  return scrollDelta;
}

void RecordingEditorFFI::clearScrollDelta(NativeViewHandle h) {
  record("clearScrollDelta", {static_cast<double>(h)});
  scrollDelta = 0;
}

double RecordingEditorFFI::needsRender(NativeViewHandle h) {
  record("needsRender", {static_cast<double>(h)});
  return needsRenderAnswer;
}

void RecordingEditorFFI::setClipboardText(NativeViewHandle h, std::string_view text) {
  record("setClipboardText", {static_cast<double>(h), std::string(text)});
  clipboard = std::string(text);
}

std::string RecordingEditorFFI::readClipboardText(NativeViewHandle h) {
  record("readClipboardText", {static_cast<double>(h)});
  return clipboard;
}

double RecordingEditorFFI::eventCount(NativeViewHandle h) {
  record("eventCount", {static_cast<double>(h)});
  return static_cast<double>(events.size());
}

double RecordingEditorFFI::eventKind(NativeViewHandle h, double index) {
  return recordEventQuery("eventKind", h, index).kind;
}

double RecordingEditorFFI::eventChar(NativeViewHandle h, double index) {
  return recordEventQuery("eventChar", h, index).codePoint;
}

double RecordingEditorFFI::eventCommand(NativeViewHandle h, double index) {
  return recordEventQuery("eventCommand", h, index).command;
}

double RecordingEditorFFI::eventX(NativeViewHandle h, double index) {
  return recordEventQuery("eventX", h, index).x;
}

double RecordingEditorFFI::eventY(NativeViewHandle h, double index) {
  return recordEventQuery("eventY", h, index).y;
}

void RecordingEditorFFI::clearEvents(NativeViewHandle h) {
  record("clearEvents", {static_cast<double>(h)});
  events.clear();
}

}  // namespace korvane::editor
