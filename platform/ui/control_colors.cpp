#include "platform/ui/control_colors.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

#include "platform/ui/painted_widgets.h"

namespace korvane::platform {
namespace {

std::optional<UiControlColors>& current() {
  static std::optional<UiControlColors> colors;
  return colors;
}

// The style draws a control's outline in the Window colour darkened by 40 %, so the colour is
// handed over lightened by as much; styles that draw outlines from Mid or Dark get it as is.
QColor outlineSource(const QColor& border) {
  return border.lighter(140);
}

}  // namespace

void ui_set_control_colors(const std::optional<UiControlColors>& colors) {
  current() = colors;
}

namespace detail {

void applyControlColors(UiKind kind, QWidget* widget) {
  const auto& colors = current();
  if (!colors) return;
  const QColor border = toQColor(colors->border);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    // The bars alone: a palette on the view would cascade into its content.
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      QPalette palette = bar->palette();
      palette.setColor(QPalette::Window, toQColor(colors->fieldFace));
      palette.setColor(QPalette::Base, toQColor(colors->fieldFace));
      palette.setColor(QPalette::Button, border);
      palette.setColor(QPalette::Mid, border);
      palette.setColor(QPalette::Dark, border);
      bar->setPalette(palette);
    }
    return;
  }
  if (kind != UiKind::TextField && kind != UiKind::Button) return;
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, outlineSource(border));
    palette.setColor(group, QPalette::Mid, border);
    palette.setColor(group, QPalette::Dark, border);
    if (kind == UiKind::TextField) {
      palette.setColor(group, QPalette::Base, toQColor(colors->fieldFace));
      palette.setColor(group, QPalette::Text, toQColor(colors->fieldText));
      palette.setColor(group, QPalette::PlaceholderText, toQColor(colors->placeholder));
    } else {
      palette.setColor(group, QPalette::Button, toQColor(colors->buttonFace));
      palette.setColor(group, QPalette::ButtonText, toQColor(colors->buttonText));
    }
  }
  widget->setPalette(palette);
  if (auto* button = dynamic_cast<ButtonWidget*>(widget)) {
    button->setFrameColors(toQColor(colors->buttonFace), border);
  }
}

}  // namespace detail
}  // namespace korvane::platform
