/*
 * Holds the live views by handle and carries out the calls through which an editor drives them. A
 * frame runs from editor_begin_frame to editor_end_frame; its lines come either one by one or from
 * the line cache, which outlives frames, when editor_set_viewport picks a range. Input travels the
 * other way: it waits in the view's event queue, is read by index, and is dropped by
 * editor_clear_events. The editor's caret position is taken only while that queue is empty, and it
 * is what lets the view echo input again. An unknown handle makes a call do nothing, or return
 * zero or an empty value.
 */
#include "native-surface/src/editor_view.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "native-surface/src/input_handler.h"
#include "native-surface/src/view.h"
#include "text/display_cells.h"

namespace korvane::editor::surface {
namespace {

using platform::surface::qt_surface_platform;

// Not owned. Null selects the Qt platform, and since only editor_create asks for the current
// platform, a change reaches only views created after it.
platform::surface::SurfacePlatform* installedPlatform = nullptr;

platform::surface::SurfacePlatform& currentPlatform() {
  return installedPlatform ? *installedPlatform : qt_surface_platform();
}

// Live views by handle. Handles are never reused, so a stale one finds nothing.
struct Registry {
  // The table owns the views. Each is held by pointer, so its address stays the same while other
  // views come and go, until editor_destroy.
  std::map<ViewHandle, std::unique_ptr<EditorView>> views;
  // Starts at 1 because view_for_handle treats 0 as no view.
  ViewHandle next = 1;
};

Registry& registry() {
  // Built at first use, so it is ready whatever order other static objects are initialised in.
  static Registry r;
  return r;
}

// A selector's place in this table is its action code, as events carry it: "copy:" is 23. An entry
// put in the middle would renumber all that follow it. Entry 0 is empty because code 0 stands for
// no action.
constexpr std::array<std::string_view, 48> kSelectors = {
    "",
    "moveLeft:",
    "moveRight:",
    "moveUp:",
    "moveDown:",
    "moveToBeginningOfLine:",
    "moveToEndOfLine:",
    "moveToBeginningOfDocument:",
    "moveToEndOfDocument:",
    "insertNewline:",
    "deleteBackward:",
    "deleteForward:",
    "insertTab:",
    "moveWordLeft:",
    "moveWordRight:",
    "moveLeftAndModifySelection:",
    "moveRightAndModifySelection:",
    "moveUpAndModifySelection:",
    "moveDownAndModifySelection:",
    "moveToBeginningOfLineAndModifySelection:",
    "moveToEndOfLineAndModifySelection:",
    "selectAll:",
    "cut:",
    "copy:",
    "paste:",
    "undo:",
    "redo:",
    "deleteWordBackward:",
    "pageUp:",
    "pageDown:",
    "moveWordLeftAndModifySelection:",
    "moveWordRightAndModifySelection:",
    "moveToBeginningOfDocumentAndModifySelection:",
    "moveToEndOfDocumentAndModifySelection:",
    "addCursorAbove:",
    "addCursorBelow:",
    "pageUpAndModifySelection:",
    "pageDownAndModifySelection:",
    "insertBacktab:",
    "cancelOperation:",
    "selectNextOccurrence:",
    "selectAllOccurrences:",
    "find:",
    "replace:",
    "findNext:",
    "findPrevious:",
    "fold:",
    "unfold:",
};

// A number where a 32-bit integer is needed: toward zero, clamped, NaN 0.
std::int32_t toI32(double value) {
  // NaN fails every comparison below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // The bounds are tested before the cast because converting a double outside the integer's range
  // is undefined. So 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(std::trunc(value));
}

// An event index: toward zero, negative and NaN 0, beyond the range the largest index.
std::uint64_t toIndex(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // The constant is 2 to the 64th, which a double holds exactly; the largest 64-bit integer itself
  // would round up to it.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::trunc(value));
}

// An absent text and an empty one both give the fallback, so callers need not tell them apart.
std::string_view textOr(NativeText text, std::string_view fallback) {
  return text && !text->empty() ? *text : fallback;
}

Rgba opaque(double r, double g, double b) {
  return Rgba{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1};
}

// The pointer leads into the queue itself, so it must be used before the queue changes. With two
// events queued, index 1 gives the second and index 2 gives null, which the accessors turn into 0
// or no text.
const EditorEvent* eventAt(ViewHandle handle, double index) {
  EditorView* view = view_for_handle(handle);
  if (!view) return nullptr;
  std::uint64_t i = toIndex(index);
  return i < view->events.size() ? &view->events[i] : nullptr;
}

// A `PackedLineTokens` text: an optional "BG:colour|" prefix, then "start,end,colour,style|"
// entries. A malformed entry drops all the line's tokens; the background stays.
void readPacked(std::string_view packed, CachedLine& line) {
  if (packed.substr(0, 3) == "BG:") {
    std::size_t bar = packed.find('|');
    // Without a closing bar the background cannot be told from the entries, so the line gets
    // neither.
    if (bar == std::string_view::npos) return;
    line.background = parse_color(packed.substr(3, bar - 3));
    packed.remove_prefix(bar + 1);
  }
  // Entries gather here and reach the line only after the last one is read, so that an early
  // return leaves no half-read list behind.
  std::vector<RenderToken> tokens;
  while (!packed.empty()) {
    std::size_t bar = packed.find('|');
    // The last entry needs its closing bar too; without it the whole list is dropped.
    if (bar == std::string_view::npos) return;
    std::string_view entry = packed.substr(0, bar);
    packed.remove_prefix(bar + 1);
    std::array<std::string_view, 4> parts;
    for (std::size_t i = 0; i < 4; ++i) {
      // The first three parts end at a comma and the fourth takes the rest. "0,4,#ff0000,2" gives
      // 0, 4, the colour and style 2, while "0,4,#ff0000,2,9" leaves "2,9" as the style, which is
      // refused as a number. A colour therefore cannot contain a comma itself.
      std::size_t comma = i < 3 ? entry.find(',') : entry.size();
      if (comma == std::string_view::npos) return;
      parts[i] = entry.substr(0, comma);
      entry.remove_prefix(std::min(entry.size(), comma + (i < 3 ? 1 : 0)));
    }
    RenderToken token;
    int style = 0;
    // The number must fill the whole part: empty text, trailing characters and values too large
    // for the target are refused.
    auto readNumber = [](std::string_view text, auto& out) {
      auto r = std::from_chars(text.data(), text.data() + text.size(), out);
      return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
    };
    if (!readNumber(parts[0], token.s) || !readNumber(parts[1], token.e) ||
        !readNumber(parts[3], style)) {
      return;
    }
    token.c = std::string(parts[2]);
    // A style number outside 1 to 4 is drawn normal; unlike a malformed entry, it does not cost
    // the line its tokens.
    token.st = style == 1 ? "italic" : (style >= 2 && style <= 4 ? "bold" : "normal");
    tokens.push_back(std::move(token));
  }
  line.tokens = std::move(tokens);
}

}  // namespace

EditorView::EditorView(SurfacePlatform& platform, double width, double height)
    : platform(platform), width(width), height(height) {
  // Made at once because the viewport and caret calls use the renderer without a null test;
  // editor_set_font replaces it but does not clear it.
  text_renderer = std::make_unique<TextRenderer>(platform, kDefaultFontFamily, kDefaultFontSize);
  lines.reserve(64);
  // Must exist before the window does, since createWindow is handed a reference to it.
  input = make_input_handler(*this);
}

EditorView::~EditorView() {
  // The window holds a reference to the input handler, so it is cut off from it before either is
  // destroyed.
  if (window) window->detachSink();
  // Done here so that the window goes before the other members, whatever order they are declared
  // in.
  window.reset();
}

EditorView* view_for_handle(ViewHandle handle) {
  if (handle == 0) return nullptr;
  auto& views = registry().views;
  auto it = views.find(handle);
  return it == views.end() ? nullptr : it->second.get();
}

std::string_view selector_for_action(int code) {
  // Code 0 and codes beyond the table give an empty selector.
  if (code <= 0 || code >= static_cast<int>(kSelectors.size())) return {};
  return kSelectors[static_cast<std::size_t>(code)];
}

int action_code_for_selector(std::string_view selector) {
  // Starts past the empty entry; an empty or unknown selector falls through to 0, the code for no
  // action.
  for (std::size_t i = 1; i < kSelectors.size(); ++i) {
    if (kSelectors[i] == selector) return static_cast<int>(i);
  }
  return 0;
}

namespace {
std::function<void()>& inputHook() {
  // One hook serves all views. It is called without a handle, so whoever sets it must find out for
  // itself which view has input.
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void editor_set_input_hook(std::function<void()> hook) {
  // Replaces the earlier hook; an empty function removes it.
  inputHook() = std::move(hook);
}

void notify_input_queued() {
  // pushEvent calls this after the event is in the queue, so the hook can already read it.
  if (inputHook()) inputHook()();
}

void set_surface_platform(platform::surface::SurfacePlatform* platform) {
  installedPlatform = platform;
}

ViewHandle editor_create(double width, double height) {
  auto& reg = registry();
  auto view = std::make_unique<EditorView>(currentPlatform(), width, height);
  view->handle = reg.next++;
  // The view has its handle by now but is not yet in the table, so a lookup made while the window
  // is being created finds nothing.
  view->window = view->platform.createWindow(0, toI32(width), toI32(height), *view->input);
  // Copied out first, because the next statement moves the view away.
  ViewHandle handle = view->handle;
  reg.views.emplace(handle, std::move(view));
  return handle;
}

void editor_destroy(ViewHandle handle) {
  auto& views = registry().views;
  auto it = views.find(handle);
  if (it == views.end()) return;
  // Out of the table first, so nothing reached from the destructor finds the view.
  std::unique_ptr<EditorView> view = std::move(it->second);
  // Only an emptied entry is removed here; the view itself dies when the function returns.
  views.erase(it);
}

void editor_set_parent(ViewHandle handle, std::uint64_t parentWindow) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->parent_window = parentWindow;
  // A parent of 0 is recorded, but an existing window stays where it is and none is created.
  if (parentWindow == 0) return;
  if (view->window) {
    view->window->setParent(parentWindow);
  } else {
    view->window = view->platform.createWindow(parentWindow, -1, -1, *view->input);
  }
  view->needs_render = true;
}

std::uint64_t editor_get_hwnd(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  return view && view->window ? view->window->nativeHandle() : 0;
}

double editor_is_ios() {
  return 0;
}

// Clears what the last frame drew but keeps the line cache and the adapter's selections, so a
// frame can be rebuilt from them without sending them again.
void editor_begin_frame(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->lines.clear();
  // A caret the view placed itself stays until the editor's own replaces it.
  if (!view->native_caret) view->caret.reset();
  view->cursors.clear();
  view->selections.clear();
  view->decorations.clear();
  view->ghost_text.reset();
  view->max_line_number = 0;
  // Tells editor_end_frame whether editor_set_viewport ran in this frame.
  view->frame_has_viewport = false;
  // The frame may come with another caret: no echo until the editor says where it stands.
  if (view->echo == Echo::Known) view->echo = Echo::Unknown;
}

// The line goes straight into the frame and not into the cache, so the next editor_begin_frame
// drops it, as does an editor_set_viewport later in the same frame.
void editor_add_line(ViewHandle handle, double lineNumber, NativeText text, NativeText tokensJson,
                     double y) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  std::int32_t number = toI32(lineNumber);
  // Tokens that cannot be read leave the line without any; its text is still shown.
  auto tokens = read_token_list(textOr(tokensJson, "[]"));
  view->max_line_number = std::max(view->max_line_number, number);
  view->lines.push_back(EditorLine{std::string(textOr(text, "")),
                                   tokens ? std::move(*tokens) : std::vector<RenderToken>{}, number,
                                   y, std::nullopt});
}

void editor_end_frame(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  // Set once, by the first frame that has lines; later frames leave it alone.
  if (!view->frame_origin && !view->lines.empty()) view->frame_origin = view->lines.front().y;
  // The adapter's rectangles join those set by editor_set_selections. They are appended, so a
  // second end without a begin between them would add them twice.
  if (view->adapter_selections_set) {
    view->selections.insert(view->selections.end(), view->adapter_selections.begin(),
                            view->adapter_selections.end());
  }
  // Lines drawn without the cache (the direct text path) are replaced by the next full frame.
  if (view->frame_has_viewport) {
    // An empty frame without a viewport takes neither branch and leaves the flag as it was.
    view->needs_render = false;
  } else if (!view->lines.empty()) {
    view->needs_render = true;
  }
  repaint(*view);
}

void editor_cache_line(ViewHandle handle, double lineNumber, NativeText text, NativeText packed) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  CachedLine line;
  line.text = std::string(textOr(text, ""));
  readPacked(textOr(packed, ""), line);
  // Replaces the whole entry, including the start and tail of an earlier part. What is drawn
  // changes only when editor_set_viewport next copies from the cache.
  view->line_cache[toI32(lineNumber)] = std::move(line);
}

