// Breakpoints, displays, state, loading and the other debugger commands on
// a small counting loop assembled by the GNU tools, on both cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/tests/cmd_session.h"
#include "framework/brk.h"
#include "framework/errors.h"
#include "framework/hw.h"
#include "framework/memory.h"

namespace {

struct temp_folder
{
  temp_folder()
  {
    // mkdtemp writes the name it chose over the six X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char t[] = "/tmp/cmddebugXXXXXX";
    path = mkdtemp(t) ? t : "/tmp";
  }
  ~temp_folder() { std::filesystem::remove_all(path); }
  std::string at(const std::string &name) const { return path + "/" + name; }
  std::string path;
};

void shell(const std::string &command)
{
  // A failing command is reported with its full text, but the test goes on, since EXPECT_EQ does
  // not return from the function.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::string bytes_of(const std::string &path)
{
  // Binary mode keeps the bytes unchanged for the comparisons. A file that can't be opened gives
  // an empty string and no error, which is why callers check for an empty result before they
  // compare.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// 0xC000: COP off, a stack, A = 5, then five passes of the loop at 0xC00D
// (INC 0x0800 at 0xC00D, DBNE A at 0xC010), BGND at 0xC013; at 0xC014 X =
// 1000 and a DBNE X onto itself at 0xC017.
const char *const loop_source = R"(
        .text
start:  movb  #0, 0x3c
        lds   #0x1000
        ldaa  #5
        clr   0x0800
loop:   inc   0x0800
        dbne  a, loop
        bgnd
spin:   ldx   #1000
self:   dbne  x, self
        bgnd
)";

// Assembles and links the loop once and writes it out in three forms. Intel hex and S-records are
// for the loaders under test, and the raw binary is the reference that memory is compared with.
// All come from one ELF file, so they hold the same program.
struct loop_program
{
  loop_program()
  {
    // The temporary stream is closed at the end of the statement, before the assembler reads the
    // file.
    std::ofstream(dir.at("p.s")) << loop_source;
    const std::string elf = dir.at("p.elf");
    shell("m68hc11-as -m68hc12 -o '" + dir.at("p.o") + "' '" + dir.at("p.s") + "'");
    shell("m68hc11-ld -m m68hc12elf -Ttext 0xc000 -o '" + elf + "' '" + dir.at("p.o") +
          "'");
    hex = dir.at("p.hex");
    srec = dir.at("p.s19");
    bin = dir.at("p.bin");
    shell("m68hc11-objcopy -O ihex '" + elf + "' '" + hex + "'");
    shell("m68hc11-objcopy -O srec '" + elf + "' '" + srec + "'");
    shell("m68hc11-objcopy -O binary '" + elf + "' '" + bin + "'");
  }
  temp_folder dir;
  std::string hex, srec, bin;
};

loop_program &the_loop()
{
  // A local static is built at the first call and kept until the program exits, so the tools run
  // once for the tests that share it and the folder goes away at exit. Tests must not change these
  // files.
  static loop_program p;
  return p;
}

// A session with the loop loaded and the program counter on its first instruction. Memory belongs
// to the session, so a test that needs a fresh start makes another on_loop.
struct on_loop : cmd_session
{
  explicit on_loop(core c) : cmd_session(c)
  {
    uc()->read_file(chars(the_loop().hex.c_str()), nullptr, false);
    uc()->PC = 0xc000;
  }
};

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

class Breakpoints : public ::testing::TestWithParam<core>
{};

TEST_P(Breakpoints, MakingListingAndRefusals)
{
  on_loop s(GetParam());
  EXPECT_EQ(s.run("info breakpoints"), "Num Type       Disp Hit   Cnt   Address  Cond\n");
  std::string out = s.run("break 0xc00d");
  EXPECT_EQ(out.rfind("Breakpoint 1 at 0x00c00d (cond=\"\")\n", 0), 0u) << out;
  EXPECT_TRUE(has(out, "INC")) << out;
  // A refused breakpoint uses up no number: after this duplicate and the hit count that is too
  // big, the next one made is number 2. The largest hit count taken is 99999.
  EXPECT_EQ(s.run("break 0xc00d"), "Breakpoint at 0x00c00d is already set.\n");
  EXPECT_EQ(s.run("break 0xc010 100000"), "Hit value 100000 is too big.\n");
  EXPECT_TRUE(has(s.run("tbreak 0xc010 99999"), "Breakpoint 2 at 0x00c010")) << out;
  // "if" introduces a condition and its text is stored without being checked, so even "x" is
  // taken. Another word in that place, such as "when", still gives a breakpoint, but one with an
  // empty condition.
  EXPECT_TRUE(has(s.run("break 0xc005 3 if x"), "Breakpoint 3 at 0x00c005 (cond=\"x\")"));
  EXPECT_TRUE(has(s.run("break 0xc008 3 when x"), "Breakpoint 4 at 0x00c008 (cond=\"\")"));
  EXPECT_EQ(s.run("var v"), "");
  // One command makes two event breakpoints on the variable's cell, one for reads and one for
  // writes. They are numbers 5 and 6 in the list below, and the next line adds number 7.
  EXPECT_EQ(s.run("break v"), "");
  EXPECT_EQ(s.run("break rom x 0x100"), "");
  // Fetch breakpoints are listed before event breakpoints. An empty condition shows as true, and
  // the condition that can't be parsed shows as false.
  EXPECT_EQ(s.run("info bp"),
            "Num Type       Disp Hit   Cnt   Address  Cond\n"
            "1   fetch      keep 1     1     0x00c00d true  \n"
            "2   fetch      del  99999 99999 0x00c010 true  \n"
            "Parser error: syntax error\n"   // the condition, evaluated for the list
            "3   fetch      keep 3     3     0x00c005 false      cond=\"x\"\n"
            "4   fetch      keep 3     3     0x00c008 true  \n"
            "5   event      keep 1     1     0x000000 read\n"
            "6   event      keep 1     1     0x000000 write\n"
            "7   event      keep 1     1     0x000100 access\n");
  EXPECT_EQ(s.run("clear"), "No breakpoint at this address.\n");
  EXPECT_EQ(s.run("clear 0x10 0x20"), "No breakpoint at 0x000010\nNo breakpoint at 0x000020\n");
  // The word that is not an address ends the command silently. 0xc008 in front of it is cleared,
  // but 0x10 behind it is not looked at, or its "No breakpoint" line would be printed.
  EXPECT_EQ(s.run("clear 0xc008 nosuch 0x10"), "");
  EXPECT_FALSE(s.uc()->fbrk->bp_at(0xc008));
  // The unknown number 42 gives the error but does not stop the command. Number 4 is already gone,
  // so deleting 3 leaves fetch breakpoints 1 and 2, and deleting 5 leaves event breakpoints 6 and
  // 7.
  EXPECT_EQ(s.run("delete 3 42 5"), "Error\n");
  EXPECT_EQ(s.uc()->fbrk->count, 2);
  EXPECT_EQ(s.uc()->ebrk->count, 2);
  EXPECT_EQ(s.run("delete"), "");
  EXPECT_EQ(s.uc()->fbrk->count + s.uc()->ebrk->count, 0);
  // With both lists empty, numbering starts again at 1.
  EXPECT_TRUE(has(s.run("break 0xc00d"), "Breakpoint 1 at"));
  EXPECT_EQ(s.run("break").rfind("break addr [hit [if expr]] | break mem_type", 0), 0u);
}

TEST_P(Breakpoints, CommandTexts)
{
  on_loop s(GetParam());
  // Without a leading number the text goes to the breakpoint made last. None exists yet, so the
  // number looked for is 0.
  EXPECT_EQ(s.run("commands print pc"), "breakpoint (0) not found\n");
  EXPECT_EQ(s.run("commands"), "command missing\n");
  s.run("break 0xc00d");
  s.run("break 0xc010");
  s.run("break 0xc005");
  // The semicolon normally separates two commands, but here the rest of the line belongs to the
  // stored text. If it were split, "step" would run at once and move the program counter.
  EXPECT_EQ(s.run("commands 3 print x; step"), "");
  EXPECT_EQ(s.uc()->find_brk_by_number(3)->commands.c_str(), std::string("print x; step"));
  EXPECT_EQ(s.uc()->PC, 0xc000u);   // the step did not run
  // A number with no text after it removes the stored commands.
  EXPECT_EQ(s.run("commands 3"), "");
  EXPECT_TRUE(s.uc()->find_brk_by_number(3)->commands.empty());
  // No number is given, so this goes to number 3, the last one made. The quotes are not part of
  // what is stored.
  EXPECT_EQ(s.run("commands \"echo last\" "), "");
  EXPECT_EQ(s.uc()->find_brk_by_number(3)->commands.c_str(), std::string("echo last"));
  EXPECT_EQ(s.run("commands 9 echo"), "no breakpoint (9)\n");
  EXPECT_EQ(s.run("commands 0 echo"), "breakpoint (0) not found\n");
  EXPECT_EQ(s.run("commands 0x2 echo two"), "");
  EXPECT_EQ(s.uc()->find_brk_by_number(2)->commands.c_str(), std::string("echo two"));
  EXPECT_TRUE(has(s.run("info breakpoints"), "     cmd=\"echo two\"\n"));
}

TEST_P(Breakpoints, DisplaysAreNumberedAndRemoved)
{
  on_loop s(GetParam());
  EXPECT_EQ(s.run("display"), "");
  EXPECT_EQ(s.run("display /x pc"), "");
  EXPECT_EQ(s.run("display 2+3"), "");
  EXPECT_EQ(s.uc()->displays->count, 2);
  std::string out = s.run("display");
  EXPECT_TRUE(has(out, "1:")) << out;
  EXPECT_TRUE(has(out, "2:")) << out;
  // An unknown number is passed over in silence, while a word that is not a number is a syntax
  // error.
  EXPECT_EQ(s.run("undisplay 7"), "");
  EXPECT_EQ(s.run("undisplay x"), "Syntax error.\n");
  EXPECT_EQ(s.run("undisplay 1"), "");
  EXPECT_EQ(s.uc()->displays->count, 1);
  // The 1 is an expression to show and not the number of a display. The new display gets number 3
  // although just one is left, because numbers of removed displays are not used again while others
  // remain.
  EXPECT_EQ(s.run("display 1"), "");
  EXPECT_EQ(static_cast<cl_display *>(s.uc()->displays->at(1))->nr, 3);
  EXPECT_EQ(s.run("undisplay"), "");
  EXPECT_EQ(s.uc()->displays->count, 0);
}

TEST_P(Breakpoints, RunsStopWhereTheyShould)
{
  on_loop s(GetParam());
  s.run("break 0xc00d");
  s.run("commands 1 echo hit");
  s.run("display /x 42");
  std::string out = s.run("run");
  EXPECT_TRUE(has(out, "Stop at 0x00c00d: (104)")) << out;
  EXPECT_TRUE(has(out, "hit\n")) << out;
  EXPECT_TRUE(has(out, "1:/x 42 = 2a")) << out;
  // A fetch breakpoint stops before its instruction is executed. CLR has already zeroed the byte
  // and INC has not run, so it still reads 0.
  EXPECT_EQ(s.uc()->rom()->read(0x0800), 0u);

  s.run("delete");
  // The hit count makes the third arrival stop the run. INC comes before DBNE in the loop, so by
  // then the byte has been raised three times.
  s.run("break 0xc010 3");
  out = s.run("run");
  EXPECT_TRUE(has(out, "Stop at 0x00c010: (104)")) << out;
  EXPECT_EQ(s.uc()->rom()->read(0x0800), 3u);

  on_loop c(GetParam());
  // The condition is quoted so that it reaches the breakpoint as one text. It is false on the
  // first three arrivals and true on the fourth, when the byte is 4.
  EXPECT_TRUE(has(c.run("break 0xc010 if \"rom[0x800]==4\""), "(cond=\"rom[0x800]==4\")"));
  out = c.run("run");
  EXPECT_TRUE(has(out, "Stop at 0x00c010: (104)")) << out;
  EXPECT_EQ(c.uc()->rom()->read(0x0800), 4u);

  on_loop w(GetParam());
  // The first write to 0x800 is the CLR at 0xC00A and not the INC in the loop. An event stops
  // after the instruction that caused it, which leaves the program counter on the next one,
  // 0xC00D.
  w.run("break rom w 0x800");
  out = w.run("run");
  EXPECT_TRUE(has(out, "(112)")) << out;
  EXPECT_EQ(w.uc()->PC, 0xc00du);

  on_loop t(GetParam());
  t.run("tbreak 0xc010");
  out = t.run("run");
  EXPECT_TRUE(has(out, "Stop at 0x00c010: (104)")) << out;
  EXPECT_EQ(t.uc()->fbrk->count, 0);
  // The temporary breakpoint was removed when it was hit, so the second run passes 0xC010 on the
  // remaining rounds and ends with another stop code.
  out = t.run("run");
  EXPECT_TRUE(has(out, "(106)")) << out;
}

INSTANTIATE_TEST_SUITE_P(Cores, Breakpoints, ::testing::Values(core::da660, core::hc12));

}  // namespace

namespace {

class StateAndLoading : public ::testing::TestWithParam<core>
{};

TEST_P(StateAndLoading, PcResetAndTick)
{
  on_loop s(GetParam());
  std::string out = s.run("pc");
  EXPECT_TRUE(has(out, "0xc000")) << out;
  EXPECT_EQ(s.uc()->PC, 0xc000u);
  EXPECT_TRUE(has(s.run("pc 0xc00d"), "INC"));
  EXPECT_EQ(s.uc()->PC, 0xc00du);
  // An address beyond 16 bits is limited to the highest one. Cutting off the upper bits instead
  // would give 0.
  s.run("pc 0x20000");
  EXPECT_EQ(s.uc()->PC, 0xffffu);
  EXPECT_EQ(s.run("pc foo"), "Error: wrong parameter\n");
  EXPECT_EQ(s.uc()->PC, 0xffffu);

  s.run("pc 0xc000");
  s.run("step 3");
  // Some instructions must have been executed first, or the zero expected after the reset would
  // prove nothing. The unknown word after "reset" does not keep the reset from happening.
  ASSERT_NE(s.uc()->inst_exec, 0u);
  EXPECT_EQ(s.run("reset nosuch"), "");
  EXPECT_EQ(s.uc()->inst_exec, 0u);

  // The program counter is put on a known address so that the checks below can show that ticking
  // lets time pass without executing an instruction.
  s.uc()->PC = 0xc000;
  const uint32_t t0 = s.uc()->ticks->ticks;
  const double time0 = s.uc()->ticks->time;
  EXPECT_EQ(s.run("tick"), "");
  EXPECT_EQ(s.uc()->ticks->ticks, t0 + 1);
  EXPECT_EQ(s.run("tick 100"), "");
  EXPECT_EQ(s.uc()->ticks->ticks, t0 + 101);
  EXPECT_EQ(s.uc()->PC, 0xc000u);
  EXPECT_EQ(s.uc()->inst_exec, 0u);
  const double time1 = s.uc()->ticks->time;
  EXPECT_GT(time1, time0);
  // A count of zero or less changes neither the clock count nor the time.
  for (const char *none : {"tick -5", "tick 0"}) {
    EXPECT_EQ(s.run(none), "");
    EXPECT_EQ(s.uc()->ticks->ticks, t0 + 101) << none;
    EXPECT_EQ(s.uc()->ticks->time, time1) << none;
  }
}

TEST_P(StateAndLoading, StateAfterReset)
{
  on_loop s(GetParam());
  s.run("reset");
  std::string out = s.run("state");
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line))
    got.push_back(line);
  ASSERT_EQ(got.size(), 9u) << out;
  // Lines that are fixed after a reset are compared whole. Those with an address or a measured
  // time are checked by their beginning, because the rest may differ between cores or runs.
  EXPECT_EQ(got[0].rfind("CPU state= OK PC= 0x", 0), 0u) << out;
  EXPECT_TRUE(has(got[0], " frequency= 16000000 HZ")) << out;
  EXPECT_EQ(got[1], "Operation since last reset= 0 vclks");
  EXPECT_EQ(got[2], "Inst= 0 Fetch= 0 Read= 0 Write= 0");
  EXPECT_EQ(got[3].rfind("Total time since last reset= ", 0), 0u) << out;
  EXPECT_EQ(got[4], "Time in isr = 0.000000000000000 sec (0 clks) 0.00%");
  EXPECT_EQ(got[5], "Time in idle= 0.000000000000000 sec (0 clks) 0.00%");
  EXPECT_EQ(got[6].rfind("Most value of stack pointer= 0x", 0), 0u) << out;
  EXPECT_EQ(got[7], "Simulation: stopped");
  EXPECT_EQ(got[8].rfind("Runtime: ", 0), 0u) << out;
  EXPECT_TRUE(has(got[8], " sec")) << out;

