// A text too long to lay out as a whole in the time a user waits (a value of megabytes): cut
// into lines of as many characters as fit the width, and only the lines in view are drawn.
#pragma once

#include <array>
#include <vector>

#include "platform/ui/painted_widgets.h"

namespace korvane::platform::detail {

// Texts at least this long are shown by LongTextWidget.
constexpr qsizetype kLongTextChars = 20000;

class LongTextWidget : public TextWidget {
 public:
  explicit LongTextWidget(const QString& text) : TextWidget(text) {}
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where each line starts at this content width (an end marker last).
  const std::vector<qsizetype>& lineStarts(int width) const;
  qreal charWidth() const;
  struct Breaking {
    int width = -1;
    std::vector<qsizetype> starts;
  };
  mutable const QChar* brokenText_ = nullptr;
  mutable qsizetype brokenSize_ = -1;
  mutable QFont brokenFont_;
  // Two widths, the latest first: a layout asks for the size hint's width and the real one in
  // turn, and each breaking of megabytes is a pass over the whole text.
  mutable std::array<Breaking, 2> broken_;
};

}  // namespace korvane::platform::detail
