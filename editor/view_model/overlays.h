// The state of the editor's four pop-ups (autocomplete, hover, parameter hints, diagnostics). It
// draws nothing and never looks inside the items it holds.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::editor {

struct PopupPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const PopupPoint&, const PopupPoint&) = default;
};

// Lists are shared with the caller that showed them: changing the list changes the pop-up.
using OverlayList = std::shared_ptr<std::vector<std::any>>;

struct AutocompleteState {
  OverlayList items;
  std::int64_t selectedIndex = 0;
  PopupPoint anchorPosition;
};

struct HoverState {
  std::string content;
  PopupPoint anchorPosition;
};

struct ParameterHintsState {
  OverlayList signatures;
  std::int64_t activeSignature = 0;
  std::int64_t activeParameter = 0;
  PopupPoint anchorPosition;
};

struct DiagnosticsPopupState {
  OverlayList diagnostics;
  PopupPoint anchorPosition;
};

// A pop-up is open exactly when its member holds a value.
struct OverlayState {
  std::optional<AutocompleteState> autocomplete;
  std::optional<HoverState> hover;
  std::optional<ParameterHintsState> parameterHints;
  std::optional<DiagnosticsPopupState> diagnosticsPopup;
};

class Overlays {
 public:
  Overlays() : _state(std::make_shared<OverlayState>()) {}

  void showAutocomplete(OverlayList items, PopupPoint anchorPosition);
  void selectAutocomplete(std::int64_t index);
  void selectNextAutocomplete();
  void selectPrevAutocomplete();
  // Null when the list is closed or no item sits at the selected index.
  const std::any* getSelectedCompletion() const;
  void hideAutocomplete() { _state->autocomplete.reset(); }
  void showHover(std::string content, PopupPoint anchorPosition);
  void hideHover() { _state->hover.reset(); }
  void showParameterHints(OverlayList signatures, std::int64_t activeSignature,
                          std::int64_t activeParameter, PopupPoint anchorPosition);
  void hideParameterHints() { _state->parameterHints.reset(); }
  void showDiagnostics(OverlayList diagnostics, PopupPoint anchorPosition);
  void hideDiagnostics() { _state->diagnosticsPopup.reset(); }
  // Installs a new all-closed record; a record read before keeps what it had.
  void hideAll() { _state = std::make_shared<OverlayState>(); }

  // The current record itself: later operations other than hideAll show through it.
  std::shared_ptr<const OverlayState> state() const { return _state; }

 private:
  std::shared_ptr<OverlayState> _state;
};

// The top-left corner for a pop-up of the given size hung from the anchor: moved left to fit the
// viewport's width (never past 0), flipped above the anchor when it does not fit below.
PopupPoint computePopupPosition(PopupPoint anchor, double popupWidth, double popupHeight,
                                double viewportWidth, double viewportHeight);

}  // namespace korvane::editor
