// Whether a save is done: an update the server counts as changing nothing (or whose count does
// not tell) is done only when the stored document read again holds every value it sets, type by
// type, and none that it unsets.
#pragma once

#include <string>

namespace korvane::save {

// `update`: a plan's update ({"$set":{...},"$unset":{...}}); `storedExact`: the stored document
// read after it, in canonical Extended JSON.
bool storedHoldsUpdate(const std::string& update, const std::string& storedExact);

}  // namespace korvane::save
