/*
 * Handlers sit in a vector in order of first registration, and a map leads from each id to its
 * index there. Entries are never removed or reordered, so an index stays valid as the vector
 * grows.
 */
#include "editor/core/commands/registry.h"

namespace korvane::editor {

void CommandRegistry::registerCommand(const std::string& id, CommandHandler handler) {
  auto found = _index.find(id);
  if (found != _index.end()) {
    _commands[found->second].second = std::move(handler);
    return;
  }
  // The size before the append is the new entry's index, so this has to come before emplace_back.
  _index.emplace(id, _commands.size());
  _commands.emplace_back(id, std::move(handler));
}

const CommandHandler* CommandRegistry::_find(std::string_view id) const {
  auto found = _index.find(std::string(id));
  if (found == _index.end()) return nullptr;
  const CommandHandler& handler = _commands[found->second].second;
  // An empty std::function counts as no handler, so execute answers false instead of throwing.
  return handler ? &handler : nullptr;
}

bool CommandRegistry::execute(std::string_view id, CommandContext& ctx, const CommandArgs& args) {
  const CommandHandler* handler = _find(id);
  if (handler == nullptr) return false;
  // A copy: the handler may run further commands through this registry while it runs.
  CommandHandler run = *handler;
  run(ctx, args);
  return true;
}

bool CommandRegistry::has(std::string_view id) const {
  return _index.count(std::string(id)) != 0;
}

std::vector<std::string> CommandRegistry::getAll() const {
  std::vector<std::string> ids;
  ids.reserve(_commands.size());
  for (const auto& entry : _commands) ids.push_back(entry.first);
  return ids;
}

}  // namespace korvane::editor
