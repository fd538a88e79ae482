// The native editor interface as an object: every operation the adapter uses on a native editor
// view, so that the view can be the real surface (`surfaceEditorFFI`) or a recorder in tests
// (`RecordingEditorFFI`, recording_editor_ffi.h).
// Methods pass their arguments unchanged, view handle first, and answer what the operation
// answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
  // A part of a long line: its text from byte column `startColumn`, which sits at cell
  // `startCell`, of a line `lineLength` bytes long; the tokens' columns count from the part's
  // start.
  virtual void cacheLinePart(NativeViewHandle h, double lineNumber, std::string_view text,
                             std::string_view packedTokens, double startColumn, double startCell,
                             double lineLength) = 0;
  virtual void setViewport(NativeViewHandle h, double firstLine, double lastLine, double scrollTop,
                           double lineCount, double lineHeight) = 0;
  virtual void clearLineCache(NativeViewHandle h) = 0;
  virtual void setCursor(NativeViewHandle h, double x, double y, double style) = 0;
  virtual void setCursors(NativeViewHandle h, std::string_view cursorsJson) = 0;
  // The editor's primary caret in text terms (1-based line, byte column), its selection's anchor
  // (line 0 for none) and how many carets there are: where the view's own echo of the next input
  // starts from.
  virtual void setCaretPosition(NativeViewHandle h, double line, double column, double anchorLine,
                                double anchorColumn, double carets) = 0;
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
  // A paste's clipboard text as the view read it at the key (what it showed of the paste); none
  // when the editor is to read the clipboard itself.
  virtual std::optional<std::string> eventText(NativeViewHandle h, double index) = 0;
  virtual void clearEvents(NativeViewHandle h) = 0;
};

// The process's one forwarder to the native editor surface.
NativeEditorFFI& surfaceEditorFFI();

}  // namespace korvane::editor
