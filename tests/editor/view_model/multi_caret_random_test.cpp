// Keys at many carets against a literal model: a string and a list of selections, each key applied
// at each caret in turn, the last in the text first, the other carets carried along; carets that
// meet merge, selections that only touch stay apart, an empty selection is a caret. Carets are
// placed as a user places them (Alt+click, Ctrl+Alt+Up/Down, Ctrl+D, Ctrl+Shift+L, Shift moves),
// undo and redo come in between, and after every key every caret must stand on a character
// boundary. KORVANE_CARET_HUNT=<rounds> runs a longer hunt, KORVANE_CARET_SEED=<n> another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor {
namespace {

using testing::Editor;
using testing::validUtf8;

// ---- the model ----

// A selection as byte offsets; anchor == caret is a caret.
struct Sel {
  std::int64_t anchor;
  std::int64_t caret;
  std::int64_t start() const { return std::min(anchor, caret); }
  std::int64_t end() const { return std::max(anchor, caret); }
  bool empty() const { return anchor == caret; }
  friend bool operator==(const Sel&, const Sel&) = default;
};

bool isCont(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

struct Model {
  std::string text;
  std::vector<Sel> sels;
  std::vector<std::string> undo;
  std::vector<std::string> redo;

  std::int64_t lineStartOf(std::int64_t offset) const {
    const auto nl = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    return nl == std::string::npos ? 0 : static_cast<std::int64_t>(nl) + 1;
  }
  std::int64_t lineEndOf(std::int64_t offset) const {
    const auto nl = text.find('\n', offset);
    return nl == std::string::npos ? static_cast<std::int64_t>(text.size())
                                   : static_cast<std::int64_t>(nl);
  }

  // Carets that meet become one; selections that overlap become their union facing as the later
  // one; a caret inside or at the edge of a selection joins it; touching selections stay apart.
  void merge() {
    for (Sel& s : sels) {
      if (s.empty()) s.anchor = s.caret;
    }
    std::stable_sort(sels.begin(), sels.end(),
                     [](const Sel& a, const Sel& b) { return a.caret < b.caret; });
    std::vector<Sel> out;
    for (Sel c : sels) {
      while (!out.empty()) {
        const Sel k = out.back();
        bool must = k.caret == c.caret;
        if (!must) {
          const bool touchOrOverlap = k.start() <= c.end() && c.start() <= k.end();
          const bool onlyTouch = k.end() == c.start() || c.end() == k.start();
          must = touchOrOverlap && (k.empty() || c.empty() || !onlyTouch);
        }
        if (!must) break;
        out.pop_back();
        if (c.empty()) {
          c = k;
        } else if (!k.empty()) {
          const std::int64_t s = std::min(k.start(), c.start());
          const std::int64_t e = std::max(k.end(), c.end());
          c = c.caret == c.end() ? Sel{s, e} : Sel{e, s};
        }
      }
      out.push_back(c);
    }
    sels = std::move(out);
  }

  // One caret's edit: [from, to) becomes `inserted`; the caret ends `caretIn` bytes into it.
  struct Step {
    std::int64_t from, to;
    std::string inserted;
    std::int64_t caretIn;
  };

  // Each caret in turn, last in the text first, the others carried through its edit. Answers
  // whether any caret changed the text.
  bool eachCaret(const std::function<std::optional<Step>(const Sel&)>& at) {
    merge();
    std::vector<std::size_t> order(sels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return sels[a].start() > sels[b].start();
    });
    bool changed = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
      Sel& here = sels[order[k]];
      const std::optional<Step> step = at(here);
      if (!step) continue;
      changed = changed || step->to > step->from || !step->inserted.empty();
      text.replace(static_cast<std::size_t>(step->from),
                   static_cast<std::size_t>(step->to - step->from), step->inserted);
      const auto size = static_cast<std::int64_t>(step->inserted.size());
      const std::int64_t delta = size - (step->to - step->from);
      for (std::size_t j = 0; j < order.size(); ++j) {
        if (j == k) continue;
        Sel& other = sels[order[j]];
        const bool done = j < k;
        const auto move = [&](std::int64_t o) {
          if (done) return o >= step->to ? o + delta : o >= step->from ? step->from + size : o;
          return o <= step->from ? o : o < step->to ? step->from : o + delta;
        };
        other.anchor = move(other.anchor);
        other.caret = move(other.caret);
      }
      here.caret = here.anchor = step->from + step->caretIn;
    }
    merge();
    return changed;
  }

