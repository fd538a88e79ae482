// A run of a vertical stack's children that exist as widgets only while they are in or near the
// visible part of the stack's scroll view: a list of 10,000 results keeps a screenful of cards,
// not 10,000. Every child has a height (its estimate until it has been laid out, then what it
// took), so the run is as tall as the whole list and the scroll bar, scrolling to the end and the
// view's place stay as if every child were there.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/ui.h"

class QScrollArea;

namespace korvane::platform::detail {

class VirtualRun : public QWidget {
 public:
  VirtualRun(int spacing, std::vector<int> estimatedHeights, std::function<UiHandle(size_t)> make);

  QSize sizeHint() const override { return {0, total_}; }
  QSize minimumSizeHint() const override { return {0, total_}; }

  // Every child made (made children are kept from then on), in order: what inspection reports.
  std::vector<UiHandle> makeAll();
  // Children that are widgets now.
  size_t madeCount() const { return items_.size(); }
  // Brings the children near the view into being, releases the far ones and corrects heights.
  void relayout();
  // Runs `relayout` soon, ahead of painting.
  void schedule();

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Item {
    UiHandle handle = kNoHandle;
    QPointer<QWidget> widget;
    int measuredWidth = -1;  // the width its height was taken at
  };
  // One round; answers whether the view may need another.
  bool pass();
  Item* make(size_t index);
  void release(QWidget* widget);
  void recomputeOffsets();
  // Puts the made children's focusable widgets into the window's focus chain in list order.
  void orderFocusChain();
  // The first child whose bottom (spacing included) is below `y`.
  size_t indexAt(int y) const;
  QScrollArea* area();

  int spacing_;
  std::vector<int> heights_;
  std::vector<long long> offsets_;  // offsets_[i]: top of child i; offsets_[n]: past the end
  std::function<UiHandle(size_t)> make_;
  std::map<size_t, Item> items_;
  QPointer<QScrollArea> area_;
  bool areaLooked_ = false;
  int total_ = 0;
  // A child the next pass makes and lays out wherever the view is: focus is going to it.
  std::optional<size_t> wanted_;
  bool keepAll_ = false;  // inspected: made children stay
  bool busy_ = false, again_ = false, scheduled_ = false;
  bool shownAny_ = false;  // a child was shown since the last relayout ended
};

// The run `widget` is, or null.
VirtualRun* asVirtualRun(QWidget* widget);

}  // namespace korvane::platform::detail
