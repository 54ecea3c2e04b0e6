// Command bodies on a small program assembled by the GNU tools, on both
// cores: running, stepping, the application's commands, memory display,
// search and reshaping, variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <pty.h>
#include <unistd.h>

#include "console/tests/cmd_session.h"
#include "console/tests/hc12_program.h"
#include "framework/brk.h"
#include "framework/memory.h"
#include "console/cmd.h"
#include "console/cmdline.h"
#include "console/stream.h"
#include "framework/vars.h"

namespace {

// A session with the test program in memory and the program counter at its first instruction. The
// counter is set after the file is read, so that every test starts from 0xc000.
struct loaded : cmd_session
{
  explicit loaded(core c, std::vector<const char *> args = {"Quillon", "-q", "-X", "16M"})
    : cmd_session(c, args)
  {
    uc()->read_file(chars(the_program().hex.c_str()), nullptr, false);
    uc()->PC = 0xc000;
  }
};

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// The tests of this suite run once for each core and expect the same addresses from both, so an
// expectation changed for one core has to hold for the other.
class Running : public ::testing::TestWithParam<core>
{};

// The first instructions are at 0xc000, 0xc005, 0xc008, 0xc00a and 0xc00d, and the last of them
// branches back to 0xc008. Three steps from 0xc005 therefore end at 0xc00d, and one more returns
// to 0xc008.
TEST_P(Running, StepCountsAndStopReports)
{
  loaded s(GetParam());
  std::string out = s.run("step");
  EXPECT_TRUE(has(out, "Stop at 0x00c005: (109)")) << out;
  out = s.run("step 3");
  EXPECT_TRUE(has(out, "Stop at 0x00c00d: (109)")) << out;
  // A count below one still executes one instruction: 0 moves from 0xc00d to 0xc008, and -3 moves
  // on to 0xc00a.
  EXPECT_TRUE(has(s.run("step 0"), "Stop at 0x00c008: (109)"));
  EXPECT_TRUE(has(s.run("s -3"), "Stop at 0x00c00a: (109)"));
  EXPECT_TRUE(has(s.run("step foo"), "Stop at 0x00c00d: (109)"));   // a word counts 0: one
  EXPECT_EQ(s.run("step 3 parsecs"), "Unknown unit.\n");
  EXPECT_EQ(s.run("step 5 10"), "Unknown unit.\n");
  // The two refused lines executed nothing; the counter is where the last good step left it.
  EXPECT_EQ(s.uc()->PC, 0xc00du);
}

TEST_P(Running, RunToAStopAddressLeavesNoBreakpoint)
{
  loaded s(GetParam());
  std::string out = s.run("run 0xc000 0xc01d");
  // Searching backwards from position 0 can only match at the start, so this asks whether the
  // output begins with the text.
  EXPECT_EQ(out.rfind("Simulation started, PC=0x00c000\n", 0), 0u) << out;
  EXPECT_TRUE(has(out, "Stop at 0x00c01d: (104)")) << out;
  // The breakpoint that ended the run was temporary and must be gone afterwards.
  EXPECT_EQ(s.uc()->fbrk->count, 0);
  EXPECT_EQ(s.run("run 0x100 0x100"), "Addresses must be different.\n");
  // Equal addresses are refused only after the start address went into the program counter. The
  // two malformed lines below leave it at 0x100, so both addresses are converted before it is
  // written.
  EXPECT_EQ(s.uc()->PC, 0x100u);
  EXPECT_FALSE(s.app.sim->running());
  EXPECT_EQ(s.run("run nosuch"), "Error: wrong start address\n");
  EXPECT_EQ(s.run("run 0xc000 nosuch"), "Error: wrong end address\n");
  EXPECT_EQ(s.uc()->PC, 0x100u);
}

TEST_P(Running, AFixedBreakpointAtTheStopAddressIsUsedAsItIs)
{
  loaded s(GetParam());
  cl_uc *uc = s.uc();
  // Set by hand at the very address the command will stop at; afterwards there must still be one
  // breakpoint, with its kind unchanged, neither doubled by the command nor removed with it.
  uc->fbrk->add_bp(new cl_fetch_brk(uc->rom(), uc->next_brk_number(), 0xc01d, 0, 1));
  std::string out = s.run("go 0xc000 0xc01d");
  EXPECT_TRUE(has(out, "Stop at 0x00c01d: (104)")) << out;
  ASSERT_EQ(uc->fbrk->count, 1);
  EXPECT_EQ(static_cast<cl_brk *>(uc->fbrk->at(0))->kind, 0);
}

TEST_P(Running, NextStepsOverTheCallAndLikeStepElsewhere)
{
  loaded s(GetParam());
  // Brings the program to the call at 0xc019. The call is three bytes long, so stepping over it
  // has to stop at 0xc01c.
  s.run("step 78");
  ASSERT_EQ(s.uc()->PC, 0xc019u);
  std::string out = s.run("next");
  EXPECT_TRUE(has(out, "Stop at 0x00c01c: (104)")) << out;
  EXPECT_EQ(s.uc()->fbrk->count, 0);
  // No call here, so a plain step is made; the stop reports (109), as step does, while stepping
  // over the call reported (104), as a run to an address does.
  out = s.run("n");
  EXPECT_TRUE(has(out, "Stop at 0x00c01d: (109)")) << out;
}

TEST_P(Running, EmulationEndsAtBgndAndTheNextLineRuns)
{
  loaded s(GetParam());
  std::string out = s.run("emulation");
  // Either of two neighbouring addresses is accepted, so the test does not pin down which of them
  // the counter holds after the instruction.
  EXPECT_TRUE(has(out, "Stop at 0x00c024: (106)") || has(out, "Stop at 0x00c023: (106)")) << out;
  EXPECT_EQ(s.run("echo after"), "after\n");
}

TEST_P(Running, StopWhileStoppedPrintsTheInstructionLine)
{
  loaded s(GetParam());
  std::string out = s.run("stop");
  EXPECT_TRUE(has(out, "c000")) << out;
  EXPECT_FALSE(s.app.sim->running());
}

TEST_P(Running, StepInMillisecondsStopsAtTheFirstInstructionEndPastTheTicks)
{
  loaded s(GetParam(), {"Quillon", "-X", "16M"});
  // A loop that never ends: bra to itself after the set-up.
  s.uc()->rom()->write(0xc01d, 0x20);
  // The offset 0xfe is -2, counted from the next instruction at 0xc01f, which leads back to
  // 0xc01d.
  s.uc()->rom()->write(0xc01e, 0xfe);
  std::string out = s.run("step 10 ms");
  const size_t at = out.find("Simulated ");
  ASSERT_NE(at, std::string::npos) << out;
  // The number starts after the ten characters of "Simulated ".
  const unsigned long ticks = std::stoul(out.substr(at + 10));
  // 10 ms at 16 MHz is 0.01 * 16000000 = 160000 ticks. The run stops only at the end of an
  // instruction, so it may go over, but by less than 8 ticks.
  EXPECT_GE(ticks, 160000u);
  EXPECT_LT(ticks, 160000u + 8);
}

INSTANTIATE_TEST_SUITE_P(Cores, Running, ::testing::Values(core::da660, core::hc12));

TEST(ApplicationCommands, EchoVersionExpressionJaj)
{
  cmd_session s(core::hc12);
  // Arguments are joined by single blanks, and the quotes around a string are not printed.
  EXPECT_EQ(s.run("echo a \"b c\" 5"), "a b c 5\n");
  EXPECT_EQ(s.run("print a"), "a\n");
  EXPECT_EQ(s.run("echo"), "");
  EXPECT_EQ(s.run("version"), "0.9.12\n");
  // The format applies only to the expression that follows it: 10 is printed as a in hexadecimal,
  // then 20 in decimal again. A format without an expression prints nothing.
  EXPECT_EQ(s.run("expression /x 10 20"), "a\n20\n");
  EXPECT_EQ(s.run("let /x"), "");
  EXPECT_EQ(s.run("expression"), "");
  EXPECT_EQ(s.run("jaj"), "0 0\n");
}

TEST(ApplicationCommands, JajRecordsEveryAddressInTheWorkingDirectory)
{
  temp_dir dir;
  char old[4096];
  // The record goes to addr.txt in the working directory, which belongs to the whole process, so
  // the old one is kept and put back for the tests that follow.
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  {
    // The inner scope ends the session before the file is read.
    loaded s(core::hc12);
    EXPECT_EQ(s.run("jaj 0 1"), "0 1\n");
    s.run("step 2");
    EXPECT_EQ(s.run("jaj 0 0"), "0 0\n");
  }
  ASSERT_EQ(chdir(old), 0);
  // Two steps were recorded, so the addresses of the first two instructions must be there.
  const std::string text = contents(dir.at("addr.txt"));
  EXPECT_TRUE(has(text, " 0x00c000\n")) << text;
  EXPECT_TRUE(has(text, " 0x00c005\n")) << text;
}

TEST(ApplicationCommands, ExecAddsACommandFileConsoleWithoutBannerOrInteraction)
{
  temp_dir dir;
  const std::string file = dir.at("s.cmd");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // exec opens it.
  std::ofstream(file) << "quit\n";
  cmd_session s(core::hc12);
  const int before = s.app.commander->cons->count;
  EXPECT_EQ(s.run("exec \"" + file + "\""), "");
  ASSERT_EQ(s.app.commander->cons->count, before + 1);
  // A new console goes to the end of the list, which is how the test gets hold of it.
  cl_console_base *fc =
    static_cast<cl_console_base *>(s.app.commander->cons->at(s.app.commander->cons->count - 1));
  EXPECT_FALSE(fc->is_interactive());
  EXPECT_TRUE(fc->get_flag(CONS_NOWELCOME));
  s.app.commander->delete_console(fc);   // before the console it returns to
}

TEST(ApplicationCommands, DevExecKill)
{
  cmd_session s(core::hc12);
  // This command writes to the standard output of the process and not to the console, so the
  // output of the session is ignored and the stream is captured.
  testing::internal::CaptureStdout();
  s.run("dev \"version\"");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "got: \"0.9.12\"\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.run("exec \"/nonexistent/none.cmd\""), "");
  // The failure to open a file appears on standard error alone; the console shows nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file: /nonexistent/none.cmd\n");
  EXPECT_TRUE(has(s.run("exec"), "exec \"file\""));
  cl_cmdline line(&s.app, "kill", s.out->console);
  line.init();
  // The line has to be split into words before the command set can look up the command.
  line.split();
  cl_cmd *kill = s.set()->find_cmd(&line);
  ASSERT_TRUE(kill);
  // Called directly to see the return value 1; the command only raises the quit bit in the
  // simulator state.
  EXPECT_EQ(kill->work(&s.app, &line, s.out->console), 1);
  EXPECT_TRUE(s.app.sim->state & SIM_QUIT);
}

