// A second implementation of the native editor interface that records each call instead of
// reaching a native view, so tests can give it to an editor and read what a frame sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor/native/ffi_bridge.h"

namespace korvane::editor {

using FFIValue = std::variant<double, std::string>;

// One log entry, with the arguments in parameter order: setFont(1, "Mono", 12) is stored as {1.0,
// "Mono", 12.0}. Read each with std::get of the matching type, double or std::string; the wrong
// one throws std::bad_variant_access.
struct FFICall {
  std::string method;
  std::vector<FFIValue> args;  // handles as numbers, texts as texts
};

// One queued event a test hands to the adapter.
struct RecordedEvent {
  int kind = 0;
  // `eventChar` hands this back as a double, which holds every 32-bit value exactly.
  std::uint32_t codePoint = 0;
  int command = 0;
  double x = 0;
  double y = 0;
  // No value is different from an empty string, and `eventText` passes that difference on.
  std::optional<std::string> text = std::nullopt;
};

// Records every call instead of reaching a native view. Queries answer from the public fields
// below, which a test sets; `measureText` answers 8 per UTF-8 byte.
class RecordingEditorFFI : public NativeEditorFFI {
 public:
  // The arguments of every recorded call of `method` (exact name), oldest first.
  std::vector<std::vector<FFIValue>> getCalls(std::string_view method) const;
  // The full log across methods, for checks on order that `getCalls` cannot make, such as
  // `beginFrame` coming before `cacheLine`. The reference is live: later calls show up in it and
  // may move its entries, so don't keep references to single entries while the editor runs.
  const std::vector<FFICall>& calls() const { return _calls; }
  // Empties the log alone. Answers, queued events, the clipboard and the handle numbering carry
  // on, so a test can drop the setup calls and look at the next frame by itself.
  void reset() { _calls.clear(); }

  // What the queries answer.
  double viewWidth = 0;
  // Like `viewWidth`, independent of the size given to `create`: it stays 0 until a test sets it.
  double viewHeight = 0;
  double scrollDelta = 0;  // cleared by clearScrollDelta
  // Returned as it is by `needsRender`; nothing in this class changes it.
  double needsRenderAnswer = 0;
  double isIosAnswer = 0;
  std::uint64_t hwndAnswer = 0;
  // The front is index 0, so a test appends events in the order the editor should read them.
  std::vector<RecordedEvent> events;  // emptied by clearEvents
  // Shared by all handles and written by both the test and `setClipboardText`; the last write
  // wins.
  std::string clipboard;              // the system clipboard

  NativeViewHandle create(double width, double height) override;
  void destroy(NativeViewHandle h) override;
  void setParent(NativeViewHandle h, std::uint64_t parentWindow) override;
  std::uint64_t getHwnd(NativeViewHandle h) override;
  double isIos() override;
  void beginFrame(NativeViewHandle h) override;
  void renderLine(NativeViewHandle h, double lineNumber, std::string_view text,
                  std::string_view tokensJson, double y) override;
  void endFrame(NativeViewHandle h) override;
  void cacheLine(NativeViewHandle h, double lineNumber, std::string_view text,
                 std::string_view packedTokens) override;
  void cacheLinePart(NativeViewHandle h, double lineNumber, std::string_view text,
                     std::string_view packedTokens, double startColumn, double startCell,
                     double lineLength) override;
  void setViewport(NativeViewHandle h, double firstLine, double lastLine, double scrollTop,
                   double lineCount, double lineHeight) override;
  void clearLineCache(NativeViewHandle h) override;
  void setCursor(NativeViewHandle h, double x, double y, double style) override;
  void setCursors(NativeViewHandle h, std::string_view cursorsJson) override;
  void setCaretPosition(NativeViewHandle h, double line, double column, double anchorLine,
                        double anchorColumn, double carets) override;
  void setSelection(NativeViewHandle h, std::string_view selectionsJson) override;
  void beginSelections(NativeViewHandle h, double count) override;
  // The height is `hgt` because `h` is already the view handle.
  void addSelectionRect(NativeViewHandle h, double x, double y, double w, double hgt) override;
  void renderDecorations(NativeViewHandle h, std::string_view decorationsJson) override;
  void renderGhostText(NativeViewHandle h, std::string_view text, double x, double y,
                       std::string_view color) override;
  void setGutterWidth(NativeViewHandle h, double width) override;
  void prepareDirectFrame(NativeViewHandle h) override;
  void invalidate(NativeViewHandle h) override;
  void scroll(NativeViewHandle h, double value) override;
  void setFont(NativeViewHandle h, std::string_view family, double size) override;
  double measureText(NativeViewHandle h, std::string_view text) override;
  void setBgColor(NativeViewHandle h, double r, double g, double b) override;
  void setFgColor(NativeViewHandle h, double r, double g, double b) override;
  void setGutterFgColor(NativeViewHandle h, double r, double g, double b) override;
  void setCursorColor(NativeViewHandle h, double r, double g, double b) override;
  void setSelectionColor(NativeViewHandle h, double r, double g, double b, double a) override;
  void setStartupFlag(NativeViewHandle h, double flag) override;
  void setReadOnly(NativeViewHandle h, double flag) override;
  void setFindHighlights(NativeViewHandle h, std::string_view text) override;
  void clearFindHighlights(NativeViewHandle h) override;
  void setLineDiagnostics(NativeViewHandle h, std::string_view text) override;
  void clearDiagnostics(NativeViewHandle h) override;
  void setBreakpoints(NativeViewHandle h, std::string_view text) override;
  void setFoldRanges(NativeViewHandle h, std::string_view text) override;
  void setLineBackground(NativeViewHandle h, double a, double b, double c, double d,
                         double e) override;
  void clearLineBackgrounds(NativeViewHandle h) override;
  double getViewWidth(NativeViewHandle h) override;
  double getViewHeight(NativeViewHandle h) override;
  double getScrollDelta(NativeViewHandle h) override;
  void clearScrollDelta(NativeViewHandle h) override;
  double needsRender(NativeViewHandle h) override;
  void setClipboardText(NativeViewHandle h, std::string_view text) override;
  std::string readClipboardText(NativeViewHandle h) override;
  double eventCount(NativeViewHandle h) override;
  double eventKind(NativeViewHandle h, double index) override;
  double eventChar(NativeViewHandle h, double index) override;
  double eventCommand(NativeViewHandle h, double index) override;
  double eventX(NativeViewHandle h, double index) override;
  double eventY(NativeViewHandle h, double index) override;
  std::optional<std::string> eventText(NativeViewHandle h, double index) override;
  void clearEvents(NativeViewHandle h) override;

 private:
  // The one place that adds to `_calls`. A new override has to go through it, directly or by
  // `recordEventQuery`, or its calls stay invisible to `getCalls`.
  void record(std::string_view method, std::vector<FFIValue> args);
  // Shared by the queries that read one field of an event, so they all treat odd indices alike.
  // The result may point into `events`, so read it before that vector changes.
  const RecordedEvent& recordEventQuery(std::string_view method, NativeViewHandle h, double index);

  // Starts at 1 because RenderCoordinator takes handle 0 to mean it has no view, and would then
  // skip every frame.
  NativeViewHandle _nextHandle = 1;
  // Oldest first, growing until `reset`; the order of entries is what lets tests check the
  // sequence of a frame.
  std::vector<FFICall> _calls;
};

}  // namespace korvane::editor