  // The clock count is read after the reset instead of being taken as zero, so the test checks
  // just the four clocks it adds.
  const uint32_t before = s.uc()->ticks->ticks;
  s.run("tick 4");
  out = s.run("state");
  EXPECT_TRUE(has(out, "(" + std::to_string(before + 4) + " clks)\n")) << out;
}

// The loaded range of the program compared byte for byte with objcopy's
// binary image.
void expect_program_in_memory(cl_uc *uc)
{
  const std::string bin = bytes_of(the_loop().bin);
  // An empty image would let the loop below finish without comparing a byte. In a helper a failed
  // ASSERT returns from the helper alone; the calling test carries on.
  ASSERT_FALSE(bin.empty());
  // The binary image has no addresses, so its first byte belongs to 0xC000, where the text was
  // linked. The cast to uint8_t matters where char is signed: 0x86 would otherwise become a
  // negative number and differ from the memory cell.
  for (size_t i = 0; i < bin.size(); i++)
    ASSERT_EQ(uc->rom()->read(t_addr(0xc000 + i)), uint8_t(bin[i])) << i;
}

// A session whose console is also the one the loaders report on.
struct reporting : cmd_session
{
  explicit reporting(core c) : cmd_session(c, {"Quillon", "-X", "16M"})
  {
    app.commander->actual_console = out->console;
  }
  // This destructor runs before that of cmd_session, so the commander drops the pointer while the
  // console it points to still exists.
  ~reporting() { app.commander->actual_console = nullptr; }
};

