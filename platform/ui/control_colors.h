// Colours for the controls the style draws itself: text fields, bordered buttons and scroll
// bars. Without them (the light mode) the style keeps its own light look; a dark palette hands
// them its colours so no control stays a white box on a dark screen.
#pragma once

#include <optional>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"

class QWidget;

namespace korvane::platform {

struct UiControlColors {
  UiColor fieldFace, fieldText, placeholder, border, buttonFace, buttonText;
};

// For every text field, button and scroll view created from now on; none: the style's own look.
void ui_set_control_colors(const std::optional<UiControlColors>& colors);

namespace detail {
// Gives a new control of `kind` the colours in force, if any.
void applyControlColors(UiKind kind, QWidget* widget);
}  // namespace detail

}  // namespace korvane::platform
