// The run loop's controller steps with its operations called directly: the
// history after a long run and the interrupt sources added between steps,
// each against the rule it shortcuts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/hw.h"
#include "framework/memory.h"
#include "framework/tests/test_support.h"
#include "tools/hc12run/run.h"

namespace {

// The HC12 core as any controller built on it steps: nothing final.
class plain_core : public cl_m68hc12
{
public:
  plain_core() : cl_m68hc12(nullptr) {}
  void create_hw_elements() override {}
};

void put(cl_m68hc12 &uc, t_addr at, std::initializer_list<uint8_t> bytes)
{
  for (uint8_t b : bytes)
    uc.rom()->set(at++, b);
}

// LDX #3, a DBNE on itself (three turns at one address), NOP, BRA back:
// four history entries per six instructions.
void load_loop(cl_m68hc12 &uc)
{
  put(uc, 0x1000, { 0xCE, 0x00, 0x03, 0x04, 0x35, 0xFD, 0xA7, 0x20, 0xF7 });
  uc.PC = 0x1000;
}

// The record rule: one more repeat of the newest entry for the same
// address, else a new entry, the oldest dropped beyond 10000.
struct history_model
{
  void record(t_addr pc)
  {
    if (!entries.empty() && entries.back().first == pc)
      entries.back().second++;
    else
      entries.push_back({ pc, 1 });
    if (entries.size() > 10000)
      entries.erase(entries.begin());
  }
  std::vector<std::pair<t_addr, uint32_t>> entries;
};

TEST(Hc12runStep, HistoryOfALongRunFollowsTheRecordRule)
{
  test_app app;
  hc12run_controller uc;
  uc.init();
  load_loop(uc);
  history_model model;
  for (int i = 0; i < 20000; i++) {
    model.record(uc.PC);
    ASSERT_EQ(uc.do_instruction(), resGO);
  }
  cl_exec_hist *h = uc.hist;
  ASSERT_EQ(h->used(), int(model.entries.size()));
  EXPECT_EQ(h->used(), 10000);
  uint64_t total = 0;
  for (int i = 0; i < h->used(); i++) {
    ASSERT_EQ(h->addr_at(i), model.entries[size_t(i)].first) << i;
    ASSERT_EQ(h->nr_at(i), model.entries[size_t(i)].second) << i;
    total += model.entries[size_t(i)].second;
  }
  EXPECT_EQ(h->instructions(), total);

  // The printed entries: the DBNE's carry its three turns.
  h->print(&app.out.console, true, 10000);
  const std::string text = app.text();
  size_t lines = 0, repeated = 0;
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at++)
    lines++;
  for (size_t at = 0; (at = text.find("(3 times)", at)) != std::string::npos; at++)
    repeated++;
  EXPECT_EQ(lines, 10000u);
  size_t expected_repeated = 0;
  for (const auto &e : model.entries)
    expected_repeated += e.second == 3;
  EXPECT_EQ(repeated, expected_repeated);
}

// The repeat test against the newest entry: after the history is emptied
// the same address starts a new entry; after it keeps its newest entry the
// address repeats it.
TEST(Hc12runStep, AfterTheHistoryIsEmptiedTheSameAddressStartsANewEntry)
{
  const struct
  {
    const char *name;
    int keep;
    uint32_t repeats;   // of the newest entry after one more DBNE turn
  } cases[] = {
    { "emptied", 0, 1 },
    { "newest kept", 1, 3 },
  };
  for (const auto &c : cases) {
    test_app app;
    hc12run_controller uc;
    uc.init();
    load_loop(uc);
    ASSERT_EQ(uc.do_instruction(), resGO);   // LDX
    ASSERT_EQ(uc.do_instruction(), resGO);   // DBNE, back to itself
    ASSERT_EQ(uc.do_instruction(), resGO);
    ASSERT_EQ(uc.PC, 0x1003u) << c.name;
    uc.hist->keep(c.keep);
    ASSERT_EQ(uc.do_instruction(), resGO);   // the third turn
    ASSERT_EQ(uc.hist->used(), 1) << c.name;
    EXPECT_EQ(uc.hist->addr_at(0), 0x1003u) << c.name;
    EXPECT_EQ(uc.hist->nr_at(0), c.repeats) << c.name;
  }
}