TEST_P(StateAndLoading, FileLoadAndCheck)
{
  reporting s(GetParam());
  EXPECT_EQ(s.run("file"), "File name is missing.\n");
  EXPECT_EQ(s.run("check"), "File name is missing.\n");
  std::string out = s.run("file \"" + the_loop().hex + "\"");
  EXPECT_TRUE(has(out, "Loading from")) << out;
  expect_program_in_memory(s.uc());
  EXPECT_FALSE(has(s.run("check \"" + the_loop().hex + "\""), "Diff")) ;

  reporting r(GetParam());
  out = r.run("load \"" + the_loop().srec + "\"");
  EXPECT_TRUE(has(out, "Loading from")) << out;
  expect_program_in_memory(r.uc());
  // The first two instructions take five and three bytes, so 0xC008 holds the opcode of LDAA,
  // 0x86. Changing it to 0x87 makes exactly one byte differ from the file.
  r.run("set memory rom 0xc008 0x87");
  out = r.run("check \"" + the_loop().srec + "\"");
  // The first and the last "Diff" being at the same place means there is no second one. The
  // positions would also be equal if there were none, so the next check is needed to show that the
  // line is there.
  EXPECT_EQ(out.find("Diff"), out.rfind("Diff")) << out;
  EXPECT_TRUE(has(out, "Diff at 0000c008, FILE=00000086 MEM=00000087\n")) << out;
}

