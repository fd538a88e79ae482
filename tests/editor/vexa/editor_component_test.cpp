// The editor component against the recording interface: construction, the event pump, content
// replacement, slots and disposal.
#include "editor/vexa/editor_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "editor/vexa/caught_failures.h"
#include "editor/view_model/direct_tokenizer.h"
#include "tests/editor/vexa/bridge_fakes.h"

namespace korvane::editor {
namespace {

using testing::methods;
using testing::num;
using testing::text;

// Each test gets a new poll timer and recording interface. Editors are locals of the test bodies,
// so they are destroyed before these members, and the interface they point to outlives them.
class EditorComponentTest : public ::testing::Test {
 protected:
  EditorOptions options(std::string content = "") {
    EditorOptions o;
    o.ffi = &ffi;
    o.content = std::move(content);
    return o;
  }
  void queue(std::vector<RecordedEvent> events) {
    ffi.events.insert(ffi.events.end(), events.begin(), events.end());
  }
  // Event kind 1 carries a code point in its second field; kind 2, below, carries an action code
  // in its third.
  static RecordedEvent typed(std::uint32_t c) { return {1, c, 0, 0, 0}; }
  static RecordedEvent action(int code) { return {2, 0, code, 0, 0}; }

  testing::ScopedPollTimer timer;
  RecordingEditorFFI ffi;
};

TEST_F(EditorComponentTest, ConstructionDefaultsAndOrder) {
  EditorComponent c(600, 200, options("{\n}"));
  EXPECT_EQ(c.document().uri, "untitled");
  EXPECT_EQ(c.document().languageId, "typescript");
  EXPECT_EQ(c.renderConfig().fontFamily, "Menlo");
  EXPECT_EQ(c.renderConfig().fontSize, 14);
  EXPECT_FALSE(c.readOnly());
  EXPECT_EQ(c.editorSlot(), 0);
  // Caret positions in later tests rest on this width: column n is expected at x = 52 + 8 * n.
  EXPECT_EQ(c.getCharWidth(), 8);
  // The configured font reaches the view before the first frame.
  auto font = ffi.getCalls("setFont");
  ASSERT_EQ(font.size(), 1u);
  EXPECT_EQ(text(font[0][1]), "Menlo");
  EXPECT_EQ(num(font[0][2]), 14);
  auto order = methods(ffi);
  EXPECT_EQ(order[0], "create");
  EXPECT_EQ(order[1], "setFont");
  // The whole text is drawn once as plain lines.
  auto lines = ffi.getCalls("renderLine");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text(lines[1][2]), "}");
  EXPECT_EQ(num(lines[1][4]), 21);
  EXPECT_EQ(timer.timer.starts, 1);
  EXPECT_EQ(timer.timer.period, 8);
  c.dispose();

  // A long text is drawn down to the bottom of the view only.
  ffi.reset();
  std::string longText(999, '\n');
  EditorComponent tall(600, 200, options(longText));
  lines = ffi.getCalls("renderLine");
  // 999 line breaks make 1000 lines. Only the rows at y 0, 21 and so on up to 210 are sent: the
  // one at 189 crosses the bottom edge at 200 and one more follows it.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(num(lines.back()[4]), 210);
  tall.dispose();

