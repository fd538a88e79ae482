// The Qt widgets behind the toolkit's handles. Backgrounds, gradients, rounded corners and flat
// buttons are painted here rather than through style sheets: once any widget carries a style
// sheet, every reparenting re-polishes the moved subtree through the style-sheet style, which
// made building a few thousand widgets take seconds.
#pragma once

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/ui/ui_types.h"

namespace korvane::platform::detail {

// 8 bits a channel, as the colour will be shown.
QColor toQColor(const UiColor& c);

// What a widget paints behind its content.
struct Surface {
  std::optional<UiColor> fill;
  std::optional<UiGradient> gradient;  // wins over the fill
  double radius = 0;
};

// Implemented by every widget class below, so styling can reach them without knowing which.
class Painted {
 public:
  virtual ~Painted() = default;
  void setSurface(const Surface& surface);

 protected:
  // Paints the surface over `rect` of `target` (the widget itself, or a scroll view's viewport),
  // where it falls within `dirty` (the paint event's rect).
  void paintSurface(QWidget* target, const QRect& rect, const QRect& dirty) const;

 private:
  virtual QWidget* self() = 0;
  // Whether every paint event paints the surface over the whole of `self()`.
  virtual bool paintsWholeRect() const { return false; }
  Surface surface_;
};

// Stacks and the main window: a plain container.
class SurfaceWidget : public QWidget, public Painted {
 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* self() override { return this; }
  bool paintsWholeRect() const override { return true; }
};

// Spacers and dividers want no room of their own beyond what their stack hands them.
class SpacerWidget : public SurfaceWidget {
 public:
  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }
};

// A plain text measured and painted as a label shows it: on its natural lines when it has room,
// otherwise wrapped (at spaces where it can, anywhere inside a long run such as a URI). The
// layouts measured are kept to paint from: shaping a text is most of what measuring and painting
// it cost, and a text is then shaped once for its natural lines and once for each new width it
// wraps at.
class TextBlock {
 public:
  // Brings the measurements up to date with `text` and `font`. Compared rather than tracked: a
  // label's text and font change without telling it.
  void measure(const QString& text, const QFont& font) const;
  // After `measure`: the text's extent on its natural lines.
  QSize naturalSize() const { return {naturalWidth_, naturalHeight_}; }
  // After `measure`: the least room the text asks for, the width below which it gives way (a
  // short text stays whole) by at most one line's height.
  QSize minimumSize() const {
    return {std::min(naturalWidth_, minimumWidth_), std::min(naturalHeight_, lineHeight_)};
  }
  int lineHeight() const { return lineHeight_; }
  // Height of the text laid out in lines at most `width` wide.
  int heightFor(int width) const;
  // Draws the text in `area` with the painter's pen, aligned as a label with `alignment` aligns.
  void paint(QPainter& painter, const QRect& area, Qt::Alignment alignment) const;

 private:
  // The text as laid out: line breaks become line separators.
  QString layoutText() const;
  // The measured layout that paints the text in `area` as it would be laid out there, or null.
  QTextLayout* measuredLayoutFor(const QRect& area, Qt::Alignment align,
                                 Qt::LayoutDirection direction) const;
  mutable QString text_;
  mutable QFont font_;
  mutable bool measured_ = false;
  mutable int naturalWidth_ = 0, naturalHeight_ = 0, lineHeight_ = 0, minimumWidth_ = 0;
  mutable int wrapWidth_ = -1, wrapHeight_ = 0;
  mutable std::unique_ptr<QTextLayout> naturalLayout_, wrapLayout_;
};

// A plain-text label. Its colour is kept here and used when painting, not set through the
// palette: a palette of its own costs a resolve at every reparenting.
// Given less width than its text needs, it wraps onto further lines and its height follows its
// width, so a long text shows whole without ever widening its column or the window.
class TextWidget : public QLabel, public Painted {
 public:
  // Texts come from documents and servers too: never interpreted as markup. The format is set
  // before the text, as a label in its automatic format scans the whole text for tags.
  explicit TextWidget(const QString& text) {
    setTextFormat(Qt::PlainText);
    setText(text);
  }
  void setTextColor(const QColor& color);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
  // Always, whatever the label's own word-wrap setting says (it resets the size policy's flag),
  // but for a single line.
  bool hasHeightForWidth() const override { return !singleLine_; }
  // One line's height whatever the text, empty too; what does not fit is cut with an ellipsis.
  void setSingleLine();

 protected:
  void paintEvent(QPaintEvent* event) override;
  const std::optional<QColor>& textColor() const { return textColor_; }

 private:
  QWidget* self() override { return this; }
  // The text's measurements, up to date with its current text and font.
  const TextBlock& block() const;
  std::optional<QColor> textColor_;
  bool singleLine_ = false;
  TextBlock block_;
};

// An image from a file, drawn smoothly scaled into whatever size the layout gives it.
class ImageWidget : public QWidget, public Painted {
 public:
  explicit ImageWidget(const QString& path);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* self() override { return this; }
  QPixmap pixmap_;
};

// A push button. Bordered buttons without a fill of their own are drawn by the style; flat or
// filled ones are drawn here: the fill, then the label centred inside the padding.
class ButtonWidget : public QPushButton, public Painted {
 public:
  explicit ButtonWidget(const QString& label) : QPushButton(label) {}
  // `ownLook` false hands painting back to the style; `padding` is added around the label.
  void setLook(bool ownLook, const QMargins& padding);
  // The label's colour; a bordered button drawn by the style takes it through its palette.
  void setTextColor(const QColor& color);
  // A bordered button with these is drawn here in the style's size: the face, a one-pixel
  // border and the label (the style would shade a dark face lighter than asked).
  void setFrameColors(const QColor& face, const QColor& border);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* self() override { return this; }
  void paintFramed();
  bool ownLook_ = false;
  QMargins padding_;
  std::optional<QColor> textColor_;
  std::optional<QColor> face_, border_;
};

// A scroll view paints its background on the viewport, behind the content.
class ScrollWidget : public QScrollArea, public Painted {
 public:
  ScrollWidget();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* self() override { return viewport(); }
  bool paintsWholeRect() const override { return true; }
};

}  // namespace korvane::platform::detail
