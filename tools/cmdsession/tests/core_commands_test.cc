// Console sessions of the driver's console program on the GNU-assembled
// test program, the same lines on both cores: stepping and running, the
// application's commands, memory display.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "console/tests/hc12_program.h"
#include "tools/cmdsession/tests/core_session.h"

namespace {

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// The program's set-up: 77 instructions leave the PC at the NOP at 0xc018
// with the stack and index registers on cleared RAM. Its lines differ
// between the cores (the DA660 has its registers at 0); "ready" ends them.
const std::string set_up = "pc 0xc000\nstep 77\necho ready\n";

// The lines after the set-up on the program, run on both cores; both must
// print the same (but for the host's time). The DA660's output.
std::string on_both(const std::string &script, int *status = nullptr,
                    const std::vector<std::string> &extra = {}, const char *cwd = nullptr,
                    bool quiet = true)
{
  std::string first;
  for (const char *core : both_cores) {
    std::vector<std::string> args = extra;
    args.push_back(the_program().hex);
    session_result r = run_script(core, set_up + script, args, cwd, quiet);
    const size_t at = r.out.find("ready\n");
    EXPECT_NE(at, std::string::npos) << core << "\n" << r.out << r.err;
    std::string after = at == std::string::npos ? r.out : r.out.substr(at + 6);
    // The host's time is the one line a run prints differently each time.
    after = std::regex_replace(after, std::regex("\nHost usage: [^\n]*"), "\nHost usage: -");
    if (status)
      *status = r.status;
    EXPECT_EQ(r.status, 0) << core;
    if (core == both_cores[0])
      first = after;
    else
      EXPECT_EQ(after, first) << "the cores differ on:\n" << script;
  }
  return first;
}

// The stop lines of a run's output, in order.
std::vector<std::string> stop_lines(const std::string &out)
{
  std::vector<std::string> lines;
  const std::regex stop("(^|\n)(Stop at [^\n]*)");
  const std::sregex_iterator end;
  for (auto i = std::sregex_iterator(out.begin(), out.end(), stop); i != end; ++i)
    lines.push_back((*i)[2]);
  return lines;
}

using lines = std::vector<std::string>;

TEST(Sessions, StepCountsTheirInstructionsAndCycles)
{
  // Cycles from the CPU12 definition: NOP 1, JSR extended 4, RTS 5, LDAA and
  // LDAB immediate 1; a count of 0 or below runs one instruction.
  const std::string out =
    on_both("step\nstep\nstep 3\nstep 0\nstep -3\nstep 3 parsecs\nstep 5 10\n");
  EXPECT_EQ(stop_lines(out), (lines{ "Stop at 0x00c019: (109) stepped 1 ticks",
                                     "Stop at 0x00c025: (109) stepped 4 ticks",
                                     "Stop at 0x00c01d: (109) stepped 7 ticks",
                                     "Stop at 0x00c01f: (109) stepped 1 ticks",
                                     "Stop at 0x00c021: (109) stepped 1 ticks" }))
    << out;
  // The call pushed its return address 0xc01c below the stack's cleared
  // bytes; the index registers show theirs.
  EXPECT_TRUE(has(out, "\nSP= 0x080e c0 1c 00 00 00 00 00 00 ........\n")) << out;
  EXPECT_TRUE(has(out, "\nIX= 0x0800 00 00 00 00 00 00 00 00 ........\n")) << out;
  EXPECT_TRUE(has(out, "\nIY= 0x0800 00 00 00 00 00 00 00 00 ........\n")) << out;
  EXPECT_TRUE(has(out, "\nSP= 0x0810 00 00 00 00 00 00 00 00 ........\n")) << out;
  EXPECT_TRUE(out.size() > 28 && out.substr(out.size() - 28) == "Unknown unit.\nUnknown unit.\n")
    << out;
}

TEST(Sessions, RunToAnAddressNextAndTheirBreakpoints)
{
  std::string out = on_both("run 0xc000 0xc01d\ninfo breakpoints\n");
  EXPECT_EQ(out.rfind("Simulation started, PC=0x00c000\n", 0), 0u) << out;
  EXPECT_EQ(stop_lines(out), (lines{ "Stop at 0x00c01d: (104) Breakpoint" })) << out;
  // The temporary breakpoint is gone: the list has its header alone.
  EXPECT_TRUE(has(out, "F 0x00c01d\nNum Type       Disp Hit   Cnt   Address  Cond\n")) << out;
  EXPECT_EQ(out.substr(out.size() - 46), "Num Type       Disp Hit   Cnt   Address  Cond\n");

  // Equal addresses: the PC moves to the start and nothing runs.
  out = on_both("run 0xc01d 0xc01d\npc\n");
  EXPECT_EQ(out.rfind("Addresses must be different.\n0xc01d    86 41 ", 0), 0u) << out;
  EXPECT_EQ(out.find("Stop at"), std::string::npos) << out;

  // next over the NOP is a step, over the call a run to its return.
  out = on_both("next\nnext\nnext\ninfo breakpoints\n");
  EXPECT_EQ(stop_lines(out), (lines{ "Stop at 0x00c019: (109) stepped 1 ticks",
                                     "Stop at 0x00c01c: (104) Breakpoint",
                                     "Stop at 0x00c01d: (109) stepped 1 ticks" }))
    << out;
  EXPECT_EQ(out.substr(out.size() - 46), "Num Type       Disp Hit   Cnt   Address  Cond\n");
}

TEST(Sessions, StepByTimeStopsAtTheFirstInstructionEndPastItsTicks)
{
  // A branch onto itself at 0xc01d (3 cycles); 10 ms at 16 MHz are 160000
  // ticks. A run that is not quiet reports what it simulated.
  const std::string out =
    on_both("fill rom 0xc01d 0xc01d 0x20\nfill rom 0xc01e 0xc01e 0xfe\nstep 10 ms\n", nullptr,
            {}, nullptr, false);
  EXPECT_EQ(stop_lines(out), (lines{ "Stop at 0x00c01d: (104) Breakpoint" })) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("\nSimulated ([0-9]+) ticks"))) << out;
  const unsigned long ticks = std::stoul(m[1]);
  EXPECT_GE(ticks, 160000u);
  EXPECT_LT(ticks, 160003u);
}

