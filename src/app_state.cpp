#include "src/app_state.h"

namespace korvane {

AppState& app() {
  static AppState state;
  return state;
}

}  // namespace korvane
