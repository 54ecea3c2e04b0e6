// The peripheral block's shortcuts at their edges: register reads that skip
// the hook, the batch window's bound at the timer's next overflow or match.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <vector>

#include "mcu/tests/timing_fixture.h"

namespace {

bool guarded_read(unsigned offset)
{
  const xt_register &r = xt_register_map[offset];
  return r.module != xt_module::none && (r.read == xt_read::stored || (r.module == xt_module::timer && r.read == xt_read::module));
}

std::array<uint8_t, xt_register_window> window_of(xt_boot_hw &hw)
{
  std::array<uint8_t, xt_register_window> bytes{};
  for (unsigned i = 0; i < bytes.size(); i++)
    bytes[i] = hw.reg(i);
  return bytes;
}

// With fast flag clear off, every register whose read may skip the hook
// reads inside an instruction what the hook answers, and neither changes a
// register byte.
TEST_F(Da660Test, ReadsPastTheHookAnswerWhatTheHookAnswers)
{
  std::mt19937 random(31);
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    uc->reset();
    for (unsigned offset = 0; offset < xt_register_window; offset++)
      if (guarded_read(offset) && offset != xt_reg::TSCR1)
        hw->reg(offset) = uint8_t(random());
    const auto before = window_of(*hw);
    for (unsigned offset = 0; offset < xt_register_window; offset++) {
      if (!guarded_read(offset))
        continue;
      SCOPED_TRACE(offset);
      const uint8_t fast = read_inside(offset);
      uc->in_instruction = true;
      const uint8_t hooked = uint8_t(hw->read(rom->get_cell(offset)));
      uc->in_instruction = false;
      EXPECT_EQ(fast, hooked);
      EXPECT_EQ(fast, before[offset]);
    }
    EXPECT_TRUE(window_of(*hw) == before);
  }
}

// A TCNT or TCx read acts while fast flag clear is on, however TSCR1 got
// its byte: written inside an instruction, by a tool outside one, or
// cleared by a reset.
TEST_F(Da660Test, FastFlagClearReadsTakeTheHookFromTheWriteOn)
{
  struct route
  {
    const char *name;
    std::function<void()> set;
    bool fast_clear;
  };
  const std::vector<route> routes = {
    { "instruction write on", [this] { write_inside(xt_reg::TSCR1, 0x90); }, true },
    { "tool write on", [this] { rom->write(xt_reg::TSCR1, 0x10); }, true },
    { "instruction write off", [this] {
        write_inside(xt_reg::TSCR1, 0x90);
        write_inside(xt_reg::TSCR1, 0x80);
      }, false },
    { "reset", [this] {
        write_inside(xt_reg::TSCR1, 0x90);
        uc->reset();
      }, false },
  };
  for (const route &r : routes) {
    SCOPED_TRACE(r.name);
    uc->reset();
    r.set();
    hw->reg(xt_reg::TIOS) = 0x01;   // channel 0 compares, channel 1 captures
    hw->reg(xt_reg::TFLG2) = 0x80;
    hw->reg(xt_reg::TFLG1) = 0x03;
    read_inside(xt_reg::TCNT + 1);
    EXPECT_EQ(hw->reg(xt_reg::TFLG2), r.fast_clear ? 0x00 : 0x80);
    read_inside(xt_reg::TC0);
    read_inside(xt_reg::TC1);
    EXPECT_EQ(hw->reg(xt_reg::TFLG1), r.fast_clear ? 0x01 : 0x03);
    // Outside an instruction a read never acts.
    hw->reg(xt_reg::TFLG2) = 0x80;
    rom->read(xt_reg::TCNT);
    EXPECT_EQ(hw->reg(xt_reg::TFLG2), 0x80);
  }
}