class Memory : public ::testing::TestWithParam<core>
{};

TEST_P(Memory, DumpForms)
{
  loaded s(GetParam());
  std::string out = s.run("dump /q rom");
  EXPECT_EQ(out, "Error: unknown format option 'q'\n");
  out = s.run("dump /x rom 0xc027 0xc02e");
  // Five zero bytes come first, then the text "AaA" at 0xc02c to 0xc02e.
  EXPECT_TRUE(has(out, "AaA")) << out;
  EXPECT_TRUE(has(s.run("dch 0xc000 0xc00f"), "18 0b 00 00 3c")) << "";
  out = s.run("dump rom 0xc000");
  EXPECT_TRUE(has(out, "c000") && has(out, "c025") && !has(out, "c041")) << out;
  out = s.run("dump 0xc000 0xc004");   // two code locations
  EXPECT_TRUE(has(out, "c000") && !has(out, "c005")) << out;
  EXPECT_EQ(s.run("disassemble 1 2"), "Removed command, use \"dc\" instead\n");
  EXPECT_EQ(s.run("analyze"), "Removed command\n");
  EXPECT_TRUE(has(s.run("dump rom nosuch"), "Dump memory of specified type"));
}

TEST_P(Memory, DumpAsIntelHexGivesTheProgramBack)
{
  loaded s(GetParam());
  temp_dir dir;
  const std::string hex = dir.at("out.hex"), bin = dir.at("out.bin");
  const std::string want = contents(the_program().bin);
  char line[256];
  // Both ends of a range are included, hence the minus one: an image of 0x2f bytes ends at 0xc02e.
  // The last word sends the output to a file.
  snprintf(line, sizeof line, "dump /i rom 0xc000 0x%x >%s", unsigned(0xc000 + want.size() - 1),
           hex.c_str());
  s.run(line);
  // An outside tool turns the dump back into bytes, so the format is judged independently of the
  // program's own reader. Binary output starts at the lowest address, which makes it comparable
  // with the original image.
  shell("m68hc11-objcopy -I ihex -O binary '" + hex + "' '" + bin + "'");
  EXPECT_EQ(contents(bin), want);
}