  EditorOptions o = options();
  o.fontSize = 13;
  o.theme = "light";
  o.language = "json";
  o.readOnly = true;
  EditorComponent light(600, 200, o);
  EXPECT_EQ(light.viewModel().directSyntax().palette(), lightDirectPalette());
  EXPECT_EQ(light.viewModel().viewport().lineHeightCache.baseLineHeight(), 19.5);
  EXPECT_TRUE(light.readOnly());
  EXPECT_EQ(num(ffi.getCalls("setReadOnly").back()[1]), 1);
  EXPECT_EQ(timer.timer.starts, 1);  // one timer for the process
}

// An idle editor must not repaint or re-place its caret on every tick: quiet ticks only ask.
TEST_F(EditorComponentTest, QuietTicksSendNothing) {
  EditorComponent c(600, 200, options("abc"));
  ffi.reset();
  c.flushEvents();  // the first tick renders
  EXPECT_EQ(ffi.getCalls("beginFrame").size(), 1u);
  EXPECT_EQ(ffi.getCalls("setCursor").size(), 1u);
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);
  for (int tick = 0; tick < 3; ++tick) {
    ffi.reset();
    c.flushEvents();
    // The whole call list is compared, not just the absence of drawing, so an added query or a
    // needless clearScrollDelta fails here as well.
    EXPECT_EQ(methods(ffi),
              (std::vector<std::string>{"getViewWidth", "getViewHeight", "getScrollDelta",
                                        "eventCount", "needsRender"}));
  }
  // A key repaints once and places the caret; the tick after it is quiet again.
  queue({action(6)});
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);
  // Action 6 moves to the line's end, column 3 of abc, so x is 52 + 24 = 76.
  EXPECT_EQ(num(ffi.getCalls("setCursor").back()[1]), 52 + 3 * 8);
  ffi.reset();
  c.flushEvents();
  EXPECT_TRUE(ffi.getCalls("invalidate").empty());
  EXPECT_TRUE(ffi.getCalls("setCursor").empty());
  // So do a scroll, a resize and a view that asks for a frame.
  ffi.scrollDelta = 1;
  // The reset empties the call log, but queued events and view answers such as scrollDelta survive
  // it, which lets the tests set them first.
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);
  ffi.viewWidth = 700;
  ffi.viewHeight = 300;
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);
  ffi.needsRenderAnswer = 1;
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(ffi.getCalls("beginFrame").size(), 1u);
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);
  ffi.needsRenderAnswer = 0;
  // A caret moved outside the queue (by the program) is placed and repainted on the next tick.
  c.viewModel().cursorManager().reset(0, 1);
  c.viewModel().direct().setDirectCursor(0, 1);
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(num(ffi.getCalls("setCursor").back()[1]), 52 + 8);
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);
  // A frame sent between ticks empties the view's caret: the next tick places it again.
  c.viewModel().notifyChange();
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(ffi.getCalls("setCursor").size(), 1u);
}

// One frame a tick, however many changes the tick's events made, and the caret goes once.
TEST_F(EditorComponentTest, OneFramePerTick) {
  EditorComponent c(600, 200, options("abc"));
  c.flushEvents();
  queue({typed('x')});
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(c.content(), "xabc");
  EXPECT_EQ(ffi.getCalls("beginFrame").size(), 1u);
  EXPECT_EQ(ffi.getCalls("setCursor").size(), 1u);
  EXPECT_EQ(ffi.getCalls("invalidate").size(), 1u);

  queue({typed('1'), typed('2'), typed('3'), action(2), typed('4'), typed('5')});
  ffi.reset();
  c.flushEvents();
  // From xabc with the caret after x: 123 goes in, action 2 steps right over a, then 45 goes in.
  EXPECT_EQ(c.content(), "x123a45bc");
  EXPECT_EQ(ffi.getCalls("beginFrame").size(), 1u);
  EXPECT_EQ(ffi.getCalls("setCursor").size(), 1u);

  // A change made between ticks is drawn by the next tick, once.
  ffi.reset();
  c.executeCommand("editor.action.selectAll");
  c.onTextInput("z");
  // The edit is done but no frame goes out until the pump runs. Select-all made z replace the
  // whole text, which leaves one line to cache.
  EXPECT_TRUE(ffi.getCalls("beginFrame").empty());
  c.flushEvents();
  EXPECT_EQ(ffi.getCalls("beginFrame").size(), 1u);
  EXPECT_EQ(ffi.getCalls("cacheLine").size(), 1u);
  EXPECT_EQ(text(ffi.getCalls("cacheLine")[0][2]), "z");
  ffi.reset();
  c.flushEvents();
  EXPECT_TRUE(ffi.getCalls("beginFrame").empty());
}

