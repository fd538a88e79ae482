#include "platform/ui/virtual_list.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/lazy_stack.h"
#include "platform/ui/widget_registry.h"

namespace korvane::platform {

namespace detail {
namespace {

QEvent::Type relayoutEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A widget's height at `width`, as a box layout would give it.
int heightAt(QWidget* w, int width) {
  int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  if (h < 0) h = w->sizeHint().height();
  return std::clamp(h, w->minimumHeight(), w->maximumHeight());
}

// Re-checks a run when its scroll view's viewport changes size.
class ViewportWatcher : public QObject {
 public:
  explicit ViewportWatcher(VirtualRun* run) : QObject(run), run_(run) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) run_->schedule();
    return false;
  }

 private:
  VirtualRun* run_;
};

// The widgets in `child` that Tab stops at now, in the order it visits them.
std::vector<QWidget*> tabStops(QWidget* child) {
  std::vector<QWidget*> out;
  for (QWidget* w : child->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(child)) {
      out.push_back(w);
    }
  }
  return out;
}

}  // namespace

VirtualRun::VirtualRun(int spacing, std::vector<int> estimatedHeights,
                       std::function<UiHandle(size_t)> make)
    : spacing_(spacing), heights_(std::move(estimatedHeights)), make_(std::move(make)) {
  for (int& h : heights_) h = std::max(h, 0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  recomputeOffsets();
}

VirtualRun* asVirtualRun(QWidget* widget) {
  return dynamic_cast<VirtualRun*>(widget);
}

void VirtualRun::recomputeOffsets() {
  offsets_.resize(heights_.size() + 1);
  long long y = 0;
  for (size_t i = 0; i < heights_.size(); ++i) {
    offsets_[i] = y;
    y += heights_[i] + spacing_;
  }
  offsets_[heights_.size()] = y;
  long long total = heights_.empty() ? 0 : y - spacing_;
  // A widget cannot be taller than this; a longer list is cut at its end.
  total_ = static_cast<int>(std::min<long long>(total, QWIDGETSIZE_MAX));
}

size_t VirtualRun::indexAt(int y) const {
  // offsets_[i + 1] is the bottom of child i with the spacing after it.
  auto it = std::upper_bound(offsets_.begin() + 1, offsets_.end(), static_cast<long long>(y));
  return std::min(static_cast<size_t>(it - offsets_.begin()) - 1, heights_.size());
}

QScrollArea* VirtualRun::area() {
  if (areaLooked_) return area_;
  areaLooked_ = true;
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* a = qobject_cast<QScrollArea*>(p)) {
      area_ = a;
      break;
    }
  }
  if (area_) {
    // Scrolling builds what comes into view before the view is painted.
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    area_->viewport()->installEventFilter(new ViewportWatcher(this));
  }
  return area_;
}

VirtualRun::Item* VirtualRun::make(size_t index) {
  UiHandle handle = kNoHandle;
  runGuarded([&] { handle = make_(index); });
  WidgetEntry* e = entryFor(handle);
  if (!e) return nullptr;
  QWidget* w = e->widget;
  w->setParent(this);
  flushPendingFont(*e);
  Item& item = items_[index];
  item.handle = handle;
  item.widget = w;
  return &item;
}

void VirtualRun::release(QWidget* w) {
  w->hide();
  if (!runsAHandler(w)) {
    delete w;
    return;
  }
  // Its own click handler is running: delete once it returns.
  w->setParent(graveyardFor(w));
  w->deleteLater();
}

std::vector<UiHandle> VirtualRun::makeAll() {
  keepAll_ = true;
  std::vector<UiHandle> out;
  out.reserve(heights_.size());
  for (size_t i = 0; i < heights_.size(); ++i) {
    auto it = items_.find(i);
    Item* item = it != items_.end() && it->second.widget ? &it->second : make(i);
    if (item) out.push_back(item->handle);
  }
  schedule();
  return out;
}

void VirtualRun::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  // Ahead of painting, as deferred layouts are.
  QCoreApplication::postEvent(this, new QEvent(relayoutEvent()), Qt::HighEventPriority);
}

bool VirtualRun::event(QEvent* event) {
  if (event->type() == relayoutEvent()) {
    scheduled_ = false;
    relayout();
    return true;
  }
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
      schedule();
      break;
    case QEvent::LayoutRequest:
      // A child's content changed (a text shown, a row added): its height is taken again.
      for (auto& [index, item] : items_) item.measuredWidth = -1;
      schedule();
      return true;
    default:
      break;
  }
  return QWidget::event(event);
}

void VirtualRun::relayout() {
  if (busy_) {
    again_ = true;
    return;
  }
  busy_ = true;
  bool settled = false;
  for (int round = 0; round < 8 && !settled; ++round) {
    again_ = false;
    settled = !pass() && !again_;
  }
  busy_ = false;
  // Each child shown asked to be repainted by an event of its own, queued behind a repaint of
  // the window that may already be due: handled there, it painted the new children a second
  // time. Handled now, it joins the repaint that is due. Qt keeps one queue for every widget's
  // such events, so other widgets' go now too; they only mark what is to be repainted.
  if (shownAny_) {
    shownAny_ = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  }
  if (!settled) schedule();
}

