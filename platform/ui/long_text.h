// A text too long to lay out as a whole in the time a user waits (a value of megabytes): cut
// into lines of as many characters as fit the width, and only the lines in view are drawn.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/ui/painted_widgets.h"

namespace korvane::platform::detail {

// Texts at least this long are shown by LongTextWidget.
constexpr qsizetype kLongTextChars = 20000;

// Where the line breaks of `text` are: found once per text (on any thread), so cutting it into
// lines for a width is a step per line, not a pass over megabytes.
using LineBreaks = std::vector<qsizetype>;
std::shared_ptr<const LineBreaks> findLineBreaks(QStringView text);

class LongTextWidget : public TextWidget {
 public:
  // `breaks`, when given, are those of `text` (found ahead, off the UI thread).
  explicit LongTextWidget(const QString& text, std::shared_ptr<const LineBreaks> breaks = nullptr);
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
  // The line breaks of the text whose storage is `breaksText_`.
  mutable std::shared_ptr<const LineBreaks> breaks_;
  mutable const QChar* breaksText_ = nullptr;
  mutable qsizetype breaksSize_ = -1;
  // Two widths, the latest first: a layout asks for the size hint's width and the real one in
  // turn, and each breaking of megabytes is a pass over the whole text.
  mutable std::array<Breaking, 2> broken_;
};

}  // namespace korvane::platform::detail