TEST_F(EditorComponentTest, PendingDecorationsGoWithRenderedFramesOnly) {
  EditorComponent c(600, 200, options("abc"));
  setDecorationsJson(R"([{"x":0,"y":0,"width":8,"height":21,"type":"background"}])");
  ffi.reset();
  c.flushEvents();  // renders
  c.flushEvents();  // quiet
  auto sent = ffi.getCalls("renderDecorations");
  // Decorations are set by a free function and not on this editor, so the test has to clear them.
  // It does so ahead of the assertions, because a failing ASSERT leaves the test at once and later
  // tests could then see them.
  setDecorationsJson("");
  ASSERT_EQ(sent.size(), 1u);
  const auto order = testing::methods(ffi);
  const auto at = std::find(order.begin(), order.end(), "renderDecorations");
  ASSERT_NE(at, order.begin());
  EXPECT_EQ(*(at - 1), "endFrame");
}

TEST_F(EditorComponentTest, ResizeThresholds) {
  struct Case {
    double w, h;
    bool resizes;
  };
  // A change of 1 px in each direction is ignored, while 1.5 px in one is enough. Sizes with a
  // side of 1 or 0 are refused even though they differ greatly from 600 x 200.
  const Case cases[] = {{601, 201, false}, {601.5, 200, true}, {1, 500, false},
                        {500, 1, false},   {0, 0, false},      {800, 300, true}};
  for (const Case& k : cases) {
    EditorComponent c(600, 200, options("abc"));
    c.flushEvents();
    ffi.viewWidth = k.w;
    ffi.viewHeight = k.h;
    ffi.reset();
    c.flushEvents();
    EXPECT_EQ(c.width() == k.w && c.height() == k.h, k.resizes) << k.w << "x" << k.h;
    EXPECT_EQ(!ffi.getCalls("beginFrame").empty(), k.resizes) << k.w << "x" << k.h;
    if (k.resizes) {
      EXPECT_EQ(c.viewModel().viewport().widthPx(), k.w);
    }
  }
}

TEST_F(EditorComponentTest, ScrollDeltaScrollsAndClears) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\n";
  EditorComponent c(600, 200, options(text));
  c.flushEvents();
  c.viewModel().viewport().scroll.scrollTo(10);
  ffi.scrollDelta = 3;
  ffi.reset();
  c.flushEvents();
  EXPECT_EQ(c.viewModel().scrollState().scrollTop, 7);
  // Cleared after use, or the same 3 px would be applied again on the next tick.
  EXPECT_EQ(ffi.scrollDelta, 0);
  EXPECT_EQ(ffi.getCalls("clearScrollDelta").size(), 1u);
  EXPECT_EQ(num(ffi.getCalls("setViewport")[0][3]), 7);
}

TEST_F(EditorComponentTest, TypedTextAndActionsReachTheDocument) {
  EditorComponent c(600, 200, options("ab"));
  c.flushEvents();
  // After the end key, x, an emoji and an accented letter go in, action 9 breaks the line, and
  // action 10 takes back the y. Code 130 changes neither text nor caret.
  queue({action(6), typed('x'), typed(0x1F600), typed(0xE9), action(9), typed('y'), action(10),
         action(30 + 100)});
  c.flushEvents();
  EXPECT_EQ(c.content(), "abx\xF0\x9F\x98\x80\xC3\xA9\n");
  EXPECT_TRUE(ffi.events.empty());
  // The drawn caret follows the core: line 1, column 0, after the events.
  auto caret = ffi.getCalls("setCursor");
  EXPECT_EQ(num(caret.back()[1]), 52);
  EXPECT_EQ(num(caret.back()[2]), 21);
  EXPECT_EQ(methods(ffi).back(), "invalidate");

  // A click with count 0 counts as one click.
  queue({{4, 0, 0, 52 + 8, 1}});
  c.flushEvents();
  // x 60 is one 8 px cell right of the text's left edge at 52, and y 1 is inside the first 21 px
  // row.
  EXPECT_EQ(c.getCursorColumn(), 1);
  EXPECT_EQ(c.getCursorLine(), 0);
}