void editor_cache_line_part(ViewHandle handle, double lineNumber, NativeText text,
                            NativeText packed, double startColumn, double startCell,
                            double lineLength) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  CachedLine line;
  line.text = std::string(textOr(text, ""));
  readPacked(textOr(packed, ""), line);
  line.start = toIndex(startColumn);
  line.start_cell = static_cast<std::int64_t>(toIndex(startCell));
  // Columns count bytes here. A part of 3000 bytes from column 20000 in a line of 50000 ends at
  // 23000 and has a tail of 27000.
  const std::uint64_t end = line.start + line.text.size();
  // A line length short of the part's end gives a tail of 0; the unsigned subtraction would wrap
  // to a huge one.
  line.tail = toIndex(lineLength) > end ? toIndex(lineLength) - end : 0;
  view->line_cache[toI32(lineNumber)] = std::move(line);
}

void editor_set_viewport(ViewHandle handle, double firstLine, double lastLine, double scrollTop,
                         double lineCount, double lineHeight) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  std::int32_t first = toI32(firstLine);
  std::int32_t last = toI32(lastLine);
  double height =
      std::isfinite(lineHeight) && lineHeight > 0 ? lineHeight : view->text_renderer->line_height;
  double top = std::isfinite(scrollTop) ? scrollTop : 0;
  view->frame_line_height = height;
  view->frame_scroll_top = top;
  // echoClick compares this with the last held line's number to tell whether a click below it is
  // past the end of the text.
  view->frame_line_count = std::isfinite(lineCount) ? std::max(0.0, lineCount) : 0;
  view->frame_has_viewport = true;
  // The frame is rebuilt from the cache alone, so lines added directly and edits echoed in the old
  // copy are dropped.
  view->lines.clear();
  // Starts at the first cached line not before the range. Lines missing from the cache are
  // skipped, and a range whose end lies before its start adds nothing.
  for (auto it = view->line_cache.lower_bound(first);
       it != view->line_cache.end() && it->first <= last; ++it) {
    const CachedLine& cached = it->second;
    view->lines.push_back(EditorLine{
        cached.text, cached.tokens, it->first, (static_cast<double>(it->first) - 1) * height - top,
        cached.background, cached.start, cached.start_cell, cached.tail});
    view->max_line_number = std::max(view->max_line_number, it->first);
  }
}

