// The command tree the three builders make, against the published table:
// order, names (sorted), levels, repeat flags, texts; and help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cmd.h"
#include "console/tests/cmd_session.h"

namespace {

// One expected command. The tree test compares each field with a live cl_cmd, so a change to a
// command's name, alias, level, repeat flag or help text needs the same change in its row.
struct row
{
  // Built for comparison as prefix plus display name, so the last word is the first entry of
  // names, not the name a user would most likely type: help is listed as "?", run as "continue",
  // step as "s".
  const char *path;    // super command names, then the command's display name
  // Compared as one string, so a new alias must go in at its sorted place. Sorting is by character
  // code, which puts "?" before "help" and "Where" apart from "where".
  const char *names;   // all names, sorted, blank-separated
  // Compared as a plain number with cl_cmd::operate_on. The rows use 0 to 3, so renumbering those
  // constants breaks rows even where a command still refers to the same constant.
  int level;
  // True in six rows only: s, n, d, dch, dc and disassemble, the stepping and dumping commands.
  bool repeat;
  // An empty string here, and in short_help, also accepts a command whose text was never set,
  // because the test turns a null text into "" before comparing.
  const char *syntax;
  const char *short_help;
};

// Top level in order, each super command followed by its subcommands in
// order (indented paths).
const row tree[] = {
  {"conf", "conf", 0, false, "conf [subcommand]", "Information about simulator"},
  {"conf _no_parameters_", "_no_parameters_", 3, false, "conf", "Show simulator configuration"},
  {"conf objects", "objects", 1, false, "conf objects", "Show object tree"},
  {"conf types", "types", 1, false, "conf types", "Show available CPU types"},
  {"version", "version", 1, false, "version", "Version of the program"},
  {"?", "? help", 1, false, "help [command [subcommand]]",
   "List of known commands, or description of specified command"},
  {"exit", "exit quit", 0, false, "quit", "Close actual console"},
  {"kill", "kill", 1, false, "kill", "Shutdown simulator."},
  {"exec", "exec", 1, false, "exec \"file\"", "Execute commands from file"},
  {"echo", "echo print", 1, false, "echo params...", "Print parameters"},
  {"dev", "dev", 1, false, "", ""},
  {"expression", "expression let", 1, false, "expression [/format] expr",
   "Evaluate the expression and print result"},
  {"jaj", "jaj", 1, false, "jaj [val]", "Internal command for developers"},
  {"show", "show", 0, false, "show subcommand", "Generic command for showing things about"},
  {"show copying", "copying", 0, false, "show copying", "Conditions for redistributing copies of Vimtel"},
  {"show warranty", "warranty", 0, false, "show warranty", "Various kinds of warranty you do not have"},
  {"show option", "option", 1, false, "show option [name]", "Show internal data of options"},
  {"show error", "error", 1, false, "show error", "Show class of errors"},
  {"show console", "console", 1, false, "", ""},
  {"show registers", "registers", 3, false, "show registers", "List of cpu registers and their contents"},
  {"get", "get", 0, false, "get subcommand", "Get value of different objects"},
  {"get option", "option", 1, false, "get option name", "Get value of an option"},
  {"get sfr", "sfr", 3, false, "get sfr address...", "Get value of addressed SFRs"},
  {"set", "set", 0, false, "set subcommand", "Set value of different objects"},
  {"set option", "option", 1, false, "set option name|nr value", "Set value of an option"},
  {"set error", "error", 1, false, "set error error_name on|off|unset", "Set value of an error"},
  {"set console", "console", 1, false, "set console interactive [on|off]|noninteractive|raw|edited",
   "Set console parameters"},
  {"set bits", "bits memory", 3, false, "set memory memory_type address data... | bit data",
   "Place list of data into memory OR set specified bit(s) to data"},
  {"set hardware", "hardware hw", 3, false, "set hardware category params...",
   "Set parameters of specified hardware element"},
  {"continue", "continue go r run", 2, false, "run [start [stop]]", "Start execution in foreground"},
  {"stop", "stop", 2, false, "stop", "Stop simulation."},
  {"s", "s step", 2, true, "step [number [unit]]", "Execute one or specified instructions."},
  {"n", "n next", 2, true, "next", "Execute until next instruction is reached."},
  {"emulation", "emulation", 2, false, "emulation", "Start simulation in emulation mode."},
  {"state", "state", 3, false, "state", "State of microcontroller"},
  {"file", "file load", 3, false, "file \"filename[@mem][:offset][#range]\"",
   "Load content of filename into rom or specified memory"},
  {"dl", "dl download", 3, false, "download [@mem][:offset][#range]",
   "Load (intel.hex) data from console into rom or specified memory"},
  {"check", "check", 3, false, "check \"filename[@mem][:offset][#rage]\"",
   "Compare content of filename with rom or specified memory"},
  {"pc", "pc", 3, false, "pc [addr]", "Set/get PC"},
  {"reset", "reset", 3, false, "reset [hw]", "Reset processor or a hardware element to start state"},
  {"tick", "tick", 3, false, "tick [number]", "Tick a given number of clock cycles without execution"},
  {"d", "d dump", 3, true, "dump [/format] memory_type [start [stop [bytes_per_line]]] | dump bit...",
   "Dump memory of specified type or bit(s)"},
  {"dch", "dch", 3, true, "dch [start [stop]]", "Dump code in hex form"},
  {"dc", "dc", 3, true, "dc [start [stop]]", "Dump code in disass form"},
  {"disassemble", "disassemble", 3, true, "disassemble [start [offset [lines]]]", "Removed command"},
  {"fill", "fill", 3, false, "fill memory_type start end data", "Fill memory region with data"},
  {"where", "where", 3, false, "where memory_type data...", "Case unsensitive search for data"},
  {"Where", "Where", 3, false, "Where memory_type data...", "Case sensitive search for data"},
  {"hole", "hole", 3, false, "hole [memory [length [value]]]",
   "search area in memory (min length), filled with value"},
  {"tbreak", "tbreak", 3, false,
   "tbreak addr [hit [if expr]] | tbreak mem_type r|w addr [hit [if expr]]",
   "Set temporary fetch or event breakpoint"},
  {"break", "break", 3, false, "break addr [hit [if expr]] | break mem_type r|w addr [hit [if expr]]",
   "Set fix fetch or event breakpoint"},
  {"clear", "clear", 3, false, "clear [addr...]", "Clear fix breakpoint"},
  {"delete", "delete", 3, false, "delete [nr...]", "Delete breakpoint(s)"},
  {"commands", "commands", 3, false, "commands breakpoint-nr [command_string]",
   "Add/delete a command to/from a breakpoint"},
  {"display", "display", 3, false, "display [[/fmt] expr]", "Set expression to be displayed on breakpoint"},
  {"undisplay", "undisplay", 3, false, "undisplay [num]",
   "Remove some expression to be displayed at breakpoint stop"},
  {"info", "info", 0, false, "info subcommand", "Information about simulator objects"},
  {"info bp", "bp breakpoints", 3, false, "info breakpoints", "Status of user-settable breakpoints"},
  {"info registers", "registers", 3, false, "info registers", "List of cpu registers and their contents"},
  {"info h", "h hardware hw", 3, false, "info hardware category", "Status of hardware elements of the CPU"},
  {"info memory", "memory", 3, false, "info memory", "Information about memory system"},
  {"info variables", "variables vars", 3, false, "info variables [[/filter] search]",
   "Information about variables"},
  {"info history", "history", 3, false, "history info", "Information about execution history"},
  {"timer", "timer", 0, false, "timer subcommand", "Manage timers"},
  {"timer add", "add create make", 3, false, "timer add id [direction [isr|idle|halt]]",
   "Create a clock counter (timer)"},
  {"timer delete", "delete remove", 3, false, "timer delete id", "Delete a timer"},
  {"timer get", "get", 3, false, "timer get [id]", "Get value of a timer, or all"},
  {"timer run", "run start", 3, false, "timer start id", "Start a timer"},
  {"timer stop", "stop", 3, false, "timer stop id", "Stop a timer"},
  {"timer set", "set value", 3, false, "timer set id [ticks] [time [mu\xc2\xb5np]sec]", "Set a timer"},
  {"timer list", "list", 3, false, "timer list", "List all defined timers"},
  {"memory", "memory", 0, false, "memory subcommand", "Manage memory chips and address spaces"},
  {"memory add", "add create", 0, false, "memory create subcommand",
   "Set of commands to create memory objects"},
  {"memory add chip", "chip", 3, false, "memory create chip id size cellsize", "Create a new memory chip"},
  {"memory add addr", "addr addressspace addrs addrspace as aspace", 3, false,
   "memory create addressspace id startaddr size", "Create a new address space"},
  {"memory add ad", "ad addrdec addrdecoder addressdec addressdecoder adec adecoder", 3, false,
   "memory create addressdecoder addressspace begin end chip begin", "Create a new address decoder"},
  {"memory add banker", "banker banksw bankswitcher bs bsw", 3, false,
   "memory create banker switcher_addressspace switcher_address switcher_mask banked_addressspace "
   "start end",
   "Create a new bank switcher"},
  {"memory add bank", "bank", 3, false, "memory create bank addressspace begin bank_nr chip begin",
   "Add a new bank to bank switcher"},
  {"memory add band", "band bander bb bitband bitbander", 3, false,
   "memory create bander addressspace begin end chip begin bits_per_chip [distance]",
   "Create a new bit bander"},
  {"memory info", "info", 3, false, "info memory", "Information about memory system"},
  {"memory cell", "cell", 3, false, "memory cell", "Information about a memory cell"},
  {"memory del", "del remove rm", 0, false, "memory remove subcommand",
   "Set of commands to remove memory objects"},
  {"memory del chip", "chip", 3, false, "memory remove chip id", "Delete a memory chip"},
  {"history", "history", 0, false, "", ""},
  {"history _no_parameters_", "_no_parameters_", 3, false, "history", "Execution history"},
  {"history information", "information", 3, false, "history info", "Information about execution history"},
  {"history clear", "clear", 3, false, "history clear", "Clear execution history"},
  {"history list", "list print", 3, false, "history list [nr]",
   "List last `nr' elements of execution history"},
  {"var", "var variable", 3, false, "var name [memory addr [bit_nr]]", "Create new variable"},
  {"rmvar", "rmvar", 3, false, "rmvar name", "Remove variable"},
  {"analyse", "analyse analyze", 3, false, "analyze [addr...]", "Removed command"},
};

// Splits at blanks and drops the empty pieces, so "memory  add" with two blanks still gives
// "memory" and "add", and an empty string gives no words.
std::vector<std::string> words(const std::string &s)
{
  std::vector<std::string> r;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    // Without this the last word would be lost and the loop would not end: npos + 1 wraps round to
    // 0 and the scan would start again.
    if (j == std::string::npos)
      j = s.size();
    // j equals i at a leading blank or at the second of two blanks; there is no word to keep then.
    if (j > i)
      r.push_back(s.substr(i, j - i));
    // Steps over the blank. After the last word i becomes size + 1, which ends the loop as well.
    i = j + 1;
  }
  return r;
}

