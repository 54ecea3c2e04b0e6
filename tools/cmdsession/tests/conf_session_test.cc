// Configuration, show and setting commands in the console program on both
// cores: command files as consoles, a command file run by exec as a second
// one, records read from the console's own input.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tools/cmdsession/tests/core_session.h"
#include "tools/cmdsession/tests/tmux.h"

namespace {

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// The counting loop at 0xC000 in Intel HEX (as objcopy writes it, with its
// start-address record) and S-records.
struct loop_files
{
  // Each tool reads the file the one before it wrote, so the order of the runs matters. The hex
  // text is read last, once objcopy has written it.
  loop_files()
  {
    // The code takes 20 bytes, 0xc000 to 0xc013, which is the count the loader tests expect.
    // LDAA's opcode 0x86 lies at 0xc008, INC at 0xc00d and DBNE at 0xc010. A counts down from 5,
    // so the cell at 0x0800 ends at 5.
    std::string s = dir.file("p.s", "        .text\n"
                                    "start:  movb  #0, 0x3c\n"
                                    "        lds   #0x1000\n"
                                    "        ldaa  #5\n"
                                    "        clr   0x0800\n"
                                    "loop:   inc   0x0800\n"
                                    "        dbne  a, loop\n"
                                    "        bgnd\n");
    const std::string o = dir.at("p.o"), elf = dir.at("p.elf");
    run("m68hc11-as -m68hc12 -o '" + o + "' '" + s + "'");
    // The link address fixes every address the tests name. The entry given with -e is what the
    // start-address record carries.
    run("m68hc11-ld -m m68hc12elf -Ttext 0xc000 -e 0xc000 -o '" + elf + "' '" + o + "'");
    run("m68hc11-objcopy -O ihex '" + elf + "' '" + dir.at("p.hex") + "'");
    run("m68hc11-objcopy -O srec '" + elf + "' '" + dir.at("p.s19") + "'");
    // Kept as text so that a script can hold the records inline, right after a download command.
    hex = contents(dir.at("p.hex"));
  }
  // A failed tool is recorded with its command line, but the constructor goes on, so later
  // failures may only follow from the first one.
  static void run(const std::string &command) { EXPECT_EQ(system(command.c_str()), 0) << command; }
  temp_dir dir;
  std::string hex;
};

// The command files written beside the program; the session runs in that
// folder with s.cmd as its console.
session_result run_files(const loop_files &p, const std::string &core, const std::string &script,
                         const std::string &exec_script = "", bool quiet = true)
{
  // Both files are written on each call, so one loop_files serves several sessions in turn.
  // Without an exec script e.cmd is empty.
  p.dir.file("s.cmd", script);
  p.dir.file("e.cmd", exec_script);
  // The driver takes --core and its value for itself and hands the remaining arguments to the
  // application.
  std::vector<std::string> args{ "--core", core };
  if (quiet)
    args.push_back("-q");
  // The 16M given here is the 16000000 Hz that show option xtal must print.
  for (const char *a : { "-D", "nowelcome", "-X", "16M", "-c", "s.cmd" })
    args.push_back(a);
  // The program's folder is the working directory, so scripts and expected texts can use bare
  // names such as s.cmd and p.hex.
  return run_session(args, "", p.dir.path.c_str());
}

// Descriptors of show console's stream lines become FD.
std::string descriptors_masked(const std::string &text)
{
  // The match needs the closing quote of the name and a lower-case word before the number, so only
  // the first number goes: "s.cmd",file,7,-1,non-tty becomes "s.cmd",file,FD,-1,non-tty. The -1
  // after it stays and is still compared.
  return std::regex_replace(text, std::regex("(\",[a-z]+,)-?[0-9]+,"), "$1FD,");
}

TEST(ConfSession, ConfOnBothCoresLoudAndQuiet)
{
  // One set of files serves both cores and both runs of each.
  loop_files p;
  struct
  {
    // The element count includes elements that are off: the HC12's 3 are two on and vcd off.
    const char *core, *body;
  } cases[] = {
    { "da660", "Type of microcontroller: DA660 partial MCU model (MC9S12T64 reference) cmos\n"
               "Controller has 1 hardware element(s).\n"
               "   on xtboot[0]\n" },
    { "hc12", "Type of microcontroller: M68HC12 cmos\n"
              "Controller has 3 hardware element(s).\n"
              "   on cpu[0]\n"
              "   on simif[0]\n"
              "  off vcd[0]\n" },
  };
  for (auto &c : cases) {
    // The loud run must print the version line and then exactly what the quiet run prints. The
    // whole output is compared, so an extra line fails the test.
    session_result r = run_files(p, c.core, "conf\n", "", false);
    EXPECT_EQ(r.status, 0) << c.core;
    EXPECT_EQ(r.out, std::string("Vimtel version 0.9.12\n") + c.body) << c.core;
    r = run_files(p, c.core, "conf\n");
    EXPECT_EQ(r.out, c.body) << c.core;
    EXPECT_EQ(r.err, "") << c.core;
  }
}

TEST(ConfSession, TypesObjectsAndErrorClasses)
{
  loop_files p;
  // The lower-case word is the class's own setting, the capitals what holds in effect. An unset
  // class follows its parent: invalid_address and non_decoded are OFF here and turn ON below once
  // memory is on, with their own setting still unset.
  const std::string off = "error: non-classified [on/ON]\n"
                          "  error: unknown_code [off/OFF]\n"
                          "  error: memory [off/OFF]\n"
                          "    error: invalid_address [unset/OFF]\n"
                          "      error: non_decoded [unset/OFF]\n";
  const std::string on = "error: non-classified [on/ON]\n"
                         "  error: unknown_code [off/OFF]\n"
                         "  error: memory [on/ON]\n"
                         "    error: invalid_address [unset/ON]\n"
                         "      error: non_decoded [unset/ON]\n";
  for (const char *core : both_cores) {
    // The bad value and the unknown name each give one message and change nothing. Unsetting
    // non-classified leaves it listed as on/ON, and MEMORY in capitals still finds memory, so the
    // last listing equals the first.
    session_result r = run_files(p, core,
                                 "conf types\nconf objects\nshow error\nset error memory on\n"
                                 "show error\nset error memory maybe\nset error nosuch on\n"
                                 "set error non-classified unset\nset error MEMORY off\n"
                                 "show error\n");
    EXPECT_EQ(r.out,
              "Parameter           Family                        Subtype                       \n"
              "HC12                hc12                          cmos                          \n"
              "non-classified\n"
              "  unknown_code\n"
              "  memory\n"
              "    invalid_address\n"
              "      non_decoded\n" +
                off + on + "Bad value (maybe)\nError nosuch not found\n" + off)
      << core;
  }
}

TEST(ConfSession, ShowOptionWithItsPointerMasked)
{
  loop_files p;
  for (const char *core : both_cores) {
    session_result r = run_files(p, core, "show option xtal\nshow option nosuch\n");
    // The option's address can differ from run to run, so it is masked before the comparison. The
    // unknown option prints nothing: the output ends with xtal's user list.
    EXPECT_EQ(std::regex_replace(r.out, std::regex("\\(0x[0-9a-f]+\\)"), "(PTR)"),
              "56. xtal (PTR): 16000000.000 - Frequency of XTAL in Hz\n"
              "  Type: float\n"
              "  Hidden: False\n"
              "  Creator: \"Quillon\"\n"
              "  1 Users:\n"
              "     0. owner(s)=\"controller\"\n")
      << core;
  }
}

TEST(ConfSession, ShowConsoleOnACommandFileAndAnExecutedOne)
{
  loop_files p;
  for (const char *core : both_cores) {
    // Three listings result: the parent alone, both consoles while e.cmd runs, and the parent
    // again after it has ended.
    session_result r = run_files(p, core, "show console\nexec \"e.cmd\"\nshow console\n",
                                 "show console\n");
    // The executed file's console echoes its commands; its parent sleeps
    // (A) until it ends.
    const std::string alone = "0 console0 PrevQuit(-1) dfawie\n"
                              " <\"s.cmd\",file,FD,-1,non-tty,raw\n"
                              " >\"\",file,FD,-1,non-tty,raw\n";
    // Against the listing above, console0 changes only from a to A. The executed console differs
    // from it in W and E.
    const std::string both = "0 console0 PrevQuit(-1) dfAwie\n"
                             " <\"s.cmd\",file,FD,-1,non-tty,raw\n"
                             " >\"\",file,FD,-1,non-tty,raw\n"
                             "1 console1 PrevQuit(-1) dfaWiE\n"
                             " <\"e.cmd\",file,FD,-1,non-tty,raw\n"
                             " >\"\",file,FD,-1,non-tty,raw\n";
    const std::string out = descriptors_masked(r.out);
    // A match at position 0 means that the output starts with this text. The echoed command
    // carries the prompt of console 1.
    EXPECT_EQ(out.rfind(alone + "1> show console\n" + both, 0), 0u) << core << "\n" << out;
    // The first listing has no prompt before it and the second shows console0 with A, so only the
    // third can match. It proves that console1 has left the list and that its parent is awake.
    EXPECT_TRUE(has(out, "> " + alone)) << core << "\n" << out;   // after the exec
  }
}

// Every console makes its own "prompt" option: each sets its own by name.
TEST(ConfSession, EachConsoleSetsItsOwnPrompt)
{
  loop_files p;
  for (const char *core : both_cores) {
    // A command file's console does not echo by itself; echo_on makes console0 show its prompt
    // before each later command. The echo_on line itself is therefore missing from the output.
    session_result r = run_files(p, core,
                                 "set console echo_on\nset option prompt \"A> \"\n"
                                 "exec \"e.cmd\"\nset option prompt nobody x\nset option 999 1\n"
                                 "set option -1 1\n",
                                 "set option prompt \"E> \"\nget option prompt\n"
                                 "set option prompt console0 \"B> \"\n");
    const std::string out = r.out;
    // The console's number stands before the prompt text, so "A> " on console 0 shows as 0A>.
    // Console 1 starts with the default prompt, untouched by the change in console 0.
    EXPECT_EQ(out.rfind("0> set option prompt \"A> \"\n0A> exec \"e.cmd\"\n"
                        "1> set option prompt \"E> \"\n1E> get option prompt\n",
                        0),
              0u)
      << core << "\n" << out;
    // Option numbers are left open. Both options are listed by the one name, and console0's still
    // holds "A> " although console1 has just set its own.
    EXPECT_TRUE(std::regex_search(out, std::regex("\n[0-9]+\\. prompt\\(by console1\\): \"E> \" - "
                                                  "Prompt string of console1\n"
                                                  "[0-9]+\\. prompt\\(by console0\\): \"A> \" - "
                                                  "Prompt string of console0\n")))
      << out;
    // console0's prompt was set by the executed file.
    EXPECT_TRUE(has(out, "0B> set option prompt nobody x\nOption does not exist\n"
                         "0B> set option 999 1\nOption does not exist\n"
                         "0B> set option -1 1\nOption does not exist\n"))
      << core << "\n" << out;
  }
}

TEST(ConfSession, DownloadReadsTheRecordsThatFollowIt)
{
  loop_files p;
  for (const char *core : both_cores) {
    // Download takes the records from the lines after it in the same script and stops at their
    // end, so echo after is read as a command again. Run through dev, it has no lines to read and
    // gives an empty text.
    session_result r = run_files(p, core,
                                 "download\n" + p.hex + "echo after\ndev \"download\"\n"
                                 "dump rom 0xc000 0xc013\n");
    EXPECT_TRUE(has(r.out, "\n20 words loaded\nafter\ngot: \"\"\n")) << core << "\n" << r.out;
    // The dump shows that the bytes reached memory. The displacement 0xfa is -6, counted from the
    // next instruction at 0xc013, which gives 0xc00d, the INC.
    EXPECT_TRUE(has(r.out, "0xc010    04 30 fa          DBNE   A,$c00d")) << r.out;
    // The start-address record is known: no message.
    EXPECT_EQ(r.err, "") << core;
  }
}

// Loader messages go to the console that runs the command: into a string
// console's text, into a command's redirection.
TEST(ConfSession, LoaderMessagesGoToTheRunningConsole)
{
  loop_files p;
  for (const char *core : both_cores) {
    // The file is loaded first, then its 0x86 at 0xc008 is changed to 0x87, so each check has
    // exactly one difference to report. The second check finds it again, so checking leaves memory
    // as it is.
    session_result r = run_files(p, core,
                                 "file \"p.s19\" >load.txt\nset memory rom 0xc008 0x87\n"
                                 "dev \"check \\\"p.hex\\\"\"\ncheck \"p.s19\" >check.txt\n",
                                 "", false);
    EXPECT_EQ(contents(p.dir.at("load.txt")), "Loading from p.s19\n20 words read from p.s19\n")
      << core;
    // The string console keeps each text trimmed of its line end.
    EXPECT_TRUE(has(r.out, "got: \"Loading from p.hexDiff at 0000c008, FILE=00000086 "
                           "MEM=00000087\"\n"))
      << core << "\n" << r.out;
    // The S-record check ends with a count line, which the HEX check above does not print.
    EXPECT_EQ(contents(p.dir.at("check.txt")),
              "Loading from p.s19\nDiff at 0000c008, FILE=00000086 MEM=00000087\n"
              "20 words read from p.s19\n")
      << core;
    // Nothing may reach the error stream, even from the redirected commands.
    EXPECT_EQ(r.err, "") << core;
  }
}

// On a terminal: the modes set console switches, as show console sees
// them, and the hand-over of the terminal to an element's display.
TEST(ConfSession, ConsoleModesOnATerminal)
{
  // The echo makes the exit status visible on the screen, and the sleep keeps the pane open long
  // enough to read it.
  tmux_pane pane(cmdsession_path() + " --core da660 -q -D nowelcome -X 16M; echo EXIT=$?; sleep 60",
                 120, 60);
  ASSERT_TRUE(pane.started);
  ASSERT_TRUE(pane.wait_for("0> ")) << pane.text();
  // Types the line once the previous prompt shows, then waits for the
  // text it must print.
  auto line = [&](const std::string &text, const std::string &expected) {
    // Earlier answers stay on the screen, so waiting for the bare text could succeed at once on an
    // old one. With one cooked listing already shown, the next must bring the count to two.
    const int seen = tmux_pane::occurrences(pane.text(), tmux_pane::normal(expected));
    pane.type(text);
    pane.keys({ "Enter" });
    return pane.wait_for(expected, seen + 1);
  };
  // Only the last two flags and the input's mode vary; the output line reads raw in every mode.
  auto show = [](const char *flags, const char *editing) {
    return std::string("0> show console\n0 console0 PrevQuit(-1) dfaw") + flags +
           "\n <\"\",console,0,-1,tty," + editing + "(echo>1)\n >\"\",console,1,-1,tty,raw\n";
  };
  // The expected text ends with the next prompt, so the following line is typed only when the
  // console is ready for it.
  ASSERT_TRUE(line("show console", show("Ie", "cooked") + "0> ")) << pane.text();
  ASSERT_TRUE(line("set console raw", "0> set console raw\n0> ")) << pane.text();
  ASSERT_TRUE(line("show console", show("Ie", "raw") + "0> ")) << pane.text();
  // This spelling is the word the command takes here, and the listing after it reads cooked again.
  ASSERT_TRUE(line("set console coocked", "0> set console coocked\n0> ")) << pane.text();
  ASSERT_TRUE(line("show console", show("Ie", "cooked") + "0> ")) << pane.text();
  ASSERT_TRUE(line("set console raw", "0> set console raw\n0> ")) << pane.text();
  // A second way back from raw, with the same listing as the one before.
  ASSERT_TRUE(line("set console edited", "0> set console edited\n0> ")) << pane.text();
  ASSERT_TRUE(line("show console", show("Ie", "cooked") + "0> ")) << pane.text();
  // Without the interactive flag no prompt follows the answers.
  ASSERT_TRUE(line("set console interactive off", "0> set console interactive off\n")) << pane.text();
  // With no prompt before the command, show() does not fit. The text starts at the previous line
  // instead, which proves that nothing was printed between them.
  ASSERT_TRUE(line("show console",
                   "0> set console interactive off\nshow console\n0 console0 PrevQuit(-1) dfawie\n"
                   " <\"\",console,0,-1,tty,cooked(echo>1)\n >\"\",console,1,-1,tty,raw\n"))
    << pane.text();
  // The leading raw is the end of the previous listing, so again no prompt may come before this
  // command. The prompt returns after it.
  ASSERT_TRUE(line("set console interactive on", "raw\nset console interactive on\n0> ")) << pane.text();
  // The element's display takes the terminal and the console ends;
  // closing the display gives the terminal to a new console.
  ASSERT_TRUE(line("set console xtboot",
                   "0> set console xtboot\nConverting console to display of xtboot[0]...\n"
                   "[^s] Start/stop  [^t] reseT  [^q] Quit  [^o] clOse  [^l] redraw  Stop\n"
                   "[^n] chaNge display  Time:" + std::string(39, ' ') + "xtboot[0]"))
    << pane.text();
  ASSERT_TRUE(pane.wait_for("DA660 partial peripherals")) << pane.text();
  // Control-O is the close key that the display's own header names.
  pane.keys({ "C-o" });
  ASSERT_TRUE(pane.wait_for("Closing display.")) << pane.text();
  ASSERT_TRUE(pane.wait_for("1>")) << pane.text();
  // The closed display is still listed, with both streams empty, beside the new console 1.
  ASSERT_TRUE(line("show console", "xtboot[0] (0) dfaWie\n <\n >\n")) << pane.text();
  ASSERT_TRUE(pane.wait_for(" console1 PrevQuit(-1) dfawIe\n"
                            " <\"\",console,0,-1,tty,cooked(echo>1)\n"
                            " >\"\",console,1,-1,tty,raw\n1> "))
    << pane.text();
  // The screen still holds old listings of console0, so only the text from the last show console
  // on is searched.
  const std::string last = pane.text().substr(pane.text().rfind("show console"));
  EXPECT_FALSE(has(last, "console0")) << last;
  // The status comes from the shell's echo after the program has ended.
  ASSERT_TRUE(line("kill", "EXIT=0")) << pane.text();
}

}  // namespace