// A taken short branch ticks its cycle code's count and then its two extra
// cycles: every running ticker counts the two apart, in that order, up or
// down, as two ticks of the framework do (the start times are ones where
// a single tick of three cycles, or the other order, ends elsewhere).
TEST(Hc12runStep, ATakenBranchCountsItsCyclesAndItsExtraCyclesApart)
{
  test_app app;
  hc12run_controller uc;
  uc.init();
  put(uc, 0x1000, { 0x20, 0x10 });   // BRA *+18: three cycles, two of them for the jump
  uc.PC = 0x1000;
  auto *down = new cl_ticker(-1, 0, "down");
  uc.add_ticker(down, "down");
  down->time = 3.081085762668856e-05;
  uc.ticks->time = 0.00024399351065975693;
  const double period = uc.xtal_period;
  const double up_expected = (0.00024399351065975693 + 1 * period) + 2 * period;
  const double down_expected = (3.081085762668856e-05 - 1 * period) - 2 * period;
  const uint32_t ticks_before = uc.tick_count();
  ASSERT_EQ(uc.do_instruction(), resGO);
  EXPECT_EQ(uc.PC, 0x1012u);
  EXPECT_EQ(uc.tick_count() - ticks_before, 3u);
  EXPECT_EQ(down->get_ticks(), -3);
  EXPECT_EQ(uc.ticks->time, up_expected);
  EXPECT_EQ(down->time, down_expected);
}

// With no interrupt source the step selects nothing without looking; a
// source added between two steps is taken after the next one, as on a core
// whose step looks every time.
TEST(Hc12runStep, ASourceAddedBetweenStepsIsTakenAfterTheNextOne)
{
  hc12run_controller fast;
  plain_core plain;
  for (cl_m68hc12 *uc : { static_cast<cl_m68hc12 *>(&fast), static_cast<cl_m68hc12 *>(&plain) }) {
    SCOPED_TRACE(uc == &fast ? "final step" : "plain step");
    uc->init();
    for (t_addr a = 0x1000; a < 0x1010; a++)
      uc->rom()->set(a, 0xA7);   // NOP
    put(*uc, 0xFFF2, { 0x40, 0x00 });
    uc->PC = 0x1000;
    uc->SP = 0x0F00;
    uc->CC = 0x00;
    EXPECT_EQ(uc->do_instruction(), resGO);
    EXPECT_FALSE(uc->irq_pending);
    uc->rom()->set(0x0070, 1);   // enabled
    uc->rom()->set(0x0071, 1);   // requested
    auto *src = new cl_it_src(uc, 1, uc->rom()->get_cell(0x0070), 1, uc->rom()->get_cell(0x0071), 1, 0xFFF2,
                              true, false, "irq");
    src->init();
    uc->it_sources->add(src);
    uc->irq_source = src;
    EXPECT_EQ(uc->do_instruction(), resGO);
    EXPECT_TRUE(uc->irq_pending);
    EXPECT_EQ(uc->PC, 0x4000u);
    EXPECT_EQ(uc->SP, 0x0F00 - 9);
    EXPECT_EQ(uc->rom()->get(0x0F00 - 2), 0x10u);   // the return address 0x1002
    EXPECT_EQ(uc->rom()->get(0x0F00 - 1), 0x02u);
    uc->irq_source = nullptr;
  }
}

// The trace word is read at every step: set between two runs it traces from
// the next step on; each line carries the current application's cycle count.
TEST(Hc12runStep, TheTraceWordSetBetweenRunsTracesFromTheNextStep)
{
  char tmpl[] = "/tmp/hc12trace.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  char *old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  auto file = [] {
    std::ifstream in("addr.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  {
    hc12run_controller uc;
    uc.init();
    load_loop(uc);
    {
      test_app app;
      for (int i = 0; i < 3; i++)
        uc.do_instruction();
      trace_word = 1;
      app.cyc = 0x10;
      uc.do_instruction();   // the DBNE's third turn at 0x1003
      trace_word = 0;
      uc.do_instruction();
    }
    EXPECT_EQ(file(), "10 0x001003\n");
    test_app other;
    other.cyc = 0x20;
    trace_word = 1;
    uc.do_instruction();     // the BRA at 0x1007, with the new application's count
    trace_word = 0;
    EXPECT_EQ(file(), "10 0x001003\n20 0x001007\n");
  }
  unlink("addr.txt");
  EXPECT_EQ(chdir(old), 0);
  free(old);
  rmdir(dir.c_str());
}


