// The wait loop passed in one piece against the same program stepped one
// instruction per run, where no pass can be given at once: the same state
// after every run, to the last counter, ticker time and bus cycle, with
// interrupts, the COP, the PLL and the cycles callback ending the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace engine_test;

constexpr std::uint32_t flag = 0x0800;
constexpr std::uint32_t wait_address = 0xF900;

std::string hex(std::uint32_t value)
{
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// The background loop of the firmware: wait for the flag, clear it, count
// the rounds in 0x0801, `round` (a few instructions) and wait again; the
// set-up `setup` runs first, with the stack at 0x1000 and interrupts on.
// `isr` is the handler whose vector is at `vector`; it sets the flag.
std::string program(const std::string& setup, const std::string& round, const std::string& isr,
                    std::uint32_t vector)
{
  return R"(
        lds     #0x1000
        clr     0x0800
        clr     0x0801
)" + setup + R"(
        cli
        jmp     wait
        .org    )" + hex(wait_address) + R"(-ORIGIN
wait:   ldaa    0x0800
        beq     wait
        clr     0x0800
        inc     0x0801
)" + round + R"(
        bra     wait
isr:
)" + isr + R"(
        movb    #1, 0x0800
        rti
        .org    )" + hex(vector) + R"(-ORIGIN
        .word   isr
)";
}

const char cop_off[] = "        movb    #0, 0x003C      ; COPCTL: watchdog off\n";
const char rti_on[] = R"(
        movb    #0x13, 0x003B   ; RTICTL: 4 x 2^10 oscillator ticks
        movb    #0x80, 0x0038   ; CRGINT: RTIE
)";
const char rti_clear[] = "        movb    #0x80, 0x0037   ; CRGFLG: RTIF cleared\n";
const char compare_on[] = R"(
        movb    #0x10, 0x0040   ; TIOS: channel 4 compares
        movb    #0x80, 0x0046   ; TSCR1: TEN
        movb    #0x01, 0x004D   ; TSCR2: prescaler 2
        ldd     0x0044
        addd    #700
        std     0x0058          ; TC4
        movb    #0x10, 0x004C   ; TIE: C4I
)";
const char compare_next[] = R"(
        ldd     0x0058
        addd    #700
        std     0x0058
        movb    #0x10, 0x004E   ; TFLG1: C4F cleared
)";
const char cop_service[] = R"(
        movb    #0x55, 0x003F   ; ARMCOP
        movb    #0xAA, 0x003F
)";
// The PLL at 2/3 of the oscillator's rate (SYNR 2, REFDV 1), then selected.
const char pll_on[] = R"(
        movb    #2, 0x0034      ; SYNR
        movb    #1, 0x0035      ; REFDV
lock:   brclr   0x0037, #0x08, lock
        bset    0x0039, #0x80   ; CLKSEL: PLLSEL
)";

struct state {
  std::uint32_t pc, a, b, cc, x, sp, exec, fetches, reads, writes, ticks, isr_ticks;
  double time, isr_time;
  std::uint64_t cycles, digest, events;
  std::uint32_t irqs, rounds, tcnt, crgflg;
  bool fault;
  std::string error;
  std::vector<std::uint64_t> callbacks;

  bool operator==(const state&) const = default;
};

void PrintTo(const state& s, std::ostream* os)
{
  *os << "pc " << s.pc << " exec " << s.exec << " fetches " << s.fetches << " reads " << s.reads << " cycles "
      << s.cycles << " time " << std::hexfloat << s.time << std::defaultfloat << " irqs " << s.irqs << " rounds " << s.rounds << " callbacks "
      << s.callbacks.size() << " error '" << s.error << "'";
}

state state_of(NativeEngine& e, const std::string& error, const std::vector<std::uint64_t>& callbacks)
{
  xt_cpu* u = e.cpu;
  return {u->PC,
          u->acc.A,
          u->acc.B,
          u->CC,
          u->IX,
          u->SP,
          u->inst_exec,
          u->fetches,
          u->reads,
          u->writes,
          u->ticks->ticks,
          u->isr_ticks->ticks,
          u->ticks->time,
          u->isr_ticks->time,
          e.hw->bus_cycles,
          e.event_digest,
          e.event_count,
          e.hw->irq_count,
          std::uint32_t(u->rom()->get(flag + 1)),
          std::uint32_t(e.hw->reg16(xt_reg::TCNT)),
          e.hw->reg(xt_reg::CRGFLG),
          e.hw->model_fault,
          error,
          callbacks};
}

struct wait_case {
  const char* name;
  std::string source;
  // From outside: every third callback sets the flag (1), or clears it and
  // the others set it (2).
  int callback_writes;
};