  // Inserts or removals at line starts and carets, every offset against the text before, every
  // selection end carried through them (an end where text goes in ends after it).
  bool batch(std::vector<Step> steps) {
    if (steps.empty()) return false;
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return a.from < b.from; });
    const auto carry = [&](std::int64_t o) {
      std::int64_t shift = 0;
      for (const Step& s : steps) {
        if (s.from > o) break;
        if (o < s.to) return s.from + shift + static_cast<std::int64_t>(s.inserted.size());
        shift += static_cast<std::int64_t>(s.inserted.size()) - (s.to - s.from);
      }
      return o + shift;
    };
    for (Sel& s : sels) {
      s.anchor = carry(s.anchor);
      s.caret = carry(s.caret);
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      text.replace(static_cast<std::size_t>(it->from), static_cast<std::size_t>(it->to - it->from),
                   it->inserted);
    }
    merge();
    return true;
  }

  std::int64_t prevChar(std::int64_t o) const {
    do --o;
    while (o > 0 && isCont(text[static_cast<std::size_t>(o)]));
    return o;
  }
  std::int64_t nextChar(std::int64_t o) const {
    do ++o;
    while (o < static_cast<std::int64_t>(text.size()) && isCont(text[static_cast<std::size_t>(o)]));
    return o;
  }

  bool type(const std::string& t) {
    return eachCaret([&](const Sel& s) {
      return Step{s.start(), s.end(), t, static_cast<std::int64_t>(t.size())};
    });
  }
  bool enter() {
    return eachCaret([&](const Sel& s) {
      // The line's leading white space, read once the selection is gone.
      std::string line = text.substr(static_cast<std::size_t>(lineStartOf(s.start())),
                                     static_cast<std::size_t>(s.start() - lineStartOf(s.start())));
      line += text.substr(static_cast<std::size_t>(s.end()),
                          static_cast<std::size_t>(lineEndOf(s.end()) - s.end()));
      const std::string lead = line.substr(0, line.find_first_not_of(" \t"));
      return Step{s.start(), s.end(), "\n" + lead, 1 + static_cast<std::int64_t>(lead.size())};
    });
  }
  bool backspace() {
    return eachCaret([&](const Sel& s) -> std::optional<Step> {
      if (!s.empty()) return Step{s.start(), s.end(), "", 0};
      if (s.caret == 0) return std::nullopt;
      return Step{prevChar(s.caret), s.caret, "", 0};
    });
  }
  bool del() {
    return eachCaret([&](const Sel& s) -> std::optional<Step> {
      if (!s.empty()) return Step{s.start(), s.end(), "", 0};
      if (s.caret >= static_cast<std::int64_t>(text.size())) return std::nullopt;
      return Step{s.caret, nextChar(s.caret), "", 0};
    });
  }
  // Lines a selection spans, each once; a caret gets its own two spaces.
  bool tab() {
    merge();
    std::vector<Step> steps;
    std::set<std::int64_t> lines;
    for (const Sel& s : sels) {
      if (s.empty()) {
        steps.push_back({s.caret, s.caret, "  ", 0});
        continue;
      }
      for (std::int64_t o = lineStartOf(s.start());; o = lineEndOf(o) + 1) {
        if (lines.insert(o).second) steps.push_back({o, o, "  ", 0});
        if (lineEndOf(o) >= s.end()) break;
      }
    }
    return batch(steps);
  }
  // Each line under a cursor loses up to two spaces, or a tab after at most one space.
  bool shiftTab() {
    merge();
    std::vector<Step> steps;
    std::set<std::int64_t> lines;
    for (const Sel& s : sels) {
      for (std::int64_t o = lineStartOf(s.start());; o = lineEndOf(o) + 1) {
        if (lines.insert(o).second) {
          std::int64_t n = 0;
          while (n < 2 && o + n < lineEndOf(o)) {
            const char c = text[static_cast<std::size_t>(o + n)];
            if (c == '\t') ++n;
            if (c != ' ') break;
            ++n;
          }
          if (n > 0) steps.push_back({o, o + n, "", 0});
        }
        if (lineEndOf(o) >= s.end()) break;
      }
    }
    return batch(steps);
  }
};