// Tickers changed between two steps, as a command does while the program
// runs: each change counts from the next step on, the interrupt level
// included (entered and left through the level list).
TEST(Hc12runStep, TickersChangedBetweenStepsCountFromTheNextStep)
{
  hc12run_controller uc;
  uc.init();
  for (t_addr a = 0x1000; a < 0x1020; a++)
    uc.rom()->set(a, 0xA7);   // NOP
  uc.PC = 0x1000;
  ASSERT_EQ(uc.do_instruction(), resGO);
  cl_ticker *mine = new cl_ticker(+1, 0, "mine");
  const struct
  {
    const char *change;
    void (*apply)(cl_uc &, cl_ticker *);
    bool counts;   // in the step after the change
  } steps[] = {
    { "added", [](cl_uc &c, cl_ticker *t) { c.add_ticker(t, "mine"); }, true },
    { "stopped", [](cl_uc &, cl_ticker *t) { t->run = false; }, false },
    { "started", [](cl_uc &, cl_ticker *t) { t->run = true; }, true },
    { "kind isr", [](cl_uc &, cl_ticker *t) { t->type = 1; }, false },
    { "interrupt entered", [](cl_uc &c, cl_ticker *) { c.it_levels->add_first(new it_level(0, 0, c.PC, nullptr)); },
      true },
    { "interrupt left",
      [](cl_uc &c, cl_ticker *) {
        delete static_cast<it_level *>(c.it_levels->at(0));
        c.it_levels->remove_at(0);
      },
      false },
    { "kind always", [](cl_uc &, cl_ticker *t) { t->type = 0; }, true },
    { "removed through the list", [](cl_uc &c, cl_ticker *t) { c.counters->remove_item(t); }, false },
  };
  for (const auto &s : steps) {
    s.apply(uc, mine);
    const uint32_t ticks = mine->ticks, time_ticks = uc.tick_count();
    const double seconds = mine->time;
    ASSERT_EQ(uc.do_instruction(), resGO) << s.change;
    const uint32_t cycles = uc.tick_count() - time_ticks;
    ASSERT_EQ(cycles, 1u) << s.change;
    EXPECT_EQ(mine->ticks - ticks, s.counts ? cycles : 0u) << s.change;
    EXPECT_EQ(mine->time, s.counts ? seconds + double(cycles) * uc.xtal_period : seconds) << s.change;
  }
  delete mine;
}

// The history's storage is larger than what it keeps and is reused round
// and round: far beyond it, and after keeping fewer entries, the entries
// and repeat counts still follow the record rule.
TEST(Hc12runStep, HistoryFarBeyondItsStorageFollowsTheRecordRule)
{
  hc12run_controller uc;
  uc.init();
  cl_exec_hist *h = uc.hist;
  history_model kept;
  std::vector<std::pair<t_addr, uint32_t>> &model = kept.entries;
  auto record = [&](t_addr pc) {
    h->record_at(pc);
    kept.record(pc);
  };
  auto keep = [&](int n) {
    h->keep(n);
    while (model.size() > size_t(n))
      model.erase(model.begin());
  };
  auto check = [&](const char *at) {
    ASSERT_EQ(h->used(), int(model.size())) << at;
    uint64_t total = 0;
    for (int i = 0; i < h->used(); i++) {
      ASSERT_EQ(h->addr_at(i), model[size_t(i)].first) << at << " " << i;
      ASSERT_EQ(h->nr_at(i), model[size_t(i)].second) << at << " " << i;
      total += model[size_t(i)].second;
    }
    EXPECT_EQ(h->instructions(), total) << at;
  };
  // Runs of one to three repeats of each address; the address space wraps.
  for (uint32_t i = 0; i < 40000; i++) {
    for (uint32_t r = 0; r <= i % 3; r++)
      record(t_addr(i * 7) & 0xFFFF);
    if (i == 17000) {
      check("before keeping 5");
      keep(5);
      check("after keeping 5");
    }
    if (i == 30000) {
      keep(0);
      record(t_addr(i * 7) & 0xFFFF);   // the same address starts a new entry
      check("after emptying");
    }
  }
  check("at the end");
  keep(20000);
  check("after keeping more than it holds");
}

