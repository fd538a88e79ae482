// The toolkit's handle table: each handle names one Qt widget and the styling the program asked
// for (kept so it can be re-applied as a whole and read back by tests).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/painted_widgets.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_types.h"

namespace korvane::platform::detail {

struct WidgetEntry {
  UiKind kind = UiKind::None;
  QPointer<QWidget> widget;
  // Scroll views: the holder inside the viewport that keeps the content at its natural height.
  QPointer<QWidget> scrollHolder;
  UiHandle scrollContent = kNoHandle;
  UiHandle body = kNoHandle;  // windows
  std::optional<UiColor> textColor, background;
  std::optional<UiGradient> gradient;
  double cornerRadius = 0;
  UiInsets insets;
  double hugging = -1;
  double fontSize = 0;
  double fontWeight = -1;
  std::string fontFamily;
  bool fontPending = false;  // asked for before the widget was placed
  bool hidden = false;
  bool bordered = true;
  bool flagB = false;
  bool topAligned = false;  // rows: children keep their natural height at the top
  std::string imagePath;
  int requestedWidth = 0, requestedHeight = 0;  // windows
  // A part (a row, key, spacer or value) of the rows `widget` paints, -1 for a widget itself.
  int part = -1;
};

// Registers a new widget (without a parent until placed) and answers its handle.
UiHandle registerWidget(UiKind kind, QWidget* widget);
// Registers a part that `owner` paints itself (seen by inspection as a widget of its own), gone
// with its owner.
UiHandle registerPart(UiKind kind, QWidget* owner, int part);
WidgetEntry* entryFor(UiHandle handle);
UiHandle handleOf(const QWidget* widget);
// The hidden parent of wrapped windows not yet placed and of widgets taken out of their place,
// so none of them becomes a window of its own.
QWidget* holder();
// A hidden widget of `widget`'s window to hold it until it is deleted: moving it there leaves its
// window's focus chain alone, where moving it to another window walks the whole chain.
QWidget* graveyardFor(QWidget* widget);
// Re-applies the entry's colours, fill, gradient, radius and button look to its widget (painted
// by the widget and set through its palette: no style sheets).
void applyStyle(WidgetEntry& entry);
// The toolkit weight for a font weight asked for (0 regular, 1.0 bold).
QFont::Weight askedWeight(double weight);
// `base` in the size (pixels, when more than 0), family (when given) and weight (when 0 or more)
// asked for, drawn with the installed family it came out as.
QFont styledFont(QFont base, double size, const std::string& family, double weight);
// Sets the font the entry asks for, or marks it for when the widget is placed.
void applyFont(WidgetEntry& entry);
// Sets a font asked for before the widget was placed.
void flushPendingFont(WidgetEntry& entry);
// Lays `parent` (shown, its layout just changed) and its ancestors out once the current batch of
// changes ends: at the next turn of the event loop, ahead of painting, or before inspection.
void deferLayout(QWidget* parent);
// Hides `parent` (shown, not a window, the keyboard focus not inside) until the current batch of
// changes ends, when it shows again with its new children.
void holdForBatch(QWidget* parent);
// Lays out now whatever `deferLayout` left waiting.
void flushDeferredLayouts();
// Hands memory freed by deleted widgets back to the system once the window has been quiet for
// `kFreedMemoryQuietMs` (a replaced list of thousands of widgets would otherwise keep its pages).
void releaseFreedMemoryLater();
constexpr int kFreedMemoryQuietMs = 1000;
// How many times freed memory was handed back.
int freedMemoryReleases();
// Marks `widget` as running one of its handlers for the scope's lifetime.
class InHandler {
 public:
  explicit InHandler(QWidget* widget);
  ~InHandler();
  InHandler(const InHandler&) = delete;
  InHandler& operator=(const InHandler&) = delete;
};
// Whether `widget` or one of its descendants is running a handler (deleting it now would pull
// the widget out from under its own handler).
bool runsAHandler(const QWidget* widget);
// Marks `widget` as one its virtual list must keep however far it is scrolled, or unmarks it.
void setKept(QWidget* widget, bool kept);
// Whether `widget` or one of its descendants is marked kept.
bool holdsAKeptWidget(const QWidget* widget);
// Runs a user callback; an exception ends the callback only.
void runGuarded(const std::function<void()>& callback);
// Leaving `widget` (hidden or removed), the keyboard focus stays with the window itself when it
// was on or inside it: Qt would hand it to the next control in the chain, which a key then acts
// on though the user never chose it. A window with no focused control would do the same when
// it is activated again.
void releaseFocusFrom(QWidget* widget);
// Closes a window without asking its close guard (tests' clean-up).
void closeWindowUnguarded(UiHandle app);
// Shows a main window at the outer size it was created with.
void showMainWindow(UiHandle app);
// Every live handle in creation order.
std::vector<UiHandle> liveHandles();

}  // namespace korvane::platform::detail