// An instruction's read of a register is served from the register bytes
// only while the register's own guard lets its read skip the hook: under
// fast flag clear a TCNT byte read by any operand form (a byte, a word,
// a word of a plain register and TCNT) takes the hook and clears TOF;
// without it the same read clears nothing. Either way the loaded value is
// the stored one.
TEST_F(Da660Test, InstructionReadsOfTcntTakeTheHookOnlyUnderFastFlagClear)
{
  const struct
  {
    const char *name;
    std::initializer_list<uint8_t> code;
    std::function<t_mem(xt_cpu *)> loaded;
    t_mem value;
  } cases[] = {
    { "LDAA extended", { 0xB6, 0x00, 0x45 }, [](xt_cpu *c) { return t_mem(c->acc.A); }, 0x34 },
    { "LDAB direct", { 0xD6, 0x45 }, [](xt_cpu *c) { return t_mem(c->acc.B); }, 0x34 },
    { "LDAA indexed", { 0xA6, 0x01 }, [](xt_cpu *c) { return t_mem(c->acc.A); }, 0x34 },
    { "LDD extended", { 0xFC, 0x00, 0x44 }, [](xt_cpu *c) { return t_mem(c->D()); }, 0x1234 },
    { "LDD direct", { 0xDC, 0x44 }, [](xt_cpu *c) { return t_mem(c->D()); }, 0x1234 },
    { "LDD indexed", { 0xEC, 0x00 }, [](xt_cpu *c) { return t_mem(c->D()); }, 0x1234 },
    { "LDY indexed", { 0xED, 0x00 }, [](xt_cpu *c) { return t_mem(c->IY); }, 0x1234 },
    { "LDD of OC7D and TCNT", { 0xDC, 0x43 }, [](xt_cpu *c) { return t_mem(c->D()); }, 0x5A12 },
  };
  for (const bool fast_clear : { false, true })
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(fast_clear);
      uc->reset();
      rom->write(xt_reg::TSCR1, fast_clear ? 0x10 : 0x00);   // the timer stays off
      hw->reg(xt_reg::OC7D) = 0x5A;
      hw->set_reg16(xt_reg::TCNT, 0x1234);
      hw->reg(xt_reg::TFLG2) = 0x80;
      put(0x1000, c.code);
      uc->PC = 0x1000;
      uc->IX = 0x0044;
      EXPECT_EQ(uc->do_instruction(), resGO);
      EXPECT_EQ(c.loaded(uc), c.value);
      EXPECT_EQ(hw->reg(xt_reg::TFLG2), fast_clear ? 0x00 : 0x80);
      EXPECT_EQ(hw->reg16(xt_reg::TCNT), 0x1234);
    }
}

struct timer_end
{
  std::array<uint8_t, xt_register_window> registers;
  uint8_t levels, previous_pins, levels_seen;
  uint32_t prescale_count, matches;
  uint64_t bus_cycles;
  bool operator==(const timer_end &) const = default;
};

// Without fixtures the window used to run on past the timer's matches; it
// now ends before the tick that reaches one, and the same cycles given one
// by one or in instruction-sized pieces end alike: compares that toggle
// their pins, an overflow with TTOV, the prescaler at 4.
TEST_F(TimingTest, WindowEndsBeforeTheTimersNextMatch)
{
  auto run = [this](uint32_t step, bool check_room) {
    uc->reset();
    write_inside(xt_reg::COPCTL, 0x00);
    write_inside(xt_reg::TIOS, 0x03);
    write_inside(xt_reg::TCTL2, 0x05);   // channels 0 and 1 toggle
    write_inside(xt_reg::TTOV, 0x01);
    write_inside(xt_reg::TSCR2, 0x02);   // prescaler 4
    write_word_inside(xt_reg::TC0, 0x0100);
    write_word_inside(xt_reg::TC1, 0xFF00);
    write_inside(xt_reg::TSCR1, 0x80);
    uint64_t left = 4 * 0x10000 * 2 + 11;
    while (left) {
      const uint32_t n = left < step ? uint32_t(left) : step;
      hw->schedule_peripherals(n);
      left -= n;
      if (check_room && hw->batch_room) {
        // Within the room no tick reaches an overflow or a match.
        const uint64_t ticks = (hw->timer.prescale_count + hw->batch_room) >> 2;
        EXPECT_LE(ticks, hw->timer_quiet_ticks()) << hw->bus_cycles;
      }
    }
    return timer_end{ window_of(*hw), hw->timer.output_levels, hw->timer.previous_pins, hw->timer.levels_seen,
                      hw->timer.prescale_count, hw->timer_matches, hw->bus_cycles };
  };
  const timer_end one_by_one = run(1, false);
  EXPECT_EQ(one_by_one.matches, 4u);
  EXPECT_EQ(run(7, true), one_by_one);
  EXPECT_EQ(run(3, true), one_by_one);
}