// The step writes PC back through its cell as the cell's own write does:
// under the cell's mask, not at all while it is read-only, through its
// operators when it has some.
TEST(Hc12runStep, PcWriteBackFollowsTheCellsWrite)
{
  struct or_high : cl_memory_operator
  {
    using cl_memory_operator::cl_memory_operator;
    t_mem write(t_mem v) override { return v | 0x8000; }
  };
  const struct
  {
    const char *name;
    t_mem mask;
    bool read_only;
    bool op;
  } cases[] = {
    { "plain", 0xFFFFFFFF, false, false },
    { "masked", 0x0FFF, false, false },
    { "read-only", 0xFFFFFFFF, true, false },
    { "read-only and masked", 0x0FFF, true, false },
    { "operator", 0xFFFFFFFF, false, true },
    { "operator and masked", 0x0FFF, false, true },
  };
  for (const auto &c : cases) {
    hc12run_controller uc;
    uc.init();
    uc.rom()->set(0x1000, 0xA7);   // NOP
    uc.PC = 0x1000;
    uint32_t stored = 0x1001;      // PC after the fetch
    cl_cell32 reference;
    reference.decode_ptr(&stored);
    for (cl_memory_cell *cell : { static_cast<cl_memory_cell *>(&uc.PC_cell), static_cast<cl_memory_cell *>(&reference) }) {
      cell->set_mask(c.mask);
      cell->set_flag(RO, c.read_only);
      if (c.op)
        cell->append_operator(new or_high(cell));
    }
    reference.write(0x1001);
    ASSERT_EQ(uc.do_instruction(), resGO) << c.name;
    EXPECT_EQ(uc.PC, stored) << c.name;
    if (c.op) {
      cl_memory_operator *op = reference.get_operators()[0];
      reference.remove_operator(op);
      delete op;
    }
  }
}

// The write-back has nothing to do while the cell is plain; a change of the
// cell after such steps (its mask, its read-only flag, an operator, another
// storage word) is followed by the very next step, and the steps after the
// change is undone are plain again.
TEST(Hc12runStep, PcCellChangedAfterPlainStepsIsWrittenByTheNextStep)
{
  struct or_high : cl_memory_operator
  {
    using cl_memory_operator::cl_memory_operator;
    t_mem write(t_mem v) override { return v | 0x8000; }
  };
  enum class change { mask, read_only, op, storage };
  for (change c : { change::mask, change::read_only, change::op, change::storage }) {
    hc12run_controller uc;
    uc.init();
    for (t_addr a = 0; a < 0x10000; a++)
      uc.rom()->set(a, 0xA7);   // NOP everywhere
    uc.PC = 0x1FFE;
    ASSERT_EQ(uc.do_instruction(), resGO);
    ASSERT_EQ(uc.do_instruction(), resGO);
    ASSERT_EQ(uc.PC, 0x2000u);
    uc.PC = 0x1FFF;
    uint32_t elsewhere = 0;
    cl_memory_operator *op = nullptr;
    switch (c) {
    case change::mask: uc.PC_cell.set_mask(0x0FFF); break;
    case change::read_only: uc.PC_cell.set_flag(RO, true); break;
    case change::op: uc.PC_cell.append_operator(op = new or_high(&uc.PC_cell)); break;
    case change::storage: uc.PC_cell.decode_ptr(&elsewhere); break;
    }
    ASSERT_EQ(uc.do_instruction(), resGO);
    switch (c) {
    case change::mask: EXPECT_EQ(uc.PC, 0x0000u); break;       // 0x2000 under the mask
    case change::read_only: EXPECT_EQ(uc.PC, 0x2000u); break;  // nothing stored, PC as the fetch left it
    case change::op: EXPECT_EQ(uc.PC, 0xA000u); break;
    case change::storage:
      EXPECT_EQ(uc.PC, 0x2000u);
      EXPECT_EQ(elsewhere, 0x2000u);
      break;
    }
    switch (c) {
    case change::mask: uc.PC_cell.set_mask(0xFFFFFFFF); break;
    case change::read_only: uc.PC_cell.set_flag(RO, false); break;
    case change::op:
      uc.PC_cell.remove_operator(op);
      delete op;
      break;
    case change::storage: uc.PC_cell.decode_ptr(&uc.PC); break;
    }
    uc.PC = 0x1FFF;
    elsewhere = 0;
    ASSERT_EQ(uc.do_instruction(), resGO);
    ASSERT_EQ(uc.do_instruction(), resGO);
    EXPECT_EQ(uc.PC, 0x2001u);
    EXPECT_EQ(elsewhere, 0u);
  }
}

// The tick plan follows the run state: a tick while the controller is Idle
// counts the tickers of that kind, the first tick after it is back in Go no
// more; so does the plan of a controller whose state changed while another
// one ticked.
TEST(Hc12runStep, TicksFollowTheRunStateSetBetweenThem)
{
  hc12run_controller uc, other;
  uc.init();
  other.init();
  const auto idle_after = [&](int cycles) {
    const uint32_t idle = uc.idle_ticks->ticks, all = uc.tick_count();
    uc.tick(cycles);
    EXPECT_EQ(uc.tick_count() - all, uint32_t(cycles));
    return uc.idle_ticks->ticks - idle;
  };
  EXPECT_EQ(idle_after(3), 0u);
  uc.state = stIDLE;
  EXPECT_EQ(idle_after(4), 4u);
  other.tick(1);
  other.state = stIDLE;
  EXPECT_EQ(idle_after(5), 5u);
  uc.state = stGO;
  EXPECT_EQ(idle_after(6), 0u);
  uc.state = stPD;
  const uint32_t halt = uc.halt_ticks->ticks;
  EXPECT_EQ(idle_after(7), 0u);
  EXPECT_EQ(uc.halt_ticks->ticks - halt, 7u);
}