TEST_P(Memory, DcContinuesAndChecksTheEnd)
{
  loaded s(GetParam());
  const std::string first = s.run("dc");
  EXPECT_TRUE(has(first, "c000")) << first;
  // Without arguments the listing goes on from where the last one ended.
  const std::string second = s.run("dc");
  EXPECT_FALSE(has(second, "c000")) << second;
  // With no end given, the default one would lie past 0xffff, and that is an error, not a
  // shortened listing. The same start with an explicit end at 0xffff works.
  EXPECT_EQ(s.run("dc 0xfff0"), "Error: end address is too high\n");
  EXPECT_EQ(s.run("dc 0x10000"), "Error: start address is too high\n");
  EXPECT_NE(s.run("dc 0xfff0 0xffff"), "");
}

TEST_P(Memory, FillWhereHole)
{
  loaded s(GetParam());
  EXPECT_EQ(s.run("fill rom 0x10 0x0f 0"), "");
  EXPECT_EQ(s.run("where rom"),
            "where memory_type data...\n" + std::string(20, ' ') + "Case unsensitive search for data\n");
  EXPECT_EQ(s.run("where rom \"\""), "Error: nothing to search for\n");
  // The lower case command ignores case, so 0x41 also finds the 0x61 at 0xc02d; the capitalized
  // one below finds only the exact bytes.
  std::string out = s.run("where rom 0x41");
  EXPECT_TRUE(has(out, "c02c")) << out;
  EXPECT_TRUE(has(out, "c02d")) << out;
  EXPECT_TRUE(has(out, "c02e")) << out;
  out = s.run("Where rom 0x41");
  EXPECT_TRUE(has(out, "c02c") && has(out, "c02e") && !has(out, "c02d")) << out;
  // The search advances by one cell after a match: two zeros fit into five at 5 - 2 + 1 = 4
  // places.
  out = s.run("Where rom 0 0");   // overlapping matches in the five zeros at 0xc027
  for (const char *a : {"c027", "c028", "c029", "c02a"})
    EXPECT_TRUE(has(out, a)) << a << out;
  EXPECT_EQ(s.run("hole rom 4 0xa7").find("c021"), std::string::npos);
  EXPECT_EQ(s.run("fill rom 0xc027 0xc02b 0x11"), "");
  EXPECT_EQ(s.uc()->rom()->get(0xc02b), 0x11u);
  // The end of the range is filled too, but the cell after it keeps its value.
  EXPECT_EQ(s.uc()->rom()->get(0xc02c), 0x41u);
}

