// The editor package's entry: the editor widget and the component behind it.
#pragma once

#include "editor/vexa/editor_component.h"
#include "editor/vexa/widget.h"
