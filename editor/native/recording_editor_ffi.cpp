/*
 * Answers for a native view without drawing anything: every override first appends its name and
 * arguments to one ordered log through `record`, and those that return a value then take it from a
 * plain field or a fixed rule. A test fills the fields, lets a caller such as RenderCoordinator
 * draw, and reads the log back with `getCalls`. Drawing calls leave no trace but their log entry,
 * while the clipboard, the scroll delta and the event queue also change through their own calls.
 * Handles are logged but not looked up, so all views share one log and one set of answers.
 */
#include "editor/native/recording_editor_ffi.h"

#include <cmath>

namespace korvane::editor {

// Scans the whole log and copies the arguments, so the result outlives later calls and `reset`. A
// name that was not recorded gives an empty list. Where a method takes a handle it sits at index
// 0: setGutterWidth(1, 40) reads back as {1, 40}, with the width at index 1.
std::vector<std::vector<FFIValue>> RecordingEditorFFI::getCalls(std::string_view method) const {
  std::vector<std::vector<FFIValue>> out;
  for (const FFICall& call : _calls) {
    if (call.method == method) out.push_back(call.args);
  }
  return out;
}

// The name is copied into an owned string because the log outlives the call, while a string_view
// may not. Overrides call this before they answer or change a field, so the log keeps the order of
// arrival.
void RecordingEditorFFI::record(std::string_view method, std::vector<FFIValue> args) {
  _calls.push_back(FFICall{std::string(method), std::move(args)});
}

// Out-of-range and negative indices read as the surface reads them: nothing (all zero), and the
// first event.
const RecordedEvent& RecordingEditorFFI::recordEventQuery(std::string_view method,
                                                          NativeViewHandle h, double index) {
  // Logged before any clamping, so a test sees the index exactly as it was asked for, even one
  // past the end.
  record(method, {static_cast<double>(h), index});
  // Static, so the returned reference stays valid after the call.
  static const RecordedEvent kNone;
  // The comparison is made in doubles, before any cast, so huge or infinite indices stop here;
  // with three events, index 3 is already past the end. NaN compares false and goes on to the next
  // line. An empty queue has to leave here too, since the next line always reads an element.
  if (events.empty() || index >= static_cast<double>(events.size())) return kNone;
  // NaN and negative values become 0 before the cast, which is undefined for NaN and for values of
  // -1 or below. Fractions are cut off: 1.9 reads event 1.
  return events[std::isnan(index) || index < 0 ? 0 : static_cast<std::size_t>(index)];
}

NativeViewHandle RecordingEditorFFI::create(double width, double height) {
  record("create", {width, height});
  // Successive views get 1, 2, 3 and so on; `destroy` does not give a number back.
  NativeViewHandle handle = _nextHandle++;
  return handle;
}

// Only logs. The number is not retired, so later calls that use it are recorded and answered like
// any other.
void RecordingEditorFFI::destroy(NativeViewHandle h) {
  record("destroy", {static_cast<double>(h)});
}

void RecordingEditorFFI::setParent(NativeViewHandle h, std::uint64_t parentWindow) {
  record("setParent", {static_cast<double>(h), static_cast<double>(parentWindow)});
}

// Not linked to `setParent`: the answer is `hwndAnswer`, whichever window was passed there.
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

// The explicit std::string is needed here and in the other text methods: a string_view does not
// convert to std::string implicitly, so it cannot become an FFIValue by itself.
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

// RenderCoordinator uses this in place of `cacheLine` for lines whose isPart() is true, so a test
// that counts sent lines has to look under both names.
void RecordingEditorFFI::cacheLinePart(NativeViewHandle h, double lineNumber, std::string_view text,
                                       std::string_view packedTokens, double startColumn,
                                       double startCell, double lineLength) {
  record("cacheLinePart", {static_cast<double>(h), lineNumber, std::string(text),
                           std::string(packedTokens), startColumn, startCell, lineLength});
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

void RecordingEditorFFI::setCaretPosition(NativeViewHandle h, double line, double column,
                                          double anchorLine, double anchorColumn, double carets) {
  record("setCaretPosition",
         {static_cast<double>(h), line, column, anchorLine, anchorColumn, carets});
}

// RenderCoordinator uses this for several cursors and repeats it in every frame that shows them,
// changed or not. A single cursor goes through `setCursor`, and only when its drawn place or style
// changed.
void RecordingEditorFFI::setCursors(NativeViewHandle h, std::string_view cursorsJson) {
  record("setCursors", {static_cast<double>(h), std::string(cursorsJson)});
}

void RecordingEditorFFI::setSelection(NativeViewHandle h, std::string_view selectionsJson) {
  record("setSelection", {static_cast<double>(h), std::string(selectionsJson)});
}

// RenderCoordinator follows this with exactly `count` calls of `addSelectionRect`; a selection
// that goes away arrives as count 0 with no rectangles after it.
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

// Leaves `scrollDelta` alone: this is the position sent to the view, not the movement read from
// it.
void RecordingEditorFFI::scroll(NativeViewHandle h, double value) {
  record("scroll", {static_cast<double>(h), value});
}

void RecordingEditorFFI::setFont(NativeViewHandle h, std::string_view family, double size) {
  record("setFont", {static_cast<double>(h), std::string(family), size});
}

double RecordingEditorFFI::measureText(NativeViewHandle h, std::string_view text) {
  record("measureText", {static_cast<double>(h), std::string(text)});
  // Counts bytes, not characters, and ignores the font: "M" gives 8, which
  // RenderCoordinator::create takes as its character width, and a two-byte "é" gives 16.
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
  // `getScrollDelta` does not use up the value, so a caller that skips this call reads the same
  // delta again.
  scrollDelta = 0;
}

double RecordingEditorFFI::needsRender(NativeViewHandle h) {
  record("needsRender", {static_cast<double>(h)});
  // Stays as the test set it: drawing a frame does not lower it.
  return needsRenderAnswer;
}

void RecordingEditorFFI::setClipboardText(NativeViewHandle h, std::string_view text) {
  record("setClipboardText", {static_cast<double>(h), std::string(text)});
  // Replaces whatever text a test put there, and later `readClipboardText` calls return it.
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

// A missing event and a real one of kind 0 both read as 0; `eventCount` tells them apart.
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

// Returns a copy, so the text outlives `clearEvents`. An index past the end gives no value, just
// like an event without text.
std::optional<std::string> RecordingEditorFFI::eventText(NativeViewHandle h, double index) {
  return recordEventQuery("eventText", h, index).text;
}

// Drops the whole queue, including events not yet read, whichever handle is passed. Callers
// therefore read up to `eventCount` first and clear afterwards.
void RecordingEditorFFI::clearEvents(NativeViewHandle h) {
  record("clearEvents", {static_cast<double>(h)});
  events.clear();
}

}  // namespace korvane::editor
