// Pixel facts about a grabbed window: how near a pixel comes to a colour, and whether a widget's
// box shows a colour (the strokes of a text in its colour, a box's face).
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"

namespace korvane::testing {

// The largest channel difference between a pixel and a colour, 0 to 1.
inline double colorDistance(const QColor& pixel, const Rgb& c) {
  return std::max({std::abs(pixel.redF() - c.r), std::abs(pixel.greenF() - c.g),
                   std::abs(pixel.blueF() - c.b)});
}

// The pixel of the box closest to the colour, as its distance (1 for an empty box).
inline double closestInBox(const QImage& image, const platform::UiRect& box, const Rgb& c) {
  double best = 1;
  for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, image.height()); ++y) {
    for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, image.width()); ++x) {
      best = std::min(best, colorDistance(image.pixelColor(x, y), c));
    }
  }
  return best;
}

// The box shows the colour: one of its pixels is within a rendering tolerance of it.
inline bool boxShows(const QImage& image, const platform::UiRect& box, const Rgb& c,
                     double tolerance = 0.06) {
  return closestInBox(image, box, c) <= tolerance;
}

inline QImage loadPng(const std::string& path) {
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

}  // namespace korvane::testing