// Inside a window the prescaler counts up to its mask before TCNT ticks:
// at every prescaler, with and without the PT1 train, cycles given in
// instruction-sized pieces leave TCNT and the prescaler's count after every
// piece where the cycles since the timer started put them, the tick at a
// count of exactly one period included.
TEST_F(TimingTest, WindowTicksTheCounterWhereTheCyclesPutIt)
{
  const uint32_t pieces[] = { 1, 3, 4, 2, 7, 16, 5, 1, 9, 32, 3 };
  for (uint8_t prescaler = 0; prescaler < 8; prescaler++) {
    for (bool train : { false, true }) {
      SCOPED_TRACE(testing::Message() << "prescaler " << int(prescaler) << " train " << train);
      uc->reset();
      write_inside(xt_reg::COPCTL, 0x00);
      write_inside(xt_reg::TSCR2, prescaler);
      write_inside(xt_reg::TSCR1, 0x80);
      if (train) {
        hw->cfg_put(xt_cell::pt1_continuous, 1);
        hw->cfg_put(xt_cell::pt1_run, 1);
      }
      const uint32_t period = 1u << prescaler;
      uint64_t cycles = 0;
      bool windowed = false;
      for (int i = 0; i < 600; i++) {
        const uint32_t n = pieces[i % std::size(pieces)];
        windowed = windowed || hw->batch_room >= n;
        hw->schedule_peripherals(n);
        cycles += n;
        ASSERT_EQ(hw->reg16(xt_reg::TCNT), uint16_t(cycles / period)) << "cycle " << cycles;
        ASSERT_EQ(hw->timer.prescale_count, cycles % period) << "cycle " << cycles;
      }
      EXPECT_TRUE(windowed);
      EXPECT_EQ(hw->window_work & xt_window_work::pt1, train ? xt_window_work::pt1 : 0u);
    }
  }
}

