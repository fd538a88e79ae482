// The styled widgets every screen shares: five text roles, a card and three button roles, and the
// styles of two of the text roles for widgets that draw their own texts. Each builder makes one
// new widget from the palette and fonts chosen at start-up and keeps nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "src/app_state.h"

namespace korvane {

// The secondary and monospaced text roles' styles.
platform::UiTextStyle secondaryTextStyle(double size);
platform::UiTextStyle monoTextStyle(double size);

// A label in the UI font; a negative `weight` keeps the font's own.
UiHandle uiFontText(const std::string& text, double size, double weight, const Rgb& color,
                    double alpha = 1);
UiHandle headingText(const std::string& text, double size, bool bold = false);
UiHandle mutedText(const std::string& text, double size);
UiHandle secondaryText(const std::string& text, double size);
UiHandle monoText(const std::string& text, double size);
UiHandle monoMutedText(const std::string& text, double size);

// A vertical stack of `children` on the surface colour, radius 10, insets 14/16.
UiHandle card(const std::vector<UiHandle>& children, double spacing);

UiHandle accentButton(const std::string& label, std::function<void()> onClick);
UiHandle plainButton(const std::string& label, std::function<void()> onClick);
UiHandle dangerButton(const std::string& label, std::function<void()> onClick);

}  // namespace korvane
