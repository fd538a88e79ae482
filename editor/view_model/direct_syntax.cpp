#include "editor/view_model/direct_syntax.h"

#include <algorithm>

#include "editor/core/buffer/text_buffer.h"

namespace korvane::editor {

namespace {

// Reads consecutive lines a block at a time: one range read per block instead of one line read
// per line. Blocks start small, so a rescan that stops after a line or two reads little.
class LineReader {
 public:
  explicit LineReader(const TextBuffer& buffer)
      : _buffer(buffer), _lineCount(buffer.getLineCount()) {}

  std::string_view line(std::int64_t i) {
    if (i < _first || i >= _first + static_cast<std::int64_t>(_starts.size()) - 1) load(i);
    const std::size_t k = static_cast<std::size_t>(i - _first);
    return std::string_view(_text).substr(_starts[k], _starts[k + 1] - _starts[k] - 1);
  }

 private:
  void load(std::int64_t i) {
    _first = i;
    const std::int64_t end = std::min(i + _blockLines, _lineCount);
    _blockLines = std::min<std::int64_t>(_blockLines * 2, 4096);
    _text = _buffer.getTextRange(_buffer.getLineOffset(i), _buffer.getLineOffset(end));
    // The last line of the text has no line feed; give every line one so all end alike.
    if (_text.empty() || _text.back() != '\n') _text += '\n';
    _starts.clear();
    _starts.push_back(0);
    for (std::size_t at = _text.find('\n'); at != std::string::npos;
         at = _text.find('\n', at + 1)) {
      _starts.push_back(at + 1);
    }
  }

  const TextBuffer& _buffer;
  const std::int64_t _lineCount;
  std::int64_t _first = 0;
  std::int64_t _blockLines = 8;
  std::string _text;
  std::vector<std::size_t> _starts;
};

}  // namespace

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
  LineReader reader(buffer);
  while (!_dirty.empty() && _dirty.front().from < target) {
    Dirty& d = _dirty.front();
    std::int64_t i = d.from;
    while (i < d.to && i < target) {
      const auto at = static_cast<std::size_t>(i);
      const auto next = static_cast<std::int32_t>(_carry(reader.line(i), _states[at]));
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
  if (removedLines == 0 && addedLines == 0) {
    // An edit within one line that is already to be scanned again changes nothing: many carets
    // on one line cost one look each.
    const std::int64_t to = std::min(startLine + 1, size - 1);
    if (startLine >= to) return;
    const auto after =
        std::upper_bound(_dirty.begin(), _dirty.end(), startLine,
                         [](std::int64_t line, const Dirty& d) { return line < d.from; });
    if (after != _dirty.begin() && std::prev(after)->to >= to) return;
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
      _blockDepths(&nextBlockDepth),
      _fenceStates(&nextFenceState) {}

void DirectSyntax::getDirectLanguageConfig(std::string_view languageId) {
  // The depths are carried the same way in every language, so the caches stay; python only reads
  // them differently.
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
  if (_language.languageId == "python") return 0;
  return _blockDepths.stateAt(buffer, line) > 0 ? 1 : 0;
}

int DirectSyntax::fenceStateAt(const TextBuffer& buffer, std::int64_t line) const {
  return _fenceStates.stateAt(buffer, line);
}

void DirectSyntax::invalidate(std::int64_t startLine, std::int64_t removedLines,
                              std::int64_t addedLines) {
  _blockDepths.invalidate(startLine, removedLines, addedLines);
  _fenceStates.invalidate(startLine, removedLines, addedLines);
}

void DirectSyntax::invalidateAll() {
  _blockDepths.invalidateAll();
  _fenceStates.invalidateAll();
}

}  // namespace korvane::editor