bool VirtualRun::pass() {
  if (!isVisible() || width() <= 0 || heights_.empty()) return false;
  QScrollArea* scroll = area();
  // The part of the run in view, and a margin of half a view above and below.
  QRect view = rect();
  int margin = 0;
  if (scroll) {
    QWidget* port = scroll->viewport();
    view = QRect(mapFrom(port, QPoint(0, 0)), port->size());
    margin = port->height() / 2;
  }
  // Children [first, end) are near the view.
  size_t first = 0, end = 0;
  if (view.bottom() + margin >= 0 && view.top() - margin < total_) {
    first = indexAt(view.top() - margin);
    end = std::min(indexAt(view.bottom() + margin) + 1, heights_.size());
  }

  // The view keeps its place: the child at its top keeps its top where it is, or, at the end,
  // the view stays at the end.
  QScrollBar* bar = scroll ? scroll->verticalScrollBar() : nullptr;
  size_t anchor = indexAt(std::max(view.top(), 0));
  long long anchorTop = anchor < heights_.size() ? offsets_[anchor] : 0;
  bool atEnd = bar && bar->maximum() > 0 && bar->value() == bar->maximum();

  bool changed = false;
  // The window's focus child, whether or not the window is active now.
  QWidget* focus = window()->focusWidget();
  for (auto it = items_.begin(); it != items_.end();) {
    QWidget* w = it->second.widget;
    if (!w) {
      it = items_.erase(it);
      continue;
    }
    if ((it->first >= first && it->first < end) || it->first == wanted_) {
      ++it;
      continue;
    }
    bool keep = keepAll_ || (focus && (focus == w || w->isAncestorOf(focus))) || runsAHandler(w) ||
                holdsAKeptWidget(w);
    if (keep) {
      // Left as it is: hiding the focused child would hand the focus on.
      ++it;
    } else {
      release(w);
      it = items_.erase(it);
      changed = true;
    }
  }

  const int width = this->width();
  bool heightsChanged = false, madeAny = false;
  auto bringIn = [&](size_t i) {
    auto it = items_.find(i);
    Item* item = it != items_.end() && it->second.widget ? &it->second : nullptr;
    if (!item) {
      item = make(i);
      if (!item) return;
      changed = madeAny = true;
    }
    QWidget* w = item->widget;
    WidgetEntry* e = entryFor(item->handle);
    if (e && e->hidden) {
      if (heights_[i] != 0) {
        heights_[i] = 0;
        heightsChanged = true;
      }
      return;
    }
    if (w->isHidden()) {
      fillLazyStack(item->handle);
      w->setGeometry(0, static_cast<int>(offsets_[i]), width, heights_[i]);
      w->show();
      shownAny_ = true;
      item->measuredWidth = -1;
    }
    if (item->measuredWidth != width) {
      item->measuredWidth = width;
      int h = heightAt(w, width);
      if (h != heights_[i]) {
        heights_[i] = h;
        heightsChanged = true;
      }
    }
  };
  for (size_t i = first; i < end; ++i) bringIn(i);
  if (wanted_ && *wanted_ < heights_.size() && (*wanted_ < first || *wanted_ >= end)) {
    bringIn(*wanted_);
  }

  if (heightsChanged) {
    int before = total_;
    recomputeOffsets();
    if (total_ != before) {
      updateGeometry();
      // The stacks above take the new height now, so the scroll bar's range is right before the
      // view is put back in its place.
      for (QWidget* w = parentWidget(); w && w->isVisible(); w = w->parentWidget()) {
        if (QLayout* layout = w->layout()) {
          layout->activate();
        } else {
          QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
        }
        if (w->isWindow()) break;
      }
    }
    if (bar && atEnd) {
      bar->setValue(bar->maximum());
    } else if (bar && anchor < heights_.size() && offsets_[anchor] != anchorTop) {
      bar->setValue(bar->value() + static_cast<int>(offsets_[anchor] - anchorTop));
    }
    changed = true;
  }
  for (auto& [i, item] : items_) {
    QWidget* w = item.widget;
    if (!w || w->isHidden()) continue;
    QRect r(0, static_cast<int>(offsets_[i]), width, heights_[i]);
    if (w->geometry() != r) w->setGeometry(r);
  }
  if (madeAny) orderFocusChain();
  return changed;
}

bool VirtualRun::focusNextPrevChild(bool next) {
  // Tab leaving the first or last made child goes on to its neighbour, made now if it was
  // released, as it would if every child were there.
  QWidget* focus = window()->focusWidget();
  auto from = std::find_if(items_.begin(), items_.end(), [focus](const auto& entry) {
    QWidget* w = entry.second.widget;
    return focus && w && w->isAncestorOf(focus);
  });
  if (from == items_.end()) return QWidget::focusNextPrevChild(next);
  std::vector<QWidget*> stops = tabStops(from->second.widget);
  if (stops.empty() || (next ? stops.back() : stops.front()) != focus) {
    return QWidget::focusNextPrevChild(next);
  }
  for (size_t i = from->first; next ? i + 1 < heights_.size() : i > 0;) {
    i = next ? i + 1 : i - 1;
    wanted_ = i;
    relayout();
    wanted_.reset();
    auto it = items_.find(i);
    if (it == items_.end() || !it->second.widget) continue;
    std::vector<QWidget*> targets = tabStops(it->second.widget);
    if (targets.empty()) continue;
    QWidget* target = next ? targets.front() : targets.back();
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (QScrollArea* scroll = area()) scroll->ensureWidgetVisible(target);
    return true;
  }
  // The list's first or last stop: on to what comes before or after the list.
  return QWidget::focusNextPrevChild(next);
}

void VirtualRun::orderFocusChain() {
  // A child joins the end of its window's focus chain when it is made, and children above the
  // view are made after those below it: Tab must still go down the list.
  QWidget* previous = nullptr;
  for (auto& [index, item] : items_) {
    QWidget* child = item.widget;
    if (!child) continue;
    // In the order the child holds them: as they are laid out.
    for (QWidget* w : child->findChildren<QWidget*>()) {
      if (!(w->focusPolicy() & Qt::TabFocus)) continue;
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
}

}  // namespace detail

}  // namespace korvane::platform