// Every editing action the surface reports reaches the view model binding it stands for.
TEST_F(EditorComponentTest, ActionCodesReachTheirBindings) {
  // The codes of a case run in one tick on a fresh editor; line and column then describe the first
  // caret, and cursors counts all of them.
  struct Case {
    std::vector<int> codes;
    std::int64_t line, column;
    std::size_t cursors;
    std::string content;
  };
  const std::string text = "alpha beta\n  gamma\nomega";
  const Case cases[] = {
      {{8}, 2, 5, 1, text},                                 // Ctrl+End: end of the document
      {{8, 7}, 0, 0, 1, text},                              // Ctrl+Home: its start
      {{14}, 0, 5, 1, text},                                // word right
      {{4, 6, 13}, 1, 2, 1, text},                          // down, end, word left
      {{35}, 0, 0, 2, text},                                // a caret added below
      {{4, 38}, 1, 0, 1, "alpha beta\ngamma\nomega"},       // Shift+Tab outdents
      {{31, 12}, 0, 7, 1, "  alpha beta\n  gamma\nomega"},  // word selected, Tab indents
  };
  for (const Case& k : cases) {
    EditorComponent c(600, 200, options(text));
    c.flushEvents();
    for (int code : k.codes) queue({action(code)});
    c.flushEvents();
    EXPECT_EQ(c.viewModel().cursors().front().line, k.line) << k.codes.back();
    // Column 7 in the last case is the end of alpha, 5, shifted by the 2 inserted spaces.
    EXPECT_EQ(c.viewModel().cursors().front().column, k.column) << k.codes.back();
    EXPECT_EQ(c.viewModel().cursors().size(), k.cursors) << k.codes.back();
    EXPECT_EQ(c.content(), k.content) << k.codes.back();
  }
}

TEST_F(EditorComponentTest, FontReachesTheViewAndTheLineHeightFollows) {
  EditorComponent c(600, 200, options("a\nb"));
  ffi.reset();
  c.setFont("Mono", 20);
  EXPECT_EQ(text(ffi.getCalls("setFont")[0][1]), "Mono");
  // 20 * 1.5. No tick runs in this test: setFont itself sends the font, the viewport and the
  // lines.
  EXPECT_EQ(c.viewModel().viewport().lineHeightCache.baseLineHeight(), 30);
  EXPECT_EQ(num(ffi.getCalls("setViewport").back()[5]), 30);
  EXPECT_EQ(num(ffi.getCalls("cacheLine").back()[1]), 2);
}

TEST_F(EditorComponentTest, DragSelectsAndTypingReplacesTheSelection) {
  EditorComponent c(600, 200, options("hello world"));
  c.flushEvents();
  // Press at column 0, then drag to x 92, which is column 5: hello is selected and X replaces it.
  queue({{4, 0, 1, 52, 5}, {5, 0, 0, 52 + 5 * 8, 5}, typed('X')});
  c.flushEvents();
  EXPECT_EQ(c.content(), "X world");
}