// Joins the names in the order the command's own list holds them, without sorting here. A match
// with the table therefore also proves that the list keeps itself sorted.
std::string names_of(cl_cmd *c)
{
  std::string r;
  // The blank goes before each name but the first, so the result has no trailing blank to upset
  // the comparison.
  for (int i = 0; i < c->names->count; i++)
    r += std::string(i ? " " : "") + static_cast<const char *>(c->names->at(i));
  return r;
}

// The tree flattened in the same order as the table: each command, then
// its subcommands.
void flatten(cl_cmdset *set, const std::string &prefix, std::vector<std::pair<std::string, cl_cmd *>> &out)
{
  // Index order is the order of the set itself, which is part of what the table pins down.
  for (int i = 0; i < set->count; i++) {
    cl_cmd *c = set->cmd_at(i);
    // The prefix already ends in a blank when it is not empty: "memory add " plus "chip" gives
    // "memory add chip".
    std::string path = prefix + c->display_name();
    // The command goes in before its subcommands are visited, which is what puts "memory add"
    // ahead of "memory add chip". Only the pointer is stored, so the list must not outlive the
    // session that holds the commands.
    out.push_back({path, c});
    // An ordinary command answers null here, and that ends the recursion.
    if (c->subcommands())
      flatten(c->subcommands(), path + " ", out);
  }
}

