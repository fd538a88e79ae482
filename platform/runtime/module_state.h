// The variables of one module live in one struct with a single instance for the whole program,
// made on first use (so no module depends on another's static initialisation order). A module
// reaches its struct through moduleState<Struct>() rather than a global of its own.
#pragma once

namespace korvane::platform {

template <class T>
T& moduleState() {
  static T state;
  return state;
}

// Tests: the module's struct as a new process finds it.
template <class T>
void resetModuleState() {
  moduleState<T>() = T{};
}

}  // namespace korvane::platform
