/*
 * Looks up commands in a small test set and runs them, checking the exact text printed. A line is
 * split first, then find_cmd picks the command from its name, and work() either dispatches to the
 * level the command operates on or prints a refusal. What is attached to the application decides
 * which of these happens, so the tests attach simulators in stages. Help layout, colours and
 * editing a set by name are checked on commands built on the spot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/app.h"
#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/tests/fixture_uc.h"
#include "console/tests/test_cmds.h"
#include "console/tests/test_console.h"
#include "framework/options.h"

namespace {

struct Commands : ::testing::Test
{
  // Runs one line through the set as a console would: the output text.
  std::string run(const char *text)
  {
    cl_cmdline c(&app, text, out.console);
    c.init();
    // May return null, and must be given a line that has been through init().
    cl_cmd *cmd = set->find_cmd(&c);
    if (!cmd)
      return "<none>";
    cmd->work(&app, &c, out.console);
    return out.text();
  }
  // Looks up without running, so the set's commands keep their state.
  std::string found(const char *word)
  {
    cl_cmdline c(&app, word, nullptr);
    c.init();
    cl_cmd *cmd = set->find_cmd(&c);
    return cmd ? cmd->display_name() : "<none>";
  }
  // Declared first because the console below is built on it; members are destroyed in reverse
  // order, so the application goes last.
  cl_app app;
  file_console out{ &app };
  std::unique_ptr<cl_cmdset> set{ test_cmds::make_set() };
};

// An exact name wins at once: "s" is found although "stop" starts with it too. "st" fits both step
// and stop and finds nothing, while "ste" and "sto" are unique again.
TEST_F(Commands, LookupByExactNameThenUniquePrefix)
{
  const struct { const char *word; const char *found; } cases[] = {
    { "s", "s" }, { "st", "<none>" }, { "ste", "s" }, { "sto", "stop" }, { "step", "s" },
    { "r", "count" }, { "ru", "count" }, { "run", "count" }, { "co", "<none>" },
    { "cou", "count" }, { "sh", "show" }, { "x", "<none>" }, { "", "<none>" },
  };
  for (auto &c : cases)
    EXPECT_EQ(found(c.word), c.found) << c.word;
}

TEST_F(Commands, DisplayNameIsTheSmallestName)
{
  cl_cmd run(operate_on_sim, "run", false);
  for (const char *n : { "go", "r", "continue" })
    run.add_name(n);
  // A null name is ignored and must not disturb the ordering.
  run.add_name(nullptr);
  EXPECT_STREQ(run.display_name(), "continue");
  cl_cmd help(operate_on_app, "help", false);
  help.add_name("?");
  EXPECT_STREQ(help.display_name(), "?");
  cl_cmd quit(operate_on_app, "quit", false);
  quit.add_name("exit");
  EXPECT_STREQ(quit.display_name(), "exit");
  // With false a prefix is enough, and "" is a prefix of any name; with true the whole name must
  // be equal.
  EXPECT_TRUE(run.name_match("", false));
  EXPECT_FALSE(run.name_match(nullptr, false));
  EXPECT_FALSE(run.name_match("", true));
}

TEST_F(Commands, LevelsDispatchOrRefuse)
{
  EXPECT_EQ(run("app"), "app:app\n");
  EXPECT_EQ(run("any"), "any:any\n");
  EXPECT_EQ(run("sim"), "There is no simulator to work on!\n");
  EXPECT_EQ(run("uc"), "There is no microcontroller to work on!\n");
  EXPECT_EQ(run("lazy"), "Command \"lazy\" does nothing.\n");
  EXPECT_EQ(run("lazy_app"), "Command \"lazy_app\" does nothing on application.\n");
  {
    // The block ends the life of this simulator before the one with a controller is attached.
    cl_sim bare(&app);   // a simulator without a controller
    fixture::attached a(&app, &bare);
    EXPECT_EQ(run("sim"), "sim:sim\n");
    EXPECT_EQ(run("uc"), "There is no microcontroller to work on!\n");
    EXPECT_EQ(run("lazy_sim"), "Command \"lazy_sim\" does nothing on simulator.\n");
  }
  fixture::simulator sim(&app);
  sim.init();
  fixture::attached a(&app, &sim);
  EXPECT_EQ(run("uc 1 two"), "uc:uc # two\n");
  EXPECT_EQ(run("s"), "s:uc\n");
  EXPECT_EQ(run("lazy_uc"), "Command \"lazy_uc\" does nothing on microcontroller.\n");
  // The count lives in the command object, so reaching the same object by another name goes on
  // from 1 to 2.
  EXPECT_EQ(run("count"), "count 1\n");
  EXPECT_EQ(run("r"), "count 2\n");
  EXPECT_TRUE(set->find_by_name("run")->can_repeat);
  EXPECT_FALSE(set->find_by_name("stop")->can_repeat);
}

TEST_F(Commands, RefusalsAreInTheErrorColour)
{
  cl_option *force = new cl_bool_option(&app, "force_colors", "");
  force->set_bool(true);
  app.options->add_option(force);
  // A colour that has no escape sequence may have a null text, which std::string does not accept.
  auto text = [](const chars &c) { return std::string(c.c_str() ? c.c_str() : ""); };
  // Coloured output starts with a reset followed by the colour, and ends in another reset after
  // the newline.
  const std::string on = "\033[0m" + text(out.console->color_escape("error"));
  EXPECT_EQ(run("uc"), on + "There is no microcontroller to work on!\n\033[0m");
  EXPECT_EQ(run("sim"), on + "There is no simulator to work on!\n\033[0m");
  const std::string answer = "\033[0m" + text(out.console->color_escape("answer"));
  EXPECT_EQ(run("lazy"), answer + "Command \"lazy\" does nothing.\n\033[0m");
}

TEST_F(Commands, SuperCommandsForwardToTheirSubcommand)
{
  // The subcommands are listed in the order of their set, not sorted: warranty comes before
  // copying.
  EXPECT_EQ(run("show"),
            "\"show\" must be followed by the name of a subcommand\nList of subcommands:\n"
            "show warranty       Warranty\nshow copying        Copying\n");
  EXPECT_EQ(run("show w"), "warranty:app\n");
  EXPECT_EQ(run("show copying"), "copying:app\n");
  EXPECT_EQ(run("show xyz"), "Undefined subcommand: \"xyz\". Try \"help show\".\n");
  // With nothing after it, "conf" runs its "_no_parameters_" entry, whereas "show" has none and
  // prints its list.
  EXPECT_EQ(run("conf"), "_no_parameters_:app\n");
  EXPECT_EQ(run("conf o"), "objects:app\n");
}

TEST_F(Commands, ShortHelpColumnsAndSyntaxErrors)
{
  // The syntax column is 20 wide including a blank. 19 characters still share the line with the
  // help; from 20 on the help moves to the next line, indented by 20. With neither text given, the
  // command's name is shown.
  const struct { const char *syntax; const char *help; const char *line; } cases[] = {
    { "1234567890123456789", "h", "1234567890123456789 h\n" },
    { "12345678901234567890", "h", "12345678901234567890\n                    h\n" },
    { "help [command [subcommand]]", "List",
      "help [command [subcommand]]\n                    List\n" },
    { "", "h", "                    h\n" },
    { "", "", "                    plain\n" },
  };
  for (auto &c : cases) {
    cl_cmd cmd(operate_on_app, "plain", false);
    cmd.set_help(c.syntax, c.help, nullptr);
    cmd.print_short_help(out.console);
    EXPECT_EQ(out.text(), c.line) << c.syntax;
    cmd.syntax_error(out.console);
    // A syntax error repeats the short help if there is one. text() has handed over the earlier
    // output already, so only the new line is compared.
    EXPECT_EQ(out.text(), *c.help ? c.line : "Error: wrong syntax\n") << c.syntax;
  }
  cl_cmd none(operate_on_app, "plain", false);
  none.print_short_help(nullptr);
  none.syntax_error(nullptr);
}

TEST_F(Commands, RemoveAndReplaceByName)
{
  cl_cmdset s;
  test_cmds::add(&s, new cl_cmd(operate_on_app, "a", false));
  test_cmds::add(&s, new cl_cmd(operate_on_app, "a", false));
  test_cmds::add(&s, new cl_cmd(operate_on_app, "b", false));
  test_cmds::add(&s, new cl_cmd(operate_on_app, "a", false));
  // Removal shifts the later entries down while the index moves on: a, a, b, a becomes a, b, a,
  // then b is passed and the last a goes, leaving a, b.
  s.remove_by_name("a");
  // The second "a" moved into the first one's place and was not examined.
  ASSERT_EQ(s.count, 2);
  EXPECT_STREQ(s.cmd_at(0)->display_name(), "a");
  EXPECT_STREQ(s.cmd_at(1)->display_name(), "b");
  s.remove_by_name(nullptr);
  cl_cmd *c = new cl_cmd(operate_on_app, "c", false);
  s.replace_by_name("b", c);
  EXPECT_EQ(s.cmd_at(1), c);
  cl_cmd *d = new cl_cmd(operate_on_app, "d", false);
  // No command matched, so d was not put into the set and still belongs to the test, which deletes
  // it.
  s.replace_by_name("zz", d);
  EXPECT_EQ(s.count, 2);
  delete d;
}

}  // namespace
