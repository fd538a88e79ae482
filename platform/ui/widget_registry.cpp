#include "platform/ui/widget_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unordered_map>

#include "platform/runtime/runtime.h"
#include "platform/ui/control_colors.h"
#include "platform/ui/font_families.h"
#include "platform/ui/lazy_stack.h"

namespace korvane::platform::detail {
namespace {

int freedMemoryReleasesMade = 0;

// Receives the one high-priority event that flushes deferred layouts.
class LayoutFlusher : public QObject {
 public:
  static QEvent::Type eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  bool event(QEvent* e) override {
    if (e->type() != eventType()) return QObject::event(e);
    flushDeferredLayouts();
    return true;
  }
};

struct Registry {
  std::map<UiHandle, WidgetEntry> entries;
  std::unordered_map<const QWidget*, UiHandle> byWidget;
  UiHandle next = 1;
  QPointer<QWidget> holder;
  std::vector<QPointer<QWidget>> deferredLayouts;
  std::vector<QPointer<QWidget>> heldParents;
  std::vector<QPointer<QWidget>> inHandler;
  std::vector<QPointer<QWidget>> kept;
  // Per window: the hidden parent of its widgets waiting for deletion.
  std::unordered_map<const QWidget*, QPointer<QWidget>> graveyards;
  LayoutFlusher* flusher = nullptr;
  bool flushPosted = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

int pixels(double v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

QFont::Weight askedWeight(double weight) {
  // 0 is regular, 1.0 bold; values between blend the two.
  int qtWeight = static_cast<int>(std::lround(400 + weight * 300));
  return static_cast<QFont::Weight>(std::clamp(qtWeight, 1, 1000));
}

QFont styledFont(QFont base, double size, const std::string& family, double weight) {
  if (size > 0) base.setPixelSize(static_cast<int>(std::lround(size)));
  if (!family.empty()) base.setFamilies({QString::fromStdString(family)});
  if (weight >= 0) base.setWeight(askedWeight(weight));
  return withInstalledFamily(base);
}

namespace {

QFont fontOf(const WidgetEntry& e) {
  return styledFont(e.widget->font(), e.fontSize, e.fontFamily, e.fontWeight);
}

}  // namespace

// Sets the font the entry asks for. A widget not placed yet gets it once placed: texts are given
// size, family and weight one call after another, and each font change costs a resolve.
void applyFont(WidgetEntry& e) {
  if (e.widget->parentWidget() || e.kind == UiKind::App) {
    e.fontPending = false;
    e.widget->setFont(fontOf(e));
  } else {
    e.fontPending = true;
  }
}

void flushPendingFont(WidgetEntry& e) {
  if (!e.fontPending || !e.widget) return;
  e.fontPending = false;
  e.widget->setFont(fontOf(e));
}

QWidget* graveyardFor(QWidget* widget) {
  QWidget* window = widget->window();
  if (window == widget) return holder();
  auto& r = registry();
  auto it = r.graveyards.find(window);
  if (it != r.graveyards.end() && it->second) return it->second;
  std::erase_if(r.graveyards, [](const auto& entry) { return entry.second.isNull(); });
  auto* graveyard = new QWidget(window);
  graveyard->setObjectName(QStringLiteral("korvaneGraveyard"));
  graveyard->hide();
  r.graveyards[window] = graveyard;
  return graveyard;
}

QWidget* holder() {
  auto& r = registry();
  if (!r.holder) {
    r.holder = new QWidget();
    r.holder->setObjectName(QStringLiteral("korvaneHolder"));
    r.holder->setAttribute(Qt::WA_DontShowOnScreen);
  }
  return r.holder;
}

UiHandle registerWidget(UiKind kind, QWidget* widget) {
  auto& r = registry();
  UiHandle handle = r.next++;
  // Our own widgets stay without a parent until placed (a second reparenting per widget is
  // costly); they are never shown before that. A wrapped window may be, so it waits under the
  // hidden holder.
  if (kind == UiKind::Native) widget->setParent(holder());
  WidgetEntry entry;
  entry.kind = kind;
  entry.widget = widget;
  r.entries.emplace(handle, std::move(entry));
  r.byWidget[widget] = handle;
  applyControlColors(kind, widget);
  QObject::connect(widget, &QObject::destroyed, [handle, widget] {
    auto& reg = registry();
    reg.entries.erase(handle);
    auto it = reg.byWidget.find(widget);
    if (it != reg.byWidget.end() && it->second == handle) reg.byWidget.erase(it);
  });
  return handle;
}

UiHandle registerPart(UiKind kind, QWidget* owner, int part) {
  auto& r = registry();
  UiHandle handle = r.next++;
  WidgetEntry entry;
  entry.kind = kind;
  entry.widget = owner;
  entry.part = part;
  r.entries.emplace(handle, std::move(entry));
  QObject::connect(owner, &QObject::destroyed, [handle] { registry().entries.erase(handle); });
  return handle;
}

WidgetEntry* entryFor(UiHandle handle) {
  auto& entries = registry().entries;
  auto it = entries.find(handle);
  if (it == entries.end() || !it->second.widget) return nullptr;
  return &it->second;
}

UiHandle handleOf(const QWidget* widget) {
  if (!widget) return kNoHandle;
  auto& byWidget = registry().byWidget;
  auto it = byWidget.find(widget);
  return it == byWidget.end() ? kNoHandle : it->second;
}

std::vector<UiHandle> liveHandles() {
  std::vector<UiHandle> out;
  for (auto& [handle, entry] : registry().entries) {
    if (entry.widget) out.push_back(handle);
  }
  return out;
}

void applyStyle(WidgetEntry& entry) {
  QWidget* w = entry.widget;
  if (!w) return;
  Surface surface;
  surface.gradient = entry.gradient;
  surface.fill = entry.background;
  surface.radius = entry.cornerRadius;
  if (entry.kind == UiKind::Divider && !surface.fill)
    surface.fill = UiColor{128 / 255.0, 128 / 255.0, 128 / 255.0, 90 / 255.0};
  if (entry.kind == UiKind::ScrollView) {
    // Behind the content only a plain fill shows.
    surface.gradient.reset();
    surface.radius = 0;
  }
  if (auto* painted = dynamic_cast<Painted*>(w)) painted->setSurface(surface);

  if (auto* button = dynamic_cast<ButtonWidget*>(w)) {
    bool filled = entry.background || entry.gradient;
    const UiInsets& in = entry.insets;
    bool padded = in.top > 0 || in.left > 0 || in.bottom > 0 || in.right > 0;
    // A button given its own fill drops the native bevel; one set flat has no fill at all.
    bool ownLook = !entry.bordered || filled;
    QMargins padding;
    if (padded) {
      padding = QMargins(pixels(in.left), pixels(in.top), pixels(in.right), pixels(in.bottom));
    } else if (ownLook) {
      padding = QMargins(6, 4, 6, 4);
    }
    button->setLook(ownLook, padding);
  } else if (auto* field = qobject_cast<QLineEdit*>(w); field && entry.background) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, toQColor(*entry.background));
    field->setPalette(palette);
  }

