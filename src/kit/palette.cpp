/*
 * Picks one of two fixed colour sets by the system's dark-mode setting and stores it, with the
 * font names, in the app state. In dark mode the same colours also go to the toolkit for the
 * controls it draws itself.
 */
#include "src/kit/palette.h"

#include <optional>

#include "platform/ui/control_colors.h"
#include "platform/ui/ui.h"

namespace korvane {

Palette paletteFor(bool dark) {
  Palette p;
  if (dark) {
    p.background = {0.169, 0.176, 0.259};
    p.surface = {0.227, 0.239, 0.337};
    p.sidebar = {0.137, 0.145, 0.22};
    p.text = {0.91, 0.914, 0.929};
    p.secondaryText = {0.553, 0.6, 0.682};
    p.mutedText = {0.42, 0.443, 0.58};
    p.border = {0.29, 0.302, 0.416};
  } else {
    // The modes share values across roles: the secondary and muted text colours trade places, the
    // text here is the dark background, and the border is the dark text.
    p.background = {1, 0.973, 0.941};
    p.surface = {1, 1, 1};
    p.sidebar = {0.961, 0.929, 0.89};
    p.text = {0.169, 0.176, 0.259};
    p.secondaryText = {0.42, 0.443, 0.58};
    p.mutedText = {0.553, 0.6, 0.682};
    p.border = {0.91, 0.914, 0.929};
  }
  p.accent = kAccent;
  p.lightAccent = kAccentLight;
  p.error = kError;
  p.success = kSuccess;
  return p;
}

void applyTheme() {
  auto& s = app();
  s.isDarkMode = platform::ui_system_is_dark_mode();
  s.palette = paletteFor(s.isDarkMode);
  // The light mode keeps the style's own controls.
  std::optional<platform::UiControlColors> controls;
  if (s.isDarkMode) {
    const Palette& p = s.palette;
    auto color = [](const Rgb& c) { return platform::UiColor{c.r, c.g, c.b, 1}; };
    // The border colour serves twice, so a dark button's face matches the borders.
    controls = platform::UiControlColors{
        .fieldFace = color(p.background),
        .fieldText = color(p.text),
        .placeholder = color(p.mutedText),
        .border = color(p.border),
        .buttonFace = color(p.border),
        .buttonText = color(p.text),
    };
  }
  platform::ui_set_control_colors(controls);
  s.monoFontFamily = kMonoFontFamily;
  s.uiFontFamily = kUiFontFamily;
}

}  // namespace korvane
