#include "src/save/document_save.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/mongo_texts.h"
#include "src/save/bson_size.h"
#include "src/save/budgets.h"
#include "src/save/document_update.h"
#include "src/save/edits.h"
#include "src/save/guards.h"
#include "src/save/json_members.h"
#include "src/save/json_text.h"
#include "src/save/name_offset.h"
#include "src/save/numbers.h"
#include "src/save/path_list.h"
#include "src/save/placement.h"
#include "src/save/values.h"

namespace korvane::save {

namespace {

// Walks the opened, edited and stored documents once, for the changes the update makes: each
// change's path, its position among its siblings and how it edits its value are decided here,
// once, as the walk meets it, and the placement is told of it (CollectedChanges).
struct ChangeFinder {
  explicit ChangeFinder(size_t budget) : pathBudget(budget) {}

  CollectedChanges changes;
  // The bytes of the paths set and unset so far, against what one statement holds: each is
  // written twice, in the update and in its check.
  size_t pathBytes = 0;
  // Past it (kPathBytes, or none for a plan that sets the top level's members whole), a
  // document below the top level is set whole.
  size_t pathBudget;
  // Whether a document below the top level was set by its members' paths: only then does the
  // budget change what is found.
  bool belowTop = false;

  // What the walk does with an edited member: nothing (left as it was: whatever the server holds
  // now stays), add it, or change it as `kind` says.
  struct Step {
    bool add = false;
    EditKind kind = EditKind::None;
  };

  // Records the change of kind `kind` from `opened` to `edited` at `key` of `parent`, the
  // `position`-th member the edit kept there; `stored` is the canonical form of `opened`.
  void diff(EditKind kind, std::string_view parent, std::string_view key, size_t position,
            JsonRef opened, JsonRef edited, JsonRef stored) {
    std::string path = childPath(parent, key);
    if (kind == EditKind::Members && allAddressable(opened) && allAddressable(edited) &&
        members(path, opened, edited, stored)) {
      return;
    }
    changes.replace(kind, path, parent, key, position, opened, edited, stored);
  }

  // The members of the document at `path` (the top level at ""; its _id is not the edit's), set
  // and unset one by one; false, with nothing done, when their paths, each repeating `path`,
  // would pass what one statement holds: the document is then set whole, so a long name costs
  // one path, not one for each member under it.
  bool members(const std::string& path, JsonRef opened, JsonRef edited, JsonRef stored) {
    const size_t prefix = path.empty() ? 0 : path.size() + 1;
    auto edits = [&](std::string_view key) { return !(path.empty() && key == "_id"); };
    size_t bytes = 0, touching = 0;
    MemberWalk walk(opened, edited, stored);
    std::vector<Step> steps;
    steps.reserve(edited.size());
    walk.edited([&](const MemberWalk::Edited& m) {
      Step step;
      if (m.opened && m.stored) {
        step.kind = editKindOf(*m.opened, m.value, *m.stored);
      } else {
        step.add = !m.opened || !sameValue(*m.opened, m.value);
      }
      if (step.add || step.kind != EditKind::None) {
        bytes += prefix + m.key.size();
        ++touching;
      }
      steps.push_back(step);
    });
    walk.removed([&](const MemberWalk::Removed& m) {
      if (!edits(m.key)) return;
      bytes += prefix + m.key.size();
      ++touching;
    });
    if (!path.empty() && pathBytes + bytes > pathBudget) return false;
    pathBytes += bytes;
    belowTop = belowTop || !path.empty();
    // Room at once for a change of each: a wide document renamed throughout would hold the
    // table twice as it doubled.
    changes.reserve(touching);
    size_t i = 0;
    walk.edited([&](const MemberWalk::Edited& m) {
      const Step step = steps[i++];
      if (step.kind != EditKind::None) {
        diff(step.kind, path, m.key, m.position, *m.opened, m.value, *m.stored);
      } else if (step.add) {
        changes.add(path, m.key, m.position, m.value);
      }
    });
    walk.removed([&](const MemberWalk::Removed& m) {
      if (edits(m.key)) changes.remove(path, m.key, m.position, m.opened, m.stored);
    });
    return true;
  }
};

}  // namespace

struct SaveDraft::Parsed {
  std::string openedText;
  // The opened document with its _id; the edited one without.
  JsonDocument opened, edited;
  // The edited text, where it holds literals (to say where one is refused).
  std::string literalsText;
};

namespace {

// A top-level member the update would have to set or unset by a name it cannot: why, at the
// name's line and column in the edited text, or "". Deeper, such a member goes inside its parent's
// value, which is sent whole.
std::string unsettableMember(JsonRef opened, JsonRef edited, const std::string& text) {
  MemberIndex openedMembers(opened), editedMembers(edited);
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    const char* why = unsettableName(it.key());
    if (!why) continue;
    if (JsonPtr o = openedMembers.find(it.key()); o && sameValue(*o, it.value())) continue;
    const size_t at = topLevelNameOffset(text, it.key());
    std::string where;
    if (at != std::string::npos) where = ' ' + platform::jsonPlace(text, at);
    return "Save failed: the member name " + platform::jsonQuoted(it.key()) + where + " " + why +
           "; the member cannot be saved by that name";
  }
  for (auto it = opened.begin(); it != opened.end(); ++it) {
    const char* why = unsettableName(it.key());
    if (it.key() == "_id" || !why || editedMembers.contains(it.key())) continue;
    return "Save failed: the member " + platform::jsonQuoted(it.key()) +
           " was removed from the text, but its name " + why +
           "; the member cannot be removed by that name";
  }
  return "";
}

}  // namespace

