// Configuration, show and console-setting commands on both cores, run in
// the process on a console that collects what they print.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/stream.h"
#include "console/tests/cmd_session.h"
#include "console/tests/hc12_program.h"
#include "framework/errors.h"

namespace {

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// Pointers printed by %p become "PTR".
std::string pointers_masked(const std::string &text)
{
  // The match needs lower-case hex digits followed directly by a closing bracket, so "(0x55d0c8)"
  // becomes "(PTR)" while a hex number elsewhere in the text stays as it is.
  return std::regex_replace(text, std::regex("0x[0-9a-f]+\\)"), "PTR)");
}

struct conf_case
{
  core c;
  const char *type_line;
  const char *elements;
};

class Configuration : public ::testing::TestWithParam<conf_case>
{};

TEST_P(Configuration, VersionTypeAndElements)
{
  // The same body is expected from two sessions. The one started with explicit arguments prints
  // the version line in front of it, the default one prints the body alone.
  const conf_case &k = GetParam();
  const std::string body = std::string(k.type_line) + k.elements;
  cmd_session loud(k.c, { "Quillon", "-X", "16M" });
  EXPECT_EQ(loud.run("conf"), "Vimtel version 0.9.12\n" + body);
  cmd_session quiet(k.c);
  EXPECT_EQ(quiet.run("conf"), body);
}

INSTANTIATE_TEST_SUITE_P(
  Cores, Configuration,
  ::testing::Values(
    conf_case{ core::hc12, "Type of microcontroller: M68HC12 cmos\n",
               "Controller has 3 hardware element(s).\n"
               "   on cpu[0]\n"
               "   on simif[0]\n"
               "  off vcd[0]\n" },
    conf_case{ core::da660,
               "Type of microcontroller: DA660 partial MCU model (MC9S12T64 reference) cmos\n",
               "Controller has 1 hardware element(s).\n"
               "   on xtboot[0]\n" }));

TEST(Configuration, WithoutControllerConfIsRefused)
{
  cmd_session s(core::none);
  EXPECT_EQ(s.run("conf"), "There is no microcontroller to work on!\n");
}

TEST(Configuration, TypesAndObjects)
{
  cmd_session s(core::hc12);
  EXPECT_EQ(s.run("conf types"),
            "Parameter           Family                        Subtype                       \n"
            "HC12                hc12                          cmos                          \n");
  EXPECT_EQ(s.run("conf objects"),
            "non-classified\n"
            "  unknown_code\n"
            "  memory\n"
            "    invalid_address\n"
            "      non_decoded\n");
  // The type table is a global, so the null pointer that stands for "no selectable types" has to
  // be undone for later tests. EXPECT_EQ rather than ASSERT_EQ is used in between, because a
  // failing assertion would leave the test before the table is put back.
  const controller_type_entry *was = controller_type_table;
  controller_type_table = nullptr;
  EXPECT_EQ(s.run("conf types"), "CPU type is not selectable\n");
  controller_type_table = was;
}

// The error classes' own and effective states, before and after switching
// memory on; the states come back afterwards.
TEST(ShowError, EffectiveStateThroughTheParents)
{
  cmd_session s(core::hc12);
  cl_error_class *memory = find_error_class("memory");
  ASSERT_NE(memory, nullptr);
  // The error classes are shared by the whole process and outlive the session, so the state is
  // saved here and written back at the end.
  const int was = memory->on;
  // In the brackets the lower-case word is the class's own state and the upper-case word is the
  // state in effect. An unset class takes the effective state of its parent: non_decoded looks to
  // invalid_address, which is unset too and so looks to memory, which is off.
  EXPECT_EQ(s.run("show error"),
            "error: non-classified [on/ON]\n"
            "  error: unknown_code [off/OFF]\n"
            "  error: memory [off/OFF]\n"
            "    error: invalid_address [unset/OFF]\n"
            "      error: non_decoded [unset/OFF]\n");
  EXPECT_EQ(s.run("set error memory on"), "");
  EXPECT_EQ(s.run("show error"),
            "error: non-classified [on/ON]\n"
            "  error: unknown_code [off/OFF]\n"
            "  error: memory [on/ON]\n"
            "    error: invalid_address [unset/ON]\n"
            "      error: non_decoded [unset/ON]\n");
  // Both commands travel in one line, split at the semicolon. Memory now has no state of its own
  // and is ON through non-classified, which passes down to invalid_address; non_decoded keeps OFF
  // because its own state wins over the inherited one.
  EXPECT_EQ(s.run("set error non_decoded off; set error memory unset"), "");
  EXPECT_EQ(s.run("show error"),
            "error: non-classified [on/ON]\n"
            "  error: unknown_code [off/OFF]\n"
            "  error: memory [unset/ON]\n"
            "    error: invalid_address [unset/ON]\n"
            "      error: non_decoded [off/OFF]\n");
  EXPECT_EQ(s.run("set error non_decoded unset"), "");
  memory->on = was;
}

TEST(ShowOption, OneByNameAndAllWithHiddenOnes)
{
  cmd_session s(core::hc12);
  cl_options *options = s.app.get_options();
  // -1 marks an index not found yet, and the ASSERT_GE checks below stop the test before it could
  // be used to fetch an option.
  int xtal = -1, hidden = -1;
  for (int i = 0; i < options->count; i++) {
    cl_option *o = options->get_option_at(i);
    // An option may have a null name, and building a std::string from a null pointer is undefined,
    // so null is compared as an empty name.
    if (std::string(o->get_name() ? o->get_name() : "") == "xtal")
      xtal = i;
    if (o->is_hidden() && hidden < 0)
      hidden = i;
  }
  ASSERT_GE(xtal, 0);
  ASSERT_GE(hidden, 0) << "no hidden option to show";
  const std::string one = s.run("show option xtal");
  // The bracketed address is that of the option object itself, so the expected text is made from
  // the live pointer, in hex without leading zeros.
  const std::string pointer = "(0x" + [&] {
    char b[32];
    snprintf(b, sizeof b, "%lx", (unsigned long)(uintptr_t)options->get_option_at(xtal));
    return std::string(b);
  }() + "): ";
  EXPECT_TRUE(has(one, std::to_string(xtal) + ". xtal " + pointer)) << one;
  const std::string masked = pointers_masked(one);
  // The address is masked first because it differs from run to run. The value must have exactly
  // three decimals, there must be at least one user, and the user numbers take two columns, padded
  // with a blank.
  EXPECT_TRUE(std::regex_match(masked, std::regex(std::to_string(xtal) +
                                                  "\\. xtal \\(PTR\\): 16000000\\.000 - [^\n]*\n"
                                                  "  Type: float\n"
                                                  "  Hidden: False\n"
                                                  "  Creator: \"[^\"]+\"\n"
                                                  "  [1-9][0-9]* Users:\n"
                                                  "(    [ 0-9][0-9]\\. owner\\(s\\)=\"[^\"]+\"\n)+")))
    << masked;
  EXPECT_EQ(s.run("show option nosuch"), "");

  const std::string all = s.run("show option");
  const std::string hidden_name = options->get_option_at(hidden)->get_name();
  EXPECT_TRUE(has(all, std::to_string(hidden) + ". " + hidden_name + " (0x")) << all;
  EXPECT_TRUE(has(all, "  Hidden: True\n")) << all;
  // The listing of one option has to appear unchanged inside the full listing, so both forms of
  // the command must print an option the same way.
  EXPECT_TRUE(has(all, one)) << all;
  // Every option once, a blank line between two and none after the last.
  std::vector<size_t> starts;
  for (int i = 0; i < options->count; i++) {
    // Option 0 must open the text, and a later one must follow a blank line. The ". " after the
    // number keeps the search for option 1 from stopping at "10. ".
    const std::string head = (i == 0 ? "" : "\n\n") + std::to_string(i) + ". ";
    size_t at = i == 0 ? (all.rfind(head, 0) == 0 ? 0 : std::string::npos) : all.find(head);
    EXPECT_NE(at, std::string::npos) << i;
    starts.push_back(at);
  }
  // The positions were gathered in index order, so a sorted list means that the options are
  // printed in that order.
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  EXPECT_NE(all.substr(all.size() - 2), "\n\n");
  EXPECT_EQ(all.back(), '\n');

  // A name in another form than a word: the short help, then every option.
  const std::string refused = s.run("show option xtal[2]");
  EXPECT_EQ(refused.rfind("show option [name]", 0), 0u) << refused;
  EXPECT_TRUE(has(refused, all)) << refused;
}

// A console without streams that keeps the program alive without a
// banner; a console on a pipe; the flags and streams show console prints.
TEST(ShowConsole, FlagsAndStreams)
{
  cmd_session s(core::hc12);
  cl_commander_base *commander = s.app.get_commander();
  const int before = commander->cons->count;
  // Adding a console initialises it.
  cl_console *bare = new cl_console(nullptr, nullptr, &s.app);
  commander->add_console(bare);
  bare->keeps_alive = -1;
  bare->set_flag(CONS_NOWELCOME, true);
  bare->set_interactive(false);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  cl_f *in = new_fd_io(p[0], "r");
  cl_f *out = new_fd_io(p[1], "w");
  cl_console *piped = new cl_console(in, out, &s.app);
  commander->add_console(piped);
  piped->keeps_alive = 0;
  piped->set_flag(CONS_DEBUG | CONS_ECHO, true);
  piped->set_flag(CONS_NOWELCOME, false);
  piped->set_interactive(true);
  const std::string text = s.run("show console");
  // A letter in upper case is a flag that is set. Here just W (no welcome) is, and the two stream
  // lines are empty after their arrows because the console was made with null streams.
  const std::string bare_lines = std::to_string(bare->get_id()) + " " + bare->get_name() +
                                 " PrevQuit(-1) dfaWie\n <\n >\n";
  EXPECT_TRUE(has(text, bare_lines)) << text;
  const std::string piped_lines = std::to_string(piped->get_id()) + " " + piped->get_name() +
                                  " (0) DfawIE\n <\"\",pipe," + std::to_string(p[0]) +
                                  ",-1,non-tty,raw\n >\"\",pipe," + std::to_string(p[1]) +
                                  ",-1,non-tty,raw\n";
  EXPECT_TRUE(has(text, piped_lines)) << text;
  EXPECT_EQ(commander->cons->count, before + 2);

  // The modes set console changes, seen on the console that runs it; a
  // pipe has no line editing to switch on (the terminal test shows it).
  struct
  {
    const char *line;
    bool interactive, editing, echo;
  } steps[] = {
    { "set console coocked", true, false, true },
    { "set console raw", true, false, true },
    { "set console edited", true, false, true },
    { "set console interactive off", false, false, true },
    { "set console interactive", true, false, true },
    { "set console interactive no", false, false, true },
    { "set console interactive on", true, false, true },
    { "set console non-interactive", false, false, true },
    { "set console interactive 1", true, false, true },
    { "set console interactive of", false, false, true },
    { "set console interactive oo", true, false, true },
    { "set console echo_off", true, false, false },
    { "set console non-raw", true, false, false },
    { "set console echo_on", true, false, true },
  };
  // The rows run in order on one console, so a row also checks what its command leaves alone. For
  // example "echo_off" clears the echo, "non-raw" keeps it cleared, and "echo_on" brings it back.
  // The words "no" and "of" switch interactive off, while "1" and "oo" switch it on.
  for (auto &st : steps) {
    // The command is run on the piped console and not through the session's run(), since set
    // console changes the console that issues it.
    s.app.exec_command_on(chars(st.line), piped);
    EXPECT_EQ(piped->is_interactive(), st.interactive) << st.line;
    EXPECT_EQ(in->get_line_editing(), st.editing) << st.line;
    EXPECT_EQ(piped->get_flag(CONS_ECHO), st.echo) << st.line;
  }
  EXPECT_EQ(s.run("set console sideways").rfind("set console interactive [on|off]", 0), 0u);
  EXPECT_EQ(s.run("set console"), "");
}

// The command's result on the session's console: 1 ends the console.
int work_of(cmd_session &s, const char *text)
{
  // The command object is called directly so that its return value can be seen. -1 means that no
  // command was found, which keeps that case apart from the results 0 and 1.
  cl_cmdline line(&s.app, text, s.out->console);
  line.init();
  cl_cmd *cmd = s.set()->find_cmd(&line);
  return cmd ? cmd->work(&s.app, &line, s.out->console) : -1;
}

// The element takes the console's streams as its display and the console
// ends; an application that makes no displays leaves the console as it
// was.
TEST(SetConsole, TheElementsDisplayTakesTheStreams)
{
  struct
  {
    core c;
    const char *line, *element, *shown;
  } cases[] = {
    { core::da660, "set console xtboot", "xtboot", "xtboot[0]" },
    { core::hc12, "set console simif", "simif", "simif[0]" },
    { core::hc12, "set console vcd[0]", "vcd", "vcd[0]" },
  };
  for (auto &k : cases) {
    cmd_session s(k.c);
    cl_hw *h = s.uc()->find_hw_by_name(k.element, nullptr);
    ASSERT_NE(h, nullptr) << k.element;
    // The pointer is fetched before the command runs, because afterwards the console's output is
    // null and the stream could no longer be reached through it.
    cl_f *stream = s.out->console->output();
    EXPECT_EQ(work_of(s, k.line), 1) << k.line;
    const std::string text = s.out->text();
    EXPECT_EQ(text.rfind(std::string("Converting console to display of ") + k.shown + "...\n", 0),
              0u)
      << text;
    EXPECT_TRUE(has(text, "[^s] Start/stop")) << text;
    EXPECT_FALSE(has(text, "no display")) << text;
    ASSERT_NE(h->get_io(), nullptr) << k.line;
    // The display must hold the very same stream object, and the console must have let go of it,
    // so that one stream does not have two holders.
    EXPECT_EQ(h->get_io()->output(), stream) << k.line;
    EXPECT_EQ(s.out->console->output(), nullptr) << k.line;
    // The display gives the test's file back before the session ends.
    h->get_io()->detach_io();
    // After detach_io neither the console nor the display holds the stream, which leaves the test
    // to delete it. Deleting it before the detach would leave the display with a dangling pointer.
    delete stream;

    cmd_session none(k.c);
    // Without a maker no display can be created. The command then returns 0 and the console keeps
    // its output, so this stream stays with the console and is not deleted here.
    none.app.hw_io_maker = nullptr;
    stream = none.out->console->output();
    EXPECT_EQ(work_of(none, k.line), 0) << k.line;
    EXPECT_EQ(none.out->text(), std::string("Converting console to display of ") + k.shown +
                                  "...\n" + k.shown + ": no display\n");
    EXPECT_EQ(none.out->console->output(), stream);
  }
}

// A write breakpoint's line goes to the console whose run hit it, though
// the stop has let go of that console.
TEST(EventLine, OnTheConsoleThatRan)
{
  // COP off, a stack, CLR 0x0800 at 0xC008, BGND.
  temp_dir dir;
  // The ofstream is a temporary and is closed at the end of this statement, so the assembler
  // started next finds the complete file.
  std::ofstream(dir.at("w.s")) << "        .text\n"
                                  "        movb  #0, 0x3c\n"
                                  "        lds   #0x1000\n"
                                  "        clr   0x0800\n"
                                  "        bgnd\n";
  shell("m68hc11-as -m68hc12 -o '" + dir.at("w.o") + "' '" + dir.at("w.s") + "'");
  shell("m68hc11-ld -m m68hc12elf -Ttext 0xc000 -e 0xc000 -o '" + dir.at("w.elf") + "' '" +
        dir.at("w.o") + "'");
  shell("m68hc11-objcopy -O ihex '" + dir.at("w.elf") + "' '" + dir.at("w.hex") + "'");
  for (core c : { core::da660, core::hc12 }) {
    cmd_session s(c);
    s.uc()->read_file(chars(dir.at("w.hex").c_str()), nullptr, false);
    // The program counter is set by hand to the address the text section was linked at, so the run
    // starts with the first instruction.
    s.uc()->PC = 0xc000;
    s.run("break rom w 0x800");
    s.run("commands 1 echo hit");
    const std::string out = s.run("run");
    EXPECT_TRUE(has(out, "Stop at 0x00c00b: (112)")) << out;   // after the CLR
    // The event line has to come before the output of the breakpoint's own command, "hit", and
    // both must be in the text of the console that gave "run".
    EXPECT_TRUE(has(out, "\nEvent `write' at rom[0x800]\nhit\n")) << out;
  }
}

}  // namespace
