// The state of one open editor and the one object the editor widget and the renderer talk to:
// cursors, viewport, undo history, commands, syntax engine, folds, the small view states (find
// widget, ghost text, pop-ups, diff review, caret blink, gutter) and the direct edit path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/commands/registry.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/document/document.h"
#include "editor/core/folding/fold_state.h"
#include "editor/core/history/undo_manager.h"
#include "editor/core/tokenizer/editor_theme.h"
#include "editor/core/tokenizer/incremental.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/core/viewport/viewport_manager.h"
#include "editor/view_model/caret_place.h"
#include "editor/view_model/cursor_state.h"
#include "editor/view_model/diff_view_model.h"
#include "editor/view_model/direct_state.h"
#include "editor/view_model/direct_syntax.h"
#include "editor/view_model/find_widget.h"
#include "editor/view_model/ghost_text.h"
#include "editor/view_model/gutter.h"
#include "editor/view_model/input_events.h"
#include "editor/view_model/line_cells.h"
#include "editor/view_model/line_layout.h"
#include "editor/view_model/overlays.h"
#include "editor/view_model/spliced_text.h"

namespace korvane::editor {

class FoldTracker;

struct ScrollState {
  double scrollTop = 0;
  double scrollLeft = 0;
  double scrollHeight = 0;
  double scrollWidth = 0;  // gutter and the widest line seen in view, with room for the caret
  double viewportHeight = 0;
  double viewportWidth = 0;
};

class EditorViewModel : public CommandEditor {
 public:
  using Listener = std::function<void()>;
  using DecorationProvider = std::function<std::vector<LineDecoration>(std::int64_t line)>;
  using FoldStateProvider = std::function<FoldStateKind(std::int64_t line)>;

  // The document and an engine given here must outlive the view model. The view model watches the
  // document's buffer for changes (the one made last over a document does). A null theme gives the
  // dark theme; a null engine gives an engine that knows no language.
  EditorViewModel(Document& document, const EditorTheme* theme = nullptr,
                  SyntaxEngine* syntaxEngine = nullptr);
  ~EditorViewModel();
  EditorViewModel(const EditorViewModel&) = delete;
  EditorViewModel& operator=(const EditorViewModel&) = delete;

  // ---- The owned parts (CommandEditor gives the first four to the commands) ----
  Document& document() override { return *_document; }
  CursorManager& cursorManager() override { return _cursorManager; }
  UndoManager& undoManager() override { return _undoManager; }
  ViewportManager& viewport() override { return _viewport; }
  std::string& clipboardText() override { return _clipboardText; }
  // On the direct path the editor's one history is its whole-text snapshots.
  bool recordsCommandHistory() const override { return !_vexaMode; }
  const Document& document() const { return *_document; }
  const CursorManager& cursorManager() const { return _cursorManager; }
  const ViewportManager& viewport() const { return _viewport; }
  CommandRegistry& commandRegistry() { return _commandRegistry; }
  SyntaxEngine& syntaxEngine() {
    _awaitBackgroundParse();
    return *_syntaxEngine;
  }
  IncrementalTokenizer& tokenCache() { return _tokenCache; }
  FoldState& foldState() {
    _awaitBackgroundParse();
    return _foldState;
  }
  const FoldState& foldState() const { return _foldState; }
  FindWidget& findWidget() { return _findWidget; }
  GhostText& ghostText() { return _ghostText; }
  const GhostText& ghostText() const { return _ghostText; }
  Overlays& overlays() { return _overlays; }
  DiffViewModel& diffView() { return _diffView; }
  CursorState& cursorBlink() { return _cursorBlink; }
  Gutter& gutter() { return _gutter; }
  // This editor's direct caret and whole-text history, and its direct colouring state.
  DirectState& direct() { return _direct; }
  const DirectState& direct() const { return _direct; }
  DirectSyntax& directSyntax() { return _directSyntax; }
  const DirectSyntax& directSyntax() const { return _directSyntax; }

