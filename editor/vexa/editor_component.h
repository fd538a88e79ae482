// One editor bound to one native editor view: the document, syntax engine and view model, the
// render coordinator that draws them, and the event pump that feeds the view's input back. The
// module also keeps the three editor slots an 8 ms repeating timer polls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/core/commands/registry.h"
#include "editor/core/document/document.h"
#include "editor/core/line_range.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/native/ffi_bridge.h"
#include "editor/native/render_coordinator.h"
#include "editor/view_model/editor_view_model.h"

namespace korvane::editor {

// Empty texts and a font size of 0 (or NaN) take the defaults.
struct EditorOptions {
  // The native interface; null means the real surface. Must outlive the component.
  NativeEditorFFI* ffi = nullptr;
  std::string content;
  std::string language;    // "typescript"
  std::string theme;       // exactly "light" selects the light theme; anything else the dark one
  double fontSize = 0;     // 14
  std::string fontFamily;  // "Menlo"
  bool readOnly = false;
};

// The repeating timer that drives the poll. The program's runs on the run time's UI-thread
// timers; tests install their own.
class PollTimer {
 public:
  virtual ~PollTimer() = default;
  virtual void startRepeating(int periodMs, std::function<void()> tick) = 0;
  // Runs `tick` once as soon as the UI thread is free; a timer that cannot does nothing, and the
  // repeating tick serves.
  virtual void runSoon(std::function<void()> /*tick*/) {}
};

// Modifiers held with a key given to `onKeyDown`.
struct EditorKeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};

class EditorComponent {
 public:
  EditorComponent(double width, double height, const EditorOptions& options = {});
  // Disposes.
  ~EditorComponent();
  EditorComponent(const EditorComponent&) = delete;
  EditorComponent& operator=(const EditorComponent&) = delete;

  // ---- font and change listener ----
  void setFont(std::string_view family, double size);
  // Replaces the view model's one listener (the render coordinator's).
  std::function<void()> onChange(std::function<void()> listener);

  // ---- event pump ----
  // One tick: size and scroll, the event queue, a frame when one is due, the caret.
  void flushEvents();
  // 0: nothing was queued (or disposed); 1: events without a text change; 2: the text changed.
  int _pollEvents();
  // `pasted`: a paste's text as the view read it at the key; without it a paste reads the
  // clipboard.
  bool _dispatchAction(EditorViewModel& vm, int code,
                       const std::optional<std::string>& pasted = std::nullopt);
  // Places the drawn caret at the core's when it moved, a frame went since, or `force`; true when
  // it was sent.
  bool _syncCursor(NativeViewHandle handle, EditorViewModel& vm, bool force);
  void _syncSelections(NativeViewHandle handle, EditorViewModel& vm);
  void _directRenderText(std::string_view text);

  // ---- content and language ----
  void setContent(std::string_view text);
  std::string getContent() const;
  std::string content() const { return getContent(); }
  void setLanguage(std::string_view languageId);
  Document& document() { return *_doc; }
  EditorViewModel& viewModel() { return *_vm; }
  RenderCoordinator& coordinator() { return *_coordinator; }
  double getCharWidth() const { return _vm->getCharWidth(); }
  LineRange getViewportRange() const;
  std::int64_t getCursorLine() const;
  std::int64_t getCursorColumn() const;
  bool onKeyDown(std::string_view key, const EditorKeyModifiers& modifiers = {});
  void onTextInput(std::string_view text);
  bool executeCommand(std::string_view id, const CommandArgs& args = {});
  void onResize(double width, double height);
  void render();
  // The toolkit widget wrapping this component's native window; 0 when it has none.
  int createVexaWidget();
  void attachToView(std::uint64_t parentWindow);