std::vector<wait_case> wait_cases()
{
  return {
    {"rti", program(std::string(cop_off) + rti_on, "", rti_clear, 0xFFF0), 0},
    {"compare_and_cop", program(compare_on, cop_service, compare_next, 0xFFE6), 0},
    {"pll_rti", program(std::string(cop_off) + pll_on + rti_on, "", rti_clear, 0xFFF0), 0},
    // The COP's period (2^14 oscillator ticks) ends inside a wait.
    {"cop_timeout", program("        movb    #0x01, 0x003C\n", "", "", 0xFFF0), 0},
    {"callback", program(cop_off, "", "", 0xFFF0), 1},
    // LDAB and BNE: the wait for a flag that is set, cleared by the rounds.
    {"ldab_bne",
     std::string(R"(
        movb    #0, 0x003C
        lds     #0x1000
        clr     0x0801
        movb    #1, 0x0800
        jmp     wait
        .org    )" + hex(wait_address) + R"(-ORIGIN
wait:   ldab    0x0800
        bne     wait
        inc     0x0801
        bra     wait
)"),
     2},
  };
}

// way 0: one run; 1: runs of one instruction (nothing passed at once);
// 2: runs of seven, so that runs end inside the passes.
state run_case(const wait_case& c, const std::array<std::uint8_t, engine_image_size>& image, int way,
               std::int32_t instructions, bool& passed)
{
  NativeEngine engine;
  load(engine, image);
  engine.put_fixture(xt_cell::event_trace, 1);
  std::vector<std::uint64_t> callbacks;
  engine.on_cycles = [&](std::uint64_t cycle) {
    callbacks.push_back(cycle);
    EXPECT_EQ(cycle, engine.hw->bus_cycles);
    const bool third = callbacks.size() % 3 == 0;
    if (c.callback_writes == 1 && third)
      engine.cpu->rom()->write(flag, 1);
    if (c.callback_writes == 2)
      engine.cpu->rom()->write(flag, third ? 0 : 1);
  };
  testing::internal::CaptureStderr();
  const std::string error = error_of([&] {
    if (way == 0) {
      engine.run_instructions(instructions);
    } else {
      const std::int32_t run = way == 1 ? 1 : 7;
      for (std::int32_t done = 0; done < instructions; done += run)
        engine.run_instructions(std::min(run, instructions - done));
    }
  });
  const std::string err = testing::internal::GetCapturedStderr();
  passed = engine.wait_loop.measured && engine.wait_loop.head == wait_address;
  state s = state_of(engine, error + err, callbacks);
  return s;
}

TEST(EngineWaitLoop, PassesInOnePieceEqualSingleSteps)
{
  for (const wait_case& c : wait_cases()) {
    SCOPED_TRACE(c.name);
    const auto image = image_of(c.source);
    for (const std::int32_t instructions : {1, 3, 4001, 30000}) {
      SCOPED_TRACE(instructions);
      bool passed[3] = {};
      const state one_run = run_case(c, image, 0, instructions, passed[0]);
      const state single = run_case(c, image, 1, instructions, passed[1]);
      const state sevens = run_case(c, image, 2, instructions, passed[2]);
      EXPECT_EQ(one_run, single);
      EXPECT_EQ(sevens, single);
      if (instructions == 30000) {
        EXPECT_TRUE(passed[0]);
        EXPECT_TRUE(one_run.rounds > 3 || one_run.error.find("COP timeout") != std::string::npos);
      }
    }
  }
}

// Where the head is not reached from its own branch, or the pair's bytes
// change under it, nothing is passed that the steps would not do.
TEST(EngineWaitLoop, ChangedCodeIsLearnedAgain)
{
  const std::string source = program(std::string(cop_off) + rti_on, "", rti_clear, 0xFFF0);
  std::vector<state> states;
  for (int way = 0; way < 2; way++) {
    NativeEngine engine;
    engine.image = image_of(source);
    engine.reset_machine();
    engine.put_fixture(xt_cell::event_trace, 1);
    const auto run = [&](std::int32_t n) {
      if (way == 0)
        engine.run_instructions(n);
      else
        for (std::int32_t i = 0; i < n; i++)
          engine.run_instructions(1);
    };
    run(20000);
    // The branch becomes BNE: the wait now lasts while the flag is set.
    engine.cpu->rom()->set(wait_address + 3, 0x26);
    run(20000);
    states.push_back(state_of(engine, "", {}));
    if (way == 0)
      EXPECT_TRUE(engine.wait_loop.measured);   // the BNE pair, learned again
  }
  EXPECT_EQ(states[0], states[1]);
}

}  // namespace
