#include "editor/view_model/editor_view_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include "editor/core/commands/char_rules.h"
#include "editor/core/commands/clipboard.h"
#include "editor/core/commands/edit_frame.h"
#include "editor/core/commands/editing.h"
#include "editor/core/commands/multicursor.h"
#include "editor/core/commands/navigation.h"
#include "editor/core/commands/selection_cmds.h"
#include "editor/view_model/dirty_lines.h"
#include "editor/view_model/fold_tracker.h"
#include "editor/view_model/key_bindings.h"
#include "editor/view_model/null_syntax_engine.h"
#include "editor/view_model/theme.h"
#include "editor/view_model/view_model_detail.h"
#include "text/byte_count.h"
#include "text/display_cells.h"

namespace korvane::editor {

namespace {
// Past this many edits between two after-edit runs, one full parse is cheaper than following them.
constexpr std::size_t kMaxPendingSplices = 1024;
// Edits adding or removing lines, one command's worth (Enter at many carets), past which the
// per-line caches start over instead of shifting their entries once for every edit: one pass over
// the text instead of one pass over the lines per edit.
constexpr int kMaxLineMoves = 16;
// From this size on, opening parses on a worker: the whole-text scans take longer than a frame.
constexpr std::int64_t kBackgroundParseBytes = 1 << 20;
}  // namespace

struct EditorViewModel::BackgroundParse {
  struct Result {
    KeywordSyntaxEngine engine;
    FoldTracker folds;
  };
  // The text as it was opened: it shares the buffer's storage, which later edits copy before
  // changing, so the worker reads it while the buffer is edited. Freed on the UI thread.
  TextBuffer text;
  std::uint64_t generation = 0;  // the engine's when the worker began
  std::future<std::unique_ptr<Result>> result;
};

void EditorViewModel::_startBackgroundParse() {
  auto job = std::make_unique<BackgroundParse>();
  job->text.restoreSnapshot(_document->buffer.snapshot());
  job->generation = static_cast<KeywordSyntaxEngine*>(_syntaxEngine)->parseGeneration();
  job->result =
      std::async(std::launch::async, [text = &job->text, language = _document->languageId] {
        auto result = std::make_unique<BackgroundParse::Result>();
        result->engine.setLanguage(language);
        result->engine.parse(*text);
        result->folds.rebuild(*text);
        return result;
      });
  _background = std::move(job);
}

void EditorViewModel::_awaitBackgroundParse() {
  if (!_background) return;
  const std::unique_ptr<BackgroundParse> job = std::move(_background);
  std::unique_ptr<BackgroundParse::Result> result = job->result.get();
  auto* keyword = static_cast<KeywordSyntaxEngine*>(_syntaxEngine);
  // Parsed again or given another language since the worker began: the result describes nothing
  // current, and the next run starts over.
  if (keyword->parseGeneration() != job->generation ||
      keyword->languageId() != result->engine.languageId()) {
    _pending->stale = true;
    return;
  }
  keyword->adoptParse(std::move(result->engine));
  _engineGeneration = keyword->parseGeneration();
  *_folds = std::move(result->folds);
  _foldState.setAvailableRanges(_folds->ranges());
  _viewport.setHiddenLines(_foldState.getHiddenLines());
  // The parse is of the text as opened: the edits made since follow.
  const PendingEdits& pending = *_pending;
  if ((!pending.splices.empty() || pending.whole) &&
      _syntaxEngine->hasLanguage(_document->languageId)) {
    _bringParseUpToDate();
  }
}

bool EditorViewModel::_pollBackgroundParse() {
  if (!_background) return true;
  if (_background->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return false;
  }
  if (_pending->whole && _document->buffer.getLength() >= kBackgroundParseBytes) {
    // More edits than can be followed came while the worker ran: its parse describes nothing
    // current, and another worker parses the text as it is now rather than this thread.
    _background->result.wait();
    _background.reset();
    _pending->whole = false;
    _pending->splices.clear();
    _pending->lineMoves = 0;
    _startBackgroundParse();
    return false;
  }
  _awaitBackgroundParse();
  return true;
}

EditorViewModel::EditorViewModel(Document& document, const EditorTheme* theme,
                                 SyntaxEngine* syntaxEngine)
    : _document(&document),
      _cursorManager(document.buffer),
      _undoManager(document.buffer),
      _syntaxEngine(syntaxEngine != nullptr ? syntaxEngine : &nullSyntaxEngine()),
      _tokenCache(*_syntaxEngine),
      _theme(theme != nullptr ? *theme : darkTheme()),
      _pending(std::make_unique<PendingEdits>()),
      _folds(std::make_unique<FoldTracker>()),
      _foldsFollowEdits(dynamic_cast<KeywordSyntaxEngine*>(_syntaxEngine) != nullptr) {
  registerEditingCommands(_commandRegistry);
  registerNavigationCommands(_commandRegistry);
  registerSelectionCommands(_commandRegistry);
  registerClipboardCommands(_commandRegistry);
  registerMulticursorCommands(_commandRegistry);
  _viewport.setTotalLines(document.buffer.getLineCount());
  _viewport.lineHeightCache.setBaseLineHeight(_theme.fontSize * _theme.lineHeight);
  _cursorManager.setPageSize(_viewport.getLinesPerPage());
  if (!document.languageId.empty() && _syntaxEngine->hasLanguage(document.languageId)) {
    _syntaxEngine->setLanguage(document.languageId);
    if (_foldsFollowEdits && document.buffer.getLength() >= kBackgroundParseBytes) {
      _startBackgroundParse();
    } else {
      _syntaxEngine->parse(document.buffer);
      updateFoldRanges();
    }
  }
  if (const auto* keyword = dynamic_cast<const KeywordSyntaxEngine*>(_syntaxEngine)) {
    _engineGeneration = keyword->parseGeneration();
  }
  _tokenProvider = [this](std::int64_t line) {
    _awaitBackgroundParse();
    return _syntaxEngine->getLineTokens(_document->buffer, line, _theme);
  };
  _foldStateProvider = [this](std::int64_t line) { return _foldState.getFoldState(line); };
  _viewport.setHiddenLines(_foldState.getHiddenLines());
  _cursorBlink.setOnBlink([this] { notifyChange(); });
  document.buffer.setChangeObserver(
      [this](std::int64_t offset, std::int64_t deleteCount, std::string_view insertText,
             bool wholeText) { _onBufferChange(offset, deleteCount, insertText, wholeText); },
      this);
}

EditorViewModel::~EditorViewModel() {
  if (_background) _background->result.wait();
  _document->buffer.clearChangeObserver(this);
  _cursorBlink.destroy();
}

// ---- Settings ----

void EditorViewModel::setTheme(const EditorTheme& theme) {
  _theme = theme;
  _viewport.lineHeightCache.setBaseLineHeight(theme.fontSize * theme.lineHeight);
  notifyChange();
}

void EditorViewModel::setCharWidth(double width) {
  _charWidth = width;
  _gutter.setCharWidth(width);
}

void EditorViewModel::setClipboardText(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  _clipboardText = wellFormedUtf8(std::move(out));
}

void EditorViewModel::setVexaMode(bool on) {
  if (_vexaMode && !on) _undoManager.clear();
  _vexaMode = on;
}

void EditorViewModel::setDirectTokens(int value) {
  _useDirectTokens = value;
  _directSyntax.setDirectTokensFlag(value);
}

LineTokens EditorViewModel::tokenizeLine(std::int64_t line) {
  _awaitBackgroundParse();
  return tokenizeBufferLine(*_syntaxEngine, _document->buffer, line, _theme);
}

void EditorViewModel::refreshTokenProvider() {
  _awaitBackgroundParse();
  SyntaxEngine* engine = _syntaxEngine;
  const TextBuffer* buffer = &_document->buffer;
  _tokenProvider = [engine, buffer, theme = _theme](std::int64_t line) {
    return engine->getLineTokens(*buffer, line, theme);
  };
}

void EditorViewModel::setDecorationProvider(DecorationProvider provider) {
  _decorationProvider = std::move(provider);
}

void EditorViewModel::setFoldStateProvider(FoldStateProvider provider) {
  _foldStateProvider = std::move(provider);
}

void EditorViewModel::setBlinkTimerService(BlinkTimerService* service) {
  _cursorBlink.stopTimer();
  _cursorBlink.setTimerService(service);
}

// ---- Change notification ----

std::function<void()> EditorViewModel::onChange(Listener listener) {
  _listener = std::move(listener);
  return [this] { _listener = nullptr; };
}

void EditorViewModel::notifyChange() {
  if (_listener) _listener();
}

// ---- Read-only views ----

ScrollState EditorViewModel::scrollState() const {
  return ScrollState{_viewport.scroll.scrollTop(),
                     _viewport.scroll.scrollLeft(),
                     _viewport.lineHeightCache.getTotalHeight(),
                     _viewport.scroll.scrollWidth(),
                     _viewport.heightPx(),
                     _viewport.widthPx()};
}

double EditorViewModel::gutterWidth() const {
  return _gutter.computeGutterWidth(_document->buffer.getLineCount());
}

// ---- Input ----

bool EditorViewModel::onKeyDown(const EditorKeyEvent& event) {
  if (const auto id = resolveKeybinding(event)) {
    executeCommand(*id);
    return true;
  }
  if (event.key.size() == 1 && !event.ctrlKey && !event.metaKey) {
    const auto byte = static_cast<unsigned char>(event.key[0]);
    // Control characters (Ctrl+Backspace gives DEL on some systems) are never typed.
    if (byte < 0x20 || byte == 0x7f) return false;
    executeCommand("editor.action.type", TypeArgs{event.key});
    return true;
  }
  return false;
}

void EditorViewModel::onTextInput(std::string_view text) {
  executeCommand("editor.action.type", TypeArgs{std::string(text)});
}

void EditorViewModel::onMouseDown(const EditorMouseEvent& event) {
  const Position p = pixelToPosition(event.x, event.y);
  if (event.altKey) {
    _cursorManager.addCursorAt(p.line, p.column);
  } else if (event.shiftKey) {
    _cursorManager.moveToPosition(p.line, p.column, true);
  } else if (event.clickCount == 2) {
    // The word of the character under the pointer, not of the one right of the nearest
    // boundary: the right half of a word's last letter still picks that word.
    const Position on = pixelToCharacter(event.x, event.y);
    _cursorManager.reset(on.line, on.column);
    executeCommand("editor.action.selectWord");
  } else if (event.clickCount == 3) {
    _cursorManager.reset(p.line, 0);
    executeCommand("editor.action.selectLine");
  } else {
    _cursorManager.reset(p.line, p.column);
  }
  // The caret drawn is the primary cursor's, wherever the press left it: an added caret sorts
  // before it, an extended selection merges with another caret's.
  _syncVexaCursor();
  _cursorBlink.resetBlink();
  notifyChange();
}

void EditorViewModel::onMouseMove(const EditorMouseEvent& event) {
  if (event.button != 0) return;
  const Position p = pixelToPosition(event.x, event.y);
  _cursorManager.moveToPosition(p.line, p.column, true);
  _syncVexaCursor();
  // A drag past the text area's edge scrolls it along.
  revealCaret();
  notifyChange();
}

void EditorViewModel::onScroll(const EditorScrollEvent& event) {
  _refreshScrollWidth();
  _viewport.scroll.scrollBy(event.deltaX, event.deltaY);
  notifyChange();
}

void EditorViewModel::onResize(double width, double height) {
  _viewport.update(width, height);
  _cursorManager.setPageSize(_viewport.getLinesPerPage());
  notifyChange();
}

void EditorViewModel::onFocus() {
  _cursorBlink.setFocused(true);
  notifyChange();
}

void EditorViewModel::onBlur() {
  _cursorBlink.setFocused(false);
  notifyChange();
}

void EditorViewModel::onCompositionUpdate(std::string text) {
  _cursorBlink.updateComposition(std::move(text));
  notifyChange();
}

void EditorViewModel::onCompositionEnd(std::string_view text) {
  _cursorBlink.endComposition();
  onTextInput(text);
}

std::pair<std::int64_t, double> EditorViewModel::_pixelToCell(double x, double y) const {
  const double scrollTop = _viewport.scroll.scrollTop();
  const double scrollLeft = _viewport.scroll.scrollLeft();
  const double base = _viewport.lineHeightCache.baseLineHeight();
  const double rawLine = base > 0 ? (y + scrollTop) / base : 0;
  const double rawCell = _charWidth > 0 ? (x + scrollLeft - gutterWidth()) / _charWidth : 0;
  const std::int64_t lineCount = _document->buffer.getLineCount();
  double lineValue = std::floor(rawLine);
  lineValue = std::max(0.0, std::min(static_cast<double>(lineCount - 1), lineValue));
  return {static_cast<std::int64_t>(lineValue), rawCell};
}

Position EditorViewModel::pixelToPosition(double x, double y) const {
  const auto [line, cell] = _pixelToCell(x, y);
  // The text is drawn on the character grid: the boundary nearest the point, counted in cells.
  return Position{line, _lineCells.columnAtCell(_document->buffer, line, cell)};
}

Position EditorViewModel::pixelToCharacter(double x, double y) const {
  const auto [line, cell] = _pixelToCell(x, y);
  const std::int64_t cells = _lineCells.lineCells(_document->buffer, line);
  if (cells == 0) return Position{line, 0};
  // Left of the text the first character, right of it the last one; NaN counts as the left.
  const double whole = cell > 0 ? std::floor(cell) : 0;
  const std::int64_t at =
      whole < static_cast<double>(cells) ? static_cast<std::int64_t>(whole) : cells - 1;
  return Position{line, _lineCells.pointAtOrBefore(_document->buffer, line, at).column};
}

// ---- Commands ----

std::optional<std::string_view> EditorViewModel::resolveKeybinding(
    const EditorKeyEvent& event) const {
  return resolveKeyBinding(event, _ghostText.state() != nullptr);
}

bool EditorViewModel::executeCommand(std::string_view id, const CommandArgs& args) {
  // Stage 1: the view model's own commands, on either path.
  if (id == "editor.action.find") {
    _findWidget.open();
    notifyChange();
    return true;
  }
  if (id == "editor.action.replace") {
    _findWidget.open();
    _findWidget.toggleReplace();
    notifyChange();
    return true;
  }
  if (id == "editor.action.findNext") {
    _findWidget.nextMatch();
    notifyChange();
    return true;
  }
  if (id == "editor.action.findPrev") {
    _findWidget.prevMatch();
    notifyChange();
    return true;
  }
  if (id == "editor.action.escape") {
    if (_findWidget.state().isOpen) _findWidget.close();
    _overlays.hideAll();
    _ghostText.dismiss();
    notifyChange();
    return true;
  }
  if (id == "editor.action.fold" || id == "editor.action.unfold") {
    _awaitBackgroundParse();
    const std::int64_t line = _cursorManager.primary().line;
    if (id == "editor.action.fold") {
      _foldState.fold(line);
    } else {
      _foldState.unfold(line);
    }
    _viewport.setHiddenLines(_foldState.getHiddenLines());
    notifyChange();
    return true;
  }
  if (id == "editor.action.acceptGhostText") {
    const std::optional<std::string> text = _ghostText.accept();
    if (text && !text->empty()) executeCommand("editor.action.type", TypeArgs{*text});
    return true;
  }

  // Stage 2: the direct edit path on the primary cursor.
  if (_vexaMode) {
    if (_cursorManager.cursors().empty()) return false;
    if (id == "editor.action.undo") return _directUndo(false);
    if (id == "editor.action.redo") return _directUndo(true);
    if (id == "editor.action.type") return _directType(args);
    if (id == "editor.action.insertLineAfter") return _directLineBreak();
    if (id == "editor.action.deleteLeft") return _directDeleteLeft();
    if (id == "editor.action.selectWord" || id == "editor.action.selectLine" ||
        id == "editor.action.selectAll") {
      return _directSelect(id);
    }
    if (id == "editor.action.copy") return _directCopy();
    if (id == "editor.action.cut") return _directCut();
    if (id == "editor.action.paste") return _directPaste();
    if (id == "editor.action.deleteRight" && _directDeleteRight()) return true;
    if (id == "editor.action.indent" && _directIndent()) return true;
    if (id == "editor.action.outdent" && _directOutdent()) return true;
  }

  // Stage 3: the command registry. On the direct path its edits join the one history the direct
  // bodies keep: the text before them becomes an undo step once they changed it.
  CommandContext ctx{*this};
  std::optional<DirectSnapshot> before;
  if (_vexaMode && !_cursorManager.cursors().empty()) {
    const Cursor& p = _cursorManager.cursors().front();
    before = DirectSnapshot{_document->buffer.snapshot(), p.line, p.column};
  }
  const BufferChanges changesBefore = _bufferChanges;
  if (_commandRegistry.execute(id, ctx, args)) {
    if (before && _bufferChanges.count != changesBefore.count) {
      // One character deleted merges like delete-left does, so holding Delete is one step.
      const bool oneChar =
          _bufferChanges.count == changesBefore.count + 1 && _bufferChanges.lastWasOneCharDelete;
      _direct.pushDirectUndo(std::move(before->text), before->line, before->col, oneChar ? 1 : 0,
                             0);
      // The registry's own history is not the editor's on this path.
      _undoManager.clear();
    }
    afterEdit();
    return true;
  }

  // Stage 4: caret moves the registry lacks.
  if (_cursorManager.cursors().empty()) return false;
  return _fallbackMove(id);
}

// ---- After an edit ----

void EditorViewModel::_startCachesOver() {
  _pending->whole = true;
  _pending->splices.clear();
  _tokenCache.invalidateAll();
  _directSyntax.invalidateAll();
  _lineCells.clear();
}

void EditorViewModel::_onBufferChange(std::int64_t offset, std::int64_t deleteCount,
                                      std::string_view insertText, bool wholeText) {
  PendingEdits& pending = *_pending;
  ++_bufferChanges.count;
  _bufferChanges.lastWasOneCharDelete = false;
  if (wholeText) {
    _startCachesOver();
    return;
  }
  const TextBuffer& buffer = _document->buffer;
  const std::int64_t startLine = buffer.getOffsetLine(offset);
  std::int64_t removed = 0;
  if (deleteCount > 0) {
    // The line breaks removed (the line of an offset counts the LFs before it), found by the
    // buffer's line lookup rather than by reading a removal of megabytes.
    removed = buffer.getOffsetLine(offset + deleteCount) - startLine;
    if (deleteCount <= 4 && insertText.empty() && removed == 0) {
      const std::string gone = buffer.getTextRange(offset, offset + deleteCount);
      _bufferChanges.lastWasOneCharDelete = text::decodeUtf8At(gone, 0).length == gone.size();
    }
  }
  const std::int64_t added = text::countLineFeeds(insertText);
  if (removed != added && ++pending.lineMoves > kMaxLineMoves) {
    // The caches are rebuilt from the text as after a whole replacement; once they are empty the
    // further edits of the command cost them nothing.
    _startCachesOver();
    return;
  }
  if (removed > 0 && added > 0) {
    // A stretch of lines replaced: each of them is new, even where the count stays.
    _tokenCache.invalidate(startLine, removed, 0);
    _tokenCache.invalidate(startLine, 0, added);
  } else {
    _tokenCache.invalidate(startLine, removed, added);
  }
  _directSyntax.invalidate(startLine, removed, added);
  _lineCells.onChange(offset, deleteCount, static_cast<std::int64_t>(insertText.size()), startLine,
                      removed, added, buffer);
  if (pending.whole) return;
  if (pending.splices.size() >= kMaxPendingSplices) {
    pending.whole = true;
    pending.splices.clear();
    return;
  }
  // Edits within one line in a row (carets along it) come to the same splice.
  if (removed == 0 && added == 0 && !pending.splices.empty()) {
    const PendingEdits::Splice& last = pending.splices.back();
    if (last.startLine == startLine && last.removedLines == 0 && last.addedLines == 0) return;
  }
  pending.splices.push_back({startLine, removed, added});
}

void EditorViewModel::_bringParseUpToDate() {
  PendingEdits& pending = *_pending;
  const TextBuffer& buffer = _document->buffer;
  bool full = pending.whole || pending.stale;
  if (!full && pending.splices.empty()) {
    // Nothing changed since the last run: the parse and the ranges already describe the text.
    if (!_foldsFollowEdits || !_folds->built()) full = true;
  }
  // An engine whose language was set again, or that was parsed by someone else, since this view
  // model last brought it up to date starts over: the edits held here no longer apply to it.
  auto* keyword = dynamic_cast<KeywordSyntaxEngine*>(_syntaxEngine);
  if (keyword != nullptr &&
      (!keyword->parsed() || keyword->parseGeneration() != _engineGeneration)) {
    full = true;
  }
  // The changed lines, carried through the later splices, stretch by stretch.
  DirtyLines changedLines;
  if (!full) {
    for (const auto& s : pending.splices) {
      if (!_syntaxEngine->spliceLines(s.startLine, s.removedLines, s.addedLines)) {
        full = true;
        break;
      }
      if (_foldsFollowEdits) _folds->splice(s.startLine, s.removedLines, s.addedLines);
      changedLines.splice(s.startLine, s.removedLines, s.addedLines);
    }
  }
  pending.splices.clear();
  pending.whole = false;
  pending.stale = false;
  pending.lineMoves = 0;
  if (full) {
    _syntaxEngine->parse(buffer);
    if (keyword != nullptr) _engineGeneration = keyword->parseGeneration();
    updateFoldRanges();
    return;
  }
  // The fold tracker takes the changed lines from the engine's read of them.
  FoldTracker::Reader foldReader(*_folds, buffer);
  for (const DirtyLines::Range& r : changedLines.ranges()) {
    if (keyword != nullptr && _foldsFollowEdits) {
      keyword->reparseLines(buffer, r.from, r.to, &foldReader);
    } else {
      _syntaxEngine->reparseLines(buffer, r.from, r.to);
    }
  }
  if (keyword != nullptr) _engineGeneration = keyword->parseGeneration();
  if (!_foldsFollowEdits) {
    updateFoldRanges();
    return;
  }
  if (_folds->update(buffer)) {
    _foldState.setAvailableRanges(_folds->ranges());
  }
  if (_foldState.foldedCount() == 0) {
    _viewport.setHiddenLines({});
  } else {
    _viewport.setHiddenLines(_foldState.getHiddenLines());
  }
}

void EditorViewModel::afterEdit() {
  const TextBuffer& buffer = _document->buffer;
  _viewport.setTotalLines(buffer.getLineCount());
  if (!_pollBackgroundParse()) {
    // The first keys after opening a large text never wait for its parse: their edits are
    // followed once the worker is done.
  } else if (_syntaxEngine->hasLanguage(_document->languageId)) {
    _bringParseUpToDate();
  } else {
    // The engine keeps its old parse; what it has cannot follow these edits any more.
    _pending->splices.clear();
    _pending->whole = false;
    _pending->lineMoves = 0;
    _pending->stale = true;
    _folds->reset();
  }
  _ghostText.markStale();
  _syncVexaCursor();
  revealCaret();
  _cursorBlink.resetBlink();
  notifyChange();
}

void EditorViewModel::revealCaret() {
  const DirectCursor& caret = _direct.cursor();
  _viewport.ensureLineVisible(caret.line);
  const TextBuffer& buffer = _document->buffer;
  if (caret.line < 0 || caret.line >= buffer.getLineCount()) return;
  const double x = static_cast<double>(cellsBefore(caret.line, caret.col)) * _charWidth;
  _refreshScrollWidth();
  _viewport.scroll.ensureColumnVisible(x, _charWidth,
                                       std::max(0.0, _viewport.widthPx() - gutterWidth()));
  _viewport.scroll.clamp();
}

void EditorViewModel::_refreshScrollWidth() {
  const TextBuffer& buffer = _document->buffer;
  const LineRange range = _viewport.getVisibleRange();
  const std::int64_t last = std::min(range.endLine, buffer.getLineCount());
  double widest = 0;
  for (std::int64_t line = std::max<std::int64_t>(0, range.startLine); line < last; ++line) {
    // A line takes at most one tab's cells per byte: short lines need no counting.
    const std::int64_t length = buffer.getLineLength(line);
    if (static_cast<double>(length * text::kTabCells) * _charWidth <= widest) continue;
    widest = std::max(widest, static_cast<double>(_lineCells.lineCells(buffer, line)) * _charWidth);
  }
  // Room for the caret after the last character, as the reveal's margin keeps.
  _viewport.scroll.setMaxScrollWidth(gutterWidth() + widest + 2 * _charWidth);
}

std::int64_t EditorViewModel::cellsBefore(std::int64_t line, std::int64_t column) const {
  return _lineCells.cellsBefore(_document->buffer, line, column);
}

std::int64_t EditorViewModel::columnAtCell(std::int64_t line, double cell,
                                           text::CellTie tie) const {
  return _lineCells.columnAtCell(_document->buffer, line, cell, tie);
}

void EditorViewModel::updateFoldRanges() {
  _awaitBackgroundParse();
  const TextBuffer& buffer = _document->buffer;
  if (_foldsFollowEdits) {
    _folds->rebuild(buffer);
    _foldState.setAvailableRanges(_folds->ranges());
  } else {
    _foldState.setAvailableRanges(_syntaxEngine->getFoldRanges(buffer));
  }
  _viewport.setHiddenLines(_foldState.getHiddenLines());
}

void EditorViewModel::_syncVexaCursor() {
  const auto& list = _cursorManager.cursors();
  if (list.empty()) return;
  const Cursor& c = list.front();
  DirectCursor& caret = _direct.cursor();
  caret.line = c.line;
  caret.col = c.column;
  if (c.selectionAnchor) {
    caret.anchorLine = c.selectionAnchor->line;
    caret.anchorCol = c.selectionAnchor->column;
  } else {
    caret.anchorLine = -1;
  }
}

}  // namespace korvane::editor