// Inside a window with fixtures the converter's and the serial interfaces'
// countdowns only drop and the COP counts two ticks a cycle: at every
// instruction boundary the fast path's state is the reference path's,
// across sample ends, conversion ends, scan restarts, bytes shifted out,
// bytes received and idle lines.
TEST_F(TimingTest, FixtureWindowsCountTheConverterAndTheCopAsCyclesDo)
{
  using state = std::array<uint64_t, 17>;
  bool windowed = false;
  auto run = [&](bool reference) {
    uc->reset();
    events.clear();
    hw->reference_stepping = reference;
    write_inside(xt_reg::COPCTL, 0x07);   // the longest COP period
    hw->cfg_put(xt_cell::pt2_period, 1500);
    write_inside(xt_reg::ATDCTL2, 0x80);
    write_inside(xt_reg::ATDCTL3, 0x10);  // two conversions
    write_inside(xt_reg::ATDCTL4, 0x05);
    write_inside(xt_reg::ATDCTL5, 0xA0);  // scan
    write_inside(xt_reg::SCI0BDH, 0x00);
    write_inside(xt_reg::SCI0BDL, 0x01);
    write_inside(xt_reg::SCI0CR2, 0x0C);  // TE, RE
    hw->cfg_put(xt_cell::sci0_peer_divisor, 0x01);
    std::vector<state> states;
    for (int i = 0; i < 2500; i++) {
      if (i % 300 == 10) {   // TDRE seen, then the byte
        read_inside(xt_reg::SCI0SR1);
        write_inside(xt_reg::SCI0DRL, uint8_t(i));
      }
      if (i % 700 == 400) {  // RDRF seen, then the byte read
        read_inside(xt_reg::SCI0SR1);
        read_inside(xt_reg::SCI0DRL);
      }
      if (i % 700 == 50) {   // two bytes: the idle line waits while the second comes
        hw->cfg_put(xt_cell::sci0_rx_byte, uint8_t(i));
        hw->cfg_put(xt_cell::sci0_rx_byte, uint8_t(i + 1));
      }
      hw->schedule_peripherals(i % 5 == 4 ? 7 : 3);
      const uint32_t w = hw->window_work;
      if (!reference && hw->batch_room && (w & xt_window_work::drops) && (w & xt_window_work::atd) &&
          (w & xt_window_work::clock) && (w & xt_window_work::sci))
        windowed = true;
      states.push_back({ hw->bus_cycles, hw->atd.conversion_countdown, hw->atd.sample_countdown,
                         hw->atd.sequences, hw->atd.sampled_value, hw->reg(xt_reg::ATDSTAT0),
                         hw->clock.cop_count, hw->clock.oscillator_remainder, hw->adc_conversions,
                         hw->sci[0].tx_countdown, hw->sci[0].rx_countdown, hw->sci[0].idle_countdown,
                         hw->sci[0].tx_count, hw->sci[0].rx_count, hw->reg(xt_reg::SCI0SR1),
                         hw->reg(xt_reg::SCI0DRL), uint64_t(events.size()) });
    }
    return states;
  };
  const std::vector<state> exact = run(true);
  const std::vector<state> fast = run(false);
  ASSERT_EQ(fast.size(), exact.size());
  for (size_t i = 0; i < fast.size(); i++)
    ASSERT_EQ(fast[i], exact[i]) << "boundary " << i;
  EXPECT_TRUE(windowed);
  EXPECT_GT(exact.back()[3], 10u);   // scans restarted
  EXPECT_GE(exact.back()[12], 8u);   // bytes sent
  EXPECT_GE(exact.back()[13], 3u);   // and received
}

// A window with fixtures counts the COP alone to the limit COPCTL gave at
// its opening while only the COP counts: at every boundary the state is the
// one of the full rule looking afresh at every piece (no window), through a
// timeout (its one line the same) and through an RTICTL write that starts
// the RTI inside a window (the full clock advance from the next window on).
TEST_F(TimingTest, CopCountedAloneInAWindowTimesOutAsWithoutTheWindow)
{
  struct clock_case
  {
    const char *name;
    uint8_t copctl;
    int rti_at;   // boundary of the RTICTL write, or -1
    bool times_out;
    std::vector<uint32_t> pieces;   // the instructions' cycles, in turn
  };
  const clock_case cases[] = {
    { "timeout", 0x01, -1, true, { 4 } },
    { "timeout, pieces of 2 and 6", 0x01, -1, true, { 2, 6 } },
    { "timeout, pieces of 3 and 5", 0x01, -1, true, { 3, 3, 3, 5 } },
    { "no timeout", 0x02, -1, false, { 3, 3, 3, 5 } },
    { "RTI started", 0x02, 700, false, { 3, 3, 3, 5 } },
    { "RTI started, then the timeout", 0x01, 300, true, { 4 } },
  };
  using state = std::array<uint64_t, 6>;
  for (const clock_case &c : cases) {
    SCOPED_TRACE(c.name);
    bool cop_window = false;
    auto run = [&](bool windows, std::string &printed) {
      uc->reset();
      write_inside(xt_reg::COPCTL, c.copctl);
      write_inside(xt_reg::TSCR1, 0x80);
      hw->cfg_put(xt_cell::pt2_period, 1500);
      std::vector<state> states;
      printed = capture([&] {
        for (int i = 0; i < 3500 && !hw->model_fault; i++) {
          if (i == c.rti_at)
            write_inside(xt_reg::RTICTL, 0x11);
          const uint32_t w = hw->window_work;
          if (windows && hw->batch_room >= 5 && (w & xt_window_work::cop_only) && (w & xt_window_work::light))
            cop_window = true;
          if (!windows)
            hw->reschedule();
          hw->schedule_peripherals(c.pieces[i % c.pieces.size()]);
          states.push_back({ hw->bus_cycles, hw->clock.cop_count, hw->clock.rti_count, hw->reg(xt_reg::CRGFLG),
                             uint64_t(hw->model_fault), uint64_t(hw->reg16(xt_reg::TCNT)) });
        }
      }).out;
      return states;
    };
    std::string exact_printed, fast_printed;
    const std::vector<state> exact = run(false, exact_printed);
    const std::vector<state> fast = run(true, fast_printed);
    ASSERT_EQ(fast.size(), exact.size());
    for (size_t i = 0; i < fast.size(); i++)
      ASSERT_EQ(fast[i], exact[i]) << "boundary " << i;
    EXPECT_EQ(fast_printed, exact_printed);
    EXPECT_EQ(exact.back()[4], uint64_t(c.times_out));
    EXPECT_TRUE(cop_window);
  }
}

