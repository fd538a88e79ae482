/*
 * Tests the table that maps command ids to handlers: lookup, replacement, listing, argument
 * passing, exceptions and nested execution. The fixture supplies a context whose editor aborts on
 * any access, plus handlers that append their name to a shared list. The tests read that list to
 * see which handlers ran and in what order.
 */
#include "editor/core/commands/registry.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

// The registry never reaches into the editor itself.
class NoEditor : public CommandEditor {
 public:
  // Aborting ends the run on any access and spares the stub from having to produce a reference to
  // return.
  Document& document() override { std::abort(); }
  CursorManager& cursorManager() override { std::abort(); }
  UndoManager& undoManager() override { std::abort(); }
  ViewportManager& viewport() override { std::abort(); }
  std::string& clipboardText() override { std::abort(); }
};

class CommandRegistryTest : public ::testing::Test {
 protected:
  NoEditor editor;
  // Built from editor, so it has to be declared after it: members are initialised in declaration
  // order.
  CommandContext ctx{editor};
  CommandRegistry registry;
  std::vector<std::string> calls;

  // The name is captured by value because the handler outlives this call; the list is reached
  // through the fixture.
  CommandHandler recorder(const std::string& name) {
    return [this, name](CommandContext&, const CommandArgs&) {
      calls.push_back(name);
      return 0;
    };
  }
};

// Other case, surrounding blanks and the empty string must all miss, and a miss runs no handler.
TEST_F(CommandRegistryTest, ExecuteMatchesIdsExactly) {
  registry.registerCommand("editor.action.indent", recorder("indent"));
  for (const char* id : {"", "editor.action.Indent", "EDITOR.ACTION.INDENT",
                         " editor.action.indent", "editor.action.indent ", "editor.action.find"}) {
    EXPECT_FALSE(registry.execute(id, ctx)) << '"' << id << '"';
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(registry.execute("editor.action.indent", ctx));
  EXPECT_EQ(calls, std::vector<std::string>{"indent"});
}

// The second "a" takes over the first one's place, so the listing stays a, b, and only the newer
// handler runs.
TEST_F(CommandRegistryTest, ReRegistrationReplacesInPlace) {
  registry.registerCommand("a", recorder("a1"));
  registry.registerCommand("b", recorder("b"));
  registry.registerCommand("a", recorder("a2"));
  EXPECT_EQ(registry.getAll(), (std::vector<std::string>{"a", "b"}));
  registry.execute("a", ctx);
  EXPECT_EQ(calls, std::vector<std::string>{"a2"});
}

// The id is listed as registered, yet execute reports false just as for an unknown id.
TEST_F(CommandRegistryTest, EmptyHandlerCountsAsNone) {
  registry.registerCommand("a", CommandHandler{});
  EXPECT_TRUE(registry.has("a"));
  EXPECT_FALSE(registry.execute("a", ctx));
}

TEST_F(CommandRegistryTest, ArgumentsReachTheHandlerUnchanged) {
  std::string seen;
  registry.registerCommand("editor.action.type", [&](CommandContext& c, const CommandArgs& args) {
    EXPECT_EQ(&c, &ctx);
    // The cast throws if the stored type is not exactly TypeArgs, so it also checks that the
    // argument's type survived.
    seen = std::any_cast<TypeArgs>(args).text;
    return 0;
  });
  EXPECT_TRUE(registry.execute("editor.action.type", ctx, TypeArgs{"x"}));
  EXPECT_EQ(seen, "x");
}

TEST_F(CommandRegistryTest, HandlerExceptionReachesTheCallerAndLeavesTheRegistry) {
  int runs = 0;
  // The return type is spelled out because a body without a return statement would be deduced as
  // void.
  registry.registerCommand("boom", [&](CommandContext&, const CommandArgs&) -> int {
    ++runs;
    throw std::runtime_error("boom");
  });
  EXPECT_THROW(registry.execute("boom", ctx), std::runtime_error);
  // The second call shows that the throw neither removed the handler nor blocked the registry.
  EXPECT_THROW(registry.execute("boom", ctx), std::runtime_error);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(registry.getAll(), std::vector<std::string>{"boom"});
}

TEST_F(CommandRegistryTest, HandlersRunFurtherCommandsThroughTheSameRegistry) {
  registry.registerCommand("inner", recorder("inner"));
  registry.registerCommand("outer", [this](CommandContext& c, const CommandArgs&) {
    calls.push_back("outer");
    EXPECT_TRUE(registry.execute("inner", c));
    // Re-registering while running must not pull the running handler away.
    registry.registerCommand("outer", recorder("outer2"));
    // Reads the captured this after the id was given a new handler, so the running one must still
    // be alive. The replacement takes effect from the next execute, which is why "outer2" is
    // absent below.
    calls.push_back("outer-end");
    return 0;
  });
  EXPECT_TRUE(registry.execute("outer", ctx));
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "outer-end"}));
}

TEST_F(CommandRegistryTest, GetAllIsACopy) {
  registry.registerCommand("a", recorder("a"));
  auto ids = registry.getAll();
  ids.push_back("b");
  EXPECT_FALSE(registry.has("b"));
  EXPECT_EQ(registry.getAll().size(), 1u);
}

}  // namespace
}  // namespace korvane::editor