TEST(MemoryHole, RunsOfAtLeastTheMinimumAfterTheFirstCell)
{
  loaded s(core::hc12);
  // The bare core's code memory is zero outside the program: runs are
  // reported with their first address and count; 0xc027's five zeros count 4.
  s.run("fill rom 0 0xbfff 0x55");
  // With both sides filled, only the program's own bytes from 0xc000 to 0xc02e can hold zeros, so
  // one run is left to report.
  s.run("fill rom 0xc02f 0xffff 0x55");
  EXPECT_EQ(s.run("hole rom 4 0"), "0xc027 4\n");
  EXPECT_EQ(s.run("hole rom 5 0"), "");
  // The memory and the value may be left out; the result is the same as with rom and 0.
  EXPECT_EQ(s.run("hole 4"), "0xc027 4\n");
}

TEST(MemoryOnATerminal, BinaryDumpIsRefusedOnATty)
{
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  loaded s(core::hc12);
  // This console is not in the commander's list; the commands are handed to it directly, and the
  // test deletes it itself.
  cl_console *tty = new cl_console(nullptr, new_fd_io(slave, "w"), &s.app);
  tty->set_flag(CONS_NOWELCOME, true);
  tty->init();
  s.app.exec_command_on(chars("dump /b rom 0 15"), tty);
  // Marks the end of the output, so the loop below can stop without another read that might wait
  // for more.
  s.app.exec_command_on(chars("echo end"), tty);
  delete tty;
  std::string got;
  char buf[256];
  // A read may return only part of the output, so pieces are gathered until the marker shows up or
  // reading fails.
  while (got.find("end") == std::string::npos) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0)
      break;
    got.append(buf, size_t(n));
  }
  close(master);
  EXPECT_EQ(got.substr(0, got.find("end")), "Error: binary format not supported on tty\n") << got;
}

INSTANTIATE_TEST_SUITE_P(Cores, Memory, ::testing::Values(core::da660, core::hc12));

}  // namespace