  // ---- Settings ----
  void setTheme(const EditorTheme& theme);
  const EditorTheme& theme() const { return _theme; }
  void setCharWidth(double width);
  double getCharWidth() const { return _charWidth; }
  // What the last direct copy or cut stored, for the system clipboard.
  const std::string& getClipboardText() const { return _clipboardText; }
  // The system clipboard's text, handed over before a paste (CR LF made LF here).
  void setClipboardText(std::string text);
  // Leaving the direct path drops the registry's undo history: direct edits never reached it,
  // so its entries no longer match the text.
  void setVexaMode(bool on);
  bool vexaMode() const { return _vexaMode; }
  // Edits at several carets move every other caret by the literal rule, one by one: the
  // reference the randomized checks compare the quick carry with.
  void setLiteralCaretCarry(bool on) { _literalCaretCarry = on; }
  void setDirectTokens(int value);
  void setMarkdownMode(int value) { _langIsMarkdown = value; }
  void setFenceCache(std::string text) { _fenceCache = std::move(text); }
  LineTokens tokenizeLine(std::int64_t line);
  void setTokenProvider(TokenProvider provider) { _tokenProvider = std::move(provider); }
  void refreshTokenProvider();
  const TokenProvider& tokenProvider() const { return _tokenProvider; }
  void setDecorationProvider(DecorationProvider provider);
  void setFoldStateProvider(FoldStateProvider provider);
  // The caret blink's repeating timer; without one the caret does not blink.
  void setBlinkTimerService(BlinkTimerService* service);

  // ---- Change notification ----
  // Replaces any earlier listener; the returned callback clears whatever listener is current.
  std::function<void()> onChange(Listener listener);
  void notifyChange();
  void touch() { notifyChange(); }
  void destroy() { _cursorBlink.destroy(); }

  // ---- Read-only views ----
  std::vector<Cursor>& cursors() { return _cursorManager.cursors(); }
  std::vector<SelectionRange> selections() const { return _cursorManager.getSelections(); }
  ScrollState scrollState() const;
  double gutterWidth() const;
  CursorRenderState cursorRenderState() const { return _cursorBlink.renderState(); }
  // Grows with every change of the text, whoever made it: what was measured on the text is
  // current while it stays.
  std::uint64_t textVersion() const { return _bufferChanges.count; }
  // The lines of the current frame, coloured, with their gutter items.
  std::vector<LineRenderData> visibleLines() const;

  // ---- Input ----
  bool onKeyDown(const EditorKeyEvent& event);
  void onTextInput(std::string_view text);
  void onMouseDown(const EditorMouseEvent& event);
  void onMouseMove(const EditorMouseEvent& event);
  void onMouseUp(const EditorMouseEvent&) {}
  void onScroll(const EditorScrollEvent& event);
  void onResize(double width, double height);
  void onFocus();
  void onBlur();
  void onCompositionStart() { _cursorBlink.startComposition(); }
  void onCompositionUpdate(std::string text);
  void onCompositionEnd(std::string_view text);
  // Whole lines from the base line height; columns on character boundaries (never inside one).
  Position pixelToPosition(double x, double y) const;
  // The start of the character whose cells hold the point, wherever in them it is; past the
  // line's end, its last character. A double click takes the word of that character.
  Position pixelToCharacter(double x, double y) const;
  // Cells before the byte column on the line's character grid, and the boundary nearest a cell:
  // text::cellsBefore and text::columnAtCell on the line, kept cheap on lines of megabytes.
  std::int64_t cellsBefore(std::int64_t line, std::int64_t column) const;
  // The character boundary of the line at or before `cell`, and its cell.
  LineCells::Point pointAtOrBefore(std::int64_t line, std::int64_t cell) const {
    return _lineCells.pointAtOrBefore(_document->buffer, line, cell);
  }
  // cellsBefore for each of `columns` (ascending) of one line, in one pass along it.
  void cellsBeforeEach(std::int64_t line, std::span<const std::int64_t> columns,
                       std::span<std::int64_t> out) const {
    _lineCells.cellsBeforeEach(_document->buffer, line, columns, out);
  }
  std::int64_t columnAtCell(std::int64_t line, double cell,
                            text::CellTie tie = text::CellTie::Even) const;