void editor_clear_line_cache(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->line_cache.clear();
  // Lines already in the frame stay drawn; the flag asks the editor for a new one.
  view->needs_render = true;
}

void editor_set_cursor_pixel(ViewHandle handle, double x, double y, double style) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  // Once the queue is drained the adapter's caret is the editor's own, so it is taken even
  // after a click made the caret the view's; pending input keeps the view's caret.
  if (view->native_caret && !view->events.empty()) {
    // The pixel is worked out again from the view's own line and column; if the copy lacks that
    // line, the caret stays where it was.
    if (EditorLine* line = find_line(*view, view->caret_line)) {
      view->caret = CursorData{text_origin(*view) + prefix_width(*view, *line, view->caret_column),
                               line->y, 0};
    }
    return;
  }
  view->caret = CursorData{x, y, toI32(style)};
  // With the text origin at 40 and cells 8 wide, x 72 is cell 4. An x left of the origin counts as
  // cell 0.
  double cell = std::max(0.0, x - text_origin(*view)) / view->text_renderer->char_width;
  // Stands only when the frame has no lines; otherwise the column is worked out below from the
  // line's text.
  view->caret_column = toIndex(std::round(cell));
  if (!view->lines.empty()) {
    // The line whose top is nearest is taken, so a y that matches none exactly still finds one:
    // with tops at 0, 20 and 40, y 29 takes the line at 20. On a tie the earlier line stays.
    const EditorLine* nearest = &view->lines.front();
    for (const EditorLine& line : view->lines) {
      if (std::abs(line.y - y) < std::abs(nearest->y - y)) nearest = &line;
    }
    view->caret_line = nearest->line_number;
    // The caret's x counts cells of the grid the line is drawn on.
    view->caret_column =
        nearest->start + static_cast<std::uint64_t>(text::columnAtCell(
                             nearest->text, cell, text::CellTie::Later, nearest->start_cell));
  }
}