TEST_F(EditorComponentTest, ReadOnlyDropsEditsButNotMovesOrCopy) {
  EditorOptions o = options("abc");
  o.readOnly = true;
  EditorComponent c(600, 200, o);
  c.flushEvents();
  queue({typed('x'), action(9), action(10), action(11), action(12), action(22), action(24),
         action(25), action(26), action(27), action(38)});
  // The edits are dropped, yet the poll returns 1, unlike the 0 of a disposed editor. The queue
  // below, which moves the caret and selects, returns 2.
  EXPECT_EQ(c._pollEvents(), 1);
  EXPECT_EQ(c.content(), "abc");
  queue({action(2), action(21), action(23)});
  EXPECT_EQ(c._pollEvents(), 2);
  EXPECT_EQ(ffi.clipboard, "abc");

  c.setReadOnly(false);
  EXPECT_EQ(num(ffi.getCalls("setReadOnly").back()[1]), 0);
  // The end key drops the selection left from above; without it the typed ! would replace abc.
  queue({action(6), typed('!')});
  c.flushEvents();
  EXPECT_EQ(c.content(), "abc!");
}

TEST_F(EditorComponentTest, ClipboardHandOverBothWays) {
  EditorComponent c(600, 200, options("one two"));
  c.flushEvents();
  // Cut writes the system clipboard.
  queue({action(21), action(22)});
  c.flushEvents();
  EXPECT_EQ(c.content(), "");
  EXPECT_EQ(ffi.clipboard, "one two");
  // Paste takes what the system clipboard holds now, CR LF made LF.
  ffi.clipboard = "from\r\nelsewhere";
  // The clipboard was changed behind the editor's back, as another program would do it; the
  // editor's own last cut, one two, must not win.
  queue({action(24)});
  c.flushEvents();
  EXPECT_EQ(c.content(), "from\nelsewhere");
  // An empty system clipboard pastes nothing, not the editor's older copy.
  ffi.clipboard.clear();
  queue({action(24)});
  c.flushEvents();
  EXPECT_EQ(c.content(), "from\nelsewhere");
}

TEST_F(EditorComponentTest, FailingCommandEndsThatCommandOnly) {
  EditorComponent c(600, 200, options(""));
  c.flushEvents();
  int calls = 0;
  // Throws for the first change only, so the command for a fails while the one for b runs
  // normally.
  c.onChange([&] {
    if (++calls == 1) throw std::runtime_error("listener failed");
  });
  queue({typed('a'), typed('b')});
  const int caught = caughtFailureCount();
  ::testing::internal::CaptureStderr();
  c.flushEvents();
  // Ended, but seen: counted and written to stderr.
  EXPECT_EQ(caughtFailureCount(), caught + 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "korvane: editor command failed: listener failed\n");
  // The a stays: the listener runs after the text has changed, and its failure does not take the
  // edit back.
  EXPECT_EQ(c.content(), "ab");
  EXPECT_TRUE(ffi.events.empty());
  EXPECT_EQ(methods(ffi).back(), "invalidate");
}

// A view whose frames fail: one editor's failing tick leaves the others polled.
class FailingFrameFFI : public RecordingEditorFFI {
 public:
  void beginFrame(NativeViewHandle h) override {
    RecordingEditorFFI::beginFrame(h);
    if (failing) throw std::runtime_error("frame failed");
  }
  bool failing = false;
};

TEST_F(EditorComponentTest, AFailingTickEndsThatEditorsTickOnly) {
  FailingFrameFFI broken;
  EditorOptions o = options("abc");
  o.ffi = &broken;
  EditorComponent first(600, 200, o);
  // Uses the fixture's interface while first uses broken, so the calls recorded in ffi belong to
  // second alone. It takes the later slot and is polled after the failing editor.
  EditorComponent second(600, 200, options("xyz"));
  broken.failing = true;
  broken.events.push_back(typed('!'));
  queue({typed('?')});
  const int caught = caughtFailureCount();
  ::testing::internal::CaptureStderr();
  ASSERT_NO_THROW(timer.timer.tick());
  // Ended, but seen: the tick's failure (and the failing event's own) counted and written.
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("korvane: editor tick failed: frame failed\n"), std::string::npos)
      << written;
  // Each failure writes one line, so the newlines equal the counted failures. The number itself is
  // left open because the typed event may fail as well as the frame.
  EXPECT_EQ(caughtFailureCount() - caught, std::count(written.begin(), written.end(), '\n'));
  EXPECT_EQ(first.content(), "!abc");
  EXPECT_TRUE(broken.events.empty());  // the failing event is not handled again next tick
  EXPECT_EQ(second.content(), "?xyz");
  EXPECT_EQ(methods(ffi).back(), "invalidate");
}