  if (entry.textColor) {
    QColor color = toQColor(*entry.textColor);
    if (auto* text = dynamic_cast<TextWidget*>(w)) {
      text->setTextColor(color);
    } else if (auto* button = dynamic_cast<ButtonWidget*>(w)) {
      button->setTextColor(color);
    } else if (w->layout() == nullptr) {
      // Fields and wrapped windows: through the palette, on widgets without children of ours so
      // the colour never cascades.
      QPalette palette = w->palette();
      QPalette::ColorRole role =
          entry.kind == UiKind::TextField ? QPalette::Text : QPalette::WindowText;
      palette.setColor(role, color);
      w->setPalette(palette);
    }
  }
}

void deferLayout(QWidget* parent) {
  auto& r = registry();
  if (r.deferredLayouts.empty() || r.deferredLayouts.back() != parent) {
    r.deferredLayouts.emplace_back(parent);
  }
  if (r.flushPosted) return;
  if (!r.flusher) r.flusher = new LayoutFlusher();
  r.flushPosted = true;
  QCoreApplication::postEvent(r.flusher, new QEvent(LayoutFlusher::eventType()),
                              Qt::HighEventPriority);
}

void holdForBatch(QWidget* parent) {
  if (parent->isWindow() || !parent->isVisible()) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == parent || parent->isAncestorOf(focus))) return;
  auto& r = registry();
  r.heldParents.emplace_back(parent);
  parent->setVisible(false);
  deferLayout(parent);
}