// A fresh working folder for a test's trace file ("addr.txt"), left and
// removed again at the end of the test.
class trace_folder
{
public:
  trace_folder()
  {
    char tmpl[] = "/tmp/hc12runs.XXXXXX";
    made = mkdtemp(tmpl) != nullptr;
    EXPECT_TRUE(made);
    path = tmpl;
    old = getcwd(nullptr, 0);
    made = made && chdir(path.c_str()) == 0;
    EXPECT_TRUE(made);
  }
  ~trace_folder()
  {
    unlink("addr.txt");
    EXPECT_EQ(chdir(old), 0);
    free(old);
    rmdir(path.c_str());
  }
  std::string trace() const
  {
    std::ifstream in("addr.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool made = false;

private:
  std::string path;
  char *old = nullptr;
};

// A run leaves out the trace line and the fetch-break test only when it
// starts without tracing and with the simulator stopped: a breakpoint stops
// a run started while the simulator runs, before its instruction, and the
// trace word set between two runs traces the next run from its first step.
TEST(Hc12runStep, ARunLooksAtTheTraceWordAndTheSimulatorWhenItStarts)
{
  hc12run_machine m = hc12run_make_machine(hc12run_model::da660);
  cl_m68hc12 &uc = *m.uc;
  uc.init();
  uc.reset();
  for (t_addr a = 0x4000; a < 0x4020; a++)
    uc.rom()->set(a, 0xA7);   // NOP
  uc.fbrk->add_bp(new cl_fetch_brk(uc.rom(), uc.next_brk_number(), 0x4004, brk_permanent, 1));
  hc12run_limits limits;
  limits.max_instructions = 8;
  uc.PC = 0x4000;
  hc12run_result r = hc12run_execute(uc, limits);
  EXPECT_EQ(r.end, hc12run_end::limit);   // stopped: the breakpoint does not count
  EXPECT_EQ(uc.PC, 0x4008u);

  uc.PC = 0x4000;
  m.sim->start(nullptr, 0);
  m.sim->steps_done = 1;
  r = hc12run_execute(uc, limits);
  EXPECT_EQ(r.end, hc12run_end::stop);
  EXPECT_EQ(r.stop, resBREAKPOINT);
  EXPECT_EQ(r.instructions, 5u);
  EXPECT_EQ(uc.PC, 0x4004u);
  m.sim->stop(0);

  trace_folder folder;
  ASSERT_TRUE(folder.made);
  {
    hc12run_controller bare;
    bare.init();
    for (t_addr a = 0x1000; a < 0x1020; a++)
      bare.rom()->set(a, 0xA7);
    bare.PC = 0x1000;
    limits.max_instructions = 2;
    hc12run_execute(bare, limits);
    trace_word = 1;
    hc12run_execute(bare, limits);
    trace_word = 0;
    hc12run_execute(bare, limits);
    EXPECT_EQ(folder.trace(), "0 0x001002\n0 0x001003\n");
  }
}

// A breakpoint's commands run inside the run that fires it: a run started
// while any breakpoint has commands looks at the trace word in every step,
// so that a command setting it traces from the next step on.
TEST(Hc12runStep, ABreakpointCommandSettingTheTraceWordTracesFromTheNextStep)
{
  trace_folder folder;
  ASSERT_TRUE(folder.made);
  {
    test_app app;
    app.on_command = [] { trace_word = 1; };
    hc12run_controller uc;
    uc.init();
    put(uc, 0x1000, { 0xA7, 0xB6, 0x20, 0x00, 0xA7, 0xA7, 0xA7 });   // NOP, LDAA $2000, NOPs
    uc.PC = 0x1000;
    cl_ev_brk *b = uc.make_event_brk_at(brk_permanent, uc.rom(), 'r', 0x2000, 1);
    b->commands = "trace";
    uc.ebrk->add_bp(b);
    hc12run_limits limits;
    limits.max_instructions = 4;
    hc12run_execute(uc, limits);
    trace_word = 0;
    EXPECT_EQ(app.commands, std::vector<std::string>{ "trace" });
    EXPECT_EQ(folder.trace(), "0 0x001004\n0 0x001005\n");
  }
}

}  // namespace