TEST_P(StateAndLoading, DownloadWithoutInputCollectsNothing)
{
  cmd_session s(GetParam());
  EXPECT_EQ(s.run("download"), "");
  EXPECT_EQ(s.run("dl rom"), "");
}

INSTANTIATE_TEST_SUITE_P(Cores, StateAndLoading, ::testing::Values(core::da660, core::hc12));

}  // namespace

namespace {

class Information : public ::testing::TestWithParam<core>
{};

TEST_P(Information, RegistersHardwareMemoryVariables)
{
  on_loop s(GetParam());
  const std::string regs = s.run("info registers");
  EXPECT_TRUE(has(regs, "PC") || has(regs, "0xc000")) << regs;
  EXPECT_EQ(s.run("show registers"), regs);
  // A word after "registers" makes no difference to the output.
  EXPECT_EQ(s.run("info registers x"), regs);

  const std::string short_help = s.run("info hardware");
  EXPECT_EQ(short_help.rfind("info hardware category", 0), 0u) << short_help;
  EXPECT_EQ(s.run("info hardware nosuch"), short_help);

  const std::string rom_info = s.run("info memory rom");
  EXPECT_FALSE(rom_info.empty());
  EXPECT_FALSE(has(rom_info, "Memory chips:"));
  // An unknown memory name falls back to the full listing, the same as giving no name. A known
  // name prints its own part without the headings.
  const std::string all = s.run("info memory nosuch");
  EXPECT_EQ(all.rfind("Memory chips:\n", 0), 0u) << all;
  EXPECT_TRUE(has(all, "Address spaces:\n  ")) << all;
  EXPECT_TRUE(has(all, "Address decoders:\n  ")) << all;
  // The first word of the single entry is looked up in the full listing; if the entry has no
  // blank, find gives npos and substr takes the whole text.
  EXPECT_TRUE(has(all, rom_info.substr(0, rom_info.find(' ')))) << all;
  EXPECT_EQ(s.run("memory info"), all);
  EXPECT_EQ(s.run("info memory"), all);

  // One name begins with the other, so the filter further down has something to tell apart. The
  // first variable gets cell 0 and the second cell 1.
  EXPECT_EQ(s.run("var mine"), "");
  EXPECT_EQ(s.run("var mineral"), "");
  const std::string vars = s.run("info variables");
  EXPECT_TRUE(has(vars, "mine variables[")) << vars;
  EXPECT_TRUE(has(vars, "PC ")) << vars;
  const std::string user = s.run("info variables /u");
  EXPECT_EQ(user, "mine variables[0x00] = 0x00000000,0U,0\n"
                  "mineral variables[0x01] = 0x00000000,0U,0\n") << user;
  // The filter matches inside a name and not just at its start: "eral" is found in "mineral" but
  // not in "mine".
  EXPECT_EQ(s.run("info vars /u eral"), "mineral variables[0x01] = 0x00000000,0U,0\n");
  // PC is a predefined variable, so it is shown when p is among the letters and left out with u
  // alone. The value is the start address, 0xc000, which is 49152.
  EXPECT_EQ(s.run("info variables /pu PC"), "PC  = 0x0000c000,49152U,49152\n  Program counter\n");
  EXPECT_EQ(s.run("info variables /u PC"), "");
  EXPECT_EQ(s.run("info variables /d"), "");
}

TEST(Information, TheBlocksStatusThenItsConfiguration)
{
  on_loop s(core::da660);
  const std::string out = s.run("info hardware xtboot");
  cl_hw *block = s.uc()->find_hw_by_name("xtboot", nullptr);
  ASSERT_NE(block, nullptr);
  // The expected text is put together from direct calls to the element. This relies on text()
  // handing over just what was printed since it was last read, otherwise the status would appear
  // twice in the sum.
  block->print_info(s.out->console);
  const std::string status = s.out->text();
  block->print_cfg_info(s.out->console);
  const std::string cfg = s.out->text();
  ASSERT_FALSE(status.empty());
  ASSERT_FALSE(cfg.empty());
  EXPECT_EQ(out, status + cfg);
}

INSTANTIATE_TEST_SUITE_P(Cores, Information, ::testing::Values(core::da660, core::hc12));

}  // namespace