void editor_set_caret_position(ViewHandle handle, double line, double column, double anchorLine,
                               double anchorColumn, double carets) {
  EditorView* view = view_for_handle(handle);
  // With input still queued, the caret reported does not yet count that input and would undo what
  // the view has echoed. The queue must be cleared before this call for it to take effect.
  if (!view || !view->events.empty()) return;
  view->caret_line = toI32(line);
  view->caret_column = toIndex(column);
  // Lines count from 1, so an anchor line of 0, below 0 or NaN means there is no selection.
  if (toI32(anchorLine) >= 1) {
    view->anchor = Anchor{toI32(anchorLine), toIndex(anchorColumn)};
  } else {
    view->anchor.reset();
  }
  // At least one caret is assumed; plainCaret allows an echo only when there is exactly one.
  view->editor_carets = std::max(1, toI32(carets));
  // From here on the editor drives the view. As editor_begin_frame turns this back to Unknown, the
  // call has to come after it for input to be echoed.
  view->echo = Echo::Known;
}

void editor_set_cursors(ViewHandle handle, NativeText cursorsJson) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  auto list = read_cursor_list(textOr(cursorsJson, "[]"));
  // A list that cannot be read clears the cursors instead of keeping the old ones.
  view->cursors = list ? std::move(*list) : std::vector<CursorData>{};
}