TEST_F(EditorComponentTest, SetContentStartsAFreshHistoryAndResendsLines) {
  EditorComponent c(600, 200, options("abc"));
  c.flushEvents();
  queue({typed('x')});
  c.flushEvents();
  c.setContent("one\ntwo\n");
  ffi.needsRenderAnswer = 1;  // the view asks after the direct draw
  EXPECT_EQ(c.content(), "one\ntwo\n");
  EXPECT_EQ(c.viewModel().direct().undoCount(), 0);
  c.executeCommand("editor.action.undo");
  EXPECT_EQ(c.content(), "one\ntwo\n");
  EXPECT_EQ(c.getCursorLine(), 0);
  EXPECT_EQ(c.viewModel().scrollState().scrollTop, 0);
  ffi.reset();
  c.flushEvents();
  // The trailing line break counts: one, two and an empty third line are sent.
  EXPECT_EQ(ffi.getCalls("cacheLine").size(), 3u);
  ffi.needsRenderAnswer = 0;

  c.setLanguage("markdown");
  EXPECT_EQ(c.isMarkdown(), 1);
  c.setContent("a\n```js\nb\n```\nc");
  // One letter per line, F when the line starts inside an open fence: the opening fence line is
  // still N, while b and the closing line are F.
  EXPECT_EQ(c.viewModel().directSyntax().directFenceCache(), "NNFFN");
  c.setContent("");
  EXPECT_EQ(c.viewModel().directSyntax().directFenceCache(), "N");
  c.setLanguage("Markdown");
  EXPECT_EQ(c.isMarkdown(), 0);
}

TEST_F(EditorComponentTest, ThemeModeSwitchesThePaletteAndResends) {
  EditorComponent c(600, 200, options("abc"));
  ffi.reset();
  c.setThemeMode(1);
  EXPECT_EQ(c.viewModel().directSyntax().palette(), lightDirectPalette());
  // Cached lines carry their colours, so a palette change has to empty the cache and send the
  // lines again, here without waiting for a tick.
  EXPECT_EQ(ffi.getCalls("clearLineCache").size(), 1u);
  EXPECT_EQ(ffi.getCalls("cacheLine").size(), 1u);
  c.setThemeMode(2);
  EXPECT_EQ(c.viewModel().directSyntax().palette(), darkDirectPalette());
}

TEST_F(EditorComponentTest, SlotsAreTakenInOrderAndFreedOnDispose) {
  auto a = std::make_unique<EditorComponent>(10, 10, options());
  auto b = std::make_unique<EditorComponent>(10, 10, options());
  auto c = std::make_unique<EditorComponent>(10, 10, options());
  auto d = std::make_unique<EditorComponent>(10, 10, options());
  EXPECT_EQ(a->editorSlot(), 0);
  EXPECT_EQ(b->editorSlot(), 1);
  EXPECT_EQ(c->editorSlot(), 2);
  // There are three slots. A fourth editor is still built, only without one, and reports -1.
  EXPECT_EQ(d->editorSlot(), -1);
  b->dispose();
  EXPECT_EQ(editorInSlot(1), nullptr);
  auto e = std::make_unique<EditorComponent>(10, 10, options());
  EXPECT_EQ(e->editorSlot(), 1);
  // Numbers outside 0 to 2 are ignored and leave the taken slots as they are.
  unregisterEditorSlot(-1);
  unregisterEditorSlot(3);
  EXPECT_EQ(editorInSlot(2), c.get());

  // The poll reaches slotted editors only.
  ffi.reset();
  timer.timer.tick();
  std::vector<double> polled;
  for (const auto& args : ffi.getCalls("getViewWidth")) polled.push_back(num(args[0]));
  // Handles come in slot order, so e, though built last, stands between a and c; d has no slot and
  // b is disposed.
  EXPECT_EQ(polled, (std::vector<double>{static_cast<double>(a->nativeHandle()),
                                         static_cast<double>(e->nativeHandle()),
                                         static_cast<double>(c->nativeHandle())}));
}