namespace {

class MemoryAccess : public ::testing::TestWithParam<core>
{};

TEST_P(MemoryAccess, SfrWordsBitsAndHardware)
{
  on_loop s(GetParam());
  EXPECT_EQ(s.run("get sfr 0x80"), "Error: No SFR\n");
  // The space starts at 0x80 and has 128 cells, so its last address is 0xff. That one is accepted
  // and 0x100, one further, gives the warning.
  EXPECT_EQ(s.run("memory create addressspace sfr 0x80 128"), "");
  std::string out = s.run("get sfr 0x80 0x200 0xff 0x100");
  EXPECT_TRUE(has(out, "0x80")) << out;
  EXPECT_TRUE(has(out, "Warning: Invalid address 0x200\n")) << out;
  EXPECT_FALSE(has(out, "Invalid address 0xff")) << out;
  EXPECT_TRUE(has(out, "Warning: Invalid address 0x100\n")) << out;

  out = s.run("set memory rom 0x900 1 2 3");
  EXPECT_TRUE(has(out, "0x0900")) << out;
  EXPECT_EQ(s.uc()->rom()->read(0x900), 1u);
  EXPECT_EQ(s.uc()->rom()->read(0x902), 3u);
  // The code memory dumps the written range as disassembly.
  EXPECT_EQ(out.rfind("0x0900    01 ", 0), 0u) << out;
  EXPECT_TRUE(has(out, "\n0x0902    03 ")) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
  // A mark at address 0 shows whether a write running past the end wraps round. Of the three
  // values, 9 goes to 0xfffe and 8 to 0xffff; the 7 is dropped and the mark survives.
  s.uc()->rom()->write(0, 0x77);
  out = s.run("set memory rom 0xfffe 9 8 7");
  EXPECT_EQ(s.uc()->rom()->read(0xfffe), 9u);
  EXPECT_EQ(s.uc()->rom()->read(0xffff), 8u);
  EXPECT_EQ(s.uc()->rom()->read(0), 0x77u);
  EXPECT_EQ(out.rfind("0xfffe    09 ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_EQ(s.run("set memory rom 0x100").rfind("set memory memory_type address data...", 0), 0u);

  // 0x81 has bits 7 and 0 set. Setting bit 3 adds 8 and gives 0x89, so the neighbouring bits must
  // be kept.
  s.uc()->rom()->write(0x900, 0x81);
  out = s.run("set bits rom[0x900].3 1");
  EXPECT_EQ(s.uc()->rom()->read(0x900), 0x89u) << out;
  EXPECT_FALSE(out.empty());
  // A bit address takes one value. With two the command is refused before it writes, and the cell
  // stays 0x89 until the next command clears bit 0 and makes it 0x88.
  EXPECT_EQ(s.run("set memory rom[0x900].3 1 0"), "Error: excess data for bit(s)\n");
  EXPECT_EQ(s.uc()->rom()->read(0x900), 0x89u);
  s.run("set memory rom[0x900].0 0");
  EXPECT_EQ(s.uc()->rom()->read(0x900), 0x88u);

  out = s.run("set hardware nosuch 1");
  EXPECT_EQ(out.rfind("set hardware category params...", 0), 0u) << out;
  EXPECT_TRUE(has(out, "\nError: no hw\n")) << out;
  EXPECT_TRUE(has(s.run("set hw"), "Error: no hw\n"));
}

// The words after the element are its parser's, however many there are.
TEST(MemoryAccess, TheBlockTakesNoSettings)
{
  on_loop s(core::da660);
  // The answer must be the same with no word, one word and several words after the element.
  for (const char *line : { "set hardware xtboot", "set hardware xtboot 1", "set hw xtboot add rom 0x800" })
    EXPECT_EQ(s.run(line), "Nothing to do\n") << line;
}

INSTANTIATE_TEST_SUITE_P(Cores, MemoryAccess, ::testing::Values(core::da660, core::hc12));

}  // namespace

namespace {

class Timers : public ::testing::TestWithParam<core>
{};

TEST_P(Timers, AddListDeleteAndRefusals)
{
  on_loop s(GetParam());
  s.run("reset");
  // Four timers exist from the start and take numbers 1 to 4, so the first one added by name gets
  // number 5.
  std::string list = s.run("timer list");
  ASSERT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;
  EXPECT_EQ(list.rfind("timer #1(\"time\") ON ", 0), 0u) << list;
  EXPECT_TRUE(has(list, "\ntimer #2(\"isr\") ON,ISR 0.000000000000000 sec (0 clks)\n")) << list;
  EXPECT_TRUE(has(list, "\ntimer #3(\"idle\") ON,IDLE 0.000000000000000 sec (0 clks)\n")) << list;
  EXPECT_TRUE(has(list, "\ntimer #4(\"halt\") ON,HALT 0.000000000000000 sec (0 clks)\n")) << list;
  EXPECT_EQ(s.run("timer get"), list);
  EXPECT_EQ(s.run("timer get nosuch"), list);

  EXPECT_EQ(s.run("timer add 0"), "Error: Timer id must be greater than zero or a string\n");
  EXPECT_EQ(s.run("timer add"), "Timer id is missing.\n");
  EXPECT_EQ(s.run("timer add t1"), "");
  EXPECT_EQ(s.run("timer add t1"), "Error: Timer \"t1\" already exists\n");
  EXPECT_EQ(s.run("timer get t1"), "timer #5(\"t1\") ON 0.000000000000000 sec (0 clks)\n");
  // A numeric id picks the slot itself and leaves the timer unnamed. The value after it is the
  // direction, and the last word the type.
  EXPECT_EQ(s.run("timer add 9 -1 idle"), "");
  EXPECT_EQ(s.run("timer add 9"), "Error: Timer 9 already exists\n");
  EXPECT_EQ(s.run("timer get 9"), "timer #9(\"unnamed\") ON,IDLE 0.000000000000000 sec (0 clks)\n");
  EXPECT_EQ(s.uc()->ticker_at(9)->dir, -1);
  // A type can be given as a number or as a word: 2 is listed as ISR, and "halt" is stored as 3.
  // Named timers take the next free slots, 6 and 7, although 9 is already in use.
  EXPECT_EQ(s.run("timer add t2 1 2"), "");
  EXPECT_EQ(s.run("timer get t2"), "timer #6(\"t2\") ON,ISR 0.000000000000000 sec (0 clks)\n");
  EXPECT_EQ(s.run("timer make t3 1 halt"), "");
  EXPECT_EQ(s.uc()->ticker_at(7)->type, 3);
  EXPECT_EQ(s.run("timer add t4 x y"), "Error: Wrong parameters\n");
  EXPECT_EQ(s.uc()->find_ticker("t4"), nullptr);
  // The eight lines are the four built-in timers and numbers 5, 6, 7 and 9. The empty slot prints
  // nothing.
  list = s.run("timer list");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 8) << list;   // slot 8 empty

  // The highest id allowed is 8191, and using it makes the list grow to 8192 entries, since slots
  // count from 0.
  EXPECT_EQ(s.run("timer add 8191"), "");
  EXPECT_NE(s.uc()->ticker_at(8191), nullptr);
  EXPECT_EQ(s.run("timer add 8192"), "Error: Timer id must be below 8192\n");
  EXPECT_EQ(s.uc()->counters->count, 8192);

  // Built-in timers are protected from deletion. Deleting a user timer empties its slot, and
  // ticker_at then gives null for it.
  EXPECT_EQ(s.run("timer delete 1"), "Timer is not user and cannot be deleted\n");
  EXPECT_EQ(s.run("timer delete 8"), "Timer 8 does not exist\n");
  EXPECT_EQ(s.run("timer remove nosuch"), "Timer \"nosuch\" does not exist\n");
  EXPECT_EQ(s.run("timer delete t2"), "");
  EXPECT_EQ(s.uc()->ticker_at(6), nullptr);
  EXPECT_EQ(s.run("timer delete 9"), "");
  EXPECT_EQ(s.uc()->ticker_at(9), nullptr);
  EXPECT_EQ(s.run("timer stop nosuch"), "Timer nosuch does not exist\n");
  EXPECT_EQ(s.run("timer start 42"), "Timer 42 does not exist\n");
}

TEST_P(Timers, CountingAndPresets)
{
  on_loop s(GetParam());
  s.run("timer add t1");
  s.run("timer stop t1");
  s.run("tick 10");
  // A stopped timer misses the clocks that pass meanwhile, so the first ten are lost and the next
  // ten, after the start, are counted from 0.
  EXPECT_EQ(s.uc()->find_ticker("t1")->ticks, 0u);
  EXPECT_TRUE(has(s.run("timer get t1"), " OFF "));
  s.run("timer start t1");
  s.run("tick 10");
  EXPECT_EQ(s.uc()->find_ticker("t1")->ticks, 10u);

  // Without a value the command shows the timer. At 16 MHz ten clocks last 10 / 16000000 s, which
  // is 0.625 microseconds.
  EXPECT_EQ(s.run("timer set t1"), "timer #5(\"t1\") ON 0.000000625000000 sec (10 clks)\n");
  // A lone time also sets the clock count from the frequency: 1 ms at 16 MHz is 16000 clocks.
  EXPECT_EQ(s.run("timer set t1 1 ms"), "");
  EXPECT_EQ(s.run("timer get t1"), "timer #5(\"t1\") ON 0.001000000000000 sec (16000 clks)\n");
  // With a count and a time, both are stored as given and neither is worked out from the other. 2
  // us would be 32 clocks, yet the count stays 1000.
  EXPECT_EQ(s.run("timer value t1 1000 2 us"), "");
  EXPECT_EQ(s.run("timer get t1"), "timer #5(\"t1\") ON 0.000002000000000 sec (1000 clks)\n");
  EXPECT_EQ(s.run("timer set t1 5 V"), "Expected units to be in seconds not \"V\"\n");
  EXPECT_EQ(s.uc()->find_ticker("t1")->ticks, 1000u);
  // A plain number is a clock count and leaves the time as it was, 2 us from the earlier command.
  EXPECT_EQ(s.run("timer set t1 32"), "");
  EXPECT_EQ(s.run("timer get t1"), "timer #5(\"t1\") ON 0.000002000000000 sec (32 clks)\n");
  EXPECT_EQ(s.run("timer set t1 1 2 3 4"), "Error: Wrong parameters\n");
  EXPECT_EQ(s.run("timer set nosuch 1"), "Error: Timer nosuch does not exist\n");
  EXPECT_EQ(s.run("timer set 77 1"), "Error: Timer 77 does not exist\n");
}

INSTANTIATE_TEST_SUITE_P(Cores, Timers, ::testing::Values(core::da660, core::hc12));

}  // namespace

namespace {

class History : public ::testing::TestWithParam<core>
{};

TEST_P(History, OneEntryPerRepeatedAddress)
{
  on_loop s(GetParam());
  s.run("history clear");
  const std::string empty = s.run("history information");
  EXPECT_EQ(empty, "len: 10000\nused: 0\ninsts: 0\n");
  EXPECT_EQ(s.run("history"), "");
  EXPECT_EQ(s.run("history list 5"), "");

  // The single step loads X with 1000, and the history is cleared after it so that the load is not
  // recorded. DBNE then jumps to itself 999 times and falls through on the thousandth, to 0xC01A.
  s.run("pc 0xc014");
  s.run("step");
  s.run("history clear");
  s.run("step 1000");
  EXPECT_EQ(s.uc()->PC, 0xc01au);
  EXPECT_EQ(s.run("info history"), "len: 10000\nused: 1\ninsts: 1000\n");
  const std::string one = s.run("history");
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1) << one;
  EXPECT_TRUE(has(one, "DBNE")) << one;
  const size_t at = one.find("(1000 times)\n");
  ASSERT_NE(at, std::string::npos) << one;
  // The text is a single line, so the offset is also the column. The repeat count must start at a
  // multiple of eight, as after a tab, and on the same line as the instruction.
  EXPECT_EQ(at % 8, 0u) << one;
  EXPECT_NE(one[at - 1], '\n');