// The clock's inline advance (only the COP counting) against its full one,
// over every COP rate, up to and past its timeout.
TEST_F(Da660Test, ClockAdvanceWhileOnlyTheCopCountsIsTheFullAdvance)
{
  for (uint8_t copctl = 0; copctl < 8; copctl++) {
    for (uint32_t n : { 1u, 3u, 17u, 5000u }) {
      SCOPED_TRACE(testing::Message() << "COPCTL " << int(copctl) << " n " << n);
      std::array<xt_clock_state, 2> ends{};
      std::array<bool, 2> faults{};
      for (int full = 0; full < 2; full++) {
        uc->reset();
        write_inside(xt_reg::COPCTL, copctl);
        hw->clock.cop_count = copctl ? (1u << xt_cop_rates[copctl]) - 3 * n : 0;
        capture([&] {
          for (int i = 0; i < 4; i++)
            full ? hw->clock_advance_full(n) : hw->clock_advance(n);
        });
        ends[full] = hw->clock;
        faults[full] = hw->model_fault;
      }
      EXPECT_EQ(ends[0].cop_count, ends[1].cop_count);
      EXPECT_EQ(ends[0].oscillator_remainder, ends[1].oscillator_remainder);
      EXPECT_EQ(ends[0].rti_count, ends[1].rti_count);
      EXPECT_EQ(faults[0], faults[1]);
      EXPECT_EQ(faults[0], copctl != 0);
    }
  }
}

// The vector a boundary takes, worked out source by source: each enable
// against its flag, the highest vector first unless HPRIO names a pending
// one; 0 for none.
uint16_t expected_vector(xt_boot_hw &hw)
{
  auto r = [&hw](unsigned offset) { return unsigned(hw.reg(offset)); };
  std::vector<std::pair<uint16_t, bool>> sources;
  sources.push_back({ 0xFFF0, (r(xt_reg::CRGINT) & 0x80) && (r(xt_reg::CRGFLG) & 0x80) });
  for (unsigned k = 0; k < 8; k++)
    sources.push_back({ uint16_t(0xFFEE - 2 * k), ((r(xt_reg::TIE) >> k) & 1) && ((r(xt_reg::TFLG1) >> k) & 1) });
  sources.push_back({ 0xFFDE, (r(xt_reg::TSCR2) & 0x80) && (r(xt_reg::TFLG2) & 0x80) });
  sources.push_back({ 0xFFD8, ((r(xt_reg::SPI0CR1) & 0x80) && (r(xt_reg::SPI0SR) & 0x80)) ||
                                ((r(xt_reg::SPI0CR1) & 0x20) && (r(xt_reg::SPI0SR) & 0x20)) });
  for (unsigned n = 0; n < 2; n++) {
    const unsigned cr2 = r(n ? xt_reg::SCI1CR2 : xt_reg::SCI0CR2), sr1 = r(n ? xt_reg::SCI1SR1 : xt_reg::SCI0SR1);
    const bool pending = ((cr2 & 0x80) && (sr1 & 0x80)) || ((cr2 & 0x40) && (sr1 & 0x40)) ||
                         ((cr2 & 0x20) && (sr1 & 0x20)) || ((cr2 & 0x20) && (sr1 & 0x08)) ||
                         ((cr2 & 0x10) && (sr1 & 0x10));
    sources.push_back({ uint16_t(n ? 0xFFD4 : 0xFFD6), pending });
  }
  sources.push_back({ 0xFFD2, (r(xt_reg::ATDCTL2) & 0x02) && (r(xt_reg::ATDSTAT0) & 0x80) });
  sources.push_back({ 0xFFCA, (r(xt_reg::MCCTL) & 0x80) && (r(xt_reg::MCFLG) & 0x80) });
  sources.push_back({ 0xFFC6, (r(xt_reg::CRGINT) & 0x10) && (r(xt_reg::CRGFLG) & 0x10) });
  uint16_t highest = 0;
  for (const auto &[vector, pending] : sources) {
    if (pending && vector == (0xFF00 | r(xt_reg::HPRIO)))
      return vector;
    if (pending && !highest)
      highest = vector;
  }
  return highest;
}