  // ---- decorations, colours, disposal ----
  void pushDecorations(std::string_view decorationsJson);
  void setFindHighlights(std::string_view text);
  void clearFindHighlights();
  void setLineDiagnostics(std::string_view text);
  void clearDiagnostics();
  void setBreakpoints(std::string_view text);
  void setFoldRanges(std::string_view text);
  void setReadOnly(bool readOnly);
  void setLineBackground(double a, double b, double c, double d, double e);
  void clearLineBackgrounds();
  void setBgColor(double r, double g, double b);
  void setFgColor(double r, double g, double b);
  void setGutterFgColor(double r, double g, double b);
  void setCursorColor(double r, double g, double b);
  void setSelectionColor(double r, double g, double b, double a);
  // 1 selects the light token palette, anything else the dark one.
  void setThemeMode(int mode);
  // Frees the slot, stops listening and destroys the native view; later calls do nothing.
  void dispose();

  bool disposed() const { return _disposed; }
  bool readOnly() const { return _readOnly; }
  int editorSlot() const { return _editorSlot; }
  int isMarkdown() const { return _isMd; }
  // 0 before the view exists and after dispose.
  NativeViewHandle nativeHandle() const { return _disposed ? 0 : _nativeHandle; }
  const RenderConfig& renderConfig() const { return _config; }
  double width() const { return _width; }
  double height() const { return _height; }

 private:
  // The live view, or 0 (none yet, or disposed): every native call goes through here.
  NativeViewHandle live() const { return _disposed ? 0 : _nativeHandle; }
  void handEventToCore(EditorViewModel& vm, int kind, NativeViewHandle h, double index,
                       bool& changed);

  NativeEditorFFI* _ffi;
  RenderConfig _config;
  std::unique_ptr<Document> _doc;
  std::unique_ptr<KeywordSyntaxEngine> _syntax;
  std::unique_ptr<EditorViewModel> _vm;
  std::unique_ptr<RenderCoordinator> _coordinator;
  double _width = 0;
  double _height = 0;
  bool _disposed = false;
  bool _readOnly = false;
  int _editorSlot = -1;
  int _isMd = 0;
  bool _needsInitialRender = true;
  NativeViewHandle _nativeHandle = 0;
  // Where the last tick placed the caret: an unchanged caret needs no repaint.
  std::optional<std::pair<double, double>> _lastCaretSent;
  // Cells before the caret, kept while its line and column and the text stay: a caret at the end
  // of a line of megabytes is not re-read on every quiet tick.
  std::array<std::uint64_t, 3> _caretCellsKey{~0ULL, ~0ULL, ~0ULL};
  // The caret, anchor and caret count the view was last told of.
  std::array<std::int64_t, 5> _caretPositionSent{-1, -1, -1, -1, -1};
  std::int64_t _caretCells = 0;
  std::uint64_t _framesAtCaret = 0;
  // The direct path's text (drawn when the view asks for the direct path).
  std::string _lastDirectText;
};

// ---- module functions ----
constexpr int kEditorSlotCount = 3;
constexpr int kPollPeriodMs = 8;

// The first free slot (0 first), or -1 when all are taken.
int registerEditorSlot(EditorComponent* component);
// Frees slot 0, 1 or 2; any other index changes nothing.
void unregisterEditorSlot(int slot);
// The event pump of every occupied slot, 0 to 2. An exception ends that editor's tick only.
void pollAllEditors();
EditorComponent* editorInSlot(int slot);
// The toolkit widget of the native view created last; 0 when there is none.
int getNativeWidget();
// Decorations each editor adds to every frame its pump renders; "" for none.
void setDecorationsJson(std::string decorationsJson);
void setEditorContent(EditorComponent& component, std::string_view text);
// Colours of a native view of the real surface, by its handle.
void setEditorBgColor(NativeViewHandle handle, double r, double g, double b);
void setEditorFgColor(NativeViewHandle handle, double r, double g, double b);
void setEditorGutterFgColor(NativeViewHandle handle, double r, double g, double b);
void setEditorSelectionColor(NativeViewHandle handle, double r, double g, double b, double a);
void setEditorCursorColor(NativeViewHandle handle, double r, double g, double b);

// Installs the poll timer (null: the run time's). A newly installed timer is started by the next
// construction.
void installPollTimer(PollTimer* timer);
bool pollTimerStarted();
// Width of "M" measured by the last construction whose view answered one (8.5 before).
double measuredCharWidth();

}  // namespace korvane::editor
