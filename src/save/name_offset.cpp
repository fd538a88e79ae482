/*
 * Scans the text onto a flat tape of nodes, then compares the root's names in text order until one
 * matches.
 */
#include "src/save/name_offset.h"

#include "platform/mongo/extended_json_tape.h"
#include "platform/mongo/json_limits.h"

namespace korvane::save {

size_t topLevelNameOffset(std::string_view text, std::string_view name) {
  namespace ejson = platform::ejson;
  ejson::Tape tape;
  if (!ejson::scanJson(text, platform::kJsonMaxDepth, false, tape, false).empty() ||
      tape.nodes.empty()) {
    return std::string_view::npos;
  }
  const auto& nodes = tape.nodes;
  std::string scratch;
  // The value follows its name at i + 1; stepping past all of it keeps nested names from matching.
  for (uint32_t i = 1; i < nodes[0].end; i = ejson::nodeAfter(tape, i + 1)) {
    if (ejson::stringOf(text, nodes[i], scratch) == name) return nodes[i].at;
  }
  return std::string_view::npos;
}

}  // namespace korvane::save