// The look for a pending source takes its register bytes several at a
// time: over random bytes in the enables and flags (one or two bits set
// in most rounds, so that single sources are seen alone) the boundary
// takes the vector worked out above, or none.
TEST_F(TimingTest, InterruptLookTakesTheVectorEachSourceGives)
{
  for (uint16_t v = 0xFFC0; v < 0xFFF2; v += 2)
    put(v, { uint8_t(v >> 8), uint8_t(v & 0x7F) });
  const unsigned registers[] = { xt_reg::CRGFLG, xt_reg::CRGINT, xt_reg::TIE, xt_reg::TSCR2, xt_reg::TFLG1,
                                 xt_reg::TFLG2, xt_reg::SPI0CR1, xt_reg::SPI0SR, xt_reg::SCI0CR2,
                                 xt_reg::SCI0SR1, xt_reg::SCI1CR2, xt_reg::SCI1SR1, xt_reg::ATDCTL2,
                                 xt_reg::ATDSTAT0, xt_reg::MCCTL, xt_reg::MCFLG, xt_reg::HPRIO };
  std::mt19937 random(7);
  unsigned taken = 0;
  for (int round = 0; round < 4000; round++) {
    uc->reset();
    for (unsigned offset : registers)
      hw->reg(offset) = 0;
    const int mode = round % 3;
    for (unsigned offset : registers) {
      if (mode == 0)
        hw->reg(offset) = uint8_t(random());
      else if (random() % 4 == 0)
        hw->reg(offset) = uint8_t(1u << (random() % 8));
    }
    if (mode == 2) {   // two neighbours in the list all set: often an enable and its flag
      const unsigned pick = unsigned(random() % (std::size(registers) - 1));
      hw->reg(registers[pick]) = 0xFF;
      hw->reg(registers[pick + 1]) = 0xFF;
    }
    if (random() % 3 == 0)
      hw->reg(xt_reg::HPRIO) = uint8_t(0xC0 | (random() & 0x3E));
    const uint16_t expected = expected_vector(*hw);
    uc->PC = 0x1234;
    uc->SP = 0x0F00;
    uc->CC = 0x00;
    EXPECT_EQ(uc->select_interrupt(), 0);
    SCOPED_TRACE(round);
    if (expected) {
      taken++;
      EXPECT_EQ(uc->PC, uint32_t(expected & 0xFF7F)) << std::hex << expected;
      EXPECT_EQ(hw->irq_vector, expected);
    } else {
      EXPECT_EQ(uc->PC, 0x1234u);
      EXPECT_EQ(hw->irq_count, 0u);
    }
  }
  EXPECT_GT(taken, 1000u);
  EXPECT_LT(taken, 3500u);
}