// Walks down one set per word using find_by_name, so unlike the table's paths it also takes
// aliases: "memory create" finds the command listed as "memory add". The result is null for an
// unknown word, for words that go on below a command without subcommands, and for an empty path.
cl_cmd *find_path(cl_cmdset *set, const std::string &path)
{
  cl_cmd *c = nullptr;
  for (const std::string &w : words(path)) {
    // Reached with null when the previous word named a command without subcommands but the path
    // still has words left.
    if (!set)
      return nullptr;
    c = set->find_by_name(w.c_str());
    if (!c)
      return nullptr;
    // May become null here; that matters only if another word follows, since the found command is
    // kept in c.
    set = c->subcommands();
  }
  return c;
}

// Parameterised by the simulated core. The same expectations run for each core, so a command
// present for just one of them would make the tree test fail.
class CommandTree : public ::testing::TestWithParam<core>
{};

// Flattens the live tree and compares it with the table row by row. Position counts: moving a
// command without changing it fails too.
TEST_P(CommandTree, EveryCommandInOrderWithItsNamesLevelRepeatFlagAndTexts)
{
  cmd_session s(GetParam());
  std::vector<std::pair<std::string, cl_cmd *>> flat;
  flatten(s.set(), "", flat);
  // Taken from the array, so adding a row needs no separate count to be updated.
  const size_t n = sizeof tree / sizeof tree[0];
  // Has to stop the test, because the loop below indexes flat by row number and would read past
  // its end if the tree were shorter than the table.
  ASSERT_EQ(flat.size(), n);
  for (size_t i = 0; i < n; i++) {
    // Puts the row's path into each failure message; without it a wrong level would show up as two
    // bare numbers.
    SCOPED_TRACE(tree[i].path);
    cl_cmd *c = flat[i].second;
    // When a command has been moved, the rows between its old and new place fail as well, so the
    // first path reported is the one to look at.
    EXPECT_EQ(flat[i].first, tree[i].path);
    EXPECT_EQ(names_of(c), tree[i].names);
    EXPECT_EQ(c->operate_on, tree[i].level);
    EXPECT_EQ(c->can_repeat, tree[i].repeat);
    // c_str() can be null for a text that was not set, and EXPECT_STREQ treats null and "" as
    // different. Mapping null to "" lets rows such as "dev" simply say "".
    EXPECT_STREQ(c->syntax.c_str() ? c->syntax.c_str() : "", tree[i].syntax);
    EXPECT_STREQ(c->short_help.c_str() ? c->short_help.c_str() : "", tree[i].short_help);
  }
}

