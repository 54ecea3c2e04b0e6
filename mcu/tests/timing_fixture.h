// The in-process DA660 controller of da660_fixture.h with an event sink that
// records every event, and the ways the controller hands cycles to the time
// engine: the fast (batched) path and the reference (exact) path.
//
//   TEST_P(TimingPathTest, ...) {       // runs once per path
//     hw->cfg_put(xt_cell::pt2_period, 1000);
//     run_cycles(1000);
//     EXPECT_EQ(events_of("input"), ...);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "mcu/tests/da660_fixture.h"

struct recorded_event
{
  std::string kind;
  unsigned channel = 0;
  unsigned value = 0;
  unsigned long long cycle = 0;
  unsigned pc = 0;

  bool operator==(const recorded_event &o) const
  {
    return kind == o.kind && channel == o.channel && value == o.value && cycle == o.cycle && pc == o.pc;
  }
};

inline std::ostream &operator<<(std::ostream &os, const recorded_event &e)
{
  return os << e.kind << " channel=" << e.channel << " value=" << e.value << " cycle=" << e.cycle << " pc=" << std::hex
            << e.pc << std::dec;
}

enum class timing_path
{
  fast,       // batches up to one cycle before the earliest countdown
  reference,  // reference_stepping: every cycle an exact step
};

inline std::ostream &operator<<(std::ostream &os, timing_path p)
{
  return os << (p == timing_path::fast ? "fast" : "reference");
}

// The COP is switched off, as the firmware's first COPCTL write may do, so
// that long runs do not end in its timeout; a test of the COP resets first.
class TimingTest : public Da660Test
{
protected:
  void SetUp() override
  {
    Da660Test::SetUp();
    write_inside(xt_reg::COPCTL, 0x00);
    hw->event_sink = [this](const char *kind, unsigned channel, unsigned value, unsigned long long cycle,
                            unsigned pc) { events.push_back({ kind, channel, value, cycle, pc }); };
  }

  // Cycles to the time engine in pieces of `step`, as instructions of that
  // many cycles hand them over.
  void run_cycles(uint64_t cycles, uint32_t step = 3)
  {
    while (cycles) {
      const uint32_t n = cycles < step ? uint32_t(cycles) : step;
      hw->schedule_peripherals(n);
      cycles -= n;
    }
  }
  // Runs until bus_cycles reaches `cycle`.
  void run_to(uint64_t cycle, uint32_t step = 3)
  {
    ASSERT_GE(cycle, hw->bus_cycles);
    run_cycles(cycle - hw->bus_cycles, step);
  }

  // A big-endian register pair accessed as an instruction does, high byte first.
  void write_word_inside(t_addr address, uint16_t value)
  {
    write_inside(address, uint8_t(value >> 8));
    write_inside(address + 1, uint8_t(value));
  }
  uint16_t read_word_inside(t_addr address)
  {
    const uint8_t high = read_inside(address);
    return uint16_t(high << 8 | read_inside(address + 1));
  }

  // The recorded events of one kind (and one channel, unless negative).
  std::vector<recorded_event> events_of(const std::string &kind, int channel = -1) const
  {
    std::vector<recorded_event> found;
    for (const recorded_event &e : events)
      if (e.kind == kind && (channel < 0 || e.channel == unsigned(channel)))
        found.push_back(e);
    return found;
  }

  // An event at a cycle, with the instruction address the fixture uses.
  recorded_event event(const char *kind, unsigned channel, unsigned value, unsigned long long cycle) const
  {
    return { kind, channel, value, cycle, unsigned(uc->instPC & 0xFFFF) };
  }

  std::vector<recorded_event> events;
};

// TimingTest run once on each path.
class TimingPathTest : public TimingTest, public ::testing::WithParamInterface<timing_path>
{
protected:
  void SetUp() override
  {
    TimingTest::SetUp();
    hw->reference_stepping = GetParam() == timing_path::reference;
  }
};