// A look that found nothing leaves its bytes as the ones to compare with:
// for every source, an enable set before that look and its flag stored past
// the hook after it (or the flag first and the enable after) make the next
// look take the source's vector, as does a byte set back to a value seen
// before.
TEST_F(TimingTest, InterruptLookSeesEveryByteStoredSinceTheLastQuietLook)
{
  for (uint16_t v = 0xFFC0; v < 0xFFF2; v += 2)
    put(v, { uint8_t(v >> 8), uint8_t(v & 0x7F) });
  struct source
  {
    const char *name;
    unsigned enable_register;
    uint8_t enable;
    unsigned flag_register;
    uint8_t flag;
    uint16_t vector;
  };
  std::vector<source> sources = {
    { "RTI", xt_reg::CRGINT, 0x80, xt_reg::CRGFLG, 0x80, 0xFFF0 },
    { "PLL lock", xt_reg::CRGINT, 0x10, xt_reg::CRGFLG, 0x10, 0xFFC6 },
    { "timer overflow", xt_reg::TSCR2, 0x80, xt_reg::TFLG2, 0x80, 0xFFDE },
    { "SPI transfer", xt_reg::SPI0CR1, 0x80, xt_reg::SPI0SR, 0x80, 0xFFD8 },
    { "SPI transmit", xt_reg::SPI0CR1, 0x20, xt_reg::SPI0SR, 0x20, 0xFFD8 },
    { "SCI0 receive", xt_reg::SCI0CR2, 0x20, xt_reg::SCI0SR1, 0x20, 0xFFD6 },
    { "SCI0 overrun", xt_reg::SCI0CR2, 0x20, xt_reg::SCI0SR1, 0x08, 0xFFD6 },
    { "SCI1 transmit", xt_reg::SCI1CR2, 0x80, xt_reg::SCI1SR1, 0x80, 0xFFD4 },
    { "SCI1 idle", xt_reg::SCI1CR2, 0x10, xt_reg::SCI1SR1, 0x10, 0xFFD4 },
    { "AD sequence", xt_reg::ATDCTL2, 0x02, xt_reg::ATDSTAT0, 0x80, 0xFFD2 },
    { "modulus", xt_reg::MCCTL, 0x80, xt_reg::MCFLG, 0x80, 0xFFCA },
  };
  for (unsigned k = 0; k < 8; k++)
    sources.push_back({ "timer channel", xt_reg::TIE, uint8_t(1u << k), xt_reg::TFLG1, uint8_t(1u << k),
                        uint16_t(0xFFEE - 2 * k) });
  auto look = [this] {
    uc->PC = 0x1234;
    uc->SP = 0x0F00;
    uc->CC = 0x00;
    EXPECT_EQ(uc->select_interrupt(), 0);
    if (uc->PC == 0x1234)
      return uint16_t(0);
    EXPECT_EQ(uc->PC, uint32_t(hw->irq_vector & 0xFF7F));
    return hw->irq_vector;
  };
  for (const source &s : sources) {
    for (const bool enable_first : { true, false }) {
      SCOPED_TRACE(testing::Message() << s.name << " " << std::hex << s.vector
                                      << (enable_first ? " enable first" : " flag first"));
      uc->reset();
      hw->reg(s.flag_register) &= uint8_t(~s.flag);   // TDRE, TC and SPTEF are set by the reset
      const unsigned first = enable_first ? s.enable_register : s.flag_register;
      const unsigned second = enable_first ? s.flag_register : s.enable_register;
      hw->reg(first) |= enable_first ? s.enable : s.flag;
      EXPECT_EQ(look(), 0u);
      EXPECT_EQ(look(), 0u);
      hw->reg(second) |= enable_first ? s.flag : s.enable;
      EXPECT_EQ(look(), s.vector);
      // Cleared, looked at, set again: the bytes of two looks back.
      const uint32_t taken = hw->irq_count;
      hw->reg(second) &= uint8_t(~(enable_first ? s.flag : s.enable));
      EXPECT_EQ(look(), 0u);
      hw->reg(second) |= enable_first ? s.flag : s.enable;
      EXPECT_EQ(look(), s.vector);
      EXPECT_EQ(hw->irq_count, taken + 1);
    }
  }
}

