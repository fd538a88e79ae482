// The number rules of a save: the canonical Extended JSON form of a value typed in the editor,
// each number in the kind of the stored value it replaces where that kind holds it as typed.
#pragma once

#include "src/save/json_ref.h"
#include "src/save/values.h"

namespace korvane::save {

// The canonical form of a value written in the editor, typed after `stored` (the value it
// replaces, or null when there is none): an Int64 stays an Int64, an Int32 an Int32 while it
// fits, a double a double where it holds the number exactly, a Decimal128 takes every digit;
// bytes typed for a stored binary of subtype 0 stay binary. Throws NumberRefused for a literal
// no type keeps as typed.
Json convert(JsonRef v, JsonPtr stored);

// Whether convert reads `v`, typed for a stored binary of subtype 0, as that binary's new bytes.
bool readsAsBytes(JsonRef v);

}  // namespace korvane::save
