// Turns the state of one view model into frames on its native view, sending only what changed
// since the last frame: changed lines, the viewport, carets, selection rectangles, ghost text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "editor/core/tokenizer/colored_token.h"
#include "editor/native/ffi_bridge.h"

namespace korvane::editor {

class EditorViewModel;
class TextBuffer;
struct Cursor;

struct RenderConfig {
  std::string fontFamily;
  double fontSize = 14;
  double lineHeight = 1.5;  // a factor of the font size
};

class RenderCoordinator {
 public:
  // The config is shared with the caller: `setFont` writes into it.
  RenderCoordinator(NativeEditorFFI& ffi, RenderConfig& config);
  ~RenderCoordinator();
  RenderCoordinator(const RenderCoordinator&) = delete;
  RenderCoordinator& operator=(const RenderCoordinator&) = delete;

  NativeViewHandle create(double width, double height);
  void setHandle(NativeViewHandle handle) { _handle = handle; }
  void setCharWidthDirect(double width) { _charWidth = width; }
  void setLineHeightPx(double pixels) { _lineHeightPx = pixels; }
  // Releases the native view (when there is one) and forgets everything sent.
  void destroy();

  // Binds the view model and renders one frame now. A change of the view model marks the next
  // frame as due; the event pump draws it, once per tick however many changes came.
  void attach(EditorViewModel& viewModel);
  void detach();
  // One frame.
  void render();
  // Whether the view model changed since the last frame.
  bool frameDue() const { return _frameDue; }
  // Where the last frame put the single caret, when it placed one.
  const std::optional<std::pair<double, double>>& caretSentInFrame() const { return _caretInFrame; }
  // Forgets everything sent, repaints, renders.
  void invalidate();
  void clearLineCache();
  void setFont(std::string_view family, double size);

  double measureText(std::string_view text);
  double measureTextWidth(NativeViewHandle handle, std::string_view text);

  // Line height of every frame's geometry: the view model's base line height (set from the font
  // size), or 1.5 x the font size while none is attached.
  double lineHeight() const;
  double computeYOffset(std::int64_t line, double scrollTop) const;
  // The caret's x in the view: after the gutter, less the horizontal scroll.
  double computeCursorX(const Cursor& cursor, const EditorViewModel& viewModel) const;
  // The view x of a caret `cells` cells into its line.
  static double xOfCells(std::int64_t cells, const EditorViewModel& viewModel);

  void renderCursors(NativeViewHandle handle, EditorViewModel& viewModel);
  void renderSelections(NativeViewHandle handle, EditorViewModel& viewModel);
  void renderGhostText(NativeViewHandle handle, EditorViewModel& viewModel);

  // The compact token text of one line ("start,end,colour,style|" per token).
  static std::string packTokens(const LineTokens& tokens);
  // packTokens with the line's background prefix ("BG:colour|") when it has one.
  static std::string packLine(const LineTokens& tokens, std::string_view lineBg);

  NativeViewHandle handle() const { return _handle; }
  // Frames begun so far: a frame empties the view's caret, which then needs placing again.
  std::uint64_t frameCount() const { return _frames; }
  double charWidth() const { return _charWidth; }
  double lineHeightPx() const { return _lineHeightPx; }
  const RenderConfig& config() const { return _config; }

 private:
  NativeEditorFFI& _ffi;
  NativeViewHandle _handle = 0;
  RenderConfig& _config;
  double _lineHeightPx = 0;
  double _charWidth = 8;
  EditorViewModel* _viewModel = nullptr;
  std::function<void()> _unsubscribe;
  std::string _lastCursorKey;
  std::string _lastSelectionKey;
  double _lastScrollLeft = 0;
  std::uint64_t _frames = 0;  // a new view starts unscrolled
  bool _frameDue = false;
  std::optional<std::pair<double, double>> _caretInFrame;
  // What each line number was last sent as.
  struct SentLine {
    std::string content;
    std::string tokens;
    std::int64_t start = 0, cell = 0, length = 0;
  };
  std::unordered_map<std::int64_t, SentLine> _lineCache;
};

}  // namespace korvane::editor