void editor_set_selections(ViewHandle handle, NativeText selectionsJson) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  auto list = read_selection_list(textOr(selectionsJson, "[]"));
  // Lasts only until the next editor_begin_frame, unlike the rectangles of
  // editor_begin_selections.
  view->selections = list ? std::move(*list) : std::vector<SelectionRegion>{};
}

void editor_begin_selections(ViewHandle handle, double count) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->adapter_selections.clear();
  // The count only reserves room, capped at 4096 so a huge number allocates little; more
  // rectangles than announced are still taken.
  view->adapter_selections.reserve(static_cast<std::size_t>(
      std::min<std::int32_t>(std::max<std::int32_t>(toI32(count), 0), 4096)));
  // Stays set, so the list is drawn in each later frame until it is begun anew. Beginning one and
  // adding nothing removes the selection.
  view->adapter_selections_set = true;
}

void editor_add_selection_rect(ViewHandle handle, double x, double y, double width, double height) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  // Without editor_begin_selections first, the rectangle joins the previous list, or is not drawn
  // if none was ever begun.
  view->adapter_selections.push_back(SelectionRegion{x, y, width, height});
}

void editor_add_decorations(ViewHandle handle, NativeText decorationsJson) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  // Adds to the frame's decorations, so several calls build up; a list that cannot be read leaves
  // the earlier ones in place.
  if (auto list = read_decoration_list(textOr(decorationsJson, "[]"))) {
    view->decorations.insert(view->decorations.end(), list->begin(), list->end());
  }
}

void editor_set_ghost_text(ViewHandle handle, NativeText text, double x, double y,
                           NativeText color) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->ghost_text =
      GhostText{std::string(textOr(text, "")), x, y, parse_color(textOr(color, "#808080"))};
}

void editor_set_gutter_width(ViewHandle handle, double width) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  // A width that is not a positive finite number keeps the one set before.
  if (std::isfinite(width) && width > 0) view->adapter_gutter_width = width;
}

void editor_prepare_direct_frame(ViewHandle handle) {
  (void)view_for_handle(handle);
}

void editor_invalidate(ViewHandle handle) {
  if (EditorView* view = view_for_handle(handle)) repaint(*view);
}

void editor_scroll(ViewHandle handle, double value) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  // Any value above 0 also stops the echo of typing and steps, since plainCaret requires an
  // unscrolled view.
  const double left = std::isfinite(value) ? std::max(0.0, value) : 0;
  // An unchanged offset costs no repaint.
  if (left == view->scroll_left) return;
  view->scroll_left = left;
  repaint(*view);
}

void editor_set_font(ViewHandle handle, NativeText family, double size) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->text_renderer =
      std::make_unique<TextRenderer>(view->platform, textOr(family, kDefaultFontFamily), size);
  // The frame's lines were placed for the old font's metrics, so a new frame is asked for as well
  // as the repaint.
  view->needs_render = true;
  repaint(*view);
}

double editor_measure_text(ViewHandle handle, NativeText text) {
  EditorView* view = view_for_handle(handle);
  if (!view || !text || text->empty()) return 0;
  return view->text_renderer->measure_text_width(FontFace::Normal, *text);
}