SaveDraft draftDocumentSave(const std::string& openedText, const std::string& editedText) {
  SaveDraft draft;
  const bool literals = openedText.find("$numberDecimal") != std::string::npos;
  std::optional<JsonDocument> edited = save::parseEdited(editedText, literals, draft.error);
  if (!edited) return draft;
  JsonDocument openedDocument = save::readDocument(openedText);
  const JsonRef opened = openedDocument.root();
  if (!opened.is_object()) {
    draft.error = "Save failed: the opened document could not be read";
    return draft;
  }
  if (const auto typed = edited->root().find("_id"); typed != edited->root().end()) {
    // The opened _id is as stored (canonical Extended JSON); a typed one is read after it.
    auto id = opened.find("_id");
    const Json nothing;
    const JsonRef openedId = id != opened.end() ? *id : JsonRef(nothing);
    bool same = false;
    try {
      same = sameValue(convert(*typed, &openedId), openedId);
    } catch (const NumberRefused&) {
      // A number no type of the stored _id holds is another _id.
    }
    if (!same) {
      draft.error = "Save failed: a document's _id cannot be changed";
      return draft;
    }
    edited->erase("_id");
  }
  // The model of the opened document keeps one of the two values of a name it gives twice: a
  // plan made from it would not store the text the user chose. A tape gives none twice.
  if (auto twice =
          openedDocument.onTape() ? std::nullopt : platform::mongo_repeated_name(openedText)) {
    draft.error = "Save failed: the stored document gives the name " +
                  platform::jsonQuoted(*twice) +
                  " twice in one object, which an update cannot tell apart; it cannot be saved, "
                  "only deleted";
    return draft;
  }
  if (std::string refusal = unsettableMember(opened, edited->root(), editedText);
      !refusal.empty()) {
    draft.error = std::move(refusal);
    return draft;
  }
  draft.parsed = std::make_shared<SaveDraft::Parsed>(
      SaveDraft::Parsed{openedText, std::move(openedDocument), std::move(*edited),
                        literals ? editedText : std::string()});
  return draft;
}

SavePlan planDocumentSave(const std::string& openedText, const std::string& editedText,
                          std::optional<std::string_view> storedShown,
                          std::optional<std::string_view> storedExact,
                          std::optional<std::string_view> openedExact) {
  return planDocumentSave(draftDocumentSave(openedText, editedText), storedShown, storedExact,
                          openedExact);
}