  s.run("history clear");
  s.run("pc 0xc000");
  s.run("step 10");   // ten different addresses: the set-up and two passes
  // The four set-up instructions and three rounds of INC and DBNE make ten steps. Addresses come
  // back from round to round, but just repeats in direct succession share an entry, so ten entries
  // are used.
  EXPECT_EQ(s.run("history info"), "len: 10000\nused: 10\ninsts: 10\n");
  const std::string all = s.run("history list 50");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 10) << all;
  EXPECT_EQ(s.run("history print"), all);
  const std::string three = s.run("history list 3");
  EXPECT_EQ(std::count(three.begin(), three.end(), '\n'), 3) << three;
  // The shorter listing has to be the tail of the full one, which means that a limit keeps the
  // latest entries in their order.
  EXPECT_TRUE(all.size() > three.size() &&
              all.compare(all.size() - three.size(), three.size(), three) == 0)
    << all << three;
  EXPECT_EQ(s.run("history list 0"), "");
  EXPECT_EQ(s.run("history list -1"), "");
  s.run("history clear");
  EXPECT_EQ(s.run("history information"), empty);
}

INSTANTIATE_TEST_SUITE_P(Cores, History, ::testing::Values(core::da660, core::hc12));

}  // namespace

namespace {

TEST(Settings, OptionsAndErrorClasses)
{
  cmd_session s(core::hc12);
  const std::string all = s.run("get option");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.rfind(" 0. ", 0), 0u) << all;
  const std::string xtal = s.run("get option xtal");
  EXPECT_EQ(std::count(xtal.begin(), xtal.end(), '\n'), 1) << xtal;
  EXPECT_TRUE(has(xtal, ". xtal(by ")) << xtal;
  EXPECT_TRUE(has(all, xtal)) << all;
  EXPECT_EQ(s.run("get option nosuch"), "");