void editor_set_bg_color(ViewHandle handle, double r, double g, double b) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->background_color = opaque(r, g, b);
  // The gutter has no background call of its own here and follows the text area.
  view->gutter_background_color = opaque(r, g, b);
  repaint(*view);
}

void editor_set_fg_color(ViewHandle handle, double r, double g, double b) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->text_color = opaque(r, g, b);
  repaint(*view);
}

void editor_set_gutter_fg_color(ViewHandle handle, double r, double g, double b) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->gutter_text_color = opaque(r, g, b);
  repaint(*view);
}

void editor_set_cursor_color(ViewHandle handle, double r, double g, double b) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->caret_color = opaque(r, g, b);
  repaint(*view);
}

void editor_set_selection_color(ViewHandle handle, double r, double g, double b, double a) {
  EditorView* view = view_for_handle(handle);
  if (!view) return;
  view->selection_color = Rgba{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                               static_cast<float>(a)};
  repaint(*view);
}

// The startup flag, find highlights, diagnostics, breakpoints, fold ranges and line backgrounds
// have no defined format and nothing here draws them, so the view keeps none of them.
void editor_set_startup_flag(ViewHandle, double) {}

void editor_set_read_only(ViewHandle handle, double flag) {
  // NaN and negative values leave the view writable. Read-only stops the view's own echo in
  // insert_text, but the typed characters are still queued for the editor.
  if (EditorView* view = view_for_handle(handle)) view->read_only = flag > 0;
}

void editor_set_find_highlights(ViewHandle, NativeText) {}

void editor_clear_find_highlights(ViewHandle) {}

void editor_set_line_diagnostics(ViewHandle, NativeText) {}

void editor_clear_diagnostics(ViewHandle) {}

void editor_set_breakpoints(ViewHandle, NativeText) {}

void editor_set_fold_ranges(ViewHandle, NativeText) {}

void editor_set_line_background(ViewHandle, double, double, double, double, double) {}

void editor_clear_line_backgrounds(ViewHandle) {}

double editor_get_view_width(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  return view ? view->width : 0;
}

double editor_get_view_height(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  return view ? view->height : 0;
}

double editor_get_scroll_delta(ViewHandle handle) {
  // The amount stays until editor_clear_scroll_delta, so it is to be read first and cleared after.
  EditorView* view = view_for_handle(handle);
  return view ? view->scroll_delta : 0;
}

void editor_clear_scroll_delta(ViewHandle handle) {
  if (EditorView* view = view_for_handle(handle)) view->scroll_delta = 0;
}

double editor_needs_render(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  return view && view->needs_render ? 1 : 0;
}

void editor_set_clipboard_text(ViewHandle handle, NativeText text) {
  if (EditorView* view = view_for_handle(handle)) write_clipboard(*view, textOr(text, ""));
}

std::string editor_read_clipboard_text(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  return view ? read_clipboard(*view) : std::string();
}

double editor_event_count(ViewHandle handle) {
  EditorView* view = view_for_handle(handle);
  return view ? static_cast<double>(view->events.size()) : 0;
}

double editor_event_kind(ViewHandle handle, double index) {
  const EditorEvent* e = eventAt(handle, index);
  return e ? e->kind : 0;
}

double editor_event_char(ViewHandle handle, double index) {
  const EditorEvent* e = eventAt(handle, index);
  return e ? e->code_point : 0;
}

double editor_event_command(ViewHandle handle, double index) {
  const EditorEvent* e = eventAt(handle, index);
  return e ? e->command : 0;
}

double editor_event_x(ViewHandle handle, double index) {
  const EditorEvent* e = eventAt(handle, index);
  return e ? e->x : 0;
}

double editor_event_y(ViewHandle handle, double index) {
  const EditorEvent* e = eventAt(handle, index);
  return e ? e->y : 0;
}

std::optional<std::string> editor_event_text(ViewHandle handle, double index) {
  const EditorEvent* e = eventAt(handle, index);
  // No text means either that there is no such event or that the event carries none.
  return e ? e->text : std::nullopt;
}

void editor_clear_events(ViewHandle handle) {
  // To be called once the events have been read: it also lets editor_set_caret_position and
  // editor_set_cursor_pixel take the editor's caret again.
  if (EditorView* view = view_for_handle(handle)) view->events.clear();
}

}  // namespace korvane::editor::surface