std::string long_help(cmd_session &s, const char *path)
{
  cl_cmd *c = find_path(s.set(), path);
  if (!c)
    return "<none>";
  return c->long_help.c_str() ? c->long_help.c_str() : "";
}

// Pins the long texts character for character, including their spelling slips. Correcting a word
// in a help text means changing it here as well.
TEST_P(CommandTree, LongHelpTextsKeepTheirWordingAndTypos)
{
  cmd_session s(GetParam());
  // The paths are looked up by name and may be aliases: "quit" reaches the command the table lists
  // as "exit", and "dump" the one listed as "d". An empty text means the command has no long help.
  struct
  {
    const char *path, *text;
  } cases[] = {
    {"conf", "Show information about the simulator's version, type of the\nsimulated "
             "microcontroller/cpu, and list simulated hardware\nelements, peripherals"},
    {"conf objects", "Internal command for developers only!"},
    {"conf types", "This command lists all available CPU types, like the -H\noption of the "
                   "simulator executable."},
    {"quit", "Quit command closes the actual console. If -Z option was used\nto start the "
             "simulator, it will continue running.\nOtherwise it exists when last console "
             "closes.\n"},
    {"echo", "Print all parameters \"as is\", separated by one space character.\nQuoted strings "
             "are printed as one parameter, without the quotes."},
    {"show", "Long of show"},
    {"get", ""},
    {"set", "Long of set"},
    {"info", "Long of info"},
    {"timer", "Long of timer"},
    {"memory", "Long of memory"},
    {"memory create", "Long of memory create"},
    {"memory remove", "Long of memory remove"},
    {"emulation", "In this mode, every user input is skipped, simulation can\nbe stopped by a "
                  "breakpoint or via the simulator interafce."},
    {"tick", "Ticks a given number of clock cycles. Timers and HW update but no execution takes "
             "place."},
    {"timer add", "log help of timer add"},
    {"rmvar", "Deletes the name variable"},
    {"history list", "If number is not specified, it defaults to 10."},
    {"clear", "Delete fix breakpoint(s) from the specified address(es).\nTo delete fetch "
              "breakpoints, `delete' command must be used."},
    {"dump", ""},
    {"var", ""},
    {"history", ""},
  };
  // One session serves the whole list, as reading help does not run any command.
  for (auto &c : cases)
    EXPECT_EQ(long_help(s, c.path), c.text) << c.path;
  // These texts are long, so only one telling fragment of each is looked for; the rest of their
  // wording is not checked here.
  EXPECT_NE(long_help(s, "break").find("at every hit of the breakpint and"), std::string::npos);
  EXPECT_NE(long_help(s, "tbreak").find("breakpoint is accpeted it is deleted"), std::string::npos);
  // The doubled backslash is C++ escaping; the help text itself has a single one.
  EXPECT_NE(long_help(s, "expression").find(" /c ascii character in C style escape: '\\5137'\n"),
            std::string::npos);
  EXPECT_NE(long_help(s, "step").find(" fclk,fetch  Number of fetches\n"), std::string::npos);
  EXPECT_NE(long_help(s, "info variables").find(" /u list user defined variables (by var command),\n"),
            std::string::npos);
}

