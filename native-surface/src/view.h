// The state behind one native editor view and the operations on it that the window's input and
// the flat interface share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/records.h"
#include "native-surface/src/text_renderer.h"
#include "platform/surface/surface_api.h"

namespace korvane::editor::surface {

using platform::surface::InputSink;
using platform::surface::SurfaceWindow;

struct EditorLine {
  std::string text;
  std::vector<RenderToken> tokens;
  std::int32_t line_number = 0;
  double y = 0;
  std::optional<Rgba> background;  // from the line's cached entry
  // Of a long line the adapter sends only the part around what can be seen: the column and cell
  // where `text` starts, and the line's bytes after it.
  std::uint64_t start = 0;
  std::int64_t start_cell = 0;
  std::uint64_t tail = 0;
};

struct EditorEvent {
  double x = 0;
  double y = 0;
  std::int32_t kind = 0;
  std::uint32_t code_point = 0;
  std::int32_t command = 0;
  // A paste's text, as the view read the clipboard at the key: the editor pastes this, so what
  // the view showed of it is what the editor makes. None when the editor reads the clipboard
  // itself (a paste behind a queued copy, which changes the clipboard first).
  std::optional<std::string> text = std::nullopt;
  friend bool operator==(const EditorEvent&, const EditorEvent&) = default;
};

struct Anchor {
  std::int32_t line = 0;
  std::uint64_t column = 0;
};

struct GhostText {
  std::string text;
  double x = 0;
  double y = 0;
  Rgba color;
};

// One line the adapter cached on the frame path.
struct CachedLine {
  std::string text;
  std::vector<RenderToken> tokens;
  std::optional<Rgba> background;
  std::uint64_t start = 0;  // as in EditorLine
  std::int64_t start_cell = 0;
  std::uint64_t tail = 0;
};

// How the view's own echo of input stands. On its own a view shows every input on its line copy
// at once. Once an editor drives it (tells it the editor's caret), it shows only what the editor
// will make of the input, from a state it knows to be the editor's: `Known` after the editor's
// caret came, `Unknown` after input whose result it cannot tell, until the next caret.
enum class Echo { Own, Known, Unknown };

struct EditorView {
  EditorView(SurfacePlatform& platform, double width, double height);
  ~EditorView();
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  SurfacePlatform& platform;
  ViewHandle handle = 0;
  std::unique_ptr<InputSink> input;  // what the window reports to
  std::unique_ptr<SurfaceWindow> window;
  std::uint64_t parent_window = 0;
  std::unique_ptr<TextRenderer> text_renderer;
  double width = 0;
  double height = 0;
  std::vector<EditorLine> lines;
  std::optional<CursorData> caret;
  std::int32_t caret_line = 1;
  std::uint64_t caret_column = 0;
  std::optional<Anchor> anchor;
  bool native_caret = false;
  std::vector<CursorData> cursors;
  std::vector<SelectionRegion> selections;
  std::vector<DecorationOverlay> decorations;
  std::vector<EditorEvent> events;
  std::optional<GhostText> ghost_text;
  std::optional<double> frame_origin;
  std::int32_t max_line_number = 0;
  // How far the text (not the gutter) is scrolled left, in pixels; the adapter sends it.
  double scroll_left = 0;
  Rgba background_color{0.118f, 0.118f, 0.118f, 1};
  Rgba gutter_background_color{0.118f, 0.118f, 0.118f, 1};
  Rgba gutter_text_color{0.525f, 0.525f, 0.525f, 1};
  Rgba text_color{0.843f, 0.843f, 0.843f, 1};
  Rgba selection_color{0.153f, 0.306f, 0.482f, 0.4f};
  Rgba caret_color{0.918f, 0.918f, 0.918f, 1};

  // The frame path.
  std::map<std::int32_t, CachedLine> line_cache;
  // The adapter's last viewport: its line height, scroll top and document line count.
  std::optional<double> frame_line_height;
  double frame_scroll_top = 0;
  double frame_line_count = 0;
  bool frame_has_viewport = false;  // this frame's lines came from the cache
  std::optional<double> adapter_gutter_width;
  std::vector<SelectionRegion> adapter_selections;  // kept until the next begin_selections
  bool adapter_selections_set = false;
  double scroll_delta = 0;
  bool needs_render = false;
  bool read_only = false;
  Echo echo = Echo::Own;
  std::int32_t editor_carets = 1;  // as the editor last told
};

// The live view of a handle; null for 0 and for destroyed or foreign handles.
EditorView* view_for_handle(ViewHandle handle);

// Derived geometry.
double gutter_width(const EditorView& view);
// Where cell 0 of every line is drawn: the gutter's edge moved left by the horizontal scroll.
double text_origin(const EditorView& view);
double prefix_width(const EditorView& view, const EditorLine& line, std::uint64_t column);
// The whole line's length in bytes, whether or not all of it is held.
std::uint64_t line_length(const EditorLine& line);
// Where a column of the line falls in the text held of it, when it does.
std::optional<std::size_t> local_column(const EditorLine& line, std::uint64_t column);
double line_height(const EditorView& view);
// Height of carets and line backgrounds: the adapter's line height once it sent one.
double row_height(const EditorView& view);
EditorLine* find_line(EditorView& view, std::int32_t lineNumber);

// Tells the input hook, when one is set, that a view queued an event.
void notify_input_queued();

// Repaints when the view has a window.
void repaint(EditorView& view);
void sync_caret_pixel(EditorView& view);

// The view's own editing, called by its window's input.
// `clicks` is the press's click count; the editor selects a word on 2 and a line on 3.
// `modifiers` holds kMouseShift / kMouseAlt bits.
void on_mouse_down(EditorView& view, double x, double y, int clicks = 1,
                   std::uint32_t modifiers = 0);
void on_mouse_drag(EditorView& view, double x, double y);
void insert_text(EditorView& view, std::string_view text);
void perform_selector(EditorView& view, std::string_view selector);
void scroll_by(EditorView& view, double dx, double dy);
std::string selection_text(const EditorView& view);
void delete_selection(EditorView& view);
void update_selection_rects(EditorView& view);
void write_clipboard(EditorView& view, std::string_view text);
std::string read_clipboard(EditorView& view);

// UTF-16 to UTF-8, an unpaired surrogate becoming U+FFFD; stops at the first 0 unit.
std::string utf16_to_utf8(std::u16string_view text);

// One complete frame.
void paint(const EditorView& view, Painter& painter);
void draw_caret(const EditorView& view, Painter& painter, const CursorData& caret);

}  // namespace korvane::editor::surface
