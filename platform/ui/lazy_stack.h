// Stacks whose children are made only when needed: a list of thousands of entries builds each
// entry when it first comes near the visible part of its scroll view, or when a test inspects
// it. Until then an entry takes its estimated height and paints only its own surface.
#pragma once

#include "platform/ui/ui.h"

namespace korvane::platform::detail {

// Fills every waiting stack now on screen or within a screen's height of the visible part of its
// scroll view; answers whether it filled any.
bool fillVisibleLazyStacks();
// Fills `stack` if it is still waiting.
void fillLazyStack(UiHandle stack);
bool isLazyStackWaiting(UiHandle stack);
// Fills every waiting stack.
void fillAllLazyStacks();

}  // namespace korvane::platform::detail