  // ---- Commands ----
  std::optional<std::string_view> resolveKeybinding(const EditorKeyEvent& event) const;
  // True when some stage served the id.
  bool executeCommand(std::string_view id, const CommandArgs& args = {});

  // ---- After an edit ----
  void afterEdit();
  void updateFoldRanges();
  void _syncVexaCursor();
  // Scrolls so the primary caret's line and column are in view.
  void revealCaret();

 private:
  // The point's line, from the base line height, and its distance in cells from the line's start.
  std::pair<std::int64_t, double> _pixelToCell(double x, double y) const;
  // The horizontal scroll limit from the lines in view (not the whole document).
  void _refreshScrollWidth();
  // Lines longer than this are sent as the part around what the view shows.
  static constexpr std::int64_t kPartLength = LineCells::kIndexedLength;
  // Fills `record` with that part of a long line and its colours; answers the next line's
  // block-comment state.
  int _visiblePart(std::int64_t line, int state, LineRenderData& record) const;
  struct PendingEdits;

  // Direct bodies; edits run at every caret, the rest work on the primary cursor.
  bool _directType(const CommandArgs& args);
  bool _directLineBreak();
  std::int64_t _removePrimarySelection(Cursor& p);
  bool _directDeleteLeft();
  bool _directUndo(bool redo);
  bool _directSelect(std::string_view id);
  bool _directCopy();
  bool _directCut();
  bool _directPaste();
  // Delete, Tab and Shift+Tab at many carets planned at once; false (having changed nothing) where
  // they cannot be, and the registry's commands take the key.
  bool _directDeleteRight();
  bool _directIndent();
  bool _directOutdent();
  bool _fallbackMove(std::string_view id);
  // The primary cursor brought into the text on whole characters; extra cursors too.
  Cursor& _clampedPrimary();
  void _mergeKeepingPrimary();
  // What one caret's edit did to the text: `removed` bytes at `offset` replaced by `inserted`;
  // `moveOnly` when only the caret moved.
  struct DirectSpan {
    std::int64_t offset;
    std::int64_t removed;
    std::int64_t inserted;
    bool moveOnly = false;
  };
  // One caret of an edit at several carets: its cursor, and its caret and anchor as offsets.
  using CaretPlace = editor::CaretPlace;
  // One caret's edit, made with that caret as the only cursor; no span when it did nothing. An
  // edit without one answers false, having changed nothing, where `atOnce` declines.
  using CaretEdit = std::function<std::optional<DirectSpan>()>;
  // The edit at every caret of `places` at once, planned from the text before it; false (having
  // changed nothing in the text, though perhaps the places) where the carets do not stand clear
  // enough of each other for that.
  using EveryCaretEdit = std::function<bool(std::vector<CaretPlace>& places, bool& changed)>;
  bool _editEachCaret(int kind, int lineBreak, const CaretEdit& edit,
                      const EveryCaretEdit& atOnce = {});
  // A key the direct path makes only at two carets or more, all at once; false (leaving it to the
  // registry's command) at one caret or where `atOnce` declines.
  bool _editAtEveryCaretOnly(const EveryCaretEdit& atOnce);
  void _placeCarets();
  void _eachCaretInTurn(std::vector<CaretPlace>& places, const CaretEdit& edit, bool& acted,
                        bool& changed);
  bool _deleteLeftAtEveryCaret(std::vector<CaretPlace>& places, bool& changed);
  bool _deleteRightAtEveryCaret(std::vector<CaretPlace>& places, bool& changed);
  bool _outdentAtEveryCaret(std::vector<CaretPlace>& places, bool& changed);
  bool _typeAtEveryCaret(const std::string& text, bool typed, std::vector<CaretPlace>& places,
                         bool& changed);
  bool _lineBreakAtEveryCaret(std::vector<CaretPlace>& places, bool& changed);
  // The text of [from, to) before the key: a view of the carets' lines read for it when they hold
  // the stretch, else `scratch` filled from the buffer.
  std::string_view _textBeforeKey(std::int64_t from, std::int64_t to, std::string& scratch) const;
  // The places' final lines and columns (unless `allPlaced`, those the plan left unknown read off
  // the new text of [from, to)), then the stretch replaced by it in one change of the buffer.
  void _finishAtEveryCaret(std::vector<CaretPlace>& places, std::string_view result,
                           std::int64_t from, std::int64_t to, bool changed, bool allPlaced);
  // One caret's edit, with that caret as the only cursor; no span when there was nothing to do.
  std::optional<DirectSpan> _typeAtPrimary(const std::string& text);
  DirectSpan _lineBreakAtPrimary();
  std::optional<DirectSpan> _deleteLeftAtPrimary();
  DirectSpan _pasteAtPrimary(const std::string& text);
  void _onBufferChange(std::int64_t offset, std::int64_t deleteCount, std::string_view insertText,
                       bool wholeText);
  // Every per-line cache and the parse are computed again from the text when next needed.
  void _startCachesOver();
  void _bringParseUpToDate();
  // A large text is parsed and its folds found on a worker, off the way to the first frame; what
  // reads the engine or the folds takes the result first (waiting for it if need be), and edits
  // made meanwhile are followed from it as from any parse.
  struct BackgroundParse;
  void _startBackgroundParse();
  // Waits for the worker's parse, takes it and follows the edits made since it began.
  void _awaitBackgroundParse();
  // The same without waiting: false while the worker still runs. Edits meanwhile wait in
  // `_pending`; when they outgrew following, the worker starts again on the text as it is.
  bool _pollBackgroundParse();

