// The colours and font families of the screens, chosen once at start-up from the system's
// dark-mode setting.
#pragma once

#include "src/app_state.h"

namespace korvane {

// The eleven colours for one mode.
Palette paletteFor(bool dark);

inline constexpr const char* kMonoFontFamily = "JetBrains Mono";
inline constexpr const char* kUiFontFamily = "Rubik";

// The theme step of start-up: reads the dark-mode setting and sets `isDarkMode`, the palette and
// both font families in the module state.
void applyTheme();

}  // namespace korvane
