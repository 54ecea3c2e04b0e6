// The run loop's settled runs (steps that test one number for everything the
// step's plans are made from) against the exact quiet step of a run with an
// until address that is never reached: a program that changes a step setting
// inside an instruction, inside the hardware's tick or by an interrupt it
// takes ends the same in every observable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpu/hc12_wrap.h"
#include "framework/brk.h"
#include "framework/hw.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "tools/hc12run/run.h"

namespace {

void put(cl_m68hc12 &uc, t_addr at, std::initializer_list<uint8_t> bytes)
{
  for (uint8_t b : bytes)
    uc.rom()->download(at++, b);
}

// Everything a run leaves that a user can see.
struct run_outcome
{
  hc12run_end end;
  int stop;
  uint64_t instructions, cycles;
  uint32_t pc, a, b, x, y, sp, cc;
  uint32_t inst_exec, fetches, reads, writes;
  std::vector<std::pair<uint32_t, double>> tickers;   // ticks and time of each slot
  std::vector<std::pair<t_addr, uint32_t>> history;
  uint64_t history_instructions;
  int errors_left;
  bool model_fault;
  std::string out, err;   // what the run printed

  bool operator==(const run_outcome &) const = default;
};

std::string describe(const run_outcome &o)
{
  std::string s = "end " + std::to_string(int(o.end)) + " stop " + std::to_string(o.stop) + " instructions " +
                  std::to_string(o.instructions) + " cycles " + std::to_string(o.cycles) + " PC " +
                  std::to_string(o.pc) + " history " + std::to_string(o.history.size()) + " printed \"" + o.out +
                  "\" \"" + o.err + "\" tickers";
  for (const auto &t : o.tickers)
    s += " " + std::to_string(t.first);
  return s;
}

run_outcome outcome_of(cl_m68hc12 &uc, const hc12run_result &r)
{
  run_outcome o{ r.end, r.stop, r.instructions, r.cycles, uint32_t(uc.PC), uc.acc.A, uc.acc.B, uc.IX, uc.IY,
                 uc.SP, uc.CC, uc.inst_exec, uc.fetches, uc.reads, uc.writes, {}, {}, 0, uc.errors->count, false, {}, {} };
  for (int i = 0; i < uc.counters->count; i++)
    if (cl_ticker *t = uc.ticker_at(i))
      o.tickers.push_back({ t->ticks, t->time });
  for (int i = 0; i < uc.hist->used(); i++)
    o.history.push_back({ uc.hist->addr_at(i), uc.hist->nr_at(i) });
  o.history_instructions = uc.hist->instructions();
  if (auto *da660 = dynamic_cast<xt_cpu *>(&uc))
    o.model_fault = da660->peripherals->model_fault;
  return o;
}

// An element whose tick stops a ticker of the controller after a number of
// cycles, and starts another: the plan changes inside the hardware's tick.
class ticker_switch : public cl_hw
{
public:
  ticker_switch(cl_uc *auc, cl_ticker *stop, cl_ticker *start, int after)
    : cl_hw(auc, 0x7F, 0, "switch"), stop(stop), start(start), left(after)
  {
  }
  int tick(int cycles) override
  {
    if (left > 0 && (left -= cycles) <= 0) {
      stop->run = false;
      start->run = true;
    }
    return 0;
  }
  cl_ticker *stop, *start;
  int left;
};

// An element that records an error of the controller in every cycle from
// a number of cycles on: the step that ticks it reports the error.
class error_source : public cl_hw
{
public:
  error_source(cl_uc *auc, int after) : cl_hw(auc, 0x7E, 0, "errors"), left(after) {}
  int tick(int cycles) override
  {
    if ((left -= cycles) <= 0) {
      uc->record_error(new cl_error_unknown_code(uc));
      recorded++;
    }
    return 0;
  }
  int left;
  static inline int recorded = 0;
};

struct settled_case
{
  const char *name;
  bool da660;
  uint64_t max;
  // Puts the program and what the case needs into the prepared controller.
  std::function<void(cl_m68hc12 &)> prepare;
  std::vector<std::string> args = {};   // more of hc12run's arguments
};

// The case run once settled (a plain run) and once by the exact quiet step
// (an until address PC never has).
run_outcome run(const settled_case &c, bool exact)
{
  hc12run_machine m = hc12run_make_machine(c.da660 ? hc12run_model::da660 : hc12run_model::core);
  hc12run_options options;
  std::string error;
  std::vector<std::string> args = { "--pc", "0x4000" };
  if (c.da660)
    args.insert(args.begin(), { "--model", "da660" });
  args.insert(args.end(), c.args.begin(), c.args.end());
  EXPECT_TRUE(hc12run_setup(*m.uc, args, options, error)) << error;
  c.prepare(*m.uc);
  hc12run_limits limits;
  limits.max_instructions = c.max;
  if (exact) {
    limits.until = true;
    limits.until_address = 0x10000;
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const hc12run_result r = hc12run_execute(*m.uc, limits);
  run_outcome o = outcome_of(*m.uc, r);
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// NOPs from 0x4000 closed by a branch back.
void nop_loop(cl_m68hc12 &uc, int nops)
{
  for (int i = 0; i < nops; i++)
    put(uc, t_addr(0x4000 + i), { 0xA7 });
  put(uc, t_addr(0x4000 + nops), { 0x20, uint8_t(-(nops + 2)) });
}

// An interrupt source of the bare core, requested and enabled by two bytes of
// memory, with its vector at 0xFFF2.
void requested_source(cl_m68hc12 &uc, t_addr handler)
{
  put(uc, 0xFFF2, { uint8_t(handler >> 8), uint8_t(handler) });
  uc.rom()->set(0x0070, 1);
  uc.rom()->set(0x0071, 1);
  auto *src = new cl_it_src(&uc, 1, uc.rom()->get_cell(0x0070), 1, uc.rom()->get_cell(0x0071), 1, 0xFFF2, true,
                            false, "irq");
  src->init();
  uc.it_sources->add(src);
  uc.irq_source = src;
}

const settled_case cases[] = {
  // The tick of an element stops the ticker "isr" has instead of "time":
  // the next instruction counts by the new plan.
  { "an element's tick changes the tickers", false, 5000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 6);
      cl_ticker *user = new cl_ticker(+1, 0, "user");
      cl_ticker *later = new cl_ticker(-1, 0, "later");
      later->run = false;
      uc.add_ticker(user, "user");
      uc.add_ticker(later, "later");
      uc.init_and_add_hw(new ticker_switch(&uc, user, later, 301));
    } },
  // Errors recorded by the tick of the last instructions: each step reports
  // its own (the last one too).
  { "an element's tick records errors", false, 5000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 6);
      uc.init_and_add_hw(new error_source(&uc, 6420));
    } },
  // An interrupt taken after the first instruction enters a level: the
  // ticker "isr" counts from the handler's first instruction.
  { "an interrupt taken enters a level", false, 3000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 4);
      for (t_addr a = 0x5000; a < 0x5010; a++)
        put(uc, a, { 0xA7 });
      put(uc, 0x5010, { 0x20, 0xEE });   // BRA 0x5000
      uc.SP = 0x0F00;
      uc.CC = 0x00;
      requested_source(uc, 0x5000);
    } },
  // A branch to itself ends the run at once; a counted loop on itself runs
  // its turns first.
  { "a branch to itself", false, 5000,
    [](cl_m68hc12 &uc) {
      put(uc, 0x4000, { 0xCE, 0x00, 0x05, 0x04, 0x35, 0xFD, 0xA7, 0xA7, 0x20, 0xFE });
    } },
  // An opcode the core does not implement: its error and answer, then on.
  { "an instruction not implemented", false, 50,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 3);
      uc.wrapper()->page0[0xA7] = [](cl_m68hc12 *u, t_mem) {
        return u->PC == 0x4002 ? int(resNOT_DONE) : int(resGO);
      };
    } },
  // An unmodelled register read faults the model inside the instruction:
  // the run halts at that instruction, its cycles not given to the block.
  { "DA660: a model fault inside an instruction", true, 5000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 40);
      put(uc, 0x4011, { 0xFC, 0x00, 0x04 });   // LDD $0004
    } },
  // A banked call in the flash window, whose opcode the step reads from the
  // table: refused before it runs.
  { "DA660: a banked call is refused", true, 5000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 40);
      put(uc, 0x4013, { 0x4A, 0x50, 0x00, 0x01 });   // CALL $5000, page 1
    } },
  // An erase makes the upper flash block busy and the program jumps there
  // from RAM: the opcode's read is the busy block's read, which faults.
  { "DA660: a fetch from a busy flash block", true, 5000,
    [](cl_m68hc12 &uc) {
      for (t_addr a = 0xC000; a < 0xC010; a++)
        put(uc, a, { 0xA7 });
      const std::initializer_list<uint8_t> program = {
        0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
        0x18, 0x0B, 0x49, 0x01, 0x00,   // MOVB #0x49, FCLKDIV
        0xCC, 0x00, 0x00,               // LDD #0
        0x7C, 0xC0, 0x00,               // STD $C000: the sector
        0x18, 0x0B, 0x40, 0x01, 0x06,   // MOVB #0x40, FCMD: erase
        0x18, 0x0B, 0x80, 0x01, 0x05,   // MOVB #0x80, FSTAT: start
        0x06, 0xC0, 0x00 };             // JMP $C000
      t_addr at = 0x0900;
      for (uint8_t b : program)
        uc.rom()->set(at++, b);
      uc.PC = 0x0900;
    },
    { "--fixture", "34=1" } },
  // The timer's overflow interrupt with I clear: each entry moves the level
  // list, the handler clears the flag and returns.
  { "DA660: timer overflow interrupts", true, 200000,
    [](cl_m68hc12 &uc) {
      put(uc, 0x4000, { 0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
                        0xCF, 0x0F, 0x00,               // LDS #0x0F00
                        0x18, 0x0B, 0x80, 0x00, 0x4D,   // MOVB #0x80, TSCR2: TOI
                        0x18, 0x0B, 0x80, 0x00, 0x46,   // MOVB #0x80, TSCR1: on
                        0x10, 0xEF,                     // CLI
                        0xA7, 0xA7, 0xA7, 0x20, 0xFB }); // NOPs, BRA back
      put(uc, 0x4100, { 0x18, 0x0B, 0x80, 0x00, 0x4F,   // MOVB #0x80, TFLG2
                        0x0B });                        // RTI
      put(uc, 0xFFDE, { 0x41, 0x00 });
    } },
};