  Document* _document;
  CursorManager _cursorManager;
  ViewportManager _viewport;
  UndoManager _undoManager;
  CommandRegistry _commandRegistry;
  SyntaxEngine* _syntaxEngine;
  IncrementalTokenizer _tokenCache;
  FoldState _foldState;
  FindWidget _findWidget;
  GhostText _ghostText;
  Overlays _overlays;
  DiffViewModel _diffView;
  CursorState _cursorBlink;
  Gutter _gutter;
  EditorTheme _theme;
  double _charWidth = 8;
  bool _vexaMode = false;
  bool _literalCaretCarry = false;
  // Kept from key to key while there are thousands of carets: they then find their storage
  // ready. The places, their order and the new text of the key's stretch.
  std::vector<CaretPlace> _caretPlaces;
  // Whether the places stand clear of each other, as their own edits at once need; found as they
  // are built.
  bool _placesApart = false;
  std::vector<std::pair<std::int64_t, std::size_t>> _caretOrder;
  SplicedText _keyText;
  struct Stretch {
    std::int64_t from = 0;
    std::int64_t to = 0;
  };
  // The carets' lines as the key found them, when they lie close together.
  LineSpan _caretLines;
  std::string _clipboardText;
  Listener _listener;
  TokenProvider _tokenProvider;
  // Kept by their setters, as the view model's interface has them; nothing reads these five (the
  // direct syntax's own flag decides the direct colouring).
  DecorationProvider _decorationProvider;
  FoldStateProvider _foldStateProvider;
  int _useDirectTokens = 0;
  int _langIsMarkdown = 0;
  std::string _fenceCache;
  DirectState _direct;
  // Counts the buffer's changes, so a registry command's edits can be told from its moves.
  struct BufferChanges {
    std::uint64_t count = 0;
    bool lastWasOneCharDelete = false;
  };
  BufferChanges _bufferChanges;
  DirectSyntax _directSyntax;
  // Filled by queries that are const to callers.
  mutable LineCells _lineCells;
  // Line edits made since the last after-edit run, and the fold ranges kept up to date with them.
  std::unique_ptr<PendingEdits> _pending;
  std::unique_ptr<FoldTracker> _folds;
  // Whether the engine's fold rule is the one FoldTracker follows.
  bool _foldsFollowEdits = false;
  // The keyword engine's parse generation as the view model last left it; another value means
  // someone else parsed or changed the language since, and the next run starts from scratch.
  std::uint64_t _engineGeneration = 0;
  std::unique_ptr<BackgroundParse> _background;
};

}  // namespace korvane::editor
