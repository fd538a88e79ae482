#include "editor/view_model/direct_syntax.h"

#include <algorithm>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

void LineStateCache::resetFor(std::int64_t lineCount) {
  _states.assign(static_cast<std::size_t>(lineCount) + 1, 0);
  _dirty.clear();
  if (lineCount > 0) _dirty.push_back({0, lineCount});
  _valid = true;
}

int LineStateCache::stateAt(const TextBuffer& buffer, std::int64_t line) {
  const std::int64_t lineCount = buffer.getLineCount();
  // A count that disagrees means an edit was not reported: start again rather than guess.
  if (!_valid || static_cast<std::int64_t>(_states.size()) != lineCount + 1) resetFor(lineCount);
  const std::int64_t target = std::clamp<std::int64_t>(line, 0, lineCount);
  // Each dirty line is carried again; a changed result makes the line below dirty in turn, so
  // the work stops where the new states meet the old ones.
  while (!_dirty.empty() && _dirty.front().from < target) {
    Dirty& d = _dirty.front();
    std::int64_t i = d.from;
    while (i < d.to && i < target) {
      const auto at = static_cast<std::size_t>(i);
      const auto next = static_cast<std::uint8_t>(_carry(buffer.getLine(i), _states[at]));
      const bool changed = next != _states[at + 1];
      _states[at + 1] = next;
      ++i;
      if (changed && i >= d.to && i < lineCount) d.to = i + 1;
      if (_dirty.size() > 1 && _dirty[1].from <= d.to) {
        d.to = std::max(d.to, _dirty[1].to);
        _dirty.erase(_dirty.begin() + 1);
      }
    }
    if (i >= d.to) {
      _dirty.erase(_dirty.begin());
    } else {
      d.from = i;
    }
  }
  return _states[static_cast<std::size_t>(target)];
}

void LineStateCache::invalidate(std::int64_t startLine, std::int64_t removedLines,
                                std::int64_t addedLines) {
  if (!_valid) return;
  startLine = std::max<std::int64_t>(startLine, 0);
  removedLines = std::max<std::int64_t>(removedLines, 0);
  addedLines = std::max<std::int64_t>(addedLines, 0);
  const auto size = static_cast<std::int64_t>(_states.size());
  if (startLine + 1 + removedLines > size) {
    _valid = false;
    return;
  }
  // The start state of every line up to startLine still holds; those of the replaced lines go.
  const auto at = _states.begin() + startLine + 1;
  _states.erase(at, at + removedLines);
  _states.insert(_states.begin() + startLine + 1, static_cast<std::size_t>(addedLines), 0);

  const std::int64_t delta = addedLines - removedLines;
  const std::int64_t changedEnd = startLine + removedLines;  // last old line of the edit
  const std::int64_t lastLine = static_cast<std::int64_t>(_states.size()) - 1;
  const auto mapFrom = [&](std::int64_t x) {
    if (x <= startLine) return x;
    return x > changedEnd ? x + delta : startLine;
  };
  const auto mapTo = [&](std::int64_t x) {
    if (x <= startLine) return x;
    return x > changedEnd ? x + delta : startLine + addedLines + 1;
  };
  std::vector<Dirty> dirty;
  dirty.reserve(_dirty.size() + 1);
  for (const Dirty& d : _dirty) dirty.push_back({mapFrom(d.from), mapTo(d.to)});
  dirty.push_back({startLine, startLine + addedLines + 1});
  std::sort(dirty.begin(), dirty.end(),
            [](const Dirty& a, const Dirty& b) { return a.from < b.from; });
  _dirty.clear();
  for (Dirty d : dirty) {
    d.to = std::min(d.to, lastLine);
    if (d.from >= d.to) continue;
    if (!_dirty.empty() && d.from <= _dirty.back().to) {
      _dirty.back().to = std::max(_dirty.back().to, d.to);
    } else {
      _dirty.push_back(d);
    }
  }
}

void LineStateCache::invalidateAll() {
  _valid = false;
}

DirectSyntax::DirectSyntax()
    : _language(directLanguageFor("")),
      _palette(&darkDirectPalette()),
      _blockStates(&nextBlockState),
      _fenceStates(&nextFenceState) {}

void DirectSyntax::getDirectLanguageConfig(std::string_view languageId) {
  // The carried states follow the same rule in every language, so the caches stay.
  _language = directLanguageFor(languageId);
}

void DirectSyntax::setDirectTokenColors(int mode) {
  _palette = mode == 1 ? &lightDirectPalette() : &darkDirectPalette();
}

void DirectSyntax::setDirectMarkdownState(int markdownFlag, std::string fenceCache) {
  _directMarkdownFlag = markdownFlag;
  _directFenceCache = std::move(fenceCache);
}

LineTokens DirectSyntax::tokenizeCodeLine(std::string_view text, int blockState) const {
  return directTokenizeCodeLine(text, blockState, _language, *_palette);
}

LineTokens DirectSyntax::tokenizeMarkdownLine(std::string_view text, int fenceState) const {
  return directTokenizeMarkdownLine(text, fenceState, *_palette);
}

int DirectSyntax::blockStateAt(const TextBuffer& buffer, std::int64_t line) const {
  return _blockStates.stateAt(buffer, line);
}

int DirectSyntax::fenceStateAt(const TextBuffer& buffer, std::int64_t line) const {
  return _fenceStates.stateAt(buffer, line);
}

void DirectSyntax::invalidate(std::int64_t startLine, std::int64_t removedLines,
                              std::int64_t addedLines) {
  _blockStates.invalidate(startLine, removedLines, addedLines);
  _fenceStates.invalidate(startLine, removedLines, addedLines);
}

void DirectSyntax::invalidateAll() {
  _blockStates.invalidateAll();
  _fenceStates.invalidateAll();
}

}  // namespace korvane::editor
