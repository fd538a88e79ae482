// The small platform layer under the native editor surface: a child window that reports input to
// an input sink, a painter, fonts, the system clipboard and a context menu. The surface's logic
// is written against these interfaces only; the program uses the Qt implementation
// (`qt_surface_platform`), tests use fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform::surface {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The three faces of one font: weight 400, weight 700, weight 400 italic.
enum class FontFace { Normal, Bold, Italic };

// Design metrics of the regular face, already scaled to the font size (pixels).
struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  double lineGap = 0;
};

// One family at one size, in its three faces.
class Font {
 public:
  virtual ~Font() = default;
  // Advance width of the UTF-8 text laid out on one line, trailing white space included; 0 for
  // an empty text.
  virtual double measure(FontFace face, std::string_view utf8) const = 0;
  // The regular face's metrics when the requested family is installed; none when a substitute
  // draws it.
  virtual std::optional<FontMetrics> metrics() const = 0;
};

// Drawing onto one window's surface, in device-independent pixels. A painter draws only fonts
// made by the same platform.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void clear(Rgba color) = 0;
  // The rectangle between (x0, y0) and (x1, y1).
  virtual void fillRect(double x0, double y0, double x1, double y1, Rgba color) = 0;
  virtual void drawLine(double x0, double y0, double x1, double y1, double width, Rgba color) = 0;
  // One run of text with its top-left corner at (x, y); nothing for an empty text.
  virtual void drawText(const Font& font, FontFace face, double x, double y, std::string_view utf8,
                        Rgba color) = 0;
  // One line of text the character grid gives `width` pixels: drawn as by drawText when its
  // advance fits, squeezed sideways to `width` when it is wider (an emoji or a fallback glyph
  // wider than its cells), so it never runs into the next cell.
  virtual void drawTextInCells(const Font& font, FontFace face, double x, double y,
                               std::string_view utf8, double width, Rgba color) = 0;
};

// Our own key codes for the keys the surface maps; everything else is `Other`.
enum class SurfaceKey {
  Other,
  Backspace,
  Tab,
  Backtab,  // Shift+Tab, on platforms that report it as its own key
  Return,
  Escape,
  End,
  Home,
  Left,
  Up,
  Right,
  Down,
  Delete,
  PageUp,
  PageDown,
  F3,
  A,
  C,
  D,
  F,
  G,
  H,
  L,
  V,
  X,
  Y,
  Z,
  BracketLeft,   // also the brace on the same key
  BracketRight,  // also the brace on the same key
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What a window reports. Positions are device-independent pixels of the client area.
class InputSink {
 public:
  virtual ~InputSink() = default;
  // A key press (each auto-repeat too). True when the key was taken; an untaken key may still
  // produce characters.
  virtual bool keyDown(SurfaceKey key, KeyModifiers modifiers) = 0;
  // Whether `keyDown` would take the key; such keys are kept from the window's shortcuts.
  virtual bool takesKey(SurfaceKey key, KeyModifiers modifiers) const = 0;
  // One typed character (a Unicode scalar value), from a key or an input method.
  virtual void character(char32_t codePoint) = 0;
  // `clicks` is 1, 2 or 3 for the press of a single, double or triple click; Shift extends the
  // selection to the press, Alt adds a caret there.
  virtual void leftButtonDown(double x, double y, int clicks, KeyModifiers modifiers) = 0;
  // The pointer moved while the left button was held.
  virtual void leftButtonDrag(double x, double y) = 0;
  virtual void rightButtonDown(double x, double y) = 0;
  // Wheel turn in eighths of a degree, 120 per notch, positive away from the user.
  virtual void wheel(int delta) = 0;
  // A sideways turn (a tilted wheel, or Shift with the wheel), positive toward the left.
  virtual void wheelSideways(int delta) { (void)delta; }
  virtual void focusChanged(bool focused) = 0;
  virtual void resized(int width, int height) = 0;
  virtual void paint(Painter& painter) = 0;
};

struct MenuItem {
  std::string label;  // empty: a separator
  int id = 0;
};

// One child window of the surface. It refers to its sink without owning it.
class SurfaceWindow {
 public:
  virtual ~SurfaceWindow() = default;
  // Stops reporting to the sink; the window then ignores all input and paints nothing.
  virtual void detachSink() = 0;
  virtual void requestRepaint() = 0;
  // Device pixels per device-independent pixel.
  virtual double dpiScale() const = 0;
  // Moves the window into `parent` (a native window handle) and sizes it to the parent's area.
  virtual void setParent(std::uint64_t parent) = 0;
  // The handle the toolkit wraps (`ui_widget_wrap_native`); 0 once the window is gone.
  virtual std::uint64_t nativeHandle() const = 0;
  // Shows a pop-up menu at (x, y) of the client area and answers the chosen id, 0 when dismissed.
  virtual int runContextMenu(double x, double y, const std::vector<MenuItem>& items) = 0;
};

class SurfacePlatform {
 public:
  virtual ~SurfacePlatform() = default;
  // A child window under `parent`, sized to the parent's client area; with parent 0 a window
  // of the given size under the hidden parking parent. None when it cannot be made.
  virtual std::unique_ptr<SurfaceWindow> createWindow(std::uint64_t parent, int width, int height,
                                                      InputSink& sink) = 0;
  // Fonts for the family at the size; a family that is not installed is drawn by an installed
  // monospace font and reports no metrics.
  virtual std::unique_ptr<Font> openFont(std::string_view family, double size) = 0;
  virtual void writeClipboard(std::string_view utf8) = 0;
  // The clipboard's text as UTF-16 code units (decoding is the caller's); none when it holds no
  // text.
  virtual std::optional<std::u16string> readClipboard() = 0;
};

// The Qt implementation; lives as long as the process. Needs a QApplication.
SurfacePlatform& qt_surface_platform();

}  // namespace korvane::platform::surface
