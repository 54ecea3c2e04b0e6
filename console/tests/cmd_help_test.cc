// help: the listing, one command described, walks into subcommands.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/cmd_session.h"

namespace {

// Sends help lines through a console session and compares the printed text character for
// character, so padding, order and line breaks are all under test. Without arguments the whole
// command list comes back. Words after help pick a command and may descend into its subcommands: a
// single match prints the full description, several matches print just their listing lines, and no
// match prints one fixed message. Each test opens its own session, so no test relies on another.
const std::string pad20 = std::string(20, ' ');

TEST(Help, AloneListsEveryTopLevelCommandInOrderAtColumnTwenty)
{
  cmd_session s(core::hc12);
  const std::string out = s.run("help");
  // rfind with start position 0 can match only at index 0, so a result of 0 means the output
  // begins with this text. "version" is padded to 20 columns, while the 27 characters of the help
  // syntax take their own line and push the description to an indented one.
  EXPECT_EQ(out.rfind("conf [subcommand]   Information about simulator\n"
                      "version             Version of the program\n"
                      "help [command [subcommand]]\n" + pad20 +
                        "List of known commands, or description of specified command\n",
                      0),
            0u)
    << out;
  // dev has no syntax, so its name stands in the description column, directly after the echo line.
  EXPECT_NE(out.find("echo params...      Print parameters\n" + pad20 + "dev\n"
                     "expression [/format] expr\n"),
            std::string::npos);
  EXPECT_NE(out.find("Manage memory chips and address spaces\n" + pad20 +
                     "history\nvar name [memory addr [bit_nr]]\n"),
            std::string::npos);
  EXPECT_NE(out.find("jaj [val]           Internal command for developers\n"
                     "show subcommand     Generic command for showing things about\n"
                     "get subcommand      Get value of different objects\n"
                     "set subcommand      Set value of different objects\n"
                     "run [start [stop]]  Start execution in foreground\n"),
            std::string::npos);
  const std::string tail = "analyze [addr...]   Removed command\n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  int lines_at_column_0 = 0;
  // i holds the start of a line on each pass. The newline that closes the output makes i equal to
  // out.size(), which ends the loop.
  for (size_t i = 0; i < out.size(); i = out.find('\n', i) + 1)
    if (out[i] != ' ')
      lines_at_column_0++;
  // A command with a long syntax counts once, because its description line is indented. The sum is
  // 45.
  EXPECT_EQ(lines_at_column_0, 13 + 5 + 29 - 2);   // dev and history have no syntax
}

TEST(Help, OneCommandWithItsNamesAndLongHelp)
{
  cmd_session s(core::da660);
  const std::string run_text =
    "run [start [stop]]  Start execution in foreground\n"
    "Alternate name(s) of command: continue go r run\n"
    "Start simulation at given address (first parameter) or at\nactual PC value. If second "
    "parameter is used, a breakpoint\nwill be placed at that address which stops the "
    "simulation\nwhen reached. The run command stops the actual console which\nbecame "
    "frozen. Pressing ENTER key on this console stops the\nsimulation.\n\n";
  EXPECT_EQ(s.run("help run"), run_text);
  // "ru" is a prefix of run alone, so it gives the full description and not a listing line.
  EXPECT_EQ(s.run("help ru"), run_text);
  // Alternate names are those of the last word reached, here option, without the show in front.
  EXPECT_EQ(s.run("help show option"),
            "show option [name]  Show internal data of options\n"
            "Alternate name(s) of command: option\n");
  EXPECT_EQ(s.run("help memory create chip"),
            "memory create chip id size cellsize\n" + pad20 + "Create a new memory chip\n"
            "Alternate name(s) of command: chip\n");
  const std::string help_text = "help [command [subcommand]]\n" + pad20 +
                                "List of known commands, or description of specified command\n"
                                "Alternate name(s) of command: ? help\n";
  // Both names reach the same command, and the name that was typed is still listed among the
  // alternates.
  EXPECT_EQ(s.run("help ?"), help_text);
  EXPECT_EQ(s.run("help help"), help_text);
}

TEST(Help, ASuperCommandListsItsSubcommandsApplicationsFirst)
{
  cmd_session s(core::da660);
  // The order is fixed: own listing line, names, the notice that a subcommand must follow, the
  // subcommands with their full syntax, and the long help at the very end.
  EXPECT_EQ(s.run("help set"),
            "set subcommand      Set value of different objects\n"
            "Alternate name(s) of command: set\n"
            "\"set\" must be followed by the name of a subcommand\nList of subcommands:\n"
            "set option name|nr value\n" + pad20 + "Set value of an option\n"
            "set error error_name on|off|unset\n" + pad20 + "Set value of an error\n"
            "set console interactive [on|off]|noninteractive|raw|edited\n" + pad20 +
              "Set console parameters\n"
            "set memory memory_type address data... | bit data\n" + pad20 +
              "Place list of data into memory OR set specified bit(s) to data\n"
            "set hardware category params...\n" + pad20 +
              "Set parameters of specified hardware element\n"
            "Long of set\n");
}

TEST(Help, SeveralMatchesOnlyTheirLinesAndNoMatchesOneMessage)
{
  cmd_session s(core::hc12);
  // Matches keep the order of the command list, not alphabetical order: dch comes before dc, and
  // delete after disassemble. dev matches by name although it has no syntax to show.
  EXPECT_EQ(s.run("help d"),
            pad20 + "dev\n"
            "download [@mem][:offset][#range]\n" + pad20 +
              "Load (intel.hex) data from console into rom or specified memory\n"
            "dump [/format] memory_type [start [stop [bytes_per_line]]] | dump bit...\n" + pad20 +
              "Dump memory of specified type or bit(s)\n"
            "dch [start [stop]]  Dump code in hex form\n"
            "dc [start [stop]]   Dump code in disass form\n"
            "disassemble [start [offset [lines]]]\n" + pad20 + "Removed command\n"
            "delete [nr...]      Delete breakpoint(s)\n"
            "display [[/fmt] expr]\n" + pad20 + "Set expression to be displayed on breakpoint\n")
    << "";
  const std::string s_lines = s.run("help s");
  EXPECT_EQ(s_lines.find("Alternate name(s)"), std::string::npos);
  EXPECT_NE(s_lines.find("show subcommand"), std::string::npos);
  EXPECT_NE(s_lines.find("step [number [unit]]"), std::string::npos);
  // The trailing spaces tie the match to a padded syntax column, so the word state inside a
  // description is not enough.
  EXPECT_NE(s_lines.find("state  "), std::string::npos);
  // The whole path has to match. In "help version x" the first word is a known command, yet the
  // leftover x gives the message instead of the help for version.
  for (const char *line : {"help nosuch", "help xyz", "help show xyz", "help 5", "help version x"})
    EXPECT_EQ(s.run(line), "No such command.\n") << line;
}

}  // namespace
