// The value-change-dump tracer in output mode: items, the header, stamps
// of an assembled HC12 program's writes, pauses with a limit, and the
// round trip through the waveform tools vcd2fst and fst2vcd.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "console/cmdline.h"
#include "console/tests/hc12_app.h"
#include "console/vcd.h"
#include "cpu/tests/asm_run.h"
#include "framework/memory.h"
#include "framework/tests/test_support.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string &name)
{
  std::ifstream f(name);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Each test gets its own simulator with a 16 MHz clock in quiet mode, so the dump header holds no
// date and can be compared literally. The cells 0x2000 to 0x21ff are set to 0 to give the first
// values in a dump a known state. The process id in the file name keeps parallel runs apart.
struct Vcd : ::testing::Test
{
  Vcd() : m({ "x", "-q", "-X", "16M" }), file(::testing::TempDir() + "vcd_" + std::to_string(getpid()) + ".vcd")
  {
    vcd = dynamic_cast<cl_vcd *>(m.uc()->find_hw_by_name("vcd", nullptr));
    for (t_addr a = 0x2000; a < 0x2200; a++)
      m.uc()->rom()->set(a, 0);
  }
  ~Vcd() override { remove(file.c_str()); }
  // Runs one set command and answers what it printed.
  std::string set(const std::string &words, bool *handled = nullptr)
  {
    file_console out;
    // set_cmd looks at the parameters and not at the command word, so a dummy "x" stands in front
    // and the first of the given words becomes parameter 0.
    cl_cmdline line(&m.p->app, ("x " + words).c_str(), &out.console);
    line.init();
    bool h = vcd->set_cmd(&line, &out.console);
    if (handled)
      *handled = h;
    return out.text();
  }

  hc12_app m;
  std::string file;
  cl_vcd *vcd = nullptr;
};

// Every change of a dump as (time, signal name, value).
typedef std::vector<std::tuple<long long, std::string, std::string>> changes;

// Works in two phases: up to $enddefinitions it only maps identifiers to names, after that it
// collects changes under the latest "#" time. Other words, such as $dumpvars and $end, fall
// through. Scalar x and z records are dropped as well, since only 0 and 1 are taken.
changes parse_vcd(const std::string &text)
{
  std::istringstream in(text);
  std::map<std::string, std::string> names;
  changes out;
  std::string w;
  long long t = 0;
  bool defs = true;
  while (in >> w) {
    if (defs) {
      if (w == "$var") {
        std::string type, width, id, name, part;
        in >> type >> width >> id;
        while (in >> part && part != "$end")
          name += part;   // a bit range may come as a word of its own
        names[id] = name;
      } else if (w == "$enddefinitions")
        defs = false;
      continue;
    }
    if (w[0] == '#')
      t = std::stoll(w.substr(1));
    else if (w[0] == 'b') {
      std::string id;
      in >> id;
      // Leading zeros say nothing: the tools may drop them.
      std::string v = w.substr(1);
      // "00101" becomes "101". An all-zero value such as "00000" has no other digit to find, so
      // the minimum stops at its last character and leaves "0".
      v.erase(0, std::min(v.find_first_not_of('0'), v.size() - 1));
      out.emplace_back(t, names[id], v);
    } else if (w[0] == '0' || w[0] == '1')
      out.emplace_back(t, names[w.substr(1)], w.substr(0, 1));
  }
  return out;
}

// The changes that change something, per signal, in time order: a tool
// may drop a record that repeats the value.
changes value_changes(const changes &all)
{
  // The last value is kept per signal name, so a first value always counts as a change.
  std::map<std::string, std::string> last;
  changes out;
  for (auto &e : all) {
    auto it = last.find(std::get<1>(e));
    if (it != last.end() && it->second == std::get<2>(e))
      continue;
    last[std::get<1>(e)] = std::get<2>(e);
    out.push_back(e);
  }
  // Changes with the same time may come back from a tool in another order; sorting by time, name
  // and value makes the two lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// Answers what the command printed. A command that ends with a nonzero status fails the running
// test, but its output is still returned.
std::string run_tool(const std::string &cmd)
{
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
    out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << cmd;
  return out;
}

TEST_F(Vcd, ConstructedStateAndItems)
{
  ASSERT_NE(vcd, nullptr);
  EXPECT_EQ(vcd->id, 0);
  EXPECT_FALSE(vcd->on);
  EXPECT_STREQ(vcd->modul.c_str(), "Vimtel_vcd_0");
  EXPECT_EQ(vcd->mode, -1);
  EXPECT_EQ(vcd->timescale, 0);
  EXPECT_EQ(vcd->pause_limit, -1);
  EXPECT_EQ(vcd->next_id, '!');
  EXPECT_EQ(set("add rom 0x2000"), "");
  EXPECT_EQ(set("add rom 0x2000"), "Already exists\n");
  // One number after the address is both the high and the low bit, so this item is bit 3 alone.
  EXPECT_EQ(set("add rom 0x2001 3"), "");
  EXPECT_EQ(set("add rom 0x2002 6 2"), "");
  ASSERT_TRUE(vcd->vars && vcd->vars->next && vcd->vars->next->next);
  // The refused duplicate used up no identifier: the three items have '!', '"' and '#'.
  EXPECT_EQ(vcd->vars->next->next->id, '#');
  // Bits 6 to 2 are five bits: 31 shifted left by 2 is 0x7c.
  EXPECT_EQ(vcd->vars->next->next->bit_mask, 0x7cu);
  EXPECT_EQ(set("del rom 0x2003"), "Not found\n");
  EXPECT_EQ(set("delete rom 0x2001 3"), "");
  EXPECT_EQ(set("add rom 0x10000"), "Address must be between 0x0 and 0xffff\n");
  EXPECT_EQ(set("timescale 3 hs"), "Units must be ms, us, ns, ps or fs\n");
  EXPECT_EQ(set("module"), "");
  // No file name has been given yet, and start treats that like a name beginning with "|".
  EXPECT_EQ(set("start"), "Piped output (e.g. to gtkwave) is not supported on this platform\n");
  EXPECT_EQ(set("output \"|gtkwave\""), "");
  EXPECT_EQ(set("start"), "Piped output (e.g. to gtkwave) is not supported on this platform\n");
  EXPECT_FALSE(vcd->started);
  EXPECT_EQ(set("pause"), "Not started");
  EXPECT_EQ(set("break"), "Break on events enabled\n");
  EXPECT_EQ(set("break"), "Break on events disabled\n");
  bool handled = true;
  set("frobnicate", &handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(set("del rom 0x2000"), "");
  EXPECT_EQ(set("del rom 0x2002 6 2"), "");
  EXPECT_EQ(vcd->next_id, '!');   // an empty list starts over
}

// "new N" adds a tracer of the same name with that number, once.
TEST_F(Vcd, NewMakesAnotherTracerOfTheNameOnce)
{
  // The fixture's own tracer has number 0, so "new 0" is refused and only the numbers 2 and 3 add
  // to this count.
  const int before = m.uc()->hws->count;
  struct row
  {
    const char *words;
    const char *answer;
    int added;
  };
  const row rows[] = {
    { "new 2", "", 1 },
    { "new 2", "Already exists\n", 0 },
    { "new 0", "Already exists\n", 0 },
    { "new 0x3", "", 1 },
  };
  for (const row &r : rows) {
    const int n = m.uc()->hws->count;
    bool handled = false;
    EXPECT_EQ(set(r.words, &handled), r.answer) << r.words;
    EXPECT_TRUE(handled) << r.words;
    EXPECT_EQ(m.uc()->hws->count, n + r.added) << r.words;
  }
  EXPECT_EQ(m.uc()->hws->count, before + 2);
  for (int nr : { 2, 3 }) {
    cl_vcd *made = dynamic_cast<cl_vcd *>(m.uc()->find_named_hw("vcd", nr, nullptr));
    ASSERT_NE(made, nullptr) << nr;
    EXPECT_EQ(made->id, 0);
    EXPECT_FALSE(made->on);
    EXPECT_EQ(std::string(made->modul.c_str()), "Vimtel_vcd_" + std::to_string(nr));
    EXPECT_EQ(made->vars, nullptr);
    EXPECT_NE(made->cfg, nullptr);   // initialised
  }
  // A word is no number: the help.
  bool handled = true;
  set("new two", &handled);
  EXPECT_FALSE(handled);
}

// 94 printable identifiers, "!" to "~"; the next add is refused.
TEST_F(Vcd, NinetyFourItemsOfMixedWidthsThenNoIdentifier)
{
  std::string out = set("output \"" + file + "\"");
  // Three items share each address: the whole cell, one bit, and the upper four bits. The last, i
  // = 93, is the whole cell 0x201f with identifier '~'.
  for (int i = 0; i < 94; i++) {
    char a[32];
    snprintf(a, sizeof a, "add rom 0x%x", 0x2000 + i / 3);
    std::string cmd = a;
    if (i % 3 == 1)
      cmd += " " + std::to_string(i % 8);
    else if (i % 3 == 2)
      cmd += " 7 4";
    out += set(cmd);
  }
  // The answers were joined, so an empty string means that none of the 94 adds was refused.
  EXPECT_EQ(out, "");
  EXPECT_EQ(set("add rom 0x2040"), "No free identifier\n");
  EXPECT_EQ(vcd->next_id, '~' + 1);
  EXPECT_EQ(set("start"), "");
  // Time is moved by hand, as no program runs; the writes below then get a stamp different from
  // the one of the first values.
  m.uc()->ticks->time += 1e-6;
  for (int i = 0; i < 32; i++)
    m.uc()->rom()->write(0x2000 + t_addr(i), t_mem(0x5a + i));
  set("stop");
  const std::string text = read_file(file);
  EXPECT_NE(text.find("$var wire 1 | rom_0x201e.3 $end\n$var wire 4 } rom_0x201e[7:4] $end\n$var wire 8 ~ rom_0x201f $end\n"), std::string::npos);
  ASSERT_EQ(system(("vcd2fst " + file + " " + file + ".fst > /dev/null 2>&1").c_str()), 0);
  const std::string back = run_tool("fst2vcd " + file + ".fst 2>/dev/null");
  remove((file + ".fst").c_str());
  changes a = parse_vcd(text);
  // 94 first values under $dumpvars and 94 changes. The 32 writes reach every item, because each
  // cell carries up to three.
  EXPECT_EQ(a.size(), 94u * 2);
  EXPECT_EQ(value_changes(a), value_changes(parse_vcd(back)));
}

TEST_F(Vcd, AssembledProgramStampsEveryWrite)
{
  const std::vector<uint8_t> code = hc12_test::assemble(R"(
        nop
        movw  #0x0108, 0x2000   ; two cells in one instruction: one stamp
        movb  #0x01, 0x2000     ; the same value is recorded
        nop
        movb  #0x7c, 0x2002
        bra   .
)");
  ASSERT_FALSE(code.empty());
  m.load(0x1000, code);
  m.uc()->PC = 0x1000;
  set("add rom 0x2000");
  set("add rom 0x2001 3");
  set("add rom 0x2002 6 2");
  set("file \"" + file + "\"");
  EXPECT_EQ(set("start"), "");
  EXPECT_EQ(set("module other"), "Already started\n");
  const double t0 = m.uc()->ticks->time;
  // Five instructions run, which stops just short of the BRA.
  m.run(5);
  set("stop");
  const double t1 = m.uc()->ticks->time;
  // Multiplying the elapsed seconds by the clock gives cycles, 15 in all.
  EXPECT_NEAR((t1 - t0) * 16e6, 1 + 5 + 4 + 1 + 4, 1e-6);   // NOP 1, MOVW 5, MOVB 4, NOP 1, MOVB 4 cycles
  const std::string text = read_file(file);
  // The time scale follows from the clock: a 16 MHz cycle is 62.5 ns, not a whole number, so the
  // tracer goes on to 1 ps.
  const std::string head =
    "$date\n\tDate is omitted in quiet mode\n$end\n"
    "$version\n\tVimtel\n$end\n"
    "$timescale 1ps $end\n"
    "$scope module Vimtel_vcd_0 $end\n"
    "$var wire 8 ! rom_0x2000 $end\n"
    "$var wire 1 \" rom_0x2001.3 $end\n"
    "$var wire 5 # rom_0x2002[6:2] $end\n"
    "$upscope $end\n$enddefinitions $end\n"
    "#0\n$dumpvars\nb00000000 !\n0\"\nb00000 #\n$end\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // One cycle is 62500 ps; each write is stamped within its instruction.
  changes c = parse_vcd(text);
  // The first three changes are the values under $dumpvars. The MOVW adds two and each MOVB one.
  ASSERT_EQ(c.size(), 3u + 4u);
  std::vector<long long> stamps;
  for (size_t i = 3; i < c.size(); i++)
    stamps.push_back(std::get<0>(c[i]));
  EXPECT_EQ(stamps[0], stamps[1]);          // both bytes of the MOVW
  // The MOVW takes 5 cycles before the next write; then the MOVB's 4 and the NOP's 1 make 5 again.
  EXPECT_EQ(stamps[2] - stamps[0], 5 * 62500);
  EXPECT_EQ(stamps[3] - stamps[2], 5 * 62500);
  EXPECT_EQ(std::get<2>(c[3]), "1");
  EXPECT_EQ(std::get<2>(c[4]), "1");
  EXPECT_EQ(std::get<2>(c[5]), "1");
  // 0x7c has bits 6 to 2 all set.
  EXPECT_EQ(std::get<2>(c[6]), "11111");
  // Stopping adds a last stamp without changes, 15 cycles after the start, so the dump covers the
  // time after the final write too.
  const std::string last = "\n#" + std::to_string(15 * 62500) + "\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  ASSERT_EQ(system(("vcd2fst " + file + " " + file + ".fst > /dev/null 2>&1").c_str()), 0);
  const std::string back = run_tool("fst2vcd " + file + ".fst 2>/dev/null");
  remove((file + ".fst").c_str());
  EXPECT_EQ(value_changes(c), value_changes(parse_vcd(back)));
}

// A 5 ms pause with a 1 ms limit takes 1 ms of the dump's time line.
TEST_F(Vcd, PauseLongerThanTheLimitIsShortened)
{
  set("add rom 0x2000");
  set("pausetime 1 ms");
  set("output \"" + file + "\"");
  set("start");
  cl_uc *uc = m.uc();
  // Moves simulated time without running instructions, so the tracer gets no tick unless the test
  // calls it.
  auto advance = [&](double seconds) { uc->ticks->time += seconds; };
  advance(1e-3);
  uc->rom()->write(0x2000, 1);
  EXPECT_EQ(set("pause"), "Paused (pause limit 0.001000000000000 s)\n");
  // The tracer stays on during a pause with a limit, because tick has to notice when the limit has
  // passed.
  EXPECT_EQ(vcd->on, true);
  advance(5e-3);
  vcd->tick(1);
  EXPECT_EQ(vcd->on, false);
  EXPECT_EQ(set("start"), "Unpaused\n");
  advance(1e-3);
  uc->rom()->write(0x2000, 2);
  set("stop");
  const std::string text = read_file(file);
  EXPECT_NE(text.find("#1000000000\n$comment Paused $end\n$dumpoff\nbxxxxxxxx !\n$end\n"), std::string::npos) << text;
  // Unpausing happens at 6 ms, but 4 of the 5 ms paused are taken out, so the stamp is 2 ms. The
  // write 1 ms later gets 3 ms.
  EXPECT_NE(text.find("#2000000000\n$comment Unpaused. Real duration was 0.005000000000000 seconds $end\n"
                      "$dumpon\nb00000001 !\n$end\n#3000000000\nb00000010 !\n"),
            std::string::npos)
    << text;
}

// Records the simulated time and value of every write to its cell.
struct write_recorder : cl_memory_operator
{
  write_recorder(cl_memory_cell *c, cl_uc *u) : cl_memory_operator(c), uc(u) {}
  t_mem write(t_mem v) override
  {
    // During a replay the tracer sets the simulated time to that of the event around each write,
    // so this is the dump's time and not that of the tick.
    seen.emplace_back(uc->ticks->time, v);
    return v;
  }
  cl_uc *uc;
  std::vector<std::pair<double, t_mem>> seen;
};

// A dump rewritten by the waveform tools replays into other cells at its
// stamped times.
TEST_F(Vcd, InputReplaysTheToolsRewriteIntoOtherCells)
{
  cl_uc *uc = m.uc();
  cl_address_space *rom = uc->rom();
  set("add rom 0x2000");
  set("add rom 0x2001 3");
  set("output \"" + file + "\"");
  set("start");
  const double t0 = uc->ticks->time;
  uc->ticks->time = t0 + 1e-6;
  rom->write(0x2000, 5);
  uc->ticks->time = t0 + 2e-6;
  rom->write(0x2001, 8);
  uc->ticks->time = t0 + 3e-6;
  rom->write(0x2000, 7);
  set("stop");
  ASSERT_EQ(system(("vcd2fst " + file + " " + file + ".fst > /dev/null 2>&1").c_str()), 0);
  std::string back = run_tool("fst2vcd " + file + ".fst 2>/dev/null");
  remove((file + ".fst").c_str());
  // The names in the dump are not references the command line can resolve, so they are rewritten
  // as such, pointing at cells that the recording did not touch.
  for (auto [from, to] : { std::pair<std::string, std::string>{ "rom_0x2000", "rom[0x2100]" },
                           { "rom_0x2001.3", "rom[0x2101].3" } }) {
    // The spaces on both sides make it match the whole name, and at + 1 below keeps the first of
    // them.
    size_t at = back.find(" " + from + " ");
    ASSERT_NE(at, std::string::npos) << back;
    back.replace(at + 1, from.size(), to);
  }
  const std::string replay = file + ".in.vcd";
  std::ofstream(replay) << back;
  // These recorders live on the stack, so they must be taken off their cells before the test ends.
  write_recorder whole(rom->get_cell(0x2100), uc), bit(rom->get_cell(0x2101), uc);
  rom->get_cell(0x2100)->append_operator(&whole);
  rom->get_cell(0x2101)->append_operator(&bit);
  EXPECT_EQ(set("input \"" + replay + "\""), "");
  EXPECT_EQ(set("start"), "");
  EXPECT_TRUE(vcd->on);
  int items = 0;
  for (cl_vcd_var *v = vcd->vars; v; v = v->next)
    items++;
  EXPECT_EQ(items, 2);
  const double start = uc->ticks->time;
  const std::vector<uint8_t> code = hc12_test::assemble("        bra   .\n");
  m.load(0x1000, code);
  uc->PC = 0x1000;
  m.run(40);   // 120 cycles: 7.5 us
  EXPECT_FALSE(vcd->on);   // the file has ended
  rom->get_cell(0x2100)->remove_operator(&whole);
  rom->get_cell(0x2101)->remove_operator(&bit);
  // The first value 0 is replayed as a write too, followed by 5 and 7.
  ASSERT_EQ(whole.seen.size(), 3u);
  ASSERT_EQ(bit.seen.size(), 2u);
  const double at[] = { 0, 1e-6, 3e-6 };
  const t_mem values[] = { 0, 5, 7 };
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(whole.seen[i].first - start, at[i], 1e-12) << i;
    EXPECT_EQ(whole.seen[i].second, values[i]) << i;
  }
  EXPECT_NEAR(bit.seen[1].first - start, 2e-6, 1e-12);
  // The item is one bit wide, but the cell sees its place in the byte: 1 shifted to bit 3 is 8.
  EXPECT_EQ(bit.seen[1].second, 8u);
  EXPECT_EQ(rom->get(0x2100), 7u);
  // Stopping deletes the items; break on events stops the run at the next
  // fetch after a change.
  set("stop");
  EXPECT_EQ(vcd->vars, nullptr);
  EXPECT_EQ(set("break"), "Break on events enabled\n");
  set("start");
  uc->PC = 0x1000;
  m.run(40);
  EXPECT_FALSE(m.sim->running());
  // The first run took 7.5 us. The replayed file has values at its time 0, so the second run must
  // stop within its first microsecond.
  EXPECT_LT(uc->ticks->time - start, 1e-6 + 7.5e-6);
  set("stop");
  remove(replay.c_str());
}

}  // namespace
