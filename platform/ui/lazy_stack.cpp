/*
 * Puts off building a stack's children until the stack comes near the view. ui_lazy_vstack_create
 * makes an empty stack of estimated height and parks its fill function in a map shared through the
 * module state. Show, resize and scroll events make the Watcher schedule one check, which finds
 * the waiting stacks near the view and fills them, in rounds, while holding the scroll position.
 * Every path to a fill goes through fillNow, which takes the entry out of the map first, so a fill
 * runs at most once.
 */
#include "platform/ui/lazy_stack.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/runtime/module_state.h"
#include "platform/ui/widget_registry.h"

namespace korvane::platform {

namespace detail {
namespace {

struct Waiting {
  QPointer<QWidget> widget;
  std::function<void(UiHandle)> fill;
};

// Re-checks its scroll views when they scroll or change size.
class Watcher : public QObject {
 public:
  void scheduleCheck() {
    // A burst of events leads to one check, run from the event loop once they are handled. The
    // flag is cleared before the check, so events caused by the filling can schedule another.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      fillVisibleLazyStacks();
    });
  }

 protected:
  // Scroll views' viewports: resized. Waiting stacks: shown (a list built before its window or
  // its column showed).
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) scheduleCheck();
    return false;
  }

 private:
  bool scheduled_ = false;
};

struct LazyState {
  // Handles grow with creation, so this is list order.
  std::map<UiHandle, Waiting> waiting;
  std::vector<QPointer<QScrollArea>> watched;
  Watcher* watcher = nullptr;
  // Keeps a fill function that leads back into fillVisibleLazyStacks from starting a second pass
  // inside the first.
  bool filling = false;
};

LazyState& lazy() {
  return moduleState<LazyState>();
}

Watcher* watcher() {
  auto& s = lazy();
  if (!s.watcher) s.watcher = new Watcher();
  return s.watcher;
}

QScrollArea* enclosingScrollArea(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
  }
  return nullptr;
}

void watch(QScrollArea* area) {
  auto& s = lazy();
  // Watching an area twice would connect its scroll bar twice.
  for (const auto& a : s.watched) {
    if (a == area) return;
  }
  std::erase_if(s.watched, [](const QPointer<QScrollArea>& a) { return a.isNull(); });
  s.watched.emplace_back(area);
  Watcher* w = watcher();
  QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, w,
                   [w] { w->scheduleCheck(); });
  area->viewport()->installEventFilter(w);
}

void fillNow(UiHandle handle) {
  auto& s = lazy();
  auto it = s.waiting.find(handle);
  if (it == s.waiting.end()) return;
  // Moved out and erased before the fill runs, since the fill may add stacks to the map or ask for
  // this same handle again, which then finds nothing to do.
  Waiting entry = std::move(it->second);
  s.waiting.erase(it);
  if (!entry.widget) return;
  entry.widget->removeEventFilter(watcher());
  entry.widget->setMinimumHeight(0);
  entry.widget->setMaximumHeight(QWIDGETSIZE_MAX);
  runGuarded([&] { entry.fill(handle); });
}

// Where a parent's children sit in its scroll view's viewport, found once per parent.
struct Placement {
  QScrollArea* area = nullptr;
  QPoint offset;
};

}  // namespace

bool fillVisibleLazyStacks() {
  auto& s = lazy();
  if (s.filling || s.waiting.empty()) return false;
  s.filling = true;
  bool any = false;
  // Filling changes heights, which can bring further entries into view: a few rounds.
  for (int round = 0; round < 16; ++round) {
    std::unordered_map<QWidget*, Placement> placements;
    // Handles are gathered first and filled after the loop, because filling erases from the map
    // being walked and may add to it.
    std::vector<UiHandle> near;
    // The view keeps its place: the first entry reaching into it keeps its top where it is (or,
    // with every entry above the view, the last keeps its bottom), whatever heights change.
    struct Anchor {
      QPointer<QWidget> widget;
      QPointer<QScrollArea> area;
      bool bottom = false;
      int y = 0;
    } anchor;
    for (auto it = s.waiting.begin(); it != s.waiting.end();) {
      QWidget* w = it->second.widget;
      if (!w) {
        it = s.waiting.erase(it);
        continue;
      }
      // A hidden stack stays waiting; its Show event brings the next check.
      if (w->isVisible()) {
        QWidget* parent = w->parentWidget();
        auto [p, fresh] = placements.try_emplace(parent);
        if (fresh) {
          p->second.area = enclosingScrollArea(w);
          if (p->second.area) {
            watch(p->second.area);
            p->second.offset = parent->mapTo(p->second.area->viewport(), QPoint(0, 0));
          }
        }
        QScrollArea* area = p->second.area;
        if (!area) {
          near.push_back(it->first);
        } else {
          QRect r = w->geometry().translated(p->second.offset);
          int view = area->viewport()->height();
          // One view height above and below: in a view 600 high, entries that end at -600 or lower
          // down and start at 1200 or higher up.
          if (r.bottom() >= -view && r.top() <= 2 * view) {
            near.push_back(it->first);
            // An anchor held by its top is final. Until one turns up, each entry above the view
            // replaces the one before: bottoms at -80, -30 and 20 give the first, then the second,
            // and then the third by its top.
            bool settled = anchor.widget && !anchor.bottom;
            if (!settled && r.bottom() >= 0) {
              anchor = {w, area, false, r.top()};
            } else if (!settled) {
              anchor = {w, area, true, r.bottom()};
            }
          }
        }
      }
      ++it;
    }
    if (near.empty()) break;
    any = true;
    for (UiHandle h : near) fillNow(h);
    // The new heights must be laid out before the anchor's position is read again.
    flushDeferredLayouts();
    if (anchor.widget && anchor.area) {
      QWidget* view = anchor.area->viewport();
      QPoint top = anchor.widget->mapTo(view, QPoint(0, 0));
      // QRect::bottom() is top + height - 1, hence the -1 to match the y recorded above.
      int y = anchor.bottom ? top.y() + anchor.widget->height() - 1 : top.y();
      QScrollBar* bar = anchor.area->verticalScrollBar();
      // An anchor that moved from 40 to 100 scrolls the bar 60 further, which puts it back at 40.
      if (y != anchor.y) bar->setValue(bar->value() + y - anchor.y);
    }
  }
  s.filling = false;
  return any;
}

void fillLazyStack(UiHandle stack) {
  fillNow(stack);
}

bool isLazyStackWaiting(UiHandle stack) {
  auto& waiting = lazy().waiting;
  auto it = waiting.find(stack);
  // A stack whose widget was destroyed may still have its entry, but does not count as waiting.
  return it != waiting.end() && it->second.widget;
}

void fillAllLazyStacks() {
  // Takes the first entry anew each time, as a fill may add stacks; those are filled too.
  auto& s = lazy();
  while (!s.waiting.empty()) fillNow(s.waiting.begin()->first);
}

}  // namespace detail

UiHandle ui_lazy_vstack_create(double spacing, double estimatedHeight,
                               std::function<void(UiHandle)> fill) {
  UiHandle handle = ui_vstack_create(spacing);
  detail::WidgetEntry* e = detail::entryFor(handle);
  // The fixed height stands in for the children in the scroll range until fillNow lifts it. A
  // negative estimate counts as 0.
  e->widget->setFixedHeight(static_cast<int>(std::lround(std::max(estimatedHeight, 0.0))));
  e->widget->installEventFilter(detail::watcher());
  detail::lazy().waiting.emplace(handle, detail::Waiting{e->widget, std::move(fill)});
  return handle;
}

}  // namespace korvane::platform