// The same information is reachable by two paths. Each path must have its own object of the same
// class, so the pointers differ while the types agree.
TEST_P(CommandTree, SharedClassesServeBothPlacesAsTwoObjects)
{
  cmd_session s(GetParam());
  cl_cmd *a = find_path(s.set(), "info memory"), *b = find_path(s.set(), "memory info");
  cl_cmd *h = find_path(s.set(), "info history"), *i = find_path(s.set(), "history information");
  // Must come before typeid, which throws when it is given a dereferenced null pointer of a
  // polymorphic class.
  ASSERT_TRUE(a && b && h && i);
  EXPECT_NE(a, b);
  // Dereferencing is what makes this a real check: typeid of the object gives its dynamic class,
  // whereas typeid of the two pointers would be cl_cmd * both times and so equal.
  EXPECT_EQ(typeid(*a), typeid(*b));
  EXPECT_NE(h, i);
  EXPECT_EQ(typeid(*h), typeid(*i));
}

// Two cores and three TEST_P bodies make six runs. A further core needs only its value added here,
// provided its tree is the same.
INSTANTIATE_TEST_SUITE_P(Cores, CommandTree, ::testing::Values(core::da660, core::hc12));

// With no simulator the set stops after "set". The 13 are the top-level rows from "conf" to "set";
// subcommands are not in count.
TEST(CommandTreeWithoutSimulator, OnlyTheApplicationsCommandsAndLevelsRefuse)
{
  cmd_session s(core::none);
  ASSERT_EQ(s.set()->count, 13);
  // "conf" itself is level 0, but without a subcommand it goes to "_no_parameters_", which is
  // level 3, and that one refuses.
  EXPECT_EQ(s.run("conf"), "There is no microcontroller to work on!\n");
}

// Initialises a controller while no application exists. It must succeed and still create the
// controller.
TEST(CommandTreeWithoutApplication, AControllerAloneBuildsNothing)
{
  // The pointer is global to the process, so it is kept and put back for the tests that run after
  // this one. The checks in between are EXPECT, not ASSERT, so that a failure cannot skip the
  // restore.
  cl_app_base *saved = current_application;
  current_application = nullptr;
  bare_hc12_sim sim(nullptr);
  EXPECT_EQ(sim.init(), 0);
  EXPECT_TRUE(sim.uc() != nullptr);
  // sim is destroyed after this line, at the end of the scope, so its destructor sees the restored
  // pointer rather than null.
  current_application = saved;
}

}  // namespace