TEST_F(EditorComponentTest, HundredEditorsInARowAndNoCallAfterDispose) {
  for (int i = 0; i < 100; ++i) {
    EditorComponent c(600, 200, options("{\"a\": 1}"));
    // Slot 0 each time shows that the previous editor gave its slot back; otherwise the fourth
    // round would get -1.
    ASSERT_EQ(c.editorSlot(), 0) << i;
    queue({typed('x')});
    timer.timer.tick();
    ASSERT_EQ(c.content(), "x{\"a\": 1}") << i;
    c.dispose();
  }
  EXPECT_EQ(ffi.getCalls("create").size(), 100u);
  EXPECT_EQ(ffi.getCalls("destroy").size(), 100u);
  EXPECT_EQ(timer.timer.starts, 1);

  EditorComponent c(600, 200, options("abc"));
  // Taken before dispose, since nativeHandle is 0 afterwards.
  const NativeViewHandle handle = c.nativeHandle();
  c.dispose();
  c.dispose();
  auto destroyed = ffi.getCalls("destroy");
  EXPECT_EQ(num(destroyed.back()[0]), static_cast<double>(handle));
  EXPECT_EQ(destroyed.size(), 101u);
  EXPECT_EQ(getNativeWidget(), 0);
  ffi.reset();
  // The event stays queued, so a disposed editor that still polled would show up in the call log.
  queue({typed('x')});
  c.flushEvents();
  EXPECT_EQ(c._pollEvents(), 0);
  pollAllEditors();
  c.setContent("new");
  c.setLanguage("json");
  c.setFont("Mono", 12);
  c.setThemeMode(1);
  c.setReadOnly(true);
  c.setBgColor(0, 0, 0);
  c.setFgColor(0, 0, 0);
  c.setGutterFgColor(0, 0, 0);
  c.setCursorColor(0, 0, 0);
  c.setSelectionColor(0, 0, 0, 1);
  c.pushDecorations("[]");
  c.setFindHighlights("x");
  c.clearFindHighlights();
  c.setLineDiagnostics("x");
  c.clearDiagnostics();
  c.setBreakpoints("x");
  c.setFoldRanges("x");
  c.setLineBackground(1, 2, 3, 4, 5);
  c.clearLineBackgrounds();
  c.attachToView(1);
  c.render();
  EXPECT_EQ(c.createVexaWidget(), 0);
  EXPECT_EQ(c.nativeHandle(), 0u);
  // The message is evaluated only when the check fails, so front is never called on an empty list.
  EXPECT_TRUE(ffi.calls().empty()) << ffi.calls().front().method;
}

TEST_F(EditorComponentTest, PassThroughsSendTheirArgumentsUnchanged) {
  EditorComponent c(600, 200, options());
  ffi.reset();
  c.setSelectionColor(1, 0.624, 0.11, 0.2);
  c.setLineBackground(1, 2, 3, 4, 5);
  c.setFoldRanges("folds");
  auto sel = ffi.getCalls("setSelectionColor");
  ASSERT_EQ(sel.size(), 1u);
  // Argument 0 is the view handle, so the four colour parts sit at 1 to 4 and the last is 0.2.
  EXPECT_EQ(num(sel[0][4]), 0.2);
  auto bg = ffi.getCalls("setLineBackground");
  EXPECT_EQ(num(bg[0][5]), 5);
  EXPECT_EQ(text(ffi.getCalls("setFoldRanges")[0][1]), "folds");
}

}  // namespace
}  // namespace korvane::editor