TEST(Hc12runSettled, EndsAsTheExactStepDoes)
{
  for (const settled_case &c : cases) {
    SCOPED_TRACE(c.name);
    const run_outcome settled = run(c, false);
    const run_outcome exact = run(c, true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    EXPECT_GT(exact.instructions, 0u);
  }
  EXPECT_GT(error_source::recorded, 0);
}

// An instruction at the end of the quiet flash block whose last byte is the
// first of the busy one: each run reads its opcode where the code stream's
// page copy holds the bytes before it, and faults on the byte in the busy
// block (the instruction's bytes past the copy's page are read each by
// itself), as the exact step does.
TEST(Hc12runSettled, AnInstructionReachingIntoABusyBlockFaultsOnItsByteThere)
{
  const struct
  {
    const char *name;
    t_addr at;
    std::vector<uint8_t> bytes;
  } instructions[] = {
    { "LDAA #", 0x7FFF, { 0x86, 0x12 } },
    { "LDD #", 0x7FFE, { 0xCC, 0x12, 0x34 } },
    { "LEAX n,X", 0x7FFD, { 0x1A, 0xE2, 0x12, 0x34 } },
    { "JMP", 0x7FFE, { 0x06, 0x7F, 0x00 } },
    { "MOVB #, ext", 0x7FFE, { 0x18, 0x0B, 0x55, 0x09, 0x80 } },
    { "BRA", 0x7FFF, { 0x20, 0xFE } },
  };
  for (const auto &i : instructions) {
    SCOPED_TRACE(i.name);
    const settled_case c = { i.name, true, 5000,
                             [&i](cl_m68hc12 &uc) {
                               for (xt_flash_block_state &b : static_cast<xt_cpu &>(uc).peripherals->flash)
                                 b.fprot = 0xFF;   // nothing protected
                               for (t_addr a = 0x7F00; a < i.at; a++)
                                 put(uc, a, { 0xA7 });
                               t_addr at = i.at;
                               for (uint8_t b : i.bytes)
                                 put(uc, at++, { b });
                               const std::initializer_list<uint8_t> program = {
                                 0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
                                 0x18, 0x0B, 0x49, 0x01, 0x00,   // MOVB #0x49, FCLKDIV
                                 0xCC, 0x00, 0x00,               // LDD #0
                                 0x7C, 0xC0, 0x00,               // STD $C000: the sector
                                 0x18, 0x0B, 0x40, 0x01, 0x06,   // MOVB #0x40, FCMD: erase
                                 0x18, 0x0B, 0x80, 0x01, 0x05,   // MOVB #0x80, FSTAT: start
                                 0x06, 0x7F, 0x00 };             // JMP $7F00
                               t_addr ram = 0x0900;
                               for (uint8_t b : program)
                                 uc.rom()->set(ram++, b);
                               uc.PC = 0x0900;
                             },
                             { "--fixture", "34=1" } };
    const run_outcome settled = run(c, false);
    const run_outcome exact = run(c, true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    char line[100];
    snprintf(line, sizeof line, "DA660 unmodelled read from busy flash bank at register 8000, instruction %04x\n",
             unsigned(i.at));
    EXPECT_NE(settled.err.find(line), std::string::npos) << settled.err;
    EXPECT_TRUE(settled.model_fault);
  }
}

// Code running in a flash block whose guard is raised: by an erase of its
// own block that the code launches inside a run, or from outside between
// two runs (the block made busy while the code window of its page is
// open). The next fetch from the block takes its hook and faults, in a
// settled run as in the exact step.
TEST(Hc12runSettled, AFetchAfterItsBlockBecameBusyFaults)
{
  const auto flash_code = [](cl_m68hc12 &uc, std::initializer_list<uint8_t> launch) {
    for (xt_flash_block_state &b : static_cast<xt_cpu &>(uc).peripherals->flash)
      b.fprot = 0xFF;   // nothing protected
    put(uc, 0xC100, { 0x18, 0x0B, 0x00, 0x00, 0x3C });   // MOVB #0, COPCTL
    t_addr at = 0xC105;
    for (uint8_t b : launch)
      put(uc, at++, { b });
    put(uc, at, { 0xA7, 0xA7, 0xA7, 0x20, 0xFB });     // NOPs, BRA back to them
    uc.PC = 0xC100;
  };
  const std::initializer_list<uint8_t> erase = {
    0x18, 0x0B, 0x49, 0x01, 0x00,   // MOVB #0x49, FCLKDIV
    0xCC, 0x00, 0x00,               // LDD #0
    0x7C, 0xC4, 0x00,               // STD $C400: a sector of the same block
    0x18, 0x0B, 0x40, 0x01, 0x06,   // MOVB #0x40, FCMD: erase
    0x18, 0x0B, 0x80, 0x01, 0x05 }; // MOVB #0x80, FSTAT: start
  {
    SCOPED_TRACE("an erase of its own block launched inside the run");
    const settled_case c = { "erase", true, 5000, [&](cl_m68hc12 &uc) { flash_code(uc, erase); },
                             { "--fixture", "34=1" } };
    const run_outcome settled = run(c, false);
    const run_outcome exact = run(c, true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    EXPECT_NE(settled.err.find("busy flash bank at register c11a, instruction c11a\n"), std::string::npos)
      << settled.err;
    EXPECT_TRUE(settled.model_fault);
  }
  {
    SCOPED_TRACE("the block made busy between two runs");
    const auto second_run = [&](bool exact) {
      hc12run_machine m = hc12run_make_machine(hc12run_model::da660);
      hc12run_options options;
      std::string error;
      EXPECT_TRUE(hc12run_setup(*m.uc, { "--model", "da660", "--pc", "0xC100" }, options, error)) << error;
      flash_code(*m.uc, {});
      hc12run_limits limits;
      limits.max_instructions = 200;
      limits.until = exact;
      limits.until_address = 0x10000;
      hc12run_execute(*m.uc, limits);
      static_cast<xt_cpu &>(*m.uc).peripherals->flash[0].busy_countdown = 100;   // the block of 0xC100
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const hc12run_result r = hc12run_execute(*m.uc, limits);
      run_outcome o = outcome_of(*m.uc, r);
      o.out = testing::internal::GetCapturedStdout();
      o.err = testing::internal::GetCapturedStderr();
      return o;
    };
    const run_outcome settled = second_run(false);
    const run_outcome exact = second_run(true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    EXPECT_NE(settled.err.find("busy flash bank at register c1"), std::string::npos) << settled.err;
    EXPECT_EQ(settled.instructions, 1u);
    EXPECT_TRUE(settled.model_fault);
  }
}

// An element guarding the reads of the code page 0x4000-0x40FF, whose hook
// answers INCA: raised from outside between two runs (not announced), or by
// its own tick from a number of cycles on (announced). Every fetch after the
// raise takes the hook, in a settled run as in the exact step.
class code_guard : public cl_hw
{
public:
  code_guard(cl_uc *auc, int raise_after) : cl_hw(auc, 0x7D, 0, "code_guard"), left(raise_after) {}
  void guard_page(cl_address_space *rom)
  {
    for (t_addr a = 0x4000; a < 0x4100; a++)
      register_cell(rom, a)->guard_hw_reads(this, &guard);
  }
  t_mem read(cl_memory_cell *) override { return 0x42; }   // INCA
  int tick(int cycles) override
  {
    if (left > 0 && (left -= cycles) <= 0) {
      guard = 1;
      read_guard_raised();
    }
    return 0;
  }
  uint32_t guard = 0;
  int left;
};

TEST(Hc12runSettled, FetchesAfterTheCodeGuardIsRaisedTakeTheHook)
{
  const struct
  {
    const char *name;
    int raise_after;   // cycles; 0: raised between the two runs
  } raises[] = { { "raised between runs", 0 }, { "raised by the element's tick", 301 } };
  for (const auto &c : raises) {
    SCOPED_TRACE(c.name);
    const auto runs = [&](bool exact) {
      hc12run_machine m = hc12run_make_machine(hc12run_model::core);
      hc12run_options options;
      std::string error;
      EXPECT_TRUE(hc12run_setup(*m.uc, { "--pc", "0x4000" }, options, error)) << error;
      nop_loop(*m.uc, 6);
      auto *g = new code_guard(m.uc, c.raise_after);
      m.uc->init_and_add_hw(g);
      g->guard_page(m.uc->rom());
      hc12run_limits limits;
      limits.max_instructions = 200;
      limits.until = exact;
      limits.until_address = 0x10000;
      hc12run_execute(*m.uc, limits);
      if (!c.raise_after)
        g->guard = 1;
      const hc12run_result r = hc12run_execute(*m.uc, limits);
      return outcome_of(*m.uc, r);
    };
    const run_outcome settled = runs(false);
    const run_outcome exact = runs(true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    EXPECT_NE(settled.a, 0u);
  }
}

// A loop at the top of the code space, closed by an instruction whose
// bytes end at 0xFFFF at the latest: a settled run steps PC past an opcode
// read from the code window without its mask, the exact step under it; a
// window holds no byte past 0xFFFF, so both end the same.
TEST(Hc12runSettled, ALoopAtTheTopOfTheCodeSpaceEndsAsTheExactStepDoes)
{
  const struct
  {
    const char *name;
    t_addr at;
    std::vector<uint8_t> bytes;
    bool loops = true;   // false: PC runs on past 0xFFFF to 0x0000 and stops there
  } closings[] = {
    { "BRA at the last window", 0xFFF8, { 0x20, 0xF6 } },
    { "BRA after the last window", 0xFFF9, { 0x20, 0xF5 } },
    { "BRA ending at 0xFFFF", 0xFFFE, { 0x20, 0xF0 } },
    { "JMP at the last window", 0xFFF8, { 0x06, 0xFF, 0xF0 } },
    { "JMP ending at 0xFFFF", 0xFFFD, { 0x06, 0xFF, 0xF0 } },
    { "LDD # then BRA", 0xFFFB, { 0xCC, 0x12, 0x34, 0x20, 0xF0 } },
    { "NOP at 0xFFFF: PC wraps to the registers", 0xFFFF, { 0xA7 }, false },
  };
  for (const auto &i : closings) {
    SCOPED_TRACE(i.name);
    const settled_case c = { i.name, true, 3000, [&i](cl_m68hc12 &uc) {
                              for (t_addr a = 0xFFF0; a < i.at; a++)
                                put(uc, a, { 0xA7 });
                              t_addr at = i.at;
                              for (uint8_t b : i.bytes)
                                put(uc, at++, { b });
                              uc.PC = 0xFFF0;
                            } };
    const run_outcome settled = run(c, false);
    const run_outcome exact = run(c, true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    if (i.loops) {
      EXPECT_EQ(settled.instructions, 3000u);
      EXPECT_GE(settled.pc, 0xFFF0u);
      EXPECT_EQ(settled.err, "");
    } else
      EXPECT_EQ(settled.pc, 0u);
  }
}

}  // namespace

namespace {

// A write breakpoint that counts the reports of its events.
class counted_write_brk : public cl_ev_brk
{
public:
  counted_write_brk(cl_uc &uc, t_addr addr) : cl_ev_brk(uc.rom(), uc.next_brk_number(), addr, brk_permanent, 1, 'w')
  {
  }
  void breaking() override
  {
    reported++;
    cl_ev_brk::breaking();
  }
  static inline int reported = 0;
};

// Where the step after an interrupt's entry begins decides the history and
// the end of the run; settled runs go on from there as the exact step does.
const settled_case entry_cases[] = {
  // The vector leads back to the instruction that was just interrupted:
  // PC is where that instruction began.
  { "an interrupt's vector is the interrupted instruction", false, 3000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 4);
      uc.SP = 0x0F00;
      uc.CC = 0x00;
      requested_source(uc, 0x4000);
    } },
  // The handler begins at the next instruction's address.
  { "an interrupt's vector is the next instruction", false, 3000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 4);
      uc.SP = 0x0F00;
      uc.CC = 0x00;
      requested_source(uc, 0x4001);
    } },
  // The entry's first push hits a write breakpoint on the stack, and the
  // handler runs on.
  { "an interrupt's entry hits a write breakpoint", false, 3000,
    [](cl_m68hc12 &uc) {
      nop_loop(uc, 4);
      for (t_addr a = 0x5000; a < 0x5010; a++)
        put(uc, a, { 0xA7 });
      put(uc, 0x5010, { 0x20, 0xEE });   // BRA 0x5000
      uc.SP = 0x0F00;
      uc.CC = 0x00;
      requested_source(uc, 0x5000);
      uc.ebrk->add_bp(new counted_write_brk(uc, 0x0EFF));
    } },
  // DA660: the overflow flag is up when CLI clears I, so the entry follows
  // the NOP after it, which is the vector.
  { "DA660: a timer overflow whose vector is the interrupted NOP", true, 60000,
    [](cl_m68hc12 &uc) {
      put(uc, 0x4000, { 0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
                        0xCF, 0x0F, 0x00,               // LDS #0x0F00
                        0x18, 0x0B, 0x80, 0x00, 0x4D,   // MOVB #0x80, TSCR2: TOI
                        0x18, 0x0B, 0x80, 0x00, 0x46,   // MOVB #0x80, TSCR1: on
                        0xA7,                           // 0x4012: NOP
                        0x4F, 0x4F, 0x80, 0xFB,         // BRCLR TFLG2, #0x80, 0x4012
                        0x10, 0xEF,                     // CLI
                        0xA7, 0xA7, 0x20, 0xFD });      // 0x4019: NOPs, BRA 0x401A
      put(uc, 0xFFDE, { 0x40, 0x19 });
    } },
};

TEST(Hc12runSettled, StepsAfterAnInterruptEntryGoOnAsTheExactStepDoes)
{
  for (const settled_case &c : entry_cases) {
    SCOPED_TRACE(c.name);
    counted_write_brk::reported = 0;
    const run_outcome settled = run(c, false);
    const int settled_reports = counted_write_brk::reported;
    counted_write_brk::reported = 0;
    const run_outcome exact = run(c, true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    EXPECT_EQ(settled_reports, counted_write_brk::reported);
    EXPECT_GT(exact.instructions, 0u);
  }
}

}  // namespace

namespace {

// What the history, the instruction count and the executing flag read at a
// point of a step: an observer there sees the same in a settled run as in
// the exact one.
struct sight
{
  int used;
  t_addr newest;
  uint32_t newest_nr;
  uint64_t instructions;
  uint32_t inst_exec;
  bool executing;
  t_addr pc, inst_pc;

  bool operator==(const sight &) const = default;
};

std::vector<sight> sights;

std::string describe(const sight &s)
{
  return "entries " + std::to_string(s.used) + " newest " + std::to_string(s.newest) + "/" +
         std::to_string(s.newest_nr) + " instructions " + std::to_string(s.instructions) + " inst_exec " +
         std::to_string(s.inst_exec) + " executing " + std::to_string(s.executing) + " PC " + std::to_string(s.pc) +
         " instPC " + std::to_string(s.inst_pc);
}

void look(cl_uc &uc)
{
  const int used = uc.hist->used();
  sights.push_back({ used, used ? uc.hist->addr_at(used - 1) : 0, used ? uc.hist->nr_at(used - 1) : 0,
                     uc.hist->instructions(), uc.inst_exec, uc.executing, uc.PC, uc.instPC });
}

// A write breakpoint that looks when the step that hit it reports it.
class looking_write_brk : public cl_ev_brk
{
public:
  looking_write_brk(cl_uc &uc, t_addr addr) : cl_ev_brk(uc.rom(), uc.next_brk_number(), addr, brk_permanent, 1, 'w'), uc(uc)
  {
  }
  void breaking() override
  {
    look(uc);
    cl_ev_brk::breaking();
  }
  cl_uc &uc;
};

// An interrupt source never requested that looks at every selection.
class looking_source : public cl_it_src
{
public:
  explicit looking_source(cl_uc *uc)
    : cl_it_src(uc, 1, uc->rom()->get_cell(0x0071), 1, uc->rom()->get_cell(0x0070), 1, 0xFFF2, true, false, "look")
  {
  }
  void propagate() override
  {
    look(*uc);
    cl_it_src::propagate();
  }
};

// A write hook on PC's cell, which looks at every write to it: the step's
// finish writes PC back through it.
class looking_pc_hook : public cl_hw
{
public:
  explicit looking_pc_hook(cl_uc *uc) : cl_hw(uc, 0x7D, 0, "pc hook") {}
  bool tick_is_empty() const override { return true; }
  void write(cl_memory_cell *, t_mem *) override { look(*uc); }
};

// Hooks outside a hardware list, kept past their controllers.
std::vector<std::unique_ptr<looking_pc_hook>> loose_hooks;

// From 0x4000 (after COP's switch-off on the DA660): 3000 turns of NOP and
// DBNE, then STAA $0800 and a branch back: the store ends a settled run
// after thousands of new entries, the ring's storage passed over many
// times by the whole run.
void counted_store_loop(cl_m68hc12 &uc, bool da660)
{
  t_addr at = 0x4000;
  if (da660) {
    put(uc, at, { 0x18, 0x0B, 0x00, 0x00, 0x3C });   // MOVB #0, COPCTL
    at += 5;
  }
  const t_addr loop = at;
  put(uc, at, { 0xCE, 0x0B, 0xB8,   // LDX #3000
                0xA7,               // NOP
                0x04, 0x35, 0xFC,   // DBNE X, NOP
                0x7A, 0x08, 0x00,   // STAA $0800
                0x20, uint8_t(loop - (at + 12)) });   // BRA loop
}

// Observers in the parts of a step a settled run leaves to the exact step
// (the report of a breakpoint hit by the instruction) and in those it runs
// itself (every interrupt selection, every event of the DA660's block).
const settled_case looking_cases[] = {
  { "a write breakpoint's report", false, 40000,
    [](cl_m68hc12 &uc) {
      counted_store_loop(uc, false);
      uc.ebrk->add_bp(new looking_write_brk(uc, 0x0800));
    } },
  { "an interrupt source's selection and a write breakpoint's report", false, 40000,
    [](cl_m68hc12 &uc) {
      counted_store_loop(uc, false);
      uc.ebrk->add_bp(new looking_write_brk(uc, 0x0800));
      uc.rom()->set(0x0070, 0);   // not requested
      uc.rom()->set(0x0071, 1);   // enabled
      auto *src = new looking_source(&uc);
      src->init();
      uc.it_sources->add(src);
    } },
  { "a write hook on PC's cell", false, 40000,
    [](cl_m68hc12 &uc) {
      counted_store_loop(uc, false);
      auto *hook = new looking_pc_hook(&uc);
      uc.init_and_add_hw(hook);
      hook->attach_cell(&uc.PC_cell);
    } },
  { "DA660: a write hook on PC's cell, the block still alone", true, 40000,
    [](cl_m68hc12 &uc) {
      counted_store_loop(uc, true);
      loose_hooks.push_back(std::make_unique<looking_pc_hook>(&uc));
      loose_hooks.back()->attach_cell(&uc.PC_cell);
    } },
  { "DA660: a write breakpoint's report", true, 40000,
    [](cl_m68hc12 &uc) {
      counted_store_loop(uc, true);
      uc.ebrk->add_bp(new looking_write_brk(uc, 0x0800));
    } },
  { "DA660: the block's events and a write breakpoint's report", true, 200000,
    [](cl_m68hc12 &uc) {
      put(uc, 0x4000, { 0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
                        0xCF, 0x0F, 0x00,               // LDS #0x0F00
                        0x18, 0x0B, 0x80, 0x00, 0x4D,   // MOVB #0x80, TSCR2: TOI
                        0x18, 0x0B, 0x80, 0x00, 0x46,   // MOVB #0x80, TSCR1: on
                        0x10, 0xEF,                     // CLI
                        0xA7, 0xA7, 0xA7, 0x20, 0xFB }); // NOPs, BRA back
      put(uc, 0x4100, { 0x18, 0x0B, 0x80, 0x00, 0x4F,   // MOVB #0x80, TFLG2
                        0x7A, 0x08, 0x00,               // STAA $0800
                        0x0B });                        // RTI
      put(uc, 0xFFDE, { 0x41, 0x00 });
      uc.ebrk->add_bp(new looking_write_brk(uc, 0x0800));
      xt_cpu &da660 = static_cast<xt_cpu &>(uc);
      da660.peripherals->event_sink = [&da660](const char *, unsigned, unsigned, unsigned long long, unsigned) {
        look(da660);
      };
    } },
};

TEST(Hc12runSettled, ObserversInAStepSeeTheHistoryAndCountsAsTheExactStepLeavesThem)
{
  for (const settled_case &c : looking_cases) {
    SCOPED_TRACE(c.name);
    sights.clear();
    const run_outcome settled = run(c, false);
    const std::vector<sight> settled_sights = std::move(sights);
    sights.clear();
    const run_outcome exact = run(c, true);
    EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
    EXPECT_GT(sights.size(), 4u);
    EXPECT_EQ(settled_sights.size(), sights.size());
    const auto differ = std::mismatch(sights.begin(), sights.end(), settled_sights.begin(), settled_sights.end());
    if (differ.first != sights.end() && differ.second != settled_sights.end())
      ADD_FAILURE() << "sight " << (differ.first - sights.begin()) << ": settled " << describe(*differ.second)
                    << "\nexact:   " << describe(*differ.first);
    loose_hooks.clear();
  }
}

// The block's counts after a run, and the RAM the program below keeps.
struct block_counts
{
  uint64_t bus_cycles, batch_room;
  uint32_t pt1_countdown, prescale_count, pt1_pulses, tcnt;
  std::vector<uint8_t> ram;
  bool operator==(const block_counts &) const = default;
};

std::string describe(const block_counts &b)
{
  return "bus " + std::to_string(b.bus_cycles) + " room " + std::to_string(b.batch_room) + " pt1 " +
         std::to_string(b.pt1_countdown) + " prescaler " + std::to_string(b.prescale_count) + " pulses " +
         std::to_string(b.pt1_pulses) + " TCNT " + std::to_string(b.tcnt) + " RAM" +
         [&] {
           std::string r;
           for (uint8_t v : b.ram)
             r += " " + std::to_string(v);
           return r;
         }();
}

// A loop that keeps TCNT, counts, and every 64 turns writes TSCR2 (the
// prescaler 128, then 1, in turn): windows of every quiet room, from none
// (prescaler 1) to a long one, each closed by a write.
void prescaler_loop(cl_m68hc12 &uc)
{
  put(uc, 0x4000, { 0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
                    0xCF, 0x0F, 0x00,               // LDS #0x0F00
                    0x18, 0x0B, 0x04, 0x00, 0x4D,   // MOVB #4, TSCR2: prescaler 16
                    0x18, 0x0B, 0x80, 0x00, 0x46,   // MOVB #0x80, TSCR1: on
                    0xCE, 0x08, 0x00,               // LDX #0x0800
                    0xFC, 0x00, 0x44,               // 0x4015: LDD TCNT
                    0x6C, 0x00,                     // STD 0,X
                    0x62, 0x02,                     // INC 2,X
                    0xA6, 0x02,                     // LDAA 2,X
                    0x81, 0x40,                     // CMPA #0x40
                    0x25, 0x0B,                     // BLO 0x402D
                    0x69, 0x02,                     // CLR 2,X
                    0xA6, 0x03,                     // LDAA 3,X
                    0x88, 0x07,                     // EORA #7
                    0x6A, 0x03,                     // STAA 3,X
                    0x7A, 0x00, 0x4D,               // STAA TSCR2
                    0xED, 0x04,                     // 0x402D: LDY 4,X
                    0x02,                           // INY
                    0x6D, 0x04,                     // STY 4,X
                    0x20, 0xE1 });                  // BRA 0x4015
  for (t_addr a = 0x0800; a < 0x0806; a++)
    uc.rom()->set(a, 0);
}

// The timer's channel 0 matches while I is set (most of the loop), its
// interrupt is taken after the TAP that clears I, in the settled run: the
// entry's event comes right after a settled tick.
void compare_loop(cl_m68hc12 &uc)
{
  put(uc, 0x4000, { 0x18, 0x0B, 0x00, 0x00, 0x3C,   // MOVB #0, COPCTL
                    0xCF, 0x0F, 0x00,               // LDS #0x0F00
                    0x18, 0x0B, 0x01, 0x00, 0x40,   // MOVB #1, TIOS
                    0x18, 0x0B, 0x01, 0x00, 0x4C,   // MOVB #1, TIE
                    0xCC, 0x01, 0x00,               // LDD #0x0100
                    0x7C, 0x00, 0x50,               // STD TC0
                    0x18, 0x0B, 0x04, 0x00, 0x4D,   // MOVB #4, TSCR2: prescaler 16
                    0x18, 0x0B, 0x80, 0x00, 0x46,   // MOVB #0x80, TSCR1: on
                    0x14, 0x10 });                  // 0x4022: SEI
  for (t_addr a = 0x4024; a < 0x404C; a++)
    put(uc, a, { 0xA7 });                           // NOPs
  put(uc, 0x404C, { 0x87,                           // CLRA
                    0xB7, 0x02,                     // TAP: I clear
                    0xA7,                           // NOP
                    0x20, 0xD0 });                  // BRA 0x4022
  put(uc, 0x4100, { 0x18, 0x0B, 0x01, 0x00, 0x4E,   // MOVB #1, TFLG1
                    0x0B });                        // RTI
  put(uc, 0xFFEE, { 0x41, 0x00 });
  for (t_addr a = 0x0800; a < 0x0806; a++)
    uc.rom()->set(a, 0);
}

// The same loop, one of its NOPs answering "not done": the run ends with
// that step, whose tick is then the exact step's.
void compare_loop_not_done(cl_m68hc12 &uc)
{
  compare_loop(uc);
  uc.wrapper()->page0[0xA7] = [](cl_m68hc12 *u, t_mem) { return u->PC == 0x4031 ? int(resNOT_DONE) : int(resGO); };
}

// The case run settled or by the exact quiet step, with the block's counts.
std::pair<run_outcome, block_counts> run_counting(void (*program)(cl_m68hc12 &), const std::vector<std::string> &fixtures,
                                                  uint64_t max, bool exact)
{
  hc12run_machine m = hc12run_make_machine(hc12run_model::da660);
  hc12run_options options;
  std::string error;
  std::vector<std::string> args = { "--model", "da660", "--pc", "0x4000" };
  args.insert(args.end(), fixtures.begin(), fixtures.end());
  EXPECT_TRUE(hc12run_setup(*m.uc, args, options, error)) << error;
  program(*m.uc);
  hc12run_limits limits;
  limits.max_instructions = max;
  if (exact) {
    limits.until = true;
    limits.until_address = 0x10000;
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const hc12run_result r = hc12run_execute(*m.uc, limits);
  run_outcome o = outcome_of(*m.uc, r);
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  xt_boot_hw &hw = *static_cast<xt_cpu &>(*m.uc).peripherals;
  block_counts b{ hw.bus_cycles, hw.batch_room, hw.generators.pt1_countdown, hw.timer.prescale_count,
                  hw.pt1_pulse_count, hw.reg16(xt_reg::TCNT), {} };
  for (t_addr a = 0x0800; a < 0x0806; a++)
    b.ram.push_back(uint8_t(m.uc->rom()->get(a)));
  return { o, b };
}

// A settled run's instructions leave their cycles waiting in the block's
// quiet room until something looks (TCNT never waits: the firmware reads
// it): its prescaler writes, every event (with the trace on, the printed
// lines carry the bus cycles; an interrupt entry's comes right after a
// settled tick), a step that leaves the settled path and the run's end.
// Runs of every length, ending anywhere in a quiet room, leave what the
// exact step leaves.
TEST(Hc12runSettled, TheBlocksCountsAfterARunAreTheExactSteps)
{
  const struct
  {
    const char *name;
    void (*program)(cl_m68hc12 &);
    std::vector<std::string> fixtures;
  } cases[] = {
    { "prescaler writes", prescaler_loop, {} },
    { "prescaler writes, the PT1 train", prescaler_loop, { "--fixture", "37=1", "--fixture", "24=1" } },
    { "prescaler writes, the PT1 train traced", prescaler_loop,
      { "--fixture", "37=1", "--fixture", "24=1", "--fixture", "25=1" } },
    { "a compare interrupt traced", compare_loop, { "--fixture", "25=1" } },
    { "an instruction not done", compare_loop_not_done, {} },
  };
  const uint64_t lengths[] = { 1, 2, 3, 4, 5, 7, 8, 9, 13, 22, 41, 97, 300, 1000, 4099, 20000 };
  for (const auto &c : cases) {
    for (uint64_t max : lengths) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << max << " instructions");
      const auto [settled, settled_counts] = run_counting(c.program, c.fixtures, max, false);
      const auto [exact, exact_counts] = run_counting(c.program, c.fixtures, max, true);
      EXPECT_TRUE(settled == exact) << "settled: " << describe(settled) << "\nexact:   " << describe(exact);
      EXPECT_TRUE(settled_counts == exact_counts)
        << "settled: " << describe(settled_counts) << "\nexact:   " << describe(exact_counts);
      EXPECT_GT(exact.instructions, 0u);
    }
  }
}

}  // namespace