void flushDeferredLayouts() {
  auto& r = registry();
  r.flushPosted = false;
  std::vector<QPointer<QWidget>> held;
  held.swap(r.heldParents);
  for (const QPointer<QWidget>& parent : held) {
    if (!parent) continue;
    // Unless the program hid it meanwhile.
    WidgetEntry* e = entryFor(handleOf(parent));
    if (e && e->hidden) continue;
    // Showing it would lay out the stack around it at once, for each of many held parents: the
    // stack is laid out once below instead.
    QWidget* outer = parent->parentWidget();
    QLayout* outerLayout = outer ? outer->layout() : nullptr;
    bool enabled = outerLayout && outerLayout->isEnabled();
    if (enabled) outerLayout->setEnabled(false);
    parent->setVisible(true);
    if (enabled) {
      outerLayout->setEnabled(true);
      outerLayout->invalidate();
    }
  }
  std::vector<QPointer<QWidget>> pending;
  pending.swap(r.deferredLayouts);
  for (const QPointer<QWidget>& parent : pending) {
    // As showing a child would have: each layout from the parent up to its window, inner first.
    // A widget without a layout (a scroll view's viewport) sizes its content on a layout request
    // posted by the activation below it: deliver that now too, or painting would come first.
    for (QWidget* w = parent; w && w->isVisible(); w = w->parentWidget()) {
      if (QLayout* layout = w->layout()) {
        layout->activate();
      } else {
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
      }
      if (w->isWindow()) break;
    }
  }
  // Entries of long lists that the new layout brought into view.
  fillVisibleLazyStacks();
}

void releaseFreedMemoryLater() {
#ifdef __GLIBC__
  // Handing back the pages of a value of megabytes takes tens of milliseconds, and every page
  // the work after it takes again is faulted in anew (it was a third of the CPU of a Save of such
  // a value): it waits until the window has been quiet a while, never inside a blocking wait.
  static QPointer<QTimer> timer;
  if (!timer) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(kFreedMemoryQuietMs);
    QObject::connect(timer, &QTimer::timeout, [] {
      if (runtime_in_blocking_wait()) {
        timer->start();
        return;
      }
      malloc_trim(0);
      ++freedMemoryReleasesMade;
    });
  }
  timer->start();
#endif
}

int freedMemoryReleases() {
  return freedMemoryReleasesMade;
}

InHandler::InHandler(QWidget* widget) {
  registry().inHandler.emplace_back(widget);
}

InHandler::~InHandler() {
  registry().inHandler.pop_back();
}

bool runsAHandler(const QWidget* widget) {
  for (const QPointer<QWidget>& w : registry().inHandler) {
    if (w && (w == widget || widget->isAncestorOf(w))) return true;
  }
  return false;
}

void setKept(QWidget* widget, bool kept) {
  auto& list = registry().kept;
  // Gone widgets and `widget` itself leave; it comes back if kept.
  std::erase_if(list, [widget](const QPointer<QWidget>& w) { return !w || w == widget; });
  if (kept) list.emplace_back(widget);
}

bool holdsAKeptWidget(const QWidget* widget) {
  for (const QPointer<QWidget>& w : registry().kept) {
    if (w && (w == widget || widget->isAncestorOf(w))) return true;
  }
  return false;
}

void runGuarded(const std::function<void()>& callback) {
  if (!callback) return;
  try {
    callback();
  } catch (const std::exception&) {
    // The message may carry user data (a URI, a document); it is not printed.
    std::fputs("korvane: an action ended with an error\n", stderr);
  } catch (...) {
    std::fputs("korvane: an action ended with an error\n", stderr);
  }
}

}  // namespace korvane::platform::detail

namespace korvane::platform::detail {

void releaseFocusFrom(QWidget* widget) {
  QWidget* focused = QApplication::focusWidget();
  QWidget* window = widget->window();
  if (!focused || window == widget) return;
  if (focused != widget && !widget->isAncestorOf(focused)) return;
  // The window takes keys and acts on none; Tab still walks its controls from the first.
  window->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvane::platform::detail
