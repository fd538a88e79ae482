// Commands by id: what a command receives (the editor it runs on, its arguments) and the registry
// that runs a command by its id.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane::editor {

class Document;
class CursorManager;
class UndoManager;
class ViewportManager;

// What the commands need of the editor that runs them. The editor view model implements it;
// tests implement it over a bare document.
class CommandEditor {
 public:
  virtual Document& document() = 0;
  virtual CursorManager& cursorManager() = 0;
  virtual UndoManager& undoManager() = 0;
  virtual ViewportManager& viewport() = 0;
  // The editor's own clipboard text: copy and cut write it, paste reads it. Every editor has its
  // own; the system clipboard is the surface's matter.
  virtual std::string& clipboardText() = 0;
  // Whether the commands' edits go to the undo manager. An editor that keeps its history
  // elsewhere (whole-text snapshots) says no, and the commands skip recording them.
  virtual bool recordsCommandHistory() const { return true; }

 protected:
  ~CommandEditor() = default;
};

struct CommandContext {
  CommandEditor& editor;
};

// The argument record of a command, or an empty value for none. Commands that take one
// read it with std::any_cast and ignore anything else.
using CommandArgs = std::any;

// Argument record of "editor.action.type".
struct TypeArgs {
  std::string text;
};

// Argument record of "editor.action.goToLine"; the line is zero-based.
struct GoToLineArgs {
  int lineNumber = 0;
};

// Every handler returns 0; no caller reads it.
using CommandHandler = std::function<int(CommandContext& ctx, const CommandArgs& args)>;

// Maps command ids to handlers. Ids compare byte for byte and keep the order of their first
// registration. The cut and paste handlers hold a pointer to their registry, so it never moves.
class CommandRegistry {
 public:
  CommandRegistry() = default;
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  // Stores the handler under the id; a known id keeps its place and gets the new handler.
  void registerCommand(const std::string& id, CommandHandler handler);

  // Runs the handler stored under the id and answers true once it has returned; false (and
  // nothing run) when there is none. Exceptions from the handler reach the caller.
  bool execute(std::string_view id, CommandContext& ctx, const CommandArgs& args = {});

  bool has(std::string_view id) const;

  // The registered ids in registration order, as a new list.
  std::vector<std::string> getAll() const;

 private:
  const CommandHandler* _find(std::string_view id) const;

  std::vector<std::pair<std::string, CommandHandler>> _commands;
  std::unordered_map<std::string, std::size_t> _index;
};

}  // namespace korvane::editor
