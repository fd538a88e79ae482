// The toolkit's handle table: each handle names one Qt widget and the styling the program asked
// for (kept so it can be re-applied as one style sheet and read back by tests).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"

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
  bool hidden = false;
  bool bordered = true;
  bool flagB = false;
  std::string imagePath;
  int requestedWidth = 0, requestedHeight = 0;  // windows
};

// Registers a new widget (parented to the hidden holder until placed) and answers its handle.
UiHandle registerWidget(UiKind kind, QWidget* widget);
WidgetEntry* entryFor(UiHandle handle);
UiHandle handleOf(const QWidget* widget);
// The hidden parent of widgets not yet placed, so none of them becomes a window of its own.
QWidget* holder();
// Re-applies the entry's colours, gradient and radius as the widget's own style sheet.
void applyStyle(WidgetEntry& entry);
// Runs a user callback; an exception ends the callback only.
void runGuarded(const std::function<void()>& callback);
// Shows a main window at the outer size it was created with.
void showMainWindow(UiHandle app);
// Every live handle in creation order.
std::vector<UiHandle> liveHandles();

}  // namespace korvane::platform::detail
