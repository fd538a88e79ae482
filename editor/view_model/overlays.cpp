/*
 * Opens pop-ups and moves the autocomplete selection by editing the shared record behind _state in
 * place, so holders of that record see each change. Showing a pop-up replaces what it held before,
 * and the selection calls do nothing while the list is closed.
 */
#include "editor/view_model/overlays.h"

#include <algorithm>

namespace korvane::editor {

namespace {
// A null list counts as empty. The count is signed so that count - 1 gives -1 for an empty list
// instead of wrapping.
std::int64_t itemCount(const OverlayList& list) {
  return list ? static_cast<std::int64_t>(list->size()) : 0;
}
}  // namespace

void Overlays::showAutocomplete(OverlayList items, PopupPoint anchorPosition) {
  _state->autocomplete = AutocompleteState{std::move(items), 0, anchorPosition};
}

void Overlays::selectAutocomplete(std::int64_t index) {
  if (!_state->autocomplete) return;
  auto& list = *_state->autocomplete;
  // The outer max runs last, so an empty list gives 0, not -1.
  list.selectedIndex = std::max<std::int64_t>(0, std::min(index, itemCount(list.items) - 1));
}

void Overlays::selectNextAutocomplete() {
  if (!_state->autocomplete) return;
  auto& list = *_state->autocomplete;
  // Stops at the last item without wrapping round; on an empty list this gives -1, which
  // getSelectedCompletion turns into null.
  list.selectedIndex = std::min(list.selectedIndex + 1, itemCount(list.items) - 1);
}

void Overlays::selectPrevAutocomplete() {
  if (!_state->autocomplete) return;
  auto& list = *_state->autocomplete;
  list.selectedIndex = std::max<std::int64_t>(list.selectedIndex - 1, 0);
}

const std::any* Overlays::getSelectedCompletion() const {
  if (!_state->autocomplete) return nullptr;
  const auto& list = *_state->autocomplete;
  // Checked against the current size because the caller shares the list and may have shortened it
  // since the selection was made.
  if (list.selectedIndex < 0 || list.selectedIndex >= itemCount(list.items)) return nullptr;
  return &(*list.items)[static_cast<std::size_t>(list.selectedIndex)];
}

void Overlays::showHover(std::string content, PopupPoint anchorPosition) {
  _state->hover = HoverState{std::move(content), anchorPosition};
}

void Overlays::showParameterHints(OverlayList signatures, std::int64_t activeSignature,
                                  std::int64_t activeParameter, PopupPoint anchorPosition) {
  _state->parameterHints =
      ParameterHintsState{std::move(signatures), activeSignature, activeParameter, anchorPosition};
}

void Overlays::showDiagnostics(OverlayList diagnostics, PopupPoint anchorPosition) {
  _state->diagnosticsPopup = DiagnosticsPopupState{std::move(diagnostics), anchorPosition};
}

PopupPoint computePopupPosition(PopupPoint anchor, double popupWidth, double popupHeight,
                                double viewportWidth, double viewportHeight) {
  PopupPoint p = anchor;
  if (anchor.x + popupWidth > viewportWidth) p.x = std::max(viewportWidth - popupWidth, 0.0);
  // With anchor y 500, height 150 and viewport height 600, 650 does not fit, so the top becomes
  // 350.
  if (anchor.y + popupHeight > viewportHeight) p.y = std::max(anchor.y - popupHeight, 0.0);
  return p;
}

}  // namespace korvane::editor