namespace {

// What a plan is made against: the draft's documents, the stored one (read just now, or the
// opened one in its stored form), and the stored document's texts read just now.
struct PlanInputs {
  const SaveDraft::Parsed& draft;
  JsonRef stored;
  std::optional<std::string_view> storedShown, storedExact, openedExact;
  bool freshRead;
  // The stored document's texts where they are not the opened one, read once for both tries.
  std::optional<JsonDocument> shown, before;
  // Whether the last changes collected set a document below the top level by its members' paths.
  bool belowTop = false;
};

// The changes, each told to the placement: members are set by their paths while those fit
// `pathBudget`.
CollectedChanges collectChanges(PlanInputs& in, size_t pathBudget) {
  ChangeFinder finder(pathBudget);
  finder.members("", in.draft.opened.root(), in.draft.edited.root(), in.stored);
  in.belowTop = finder.belowTop;
  return std::move(finder.changes);
}

// Why the stored document read just now cannot take the update at `touched`, or "".
std::string changedSinceOpened(PlanInputs& in, const PathList& touched) {
  // The values the update changes or rebuilds are taken from the stored document read just
  // now: at those paths it must still be what the user opened, types included (Int64 5 and
  // Int32 5 show alike, so do null and NaN). Anything else may have changed; it is left as
  // is. Read as it is stored now when it has not changed since it was opened.
  const bool sameText = *in.storedShown == in.draft.openedText;
  const bool sameExact = in.openedExact && *in.openedExact == *in.storedExact;
  // The client form is compared only where the exact one opened is not known: each is read
  // from the same BSON, so the exact forms stand for both.
  if (!in.openedExact && !sameText && !in.shown) in.shown = readDocument(*in.storedShown);
  if (in.openedExact && !sameExact && !in.before) in.before = readDocument(*in.openedExact);
  if ((in.shown && !in.shown->root().is_object()) ||
      (in.before && !in.before->root().is_object())) {
    return "Save failed: the stored document could not be read";
  }
  // Read again exactly as opened in both forms, it holds what was opened at every path (the
  // walk went through documents only).
  const bool unchanged = sameText && sameExact;
  const JsonRef opened = in.draft.opened.root();
  if (!unchanged &&
      !stillAsOpened(
          touched, opened,
          in.openedExact ? nullptr
          : sameText     ? &opened
                         : JsonPtr(in.shown->root()),
          in.openedExact ? (sameExact ? &in.stored : JsonPtr(in.before->root())) : nullptr,
          &in.stored)) {
    return kChangedOnServer;
  }
  return "";
}

// The update with its guards written, members set by their paths within `pathBudget`; or the
// plan where it ends before them (nothing to save, or the stored document no longer as opened).
std::variant<SavePlan, GuardedUpdate> guardedUpdate(PlanInputs& in, size_t pathBudget) {
  // First what the edit took away, wherever it stood; then the update, in which a value moved
  // elsewhere keeps its stored form.
  BuiltUpdate built{PairedChanges{collectChanges(in, pathBudget)}};
  if (built.empty()) return SavePlan();
  // Without a fresh read nothing stands in for a loosened guard.
  if (in.freshRead) {
    if (std::string why = changedSinceOpened(in, built.touched()); !why.empty()) {
      SavePlan plan;
      plan.error = std::move(why);
      return plan;
    }
  }
  // The _id filter goes to the server beside the guards, in the stored value's form.
  auto id = in.stored.find("_id");
  return GuardedUpdate(std::move(built), in.freshRead, id != in.stored.end() ? &*id : nullptr);
}

SavePlan planOf(std::variant<SavePlan, GuardedUpdate> tried) {
  if (SavePlan* ended = std::get_if<SavePlan>(&tried)) return std::move(*ended);
  return std::get<GuardedUpdate>(std::move(tried)).plan();
}

// The plan with members set by their paths while those fit; nullopt where its statement would
// pass what the driver sends, its texts let go.
std::optional<SavePlan> planWithPathsWhileTheyFit(PlanInputs& in) {
  std::variant<SavePlan, GuardedUpdate> tried = guardedUpdate(in, kPathBytes);
  // Where only top-level members were set by paths, the plan that sets them whole is this one.
  if (const GuardedUpdate* update = std::get_if<GuardedUpdate>(&tried);
      update && update->statementBytes() > kStatementLimit && in.belowTop) {
    return std::nullopt;
  }
  return planOf(std::move(tried));
}

// Where that statement still passes it (deep long paths, each document on the way guarded,
// beside a large value): every changed member of the top level set whole.
SavePlan planWithTopLevelMembersWhole(PlanInputs& in) {
  return planOf(guardedUpdate(in, 0));
}

SavePlan planFromDraft(const SaveDraft& draft, std::optional<std::string_view> storedShown,
                       std::optional<std::string_view> storedExact,
                       std::optional<std::string_view> openedExact) {
  SavePlan plan;
  if (!draft.error.empty() || !draft.parsed) {
    plan.error = draft.error.empty() ? "Save failed: nothing to save" : draft.error;
    return plan;
  }
  const bool freshRead = storedShown && storedExact;
  const JsonDocument storedDocument =
      freshRead ? readDocument(*storedExact)
                : JsonDocument(convert(draft.parsed->opened.root(), nullptr));
  const JsonRef stored = storedDocument.root();
  if (!stored.is_object()) {
    plan.error = "Save failed: the stored document could not be read";
    return plan;
  }
  PlanInputs in{*draft.parsed, stored, storedShown, storedExact, openedExact, freshRead, {}, {}};
  std::optional<SavePlan> fits = planWithPathsWhileTheyFit(in);
  plan = fits ? std::move(*fits) : planWithTopLevelMembersWhole(in);
  // Below the top level a document out of order is set whole; the top level cannot be.
  plan.topLevelOrderDiffers = plan.error.empty() && !membersInOrder(draft.parsed->opened.root(),
                                                                    draft.parsed->edited.root());
  return plan;
}

}  // namespace

SavePlan planDocumentSave(const SaveDraft& draft, std::optional<std::string_view> storedShown,
                          std::optional<std::string_view> storedExact,
                          std::optional<std::string_view> openedExact) {
  try {
    return planFromDraft(draft, storedShown, storedExact, openedExact);
  } catch (const NumberRefused& refused) {
    // A number typed for a member whose type cannot hold it as typed.
    SavePlan plan;
    plan.error =
        "Invalid JSON: " + platform::jsonNumberRefusal(draft.parsed->literalsText, refused.at,
                                                       refused.length, refused.fault);
    return plan;
  }
}

std::string guardedFilter(const std::string& idFilter, const SavePlan& plan) {
  if (plan.guards.size() <= 2 || idFilter.size() < 2 || idFilter.back() != '}') return idFilter;
  // Both are compact objects: {"_id":...} and {"path":...,...} become one.
  return idFilter.substr(0, idFilter.size() - 1) + "," + plan.guards.substr(1);
}

}  // namespace korvane::save
