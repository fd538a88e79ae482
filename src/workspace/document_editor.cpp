#include "src/workspace/document_editor.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "editor/vexa/widget.h"
#include "platform/mongo/document_json.h"
#include "platform/mongo/document_scan.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/failure_text.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"
#include "src/kit/status_line.h"
#include "src/save/document_save.h"
#include "src/save/outcome.h"
#include "src/workspace/results.h"

namespace korvane {

using namespace platform;

namespace {

constexpr double kEditorWidth = 600;
constexpr double kEditorHeight = 200;

// What one opening fixed: the query to run again, the document and its _id filter, the
// connection it came from, and its editor.
struct Session {
  std::string database, collection, lastFilter;
  std::string documentText;
  std::optional<std::string> idFilter;
  // The stored document in canonical Extended JSON as read when the panel opened: it tells a
  // change of type that the shown text does not (Int64 5 and Int32 5 show alike).
  std::optional<std::string> openedExact;
  int connectionEpoch = 0;
  std::unique_ptr<editor::EditorWidget> editor;
  // The editor's text as it opened: anything else is the user's unsaved work.
  std::string openedText;
  // The question about unsaved work takes the place of the buttons while it is asked, so
  // nothing moves; `afterDiscard` is what asked.
  UiHandle buttonRow = kNoHandle, questionRow = kNoHandle, keepButton = kNoHandle;
  std::function<void()> afterDiscard;
};

// The open panel's session; kept only so its editor can be disposed when the panel closes or
// another document opens (the editor slots are few).
// Never destroyed: an editor still open at exit is left to the process's end.
std::shared_ptr<Session>& openSession() {
  static auto* session = new std::shared_ptr<Session>;
  return *session;
}

void disposeOpenEditor() {
  auto& session = openSession();
  if (session && session->editor) session->editor->dispose();
  session.reset();
}

bool hasUnsavedEdits(const Session& session) {
  return session.editor && !session.editor->editor().disposed() &&
         session.editor->content() != session.openedText;
}

// The keyboard goes back to the text, its caret where it was.
void focusEditor(const Session& session) {
  if (session.editor && !session.editor->editor().disposed()) {
    ui_widget_focus(session.editor->widget);
  }
}

void showQuestion(Session& session, bool asking) {
  ui_widget_set_hidden(session.buttonRow, asking);
  ui_widget_set_hidden(session.questionRow, !asking);
  // While it is asked, the keys answer the question, and Keep editing is the answer that loses
  // nothing.
  if (asking) ui_widget_focus(session.keepButton);
}

void keepEditing(const std::shared_ptr<Session>& session) {
  session->afterDiscard = nullptr;
  showQuestion(*session, false);
  focusEditor(*session);
}

void discardEdits(const std::shared_ptr<Session>& session) {
  std::function<void()> action = std::move(session->afterDiscard);
  closeDocumentEditor();
  if (action) action();
}

// The row that asks before unsaved work is dropped.
UiHandle buildQuestionRow(const std::shared_ptr<Session>& session) {
  const Rgb& text = app().palette.text;
  UiHandle question = uiFontText("Discard unsaved changes?", 13, 0.5, text);
  std::weak_ptr<Session> weak = session;
  UiHandle keep = plainButton("Keep editing", [weak] {
    if (auto s = weak.lock()) keepEditing(s);
  });
  session->keepButton = keep;
  UiHandle discard = dangerButton("Discard", [weak] {
    if (auto s = weak.lock()) discardEdits(s);
  });
  UiHandle row = ui_hstack_create(8);
  // Keep editing stands where Save was and nothing stands where Back was, so a second click
  // meant for either never discards.
  for (UiHandle child : {question, discard, ui_spacer_create(), keep}) {
    ui_widget_add_child(row, child);
  }
  ui_widget_set_hidden(row, true);
  return row;
}

void refreshResults(const Session& session) {
  renderResults(findDocuments(session.database, session.collection, session.lastFilter));
}

// Refusals that send nothing: a panel from an earlier connection (Save and Delete) or a
// document without a usable _id.
bool refused(const Session& session, const std::string& prefix) {
  if (session.connectionEpoch != app().connectionEpoch) {
    setStatus(prefix + "this document belongs to an earlier connection", true);
    return true;
  }
  if (!session.idFilter) {
    setStatus(prefix + "the document has no usable _id", true);
    return true;
  }
  return false;
}

constexpr const char* kGone = "Save failed: the document is no longer on the server";
// Nothing changed on the server, and the update is not there either.
constexpr const char* kNotApplied =
    "Save failed: the server did not apply the change; the document was not saved";

// Reading and comparing a document of megabytes takes a good part of a second: it is done on a
// worker while the window keeps painting (the wait takes no input, so nothing changes meanwhile).
save::SavePlan planOnWorker(const std::function<save::SavePlan()>& work) {
  try {
    return waitFor(
        runtime_async<save::SavePlan>([&]() -> Outcome<save::SavePlan> { return work(); }));
  } catch (const PromiseRejected& e) {
    save::SavePlan failed;
    failed.error = failureStatus("Save failed: ", e.reason());
    return failed;
  }
}

// Whether the stored document holds the update, compared on a worker as the plan is made.
bool holdsOnWorker(const std::string& update, const std::string& storedExact) {
  try {
    return waitFor(runtime_async<bool>(
        [&]() -> Outcome<bool> { return save::storedHoldsUpdate(update, storedExact); }));
  } catch (const PromiseRejected&) {
    return false;
  }
}

// An update cannot move a top-level member: the server keeps those it holds where they stand and
// appends new ones at the end in the order of their names.
constexpr const char* kSavedInStoredOrder =
    "Document saved; top-level members keep their stored order, new ones go last by name";

void saveOpened(const std::shared_ptr<Session>& session) {
  if (!session->editor || session->editor->editor().disposed()) return;
  setStatus("Saving...", false);
  if (refused(*session, "Save failed: ")) return;
  std::string text = session->editor->content();
  // What can be told without the server (unreadable JSON, a changed _id) is told first; the
  // texts are read once for both steps.
  save::SaveDraft draft;
  save::SavePlan plan = planOnWorker([&] {
    draft = save::draftDocumentSave(session->documentText, text);
    save::SavePlan checked;
    checked.error = draft.error;
    return checked;
  });
  if (!plan.error.empty()) {
    setStatus(plan.error, true);
    return;
  }
  StoredLookup stored =
      fetchStoredDocument(session->database, session->collection, *session->idFilter);
  if (stored.failed) {
    setStatus(failureStatus("Save failed: ", stored.error), true);
    return;
  }
  if (!stored.found) {
    setStatus(kGone, true);
    return;
  }
  plan = planOnWorker([&] {
    return save::planDocumentSave(draft, stored.shown, stored.exact, session->openedExact);
  });
  if (!plan.error.empty()) {
    setStatus(plan.error, true);
    return;
  }
  if (!plan.update.empty()) {
    std::string filter = save::guardedFilter(*session->idFilter, plan);
    const std::string& update = plan.update;
    WriteResult result = updateDocument(session->database, session->collection, filter, update);
    // A failure is on the status line already; the panel stays with the user's text.
    if (result.failed) return;
    if (result.count == 0) {
      // No change counted: the guards missed (another client got there first, or the document
      // went), or the server found the values already there. Only the document read again
      // tells; it is saved only when it holds every value the update sets, type by type.
      StoredLookup now =
          fetchStoredDocument(session->database, session->collection, *session->idFilter);
      if (now.failed) {
        setStatus(failureStatus("Save failed: ", now.error), true);
        return;
      }
      if (!now.found) {
        setStatus(kGone, true);
        return;
      }
      if (!holdsOnWorker(update, now.exact)) {
        setStatus(now.exact != stored.exact ? save::kChangedOnServer : kNotApplied, true);
        return;
      }
    }
  }
  setStatus(plan.topLevelOrderDiffers ? kSavedInStoredOrder : "Document saved", false);
  closeDocumentEditor();
  refreshResults(*session);
}

void deleteOpened(const std::shared_ptr<Session>& session) {
  setStatus("Deleting...", false);
  if (refused(*session, "Delete failed: ")) return;
  WriteResult result = deleteDocument(session->database, session->collection, *session->idFilter);
  if (result.count > 0) {
    setStatus("Document deleted", false);
  } else if (!result.failed) {
    // A failure keeps its reason on the status line; nothing deleted says why too.
    setStatus("Delete failed: the document is no longer on the server", true);
  }
  closeDocumentEditor();
  refreshResults(*session);
}

// After Save or Delete: a panel still open (the action failed or was refused) has the keyboard in
// its text; a closed one left it in the results.
void afterAction(const std::shared_ptr<Session>& session,
                 void (*action)(const std::shared_ptr<Session>&)) {
  action(session);
  if (openSession() == session) focusEditor(*session);
}

}  // namespace

void openDocumentEditor(const std::string& documentText) {
  auto& s = app();
  std::optional<std::string> idFilter = idFilterFromJson(documentText);
  // Read before anything changes on screen; a failed read leaves the shown text to compare.
  std::optional<std::string> openedExact;
  if (idFilter) {
    StoredLookup opened = fetchStoredDocument(s.currentDatabase, s.currentCollection, *idFilter);
    if (opened.found) openedExact = std::move(opened.exact);
  }
  disposeOpenEditor();
  ui_widget_set_hidden(s.resultsColumn, true);
  ui_widget_clear_children(s.editorPanel);
  ui_widget_set_hidden(s.editorPanel, false);

  auto session = std::make_shared<Session>();
  session->database = s.currentDatabase;
  session->collection = s.currentCollection;
  session->lastFilter = s.currentFilter;
  session->documentText = documentText;
  session->idFilter = std::move(idFilter);
  session->openedExact = std::move(openedExact);
  session->connectionEpoch = s.connectionEpoch;
  std::string body = stripIdField(documentText);
  std::string label = documentLabel(documentText);

  UiHandle header = ui_hstack_create(8);
  ui_widget_add_child(header, headingText("Edit Document", 16, true));
  ui_widget_add_child(header, ui_spacer_create());
  ui_widget_add_child(header, monoMutedText(label, 11));
  UiHandle caption = secondaryText("Document JSON (without _id)", 11);

  editor::EditorOptions options;
  options.content = formatJson(body);
  options.language = "json";
  options.theme = s.isDarkMode ? "dark" : "light";
  options.fontSize = 13;
  options.fontFamily = "Menlo";
  session->editor = std::make_unique<editor::EditorWidget>(kEditorWidth, kEditorHeight, options);
  editor::EditorComponent& component = session->editor->editor();
  const Palette& p = s.palette;
  component.setBgColor(p.surface.r, p.surface.g, p.surface.b);
  component.setFgColor(p.text.r, p.text.g, p.text.b);
  component.setGutterFgColor(p.secondaryText.r, p.secondaryText.g, p.secondaryText.b);
  component.setCursorColor(kAccent.r, kAccent.g, kAccent.b);
  component.setSelectionColor(kAccent.r, kAccent.g, kAccent.b, 0.2);

  UiHandle editorBox = ui_vstack_create(0);
  ui_widget_set_height(editorBox, kEditorHeight);
  if (session->editor->widget > 0) ui_widget_add_child(editorBox, session->editor->widget);

  UiHandle saveButton =
      accentButton("Save Changes", [session] { afterAction(session, saveOpened); });
  UiHandle deleteButton =
      dangerButton("Delete Document", [session] { afterAction(session, deleteOpened); });
  UiHandle backButton = plainButton("Back to results", [] { backToResults(); });
  UiHandle buttons = ui_hstack_create(8);
  for (UiHandle b : {deleteButton, ui_spacer_create(), backButton, saveButton}) {
    ui_widget_add_child(buttons, b);
  }
  session->openedText = options.content;
  session->buttonRow = buttons;
  session->questionRow = buildQuestionRow(session);

  UiHandle card = ui_vstack_create(12);
  ui_widget_set_background(card, p.surface.r, p.surface.g, p.surface.b, 1);
  ui_widget_set_corner_radius(card, 12);
  ui_widget_set_edge_insets(card, 16, 20, 16, 20);
  for (UiHandle child :
       {header, ui_divider_create(), caption, editorBox, buttons, session->questionRow}) {
    ui_widget_add_child(card, child);
  }
  ui_widget_add_child(s.editorPanel, card);
  ui_widget_set_hugging(card, 750);
  ui_widget_add_child(s.editorPanel, ui_spacer_create());
  // Edit sent the user to the text; its card is out of sight now.
  focusEditor(*session);
  openSession() = std::move(session);
}

void saveDocumentChanges() {
  if (auto session = openSession()) afterAction(session, saveOpened);
}

void deleteEditedDocument() {
  if (auto session = openSession()) afterAction(session, deleteOpened);
}

void backToResults() {
  if (askBeforeDiscardingEdits(backToResults)) return;
  closeDocumentEditor();
}

bool askBeforeDiscardingEdits(std::function<void()> action) {
  auto session = openSession();
  if (!session || !hasUnsavedEdits(*session)) return false;
  session->afterDiscard = std::move(action);
  // Asked from another screen (the window closing over the About screen), the question shows
  // where the work is.
  showScreen(kWorkspaceScreenNumber);
  showQuestion(*session, true);
  return true;
}

void closeDocumentEditor() {
  auto& s = app();
  // A keyboard in the panel goes where the user lands, the results.
  moveFocusOnLeaving(s.editorPanel, s.resultsScroll, [&] {
    disposeOpenEditor();
    ui_widget_set_hidden(s.editorPanel, true);
    ui_widget_set_hidden(s.resultsColumn, false);
  });
}

editor::EditorWidget* documentEditorWidget() {
  const auto& session = openSession();
  return session ? session->editor.get() : nullptr;
}

}  // namespace korvane
