// The native editor interface as an object: every operation the adapter uses on a native editor
// view, so that the view can be the real surface (`surfaceEditorFFI`) or a recorder in tests.
// Methods pass their arguments unchanged, view handle first, and answer what the operation
// answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::editor {

using NativeViewHandle = std::uint64_t;

// Caret styles the native view takes.
struct CursorStyle {
  static constexpr int Line = 0;
  static constexpr int Block = 1;
  static constexpr int Underline = 2;
};

class NativeEditorFFI {
 public:
  virtual ~NativeEditorFFI() = default;

  // ---- views ----
  virtual NativeViewHandle create(double width, double height) = 0;
  virtual void destroy(NativeViewHandle h) = 0;
  virtual void setParent(NativeViewHandle h, std::uint64_t parentWindow) = 0;
  // The view's window for the toolkit; 0 when it has none.
  virtual std::uint64_t getHwnd(NativeViewHandle h) = 0;
  virtual double isIos() = 0;

  // ---- frames ----
  virtual void beginFrame(NativeViewHandle h) = 0;
  virtual void renderLine(NativeViewHandle h, double lineNumber, std::string_view text,
                          std::string_view tokensJson, double y) = 0;
  virtual void endFrame(NativeViewHandle h) = 0;
  virtual void cacheLine(NativeViewHandle h, double lineNumber, std::string_view text,
                         std::string_view packedTokens) = 0;
  virtual void setViewport(NativeViewHandle h, double firstLine, double lastLine, double scrollTop,
                           double lineCount, double lineHeight) = 0;
  virtual void clearLineCache(NativeViewHandle h) = 0;
  virtual void setCursor(NativeViewHandle h, double x, double y, double style) = 0;
  virtual void setCursors(NativeViewHandle h, std::string_view cursorsJson) = 0;
  virtual void setSelection(NativeViewHandle h, std::string_view selectionsJson) = 0;
  virtual void beginSelections(NativeViewHandle h, double count) = 0;
  virtual void addSelectionRect(NativeViewHandle h, double x, double y, double w, double hgt) = 0;
  virtual void renderDecorations(NativeViewHandle h, std::string_view decorationsJson) = 0;
  virtual void renderGhostText(NativeViewHandle h, std::string_view text, double x, double y,
                               std::string_view color) = 0;
  virtual void setGutterWidth(NativeViewHandle h, double width) = 0;
  virtual void prepareDirectFrame(NativeViewHandle h) = 0;
  virtual void invalidate(NativeViewHandle h) = 0;
  virtual void scroll(NativeViewHandle h, double value) = 0;

  // ---- font and colours ----
  virtual void setFont(NativeViewHandle h, std::string_view family, double size) = 0;
  virtual double measureText(NativeViewHandle h, std::string_view text) = 0;
  virtual void setBgColor(NativeViewHandle h, double r, double g, double b) = 0;
  virtual void setFgColor(NativeViewHandle h, double r, double g, double b) = 0;
  virtual void setGutterFgColor(NativeViewHandle h, double r, double g, double b) = 0;
  virtual void setCursorColor(NativeViewHandle h, double r, double g, double b) = 0;
  virtual void setSelectionColor(NativeViewHandle h, double r, double g, double b, double a) = 0;

  // ---- state kept for the adapter ----
  virtual void setStartupFlag(NativeViewHandle h, double flag) = 0;
  virtual void setReadOnly(NativeViewHandle h, double flag) = 0;
  virtual void setFindHighlights(NativeViewHandle h, std::string_view text) = 0;
  virtual void clearFindHighlights(NativeViewHandle h) = 0;
  virtual void setLineDiagnostics(NativeViewHandle h, std::string_view text) = 0;
  virtual void clearDiagnostics(NativeViewHandle h) = 0;
  virtual void setBreakpoints(NativeViewHandle h, std::string_view text) = 0;
  virtual void setFoldRanges(NativeViewHandle h, std::string_view text) = 0;
  virtual void setLineBackground(NativeViewHandle h, double a, double b, double c, double d,
                                 double e) = 0;
  virtual void clearLineBackgrounds(NativeViewHandle h) = 0;

  // ---- queries ----
  virtual double getViewWidth(NativeViewHandle h) = 0;
  virtual double getViewHeight(NativeViewHandle h) = 0;
  virtual double getScrollDelta(NativeViewHandle h) = 0;
  virtual void clearScrollDelta(NativeViewHandle h) = 0;
  virtual double needsRender(NativeViewHandle h) = 0;

  // ---- system clipboard ----
  virtual void setClipboardText(NativeViewHandle h, std::string_view text) = 0;
  // CR LF made LF; empty when the clipboard holds no text.
  virtual std::string readClipboardText(NativeViewHandle h) = 0;

  // ---- event queue ----
  virtual double eventCount(NativeViewHandle h) = 0;
  virtual double eventKind(NativeViewHandle h, double index) = 0;
  virtual double eventChar(NativeViewHandle h, double index) = 0;
  virtual double eventCommand(NativeViewHandle h, double index) = 0;
  virtual double eventX(NativeViewHandle h, double index) = 0;
  virtual double eventY(NativeViewHandle h, double index) = 0;
  virtual void clearEvents(NativeViewHandle h) = 0;
};

// The process's one forwarder to the native editor surface.
NativeEditorFFI& surfaceEditorFFI();

// ---- Recording interface ----

using FFIValue = std::variant<double, std::string>;

struct FFICall {
  std::string method;
  std::vector<FFIValue> args;  // handles as numbers, texts as texts
};

// One queued event a test hands to the adapter.
struct RecordedEvent {
  int kind = 0;
  std::uint32_t codePoint = 0;
  int command = 0;
  double x = 0;
  double y = 0;
};

// Records every call instead of reaching a native view. Queries answer from the public fields
// below, which a test sets; `measureText` answers 8 per UTF-8 byte.
class RecordingEditorFFI : public NativeEditorFFI {
 public:
  // The arguments of every recorded call of `method` (exact name), oldest first.
  std::vector<std::vector<FFIValue>> getCalls(std::string_view method) const;
  const std::vector<FFICall>& calls() const { return _calls; }
  void reset() { _calls.clear(); }

  // What the queries answer.
  double viewWidth = 0;
  double viewHeight = 0;
  double scrollDelta = 0;  // cleared by clearScrollDelta
  double needsRenderAnswer = 0;
  double isIosAnswer = 0;
  std::uint64_t hwndAnswer = 0;
  std::vector<RecordedEvent> events;  // emptied by clearEvents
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
  void setViewport(NativeViewHandle h, double firstLine, double lastLine, double scrollTop,
                   double lineCount, double lineHeight) override;
  void clearLineCache(NativeViewHandle h) override;
  void setCursor(NativeViewHandle h, double x, double y, double style) override;
  void setCursors(NativeViewHandle h, std::string_view cursorsJson) override;
  void setSelection(NativeViewHandle h, std::string_view selectionsJson) override;
  void beginSelections(NativeViewHandle h, double count) override;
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
  void clearEvents(NativeViewHandle h) override;

 private:
  void record(std::string_view method, std::vector<FFIValue> args);
  const RecordedEvent& recordEventQuery(std::string_view method, NativeViewHandle h, double index);

  NativeViewHandle _nextHandle = 1;
  std::vector<FFICall> _calls;
};

}  // namespace korvane::editor
