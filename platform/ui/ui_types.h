// The values the toolkit keeps per widget and reads back for tests: widget kinds, colours,
// gradients and insets. Shared by the toolkit's own code and its inspection API.
#pragma once

namespace korvane::platform {

enum class UiKind {
  None,  // no such handle (or released)
  App,
  VStack,
  HStack,
  ScrollView,
  Spacer,
  Divider,
  Text,
  Image,
  Button,
  TextField,
  Native,
  FieldRows,  // seen by inspection as the rows it draws
};

struct UiColor {
  double r = 0, g = 0, b = 0, a = 1;
  bool operator==(const UiColor&) const = default;
};

struct UiGradient {
  UiColor from, to;
  double direction = 0;
};

struct UiInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const UiInsets&) const = default;
};

}  // namespace korvane::platform