// Reference stepping gives no cycle through a window: set while one is
// open (the timer counting, with and without the PT1 train) the room is 0
// at once and stays 0 through counts of every size, so every count takes the
// full rule; cleared, windows open again.
TEST_F(TimingTest, ReferenceSteppingSetWithAWindowOpenClosesIt)
{
  for (bool train : { false, true }) {
    SCOPED_TRACE(train ? "train" : "no fixture");
    uc->reset();
    hw->reference_stepping = false;
    write_inside(xt_reg::COPCTL, 0x00);
    write_inside(xt_reg::TSCR2, 0x04);
    write_inside(xt_reg::TSCR1, 0x80);
    if (train) {
      hw->cfg_put(xt_cell::pt1_continuous, 1);
      hw->cfg_put(xt_cell::pt1_run, 1);
    }
    run_cycles(40);
    ASSERT_GT(hw->batch_room, 0u);
    hw->reference_stepping = true;
    EXPECT_EQ(hw->batch_room, 0u);
    for (uint32_t n : { 1u, 3u, 7u, 12u, 1u, 40u }) {
      hw->schedule_peripherals(n);
      EXPECT_EQ(hw->batch_room, 0u) << n;
    }
    hw->reference_stepping = false;
    run_cycles(6);
    EXPECT_GT(hw->batch_room, 0u);
  }
}

// An instruction's cycles given in one compare with the room: 0 gives
// nothing, with the window open (without end, or up to the timer's next
// match) or closed; a count up to the room, at it and one past it take the
// path schedule_peripherals takes, to the same state.
TEST_F(TimingTest, InstructionCyclesTakeTheRoomsPathAndZeroGivesNothing)
{
  struct room_case
  {
    const char *name;
    bool timer;
    bool closed;   // reschedule before the count
    int64_t past;  // the count: the room + past (INT64_MIN: a count of 0)
  };
  const room_case cases[] = {
    { "zero, endless window", false, false, INT64_MIN },
    { "zero, timer window", true, false, INT64_MIN },
    { "zero, closed window", true, true, INT64_MIN },
    { "one under the room", true, false, -1 },
    { "the room", true, false, 0 },
    { "one past the room", true, false, 1 },
    { "closed window", true, true, 1 },
  };
  using state = std::array<uint64_t, 6>;
  for (const room_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool instruction) {
      uc->reset();
      write_inside(xt_reg::COPCTL, 0x00);
      if (c.timer) {
        write_inside(xt_reg::TSCR2, 0x02);
        write_inside(xt_reg::TIOS, 0x01);
        write_word_inside(xt_reg::TC0, 0x0040);
        write_inside(xt_reg::TSCR1, 0x80);
      }
      run_cycles(9);
      EXPECT_GT(hw->batch_room, 0u);
      const uint64_t room = hw->batch_room;
      if (c.closed)
        hw->reschedule();
      const uint32_t n = c.past == INT64_MIN ? 0 : uint32_t(int64_t(c.timer ? room : 5) + c.past);
      const state before = { hw->bus_cycles, hw->batch_room, hw->reg16(xt_reg::TCNT), hw->timer.prescale_count,
                             hw->reg(xt_reg::TFLG1), hw->window_work };
      if (instruction)
        hw->schedule_instruction(n);
      else if (n)
        hw->schedule_peripherals(n);
      const state after = { hw->bus_cycles, hw->batch_room, hw->reg16(xt_reg::TCNT), hw->timer.prescale_count,
                            hw->reg(xt_reg::TFLG1), hw->window_work };
      if (n == 0) {
        EXPECT_EQ(after, before);
      }
      return after;
    };
    EXPECT_EQ(run(true), run(false));
  }
}

}  // namespace