  EXPECT_EQ(s.run("set option 999 1"), "Option does not exist\n");
  EXPECT_EQ(s.run("set option -1 1"), "Option does not exist\n");
  EXPECT_EQ(s.run("set option nosuch 1"), "Option does not exist\n");
  EXPECT_EQ(s.run("set option xtal 2000000"), "");
  EXPECT_TRUE(has(s.run("get option xtal"), "2000000")) << s.run("get option xtal");
  // stoi skips the leading blanks and stops at the dot after the number, which gives the option's
  // index. Setting by index must then reach the same option as setting by name.
  const int index = std::stoi(xtal);
  EXPECT_EQ(s.run("set option " + std::to_string(index) + " 3000000"), "");
  EXPECT_TRUE(has(s.run("get option xtal"), "3000000"));
  EXPECT_EQ(s.run("set option xtal nobody 1"), "Option does not exist\n");

  // The classes are global and may already exist from an earlier session, so they are made just
  // when they can't be found.
  if (!find_error_class("memory"))
    init_error_classes();
  cl_error_class *memory = find_error_class("memory");
  cl_error_class *invalid = find_error_class("invalid_address");
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(invalid, nullptr);
  const int was = memory->on, invalid_was = invalid->on, root_was = root_error_class()->on;
  EXPECT_EQ(s.run("set error memory off"), "");
  // The state is stored as a number: 0 is unset, 1 is on and 2 is off.
  EXPECT_EQ(memory->on, 2);
  // Upper-case letters in the name still find the class.
  EXPECT_EQ(s.run("set error MEMORY on"), "");
  EXPECT_EQ(memory->on, 1);
  EXPECT_EQ(s.run("set error memory maybe"), "Bad value (maybe)\n");
  EXPECT_EQ(memory->on, 1);
  EXPECT_EQ(s.run("set error nosuch on"), "Error nosuch not found\n");
  // The comma expression runs the command first and then reads the state that it left.
  for (const auto &[value, state] : std::vector<std::pair<const char *, int>>{
         {"0", 2}, {"yes", 1}, {"false", 2}, {"true", 1}, {"no", 2}, {"1", 1}, {"unset", 0}})
    EXPECT_EQ((s.run(std::string("set error memory ") + value), memory->on), state) << value;
  // The root class has no parent to take a state from, so unsetting it leaves its state unchanged,
  // without a message. That is why the root's state is not written back below.
  EXPECT_EQ(s.run("set error non-classified unset"), "");
  EXPECT_EQ(root_error_class()->on, root_was);
  EXPECT_EQ(s.run("set error memory").rfind("set error error_name", 0), 0u);
  memory->on = was;
  invalid->on = invalid_was;
}

}  // namespace

