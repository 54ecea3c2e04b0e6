// The simulator interface: the channel protocol driven through the channel
// cell, the configuration cells, the console's set and info, and an HC12
// program assembled by the GNU assembler that uses the channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/cmdline.h"
#include "console/console.h"
#include "console/simif.h"
#include "console/tests/app_support.h"
#include "console/tests/hc12_app.h"
#include "cpu/hc12.h"
#include "cpu/tests/asm_run.h"
#include "framework/memory.h"
#include "framework/sim.h"
#include "framework/vars.h"

namespace {

// This address appears three times: here, as rom[0x400] in the fixture's -I argument and as SIF in
// the assembled program. All three must change together.
const t_addr channel = 0x0400;

// The process id keeps test processes that run side by side apart, and the tag separates the input
// file from the output file. Tests in one process reuse the same names, so the fixture removes
// both files at the end.
std::string temp_path(const std::string &tag)
{
  return ::testing::TempDir() + "simif_" + tag + "_" + std::to_string(getpid());
}

// An application whose -I puts the channel at rom[0x400], with a two-byte
// input file "AB" and an output file, and an HC12 controller built by the
// base factory.
struct Simif : ::testing::Test
{
  // The initialisers run in the order the members are declared, and if_arg is built from both file
  // names, so in_name and out_name must stay declared before it.
  Simif()
    : in_name(temp_path("in")), out_name(temp_path("out")),
      if_arg("if=rom[0x400],in=" + in_name + ",out=" + out_name)
  {
    // The temporary stream is destroyed at the end of this statement, so "AB" is on disk before
    // anything opens the file for the interface.
    std::ofstream(in_name) << "AB";
    p.reset(new app_test::parsed_app({ "x", "-q", "-I", if_arg.c_str() }));
    sim = new hc12_sim(&p->app);
    p->app.set_simulator(sim);
    sim->init();
    // The cast gives null if the simulator holds another kind of interface. The factory test
    // asserts on that; the other tests use the pointer directly.
    simif = dynamic_cast<cl_simulator_interface *>(sim->simif);
  }
  ~Simif() override
  {
    // The simulator is removed while the application that holds it still exists. The fixture does
    // not delete sim itself, and the files go last.
    p->app.remove_simulator();
    p.reset();
    remove(in_name.c_str());
    remove(out_name.c_str());
  }
  cl_uc *uc() { return sim->controller; }
  // Going through write and read of the address space is what drives the protocol. get() therefore
  // has a side effect: during an answer, each call takes the next byte of it.
  void put(t_mem v) { uc()->rom()->write(channel, v); }
  t_mem get() { return uc()->rom()->read(channel); }
  std::string out_file()
  {
    // This reads the file as it is on disk. Output still buffered in fout would not show, so the
    // tests call flush_line() first.
    std::ifstream f(out_name);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::string in_name, out_name, if_arg;
  std::unique_ptr<app_test::parsed_app> p;
  hc12_sim *sim = nullptr;
  cl_simulator_interface *simif = nullptr;
};

// Builds a text answer as the channel gives it: a count that includes the closing zero, the
// characters, then the zero. "Hi" becomes 3, 'H', 'i', 0. The unsigned cast keeps codes above 127
// positive, to match the values get() returns.
std::vector<int> text_answer(const char *s)
{
  std::vector<int> v{ int(strlen(s)) + 1 };
  for (; *s; s++)
    v.push_back((unsigned char)*s);
  v.push_back(0);
  return v;
}

TEST_F(Simif, TheFactoryMakesTheInterfaceOnTheConfiguredCell)
{
  ASSERT_NE(simif, nullptr);
  EXPECT_EQ(simif->id, 128);
  EXPECT_EQ(simif->number, 0);
  EXPECT_STREQ(simif->as_name, "rom");
  EXPECT_EQ(simif->address, channel);
  EXPECT_EQ(simif->cell, uc()->rom()->get_cell(channel));
  EXPECT_EQ(simif->commands->count, 16);
  EXPECT_TRUE(simif->on);
  EXPECT_EQ(simif->cfg_get(0), 1u);
  const char *vars[] = { "simif_on", "sim_run", "sim_start", "sim_stop", "sim_quit", "sim_reason",
                         "sim_xtal", "sim_ticks", "sim_isr_ticks", "sim_idle_ticks", "sim_real_time",
                         "sim_vclk", "sim_print", "sim_write", "sim_limit" };
  // The position in vars is also the expected cell address: the 15 names cover cells 0 to 14. Cell
  // 15 has no variable and answers "Not used". The assertion on null must come before v is
  // dereferenced.
  for (int i = 0; i < 15; i++) {
    cl_cvar *v = uc()->vars->find(vars[i]);
    ASSERT_NE(v, nullptr) << vars[i];
    EXPECT_EQ(v->get_address(), t_addr(i)) << vars[i];
    EXPECT_STREQ(simif->cfg_help(t_addr(i)), v->desc.c_str()) << vars[i];
  }
  EXPECT_STREQ(simif->cfg_help(15), "Not used");
}

// Each case: the bytes written while idle and as parameters, then every
// read it answers; the read after the answer is an idle read again.
TEST_F(Simif, ChannelCases)
{
  // The first number is the count, 16, and the 16 command codes follow in the order the interface
  // lists them. A new command changes the count, this list and both checks of commands->count.
  std::vector<int> all_codes{ 16, 95, 105, 118, 86, 64, 73, 104, 115, 112, 120, 102, 114, 119, 82, 76, 108 };
  struct channel_case
  {
    const char *what;
    std::vector<int> writes;
    std::vector<int> reads;
    t_mem idle_after;   // the value the last write left in the cell
  };
  std::vector<int> help_p = text_answer("Print character");
  // The cases run in this order on one interface and depend on each other. "get limit" reads what
  // "set limit" stored, and the f and r cases use up the input file: 'A', then 'B', then its end.
  std::vector<channel_case> cases = {
    { "no command", { 0x5a }, {}, 0x5a },
    { "detect", { '_' }, { '!' }, '_' },
    { "interface version", { 'v' }, { 2 }, 'v' },
    { "simulator version", { 'V' }, { 7, '0', '.', '9', '.', '1', '2', 0 }, 'V' },
    { "commands", { 'i' }, all_codes, 'i' },
    { "interface reset", { '@' }, {}, '@' },
    { "cmdinfo of L", { 'I', 'L' }, { 2, 4, 4 }, 'L' },
    { "cmdinfo of l", { 'I', 'l' }, { 2, 0, 8 }, 'l' },
    { "cmdinfo of no code", { 'I', 'Z' }, { 2, 0, 0 }, 'Z' },
    { "cmdhelp of p", { 'h', 'p' }, help_p, 'p' },
    { "cmdhelp of no code", { 'h', 'Z' }, { 0 }, 'Z' },
    { "set limit", { 'L', 0x10, 0x27, 0, 0 }, {}, 0 },
    { "get limit", { 'l' }, { 4, 0x10, 0x27, 0, 0 }, 'l' },
    { "check input", { 'f' }, { 1 }, 'f' },
    { "read A", { 'r' }, { 'A' }, 'r' },
    { "still input", { 'f' }, { 1 }, 'f' },
    { "read B", { 'r' }, { 'B' }, 'r' },
    { "input at its end", { 'f' }, { 0 }, 'f' },
    { "read past the end", { 'r' }, { 0 }, 'r' },
    { "write", { 'w', 'Q' }, {}, 'Q' },
  };
  for (const channel_case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int w : c.writes)
      put(t_mem(w));
    std::vector<int> got;
    // Only the expected number of bytes is read. A longer answer would leave active_command set,
    // and a shorter one would put an idle value into got, so both kinds of error are caught.
    for (size_t i = 0; i < c.reads.size(); i++)
      got.push_back(int(get()));
    EXPECT_EQ(got, c.reads);
    EXPECT_EQ(simif->active_command, nullptr);
    // An idle read gives the complement of the last byte written: after 0x5a it is 0xa5, and after
    // the final 0 of "set limit" it is 0xff.
    EXPECT_EQ(get(), ~c.idle_after & 0xff);
  }
  // The limit arrived low byte first: 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
  EXPECT_EQ(sim->exec_limit, 10000u);
  simif->fout->flush_line();
  EXPECT_EQ(out_file(), "Q");
}

TEST_F(Simif, ParameterPhaseReadsTheStoredValueAndPrintGoesToStandardOutput)
{
  // This command needs four parameter bytes, low byte first. The read in between neither counts as
  // a parameter nor ends the command; only the fourth byte completes it and sets the limit to 7.
  put('L');
  put(7);
  EXPECT_EQ(get(), 7u);   // no answer phase yet: the stored value
  EXPECT_EQ(simif->active_command->params_received, 1);
  put(0);
  put(0);
  put(0);
  EXPECT_EQ(simif->active_command, nullptr);
  EXPECT_EQ(sim->exec_limit, 7u);
  captured_fd out(1);
  put('p');
  put('H');
  // 'p' prints its parameter as a character, while 'x' prints it as two hexadecimal digits, so 10
  // comes out as "0a".
  put('x');
  put(10);
  EXPECT_EQ(out.text(), "H0a");
}

TEST_F(Simif, ConfigurationCells)
{
  cl_address_space *cfg = simif->cfg;
  cfg->write(7, 1234);    // sim_ticks is read only
  EXPECT_EQ(cfg->read(7), uc()->tick_count());
  cfg->write(5, 77);      // so is the stop reason
  EXPECT_EQ(cfg->get(5), 0u);
  // Cell 1 works both ways: 1 starts the run and 0 stops it. Cell 3 reads as the opposite of cell
  // 1. The stop leaves 110 in cell 5, the same reason the assembled program's own stop gives.
  cfg->write(1, 1);
  EXPECT_TRUE(sim->running());
  EXPECT_EQ(cfg->read(1), 1u);
  EXPECT_EQ(cfg->read(3), 0u);
  cfg->write(1, 0);
  EXPECT_FALSE(sim->running());
  EXPECT_EQ(cfg->read(5), 110u);
  EXPECT_EQ(cfg->read(3), 1u);
  // Cells 2 and 3 act on a value other than 1 too: 5 starts the run through one and stops it
  // through the other.
  cfg->write(2, 5);
  EXPECT_TRUE(sim->running());
  cfg->write(3, 5);
  EXPECT_FALSE(sim->running());
  cfg->write(14, 4321);
  EXPECT_EQ(sim->exec_limit, 4321u);
  EXPECT_EQ(cfg->read(14), 4321u);
  // The frequency and its period must change together: 8000000 gives a period of 1/8000000, or
  // 0.000000125.
  cfg->write(6, 8000000);
  EXPECT_EQ(uc()->xtal, 8e6);
  EXPECT_DOUBLE_EQ(uc()->xtal_period, 1 / 8e6);
  EXPECT_EQ(cfg->read(6), 8000000u);
  cfg->write(6, 0);       // no infinite period: the core's default
  EXPECT_EQ(uc()->xtal, uc()->default_xtal());
  EXPECT_EQ(cfg->read(6), t_mem(uc()->default_xtal()));
  // Switching the interface off does not disable its configuration cells: the writes below still
  // print, write to the file and quit.
  cfg->write(0, 0);
  EXPECT_FALSE(simif->on);
  EXPECT_EQ(cfg->read(0), 0u);
  cfg->write(13, 'Z');
  captured_fd out(1);
  // Only the low byte is printed: 0x141 & 0xff is 0x41, 'A'.
  cfg->write(12, 0x141);
  EXPECT_EQ(out.text(), "A");
  simif->fout->flush_line();
  EXPECT_EQ(out_file(), "Z");
  // The flag is checked as clear first, so the next check shows that the write to cell 4 set it.
  EXPECT_EQ(sim->state & SIM_QUIT, 0u);
  cfg->write(4, 1);
  EXPECT_NE(sim->state & SIM_QUIT, 0u);
}

TEST_F(Simif, SetAndInfoOnTheConsole)
{
  file_console out;
  cl_console_base &con = out.console;
  // The leading "x" stands in for the command word, and init() must split the line before set_cmd
  // looks at its parameters. The result tells whether the words were understood, so a refused
  // address still gives true.
  auto set = [&](const char *words) {
    cl_cmdline line(&p->app, (std::string("x ") + words).c_str(), &con);
    line.init();
    return simif->set_cmd(&line, &con);
  };
  // 0x10000 is one past the last address. The request is refused with a message and the channel
  // stays where it was.
  EXPECT_TRUE(set("rom 0x10000"));
  EXPECT_EQ(out.text(), "Address must be between 0x0 and 0xffff\n");
  EXPECT_EQ(simif->address, channel);
  EXPECT_TRUE(set("rom 0x500"));
  EXPECT_EQ(simif->cell, uc()->rom()->get_cell(0x500));
  put(0x5a);                                    // the old cell is plain memory again
  EXPECT_EQ(get(), 0x5au);
  uc()->rom()->write(0x500, '_');
  EXPECT_EQ(uc()->rom()->read(0x500), t_mem('!'));
  // The name NULL closes the input without opening another, which is why the report below shows an
  // empty input file name.
  EXPECT_TRUE(set("fin NULL"));
  EXPECT_EQ(simif->fin, nullptr);
  EXPECT_FALSE(set("fother x"));
  EXPECT_FALSE(set("1 2 3"));
  file_console info;
  // One parameter of four leaves the command half received, so the report has an active command to
  // show.
  uc()->rom()->write(0x500, 'L');
  uc()->rom()->write(0x500, 3);
  simif->print_info(&info.console);
  std::string t = info.text();
  // The part before the command list is compared exactly; the list itself is checked only at its
  // first and last entries.
  EXPECT_EQ(t.substr(0, t.find("Known")),
            "Vimtel simulator interface, version 1, at rom[0x0500]\n"
            "Active command: 0x4c set execution limit Set execution limit for simulation\n"
            "Parameters received 1 bytes of 4\n"
            "  03 00 00 00\n"
            "Answered 0 bytes of 0\n"
            "Answering: no\n");
  EXPECT_NE(t.find("Known commands:\n0x5f/_ if_detect: Detect existence of interface\n"), std::string::npos);
  EXPECT_NE(t.find("0x6c/l get execution limit: Get value of simulation execution limit\n"
                   "Input file: \nOutput file: " + out_name + "\n"),
            std::string::npos);
  file_console help;
  simif->print_set_help(&help.console);
  EXPECT_EQ(help.text(), "set hardware simif memory address\n"
                                "set hardware simif fin \"input_file_name\"\n"
                                "set hardware simif fout \"output_file_name\"\n");
}

TEST(SimifSetup, UnknownSpaceLeavesNoChannel)
{
  app_test::parsed_app p({ "x", "-q", "-I", "if=xram[0x10]" });
  hc12_sim *sim = new hc12_sim(&p.app);
  p.app.set_simulator(sim);
  // The message is written during init(), so the capture has to start before it.
  captured_fd err(2);
  sim->init();
  EXPECT_EQ(err.text(), "Simif: xram is not a valid address space name\n");
  auto *s = dynamic_cast<cl_simulator_interface *>(sim->simif);
  ASSERT_NE(s, nullptr);
  // A bad space name costs only the channel: the interface object and its 16 commands still exist,
  // and cell stays null.
  EXPECT_EQ(s->cell, nullptr);
  EXPECT_EQ(s->commands->count, 16);
  p.app.remove_simulator();
}

// The program detects the interface, prints, reads the version, sets and
// reads the limit, asks cmdinfo and cmdhelp, reads the input file and
// stops the run itself; after the restart it reads the stop's answer.
TEST_F(Simif, AssembledProgramUsesTheChannel)
{
  // Each loop count must equal the full answer length, or the next write meets an unfinished
  // answer. The version takes 8 reads: the count, six characters and the zero. The help of 'f'
  // takes 37: the count, 35 characters and the zero.
  const std::vector<uint8_t> code = hc12_test::assemble(R"(
SIF = 0x0400
        lds   #0x3f00
        movb  #0x5f, SIF        ; detect
        movb  SIF, 0x2000
        movb  #0x70, SIF        ; print 'H'
        movb  #0x48, SIF
        movb  #0x78, SIF        ; print 0x0a in hex
        movb  #0x0a, SIF
        movb  #0x56, SIF        ; simulator version: 8 reads
        ldx   #0x2001
        ldab  #8
v:      movb  SIF, 1,x+
        dbne  b, v
        movb  #0x4c, SIF        ; limit 0x00100000
        movb  #0x00, SIF
        movb  #0x00, SIF
        movb  #0x10, SIF
        movb  #0x00, SIF
        movb  #0x6c, SIF        ; read it back: 5 reads
        ldx   #0x2010
        ldab  #5
l:      movb  SIF, 1,x+
        dbne  b, l
        movb  #0x49, SIF        ; cmdinfo of 'h'
        movb  #0x68, SIF
        ldx   #0x2018
        ldab  #3
i:      movb  SIF, 1,x+
        dbne  b, i
        movb  #0x68, SIF        ; cmdhelp of 'f'
        movb  #0x66, SIF
        ldx   #0x2020
        ldab  #37
h:      movb  SIF, 1,x+
        dbne  b, h
        ldx   #0x2050           ; f r f r f r
        ldab  #3
f:      movb  #0x66, SIF
        movb  SIF, 1,x+
        movb  #0x72, SIF
        movb  SIF, 1,x+
        dbne  b, f
        movb  #0x73, SIF        ; stop
stopped:
        movb  SIF, 0x2060
        bra   .
)");
  ASSERT_FALSE(code.empty());
  // The load address must match the value given to PC below.
  for (size_t i = 0; i < code.size(); i++)
    uc()->rom()->set(t_addr(0x1000 + i), code[i]);
  // Cleared so that a zero after the first run proves the instruction following the stop had not
  // yet run.
  uc()->rom()->set(0x2060, 0);
  uc()->PC = 0x1000;
  captured_fd out(1);
  sim->start(nullptr, 0);
  // The step bound turns a program that fails to stop into a failed check instead of a hung test.
  for (int n = 0; sim->running() && n < 100000; n++)
    sim->step();
  EXPECT_EQ(out.text(), "H0a");
  EXPECT_FALSE(sim->running());
  EXPECT_EQ(simif->cfg_get(5), 110u);
  cl_address_space *rom = uc()->rom();
  auto bytes = [&](t_addr from, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i++)
      v.push_back(int(rom->get(from + t_addr(i))));
    return v;
  };
  EXPECT_EQ(bytes(0x2000, 1), std::vector<int>{ '!' });
  EXPECT_EQ(bytes(0x2001, 8), (std::vector<int>{ 7, '0', '.', '9', '.', '1', '2', 0 }));
  // Low byte first after the count: 0x10 in the third byte is 0x10 << 16, or 0x100000.
  EXPECT_EQ(bytes(0x2010, 5), (std::vector<int>{ 4, 0, 0, 0x10, 0 }));
  EXPECT_EQ(sim->exec_limit, 0x100000u);
  EXPECT_EQ(bytes(0x2018, 3), (std::vector<int>{ 2, 1, 3 }));
  EXPECT_EQ(bytes(0x2020, 37), text_answer("Check input file if input available"));
  EXPECT_EQ(bytes(0x2050, 6), (std::vector<int>{ 1, 'A', 1, 'B', 0, 0 }));
  EXPECT_EQ(rom->get(0x2060), 0u);
  // Restarted, the program reads the pending 's'.
  sim->start(nullptr, 3);
  // The program ends in a branch to itself, so this loop needs its own bound.
  for (int n = 0; sim->running() && n < 100; n++)
    sim->step();
  // The stop command was still active when the run ended. Reading its one-byte answer completes
  // it, which leaves active_command null.
  EXPECT_EQ(rom->get(0x2060), t_mem('s'));
  EXPECT_EQ(simif->active_command, nullptr);
}

}  // namespace