// ---- the editor side ----

std::int64_t offsetOf(Editor& e, Position p) {
  return e.document.buffer.getLineOffset(p.line) + p.column;
}

std::vector<Sel> selectionsOf(Editor& e) {
  std::vector<Sel> out;
  for (const Cursor& c : e.vm->cursors()) {
    const std::int64_t caret = offsetOf(e, c.position());
    out.push_back(Sel{c.selectionAnchor ? offsetOf(e, *c.selectionAnchor) : caret, caret});
  }
  std::sort(out.begin(), out.end(), [](const Sel& a, const Sel& b) {
    return a.caret != b.caret ? a.caret < b.caret : a.anchor < b.anchor;
  });
  return out;
}

std::string show(const std::vector<Sel>& sels) {
  std::string s;
  for (const Sel& sel : sels) {
    s += sel.empty() ? std::to_string(sel.caret)
                     : std::to_string(sel.anchor) + ">" + std::to_string(sel.caret);
    s += ' ';
  }
  return s;
}

// Every caret and anchor inside its line and on a character boundary.
::testing::AssertionResult onBoundaries(Editor& e) {
  const TextBuffer& buffer = e.document.buffer;
  for (const Cursor& c : e.vm->cursors()) {
    std::vector<Position> ends{c.position()};
    if (c.selectionAnchor) ends.push_back(*c.selectionAnchor);
    for (const Position& p : ends) {
      if (p.line < 0 || p.line >= buffer.getLineCount() || p.column < 0 ||
          p.column > buffer.getLineLength(p.line)) {
        return ::testing::AssertionFailure() << "outside the text: " << p.line << ":" << p.column;
      }
      const std::int64_t o = offsetOf(e, p);
      if (o < buffer.getLength() && isCont(buffer.getTextRange(o, o + 1)[0])) {
        return ::testing::AssertionFailure() << "inside a character: " << p.line << ":" << p.column;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// ---- texts ----

std::string randomText(std::mt19937& rng, bool thousands) {
  const auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  static const char* const kPieces[] = {"a",
                                        "b",
                                        "ab",
                                        " ",
                                        "  ",
                                        "\t",
                                        "\n",
                                        "\n",
                                        "x",
                                        "\xc3\xa9",
                                        "\xe2\x82\xac",
                                        "&",
                                        "ba",
                                        "a ",
                                        "\xf0\x9f\x98\x80"};
  std::string text;
  switch (thousands ? 1 : pick(8)) {
    case 0: {
      // Long lines of `a` runs that end in 4-byte characters, about a word step's reach apart.
      for (std::size_t line = 1 + pick(3); line > 0; --line) {
        for (std::size_t run = 1 + pick(3); run > 0; --run) {
          text += std::string(4090 + pick(10), 'a') + "\xf0\x9f\x98\x80&";
        }
        text += '\n';
      }
      break;
    }
    case 1: {
      // Many short lines, each ending in `&`: room for hundreds of carets, or 2,000.
      for (std::size_t line = thousands ? 2000 : 100 + pick(500); line > 0; --line) {
        for (std::size_t n = pick(5); n > 0; --n) text += kPieces[pick(std::size(kPieces) - 2)];
        text += "&\n";
      }
      break;
    }
    default:
      for (std::size_t n = pick(40); n > 0; --n) text += kPieces[pick(std::size(kPieces))];
  }
  return text;
}

void runRounds(int rounds, unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  static const char* const kTyped[] = {"x", "b", " ", "\xc3\xa9", "\xf0\x9f\x98\x80", "ab"};
  static const char* const kClips[] = {"P", "P\nQ", "\n", "\xe2\x82\xac\xe2\x82\xac", "  z"};
  for (int round = 0; round < rounds; ++round) {
    Model m;
    // The first round of every hundred starts from 2,000 carets.
    m.text = randomText(rng, round % 100 == 0);
    Editor e(m.text, "doc.txt");
    e.vm->onResize(800, 600);
    std::string log;
    // On the long lines and the many lines: every `&` selected, as a user would start there.
    if (const auto amp = m.text.find('&'); amp != std::string::npos && m.text.size() > 4000) {
      const auto at = static_cast<std::int64_t>(amp);
      const std::int64_t line = e.document.buffer.getOffsetLine(at);
      const std::int64_t column = at - e.document.buffer.getLineOffset(line);
      e.select(Position{line, column}, Position{line, column + 1});
      e.key("l", "cs");
      // On the long lines, a word step right from every one of them.
      if (e.document.buffer.getLineCount() < 10) {
        e.key("ArrowRight", "a");
        ASSERT_TRUE(onBoundaries(e)) << "round " << round << ": a word step right";
      }
    }
    for (int step = 0; step < 30; ++step) {
      e.wait(1000);
      const TextBuffer& buffer = e.document.buffer;
      const auto randomPosition = [&]() {
        const auto line = static_cast<std::int64_t>(pick(buffer.getLineCount()));
        return Position{line, static_cast<std::int64_t>(pick(buffer.getLineLength(line) + 2))};
      };
      bool edit = true;
      bool changed = false;
      std::string what;
      const std::size_t choice = pick(24);
      m.sels = selectionsOf(e);
      const std::string textBefore = m.text;
      switch (choice) {
        case 0:
        case 1:
          what = "Alt+click";
          e.vm->executeCommand("editor.action.addCursorAtPosition", randomPosition());
          edit = false;
          break;
        case 2: {
          what = "Ctrl+Alt+Down";
          for (std::size_t n = 1 + pick(pick(4) == 0 ? 40 : 4); n > 0; --n)
            e.key("ArrowDown", "ca");
          edit = false;
          break;
        }
        case 3:
          what = "Ctrl+Alt+Up";
          e.key("ArrowUp", "ca");
          edit = false;
          break;
        case 4:
          what = "Ctrl+D";
          e.key("d", "c");
          edit = false;
          break;
        case 5:
          what = "Ctrl+Shift+L";
          e.key("l", "cs");
          edit = false;
          break;
        case 6: {
          static const char* const kMoves[][2] = {
              {"ArrowRight", "s"}, {"ArrowLeft", "s"}, {"ArrowUp", "s"},     {"ArrowDown", "s"},
              {"ArrowRight", ""},  {"ArrowLeft", ""},  {"ArrowUp", ""},      {"ArrowDown", ""},
              {"ArrowRight", "a"}, {"ArrowLeft", "a"}, {"ArrowRight", "as"}, {"ArrowLeft", "as"},
              {"Home", ""},        {"End", ""},        {"Home", "s"},        {"End", "s"},
              {"PageDown", ""},    {"PageUp", "s"},    {"ArrowUp", "c"},     {"ArrowDown", "cs"}};
          const auto& move = kMoves[pick(std::size(kMoves))];
          what = std::string("move ") + move[0] + "+" + move[1];
          e.key(move[0], move[1]);
          edit = false;
          break;
        }
        case 7:
        case 8:
        case 9: {
          const std::string t = kTyped[pick(std::size(kTyped))];
          what = "type " + t;
          e.type(t);
          changed = m.type(t);
          break;
        }
        case 10:
        case 11:
          what = "Enter";
          e.key("Enter");
          changed = m.enter();
          break;
        case 12:
        case 13:
          what = "Backspace";
          e.key("Backspace");
          changed = m.backspace();
          break;
        case 14:
        case 15:
          what = "Delete";
          e.key("Delete");
          changed = m.del();
          break;
        case 16:
          what = "Tab";
          e.key("Tab");
          changed = m.tab();
          break;
        case 17:
          what = "Shift+Tab";
          e.key("Tab", "s");
          changed = m.shiftTab();
          break;
        case 18: {
          const std::string clip = kClips[pick(std::size(kClips))];
          what = "paste " + clip;
          e.vm->setClipboardText(clip);
          e.key("v", "c");
          changed = m.type(clip);
          break;
        }
        case 19:
        case 20: {
          what = choice == 19 ? "undo" : "redo";
          auto& from = choice == 19 ? m.undo : m.redo;
          auto& to = choice == 19 ? m.redo : m.undo;
          e.key(choice == 19 ? "z" : "y", "c");
          if (!from.empty()) {
            to.push_back(m.text);
            m.text = from.back();
            from.pop_back();
          }
          // The carets after undo and redo are the editor's own; the text is the model's.
          edit = false;
          break;
        }
        default:
          what = "Shift+Right";
          for (std::size_t n = 1 + pick(3); n > 0; --n) e.key("ArrowRight", "s");
          edit = false;
      }
      if (edit && changed) {
        m.undo.push_back(textBefore);
        m.redo.clear();
      }
      log += what + " @" + std::to_string(e.vm->cursors().size()) + "; ";
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " +
                   log.substr(log.size() > 600 ? log.size() - 600 : 0));
      ASSERT_EQ(e.text(), m.text);
      ASSERT_TRUE(validUtf8(e.text()));
      ASSERT_TRUE(onBoundaries(e));
      if (edit) {
        ASSERT_EQ(show(selectionsOf(e)), show(m.sels));
      }
    }
  }
}

// The cases users met: selections side by side from Ctrl+D or Ctrl+Shift+L are each edited, an
// anchor left on its caret (Shift+Up on the first line) is a caret, carets that an edit brings
// together act once afterwards, and a word step on long lines lands between characters.
TEST(MultiCaretEditTest, KeysAtTouchingSelectionsEmptySelectionsAndMeetingCarets) {
  using Keys = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string what;
    std::string text;
    Keys keys;  // key and modifiers ("c" Ctrl, "s" Shift, "a" Alt); "type:" types the rest
    std::string expected;
    std::size_t carets;
  };
  const Keys abab = {{"ArrowUp", "c"}, {"ArrowRight", "s"}, {"ArrowRight", "s"}, {"d", "c"}};
  const auto with = [](Keys keys, Keys more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const Keys shiftUp = {{"ArrowRight", ""}, {"ArrowRight", ""}, {"ArrowUp", "s"}};
  const Keys aab = {{"ArrowRight", "s"}, {"l", "cs"}};
  const std::vector<Case> cases = {
      {"type at touching selections", "abab", with(abab, {{"type:x", ""}}), "xx", 2},
      {"enter at touching selections", "abab", with(abab, {{"Enter", ""}}), "\n\n", 2},
      {"paste at touching selections", "abab", with(abab, {{"v", "c"}}), "PP", 2},
      {"tab at touching selections", "abab", with(abab, {{"Tab", ""}}), "  abab", 2},
      {"tab then type at touching selections", "abab", with(abab, {{"Tab", ""}, {"type:x", ""}}),
       "  xx", 2},
      {"delete at touching selections", "abab", with(abab, {{"Delete", ""}}), "", 1},
      {"backspace at an empty selection", "abc\ndef", with(shiftUp, {{"Backspace", ""}}), "ac\ndef",
       1},
      {"delete at an empty selection", "abc\ndef", with(shiftUp, {{"Delete", ""}}), "ab\ndef", 1},
      {"tab at an empty selection", "abc\ndef", with(shiftUp, {{"Tab", ""}}), "ab  c\ndef", 1},
      {"left from an empty selection", "abc\ndef",
       with(shiftUp, {{"ArrowLeft", ""}, {"type:x", ""}}), "axbc\ndef", 1},
      {"shift+down on the last line, then backspace",
       "abc\ndef",
       {{"ArrowDown", ""}, {"ArrowRight", ""}, {"ArrowDown", "s"}, {"Backspace", ""}},
       "abc\nef",
       1},
      {"ctrl+d at an empty selection selects the word",
       "ab ab\nx",
       {{"ArrowUp", "s"}, {"d", "c"}, {"d", "c"}, {"type:z", ""}},
       "z z\nx",
       2},
      {"delete brings carets together, tab acts once", "aab",
       with(aab, {{"Delete", ""}, {"Tab", ""}}), "  b", 1},
      {"shift+tab brings carets together, type acts once",
       "    b\n",
       {{"Alt+click:0:1", ""}, {"Alt+click:0:2", ""}, {"Tab", "s"}, {"Tab", "s"}, {"type:x", ""}},
       "xb\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e(c.text, "doc.txt");
    e.vm->setClipboardText("P");
    for (const auto& [key, mods] : c.keys) {
      e.wait(1000);
      if (key.starts_with("type:")) {
        e.type(key.substr(5));
      } else if (key.starts_with("Alt+click:")) {
        const auto colon = key.find(':', 10);
        e.vm->executeCommand(
            "editor.action.addCursorAtPosition",
            Position{std::stoll(key.substr(10, colon - 10)), std::stoll(key.substr(colon + 1))});
      } else {
        e.key(key, mods);
      }
      ASSERT_TRUE(onBoundaries(e));
    }
    EXPECT_EQ(e.text(), c.expected);
    EXPECT_EQ(e.vm->cursors().size(), c.carets);
  }
}

// A word step reads the line in pieces; a piece that ends inside a character must not leave a
// caret there.
TEST(MultiCaretEditTest, WordStepsOnLongLinesStayBetweenCharacters) {
  std::string text;
  for (const int run : {4093, 4094, 4095, 4096, 4092}) {
    text += std::string(static_cast<std::size_t>(run), 'a') + "\xf0\x9f\x98\x80&";
  }
  text += "\n" + text;
  Editor e(text, "doc.txt");
  const auto amp = static_cast<std::int64_t>(text.find('&'));
  e.select(Position{0, amp}, Position{0, amp + 1});
  e.key("l", "cs");
  ASSERT_EQ(e.vm->cursors().size(), 10u);
  for (int step = 0; step < 4; ++step) {
    e.key("ArrowRight", "a");
    ASSERT_TRUE(onBoundaries(e)) << "right, step " << step;
  }
  for (int step = 0; step < 6; ++step) {
    e.key("ArrowLeft", "a");
    ASSERT_TRUE(onBoundaries(e)) << "left, step " << step;
  }
  e.type("x");
  EXPECT_TRUE(validUtf8(e.text()));
}

TEST(MultiCaretEditTest, RandomKeysMatchCaretByCaretModel) {
  int rounds = 40;
  if (const char* hunt = std::getenv("KORVANE_CARET_HUNT")) rounds = std::max(1, std::atoi(hunt));
  unsigned seed = 44;
  if (const char* given = std::getenv("KORVANE_CARET_SEED")) {
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  runRounds(rounds, seed);
}

}  // namespace
}  // namespace korvane::editor
