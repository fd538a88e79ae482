// The colours and font families of the screens, chosen once at start-up from the system's
// dark-mode setting.
#pragma once

#include "src/app_state.h"

namespace korvane {

// The eleven colours for one mode.
Palette paletteFor(bool dark);

// The accent, light accent, error and success entries are the same in both modes, so screens
// take them from here.
inline constexpr Rgb kAccent{1, 0.624, 0.11};
inline constexpr Rgb kAccentLight{1, 0.749, 0.412};
inline constexpr Rgb kError{0.91, 0.341, 0.165};
inline constexpr Rgb kSuccess{0.18, 0.769, 0.714};
// Text on an accent background (the connections header, the new-connection button).
inline constexpr Rgb kOnAccent{1, 1, 1};
// A feature chip's background in dark and in light mode.
inline constexpr Rgb kChipDark{0.2, 0.15, 0.1};
inline constexpr Rgb kChipLight{1, 0.96, 0.92};

inline constexpr const char* kMonoFontFamily = "JetBrains Mono";
inline constexpr const char* kUiFontFamily = "Rubik";

// The theme step of start-up: reads the dark-mode setting and sets `isDarkMode`, the palette and
// both font families in the module state.
void applyTheme();

}  // namespace korvane