TEST(Sessions, StopWhileStoppedAndEmulationToTheBackgroundInstruction)
{
  std::string out = on_both("stop\n");
  EXPECT_EQ(out.rfind("0xc018    a7 ", 0), 0u) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;   // that line alone

  out = on_both("emulation\necho after\n");
  EXPECT_EQ(stop_lines(out), (lines{ "Stop at 0x00c023: (106) Invalid instruction 0x0000" }))
    << out;
  EXPECT_EQ(out.substr(out.size() - 6), "after\n");
}

TEST(Sessions, ApplicationCommands)
{
  temp_dir dir;
  const std::string out =
    on_both("echo a \"b c\" 5\nprint a\necho\nversion\nexpression /x 10 20\nlet /x\njaj\n"
            "dev \"version\"\njaj 0 1\nstep\njaj 0 0\n",
            nullptr, {}, dir.path.c_str());
  EXPECT_EQ(out.substr(0, out.find("\nStop at")),
            "a b c 5\na\n0.9.12\na\n20\n0 0\ngot: \"0.9.12\"\n0 1\n")
    << out;
  EXPECT_EQ(out.substr(out.size() - 4), "0 0\n") << out;
  // Both cores wrote the same file: the addresses of the instructions run
  // with the switch on.
  const std::string text = contents(dir.at("addr.txt"));
  EXPECT_TRUE(has(text, " 0x00c018\n")) << text;
}

TEST(Sessions, ExecOfAMissingFileAndOfAFileThatQuits)
{
  temp_dir dir;
  dir.file("q.cmd", "echo in the file\nquit\necho never\n");
  dir.file("quit.cmd", "quit\n");
  for (const char *core : both_cores) {
    session_result r =
      run_script(core, "exec \"/nonexistent/none.cmd\"\necho one\n", {}, dir.path.c_str());
    EXPECT_EQ(r.status, 0) << core;
    EXPECT_EQ(r.out, "one\n") << core;
    EXPECT_EQ(r.err, "Error opening file: /nonexistent/none.cmd\n") << core;
    // The file runs to its quit, which ends its own console only: the
    // program goes on with the line after the exec.
    r = run_script(core, "exec \"q.cmd\"\necho after\nexec \"quit.cmd\"\necho last\n", {},
                   dir.path.c_str());
    EXPECT_EQ(r.status, 0) << core;
    EXPECT_EQ(r.out, "1> echo in the file\nin the file\n1> quit\n1> after\n1> quit\n1> last\n")
      << core;
    EXPECT_EQ(r.err, "") << core;
  }
}

TEST(Sessions, DumpContinuesAndRefusesRangesOverTwoSpaces)
{
  // 10 instructions from where the previous dump of the code memory ended;
  // the addresses as the GNU disassembler lists the program.
  std::string out = on_both("dump rom 0xc000 0xc009\ndump\n");
  std::vector<std::string> starts;
  for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1)
    starts.push_back(out.substr(at, 6));
  EXPECT_EQ(starts, (lines{ "0xc000", "0xc005", "0xc008", "0xc00a", "0xc00d", "0xc00f", "0xc012",
                            "0xc015", "0xc018", "0xc019", "0xc01c", "0xc01d", "0xc01f" }))
    << out;
  out = on_both("memory create chip other 16\nmemory create addressspace far 16\n"
                "memory create addressdecoder far 0 15 other 0\ndump 0xc000 far[2]\n");
  EXPECT_EQ(out, "Start and end must be in the same address space\n");
}

TEST(Sessions, VariablesInExpressionsNameTheirCell)
{
  // A variable's name reads as its cell; its bit range is not used there,
  // and a field of it is written out: 0xa8's bits 7 to 3 are 21.
  const std::string out =
    on_both("var v rom 0x900 7 3\nfill rom 0x900 0x900 0xa8\nexpression v\nexpression v[7:3]\n"
            "expression v.3\nv[7:3] = 10\nexpression /x v\nrmvar v\nexpression v\n");
  EXPECT_EQ(out, "168\n21\n1\n80\n50\nParser error: syntax error\n0\n") << out;
}

TEST(Sessions, IntelHexDumpGivesTheProgramBack)
{
  temp_dir dir;
  const std::string want = contents(the_program().bin);
  char line[256];
  snprintf(line, sizeof line, "dump /i rom 0xc000 0x%x >%s\n", unsigned(0xc000 + want.size() - 1),
           dir.at("out.hex").c_str());
  EXPECT_EQ(on_both(line), "");
  shell("m68hc11-objcopy -I ihex -O binary '" + dir.at("out.hex") + "' '" + dir.at("out.bin") +
        "'");
  EXPECT_EQ(contents(dir.at("out.bin")), want);
}

}  // namespace