namespace {


TEST(Licence, CopyingAndWarrantyAreThePublishedSections)
{
  const std::string published = bytes_of("/usr/share/common-licenses/GPL-2");
  ASSERT_FALSE(published.empty()) << "base-files' licence copy is missing";
  cmd_session s(core::none);
  const std::string copying = s.run("show copying");
  // The licence heading occurs twice in the published text, first above the version line.
  // Including the start of the next line, "TERMS", picks the second one, where the terms begin.
  const size_t from = published.find("                    GNU GENERAL PUBLIC LICENSE\n   TERMS");
  const std::string last = "of promoting the sharing and reuse of software generally.\n";
  const size_t to = published.find(last);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The end position is where the last line starts, so its length is added to include that line,
  // and the start is taken off because substr wants a length.
  EXPECT_EQ(copying, published.substr(from, to + last.size() - from));
  const std::string warranty = s.run("show warranty");
  const size_t w = published.find("                            NO WARRANTY\n");
  const std::string end = "POSSIBILITY OF SUCH DAMAGES.\n";
  ASSERT_NE(w, std::string::npos);
  EXPECT_EQ(warranty, published.substr(w, published.find(end) + end.size() - w));
  EXPECT_EQ(s.run("show w"), warranty);
  const char *root = getenv("DA660_SOURCE_DIR");
  // The variable must be set by whoever runs the test. Stopping here keeps a null pointer from
  // reaching the std::string constructor.
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(bytes_of(std::string(root) + "/COPYING"), published);
}

}  // namespace
