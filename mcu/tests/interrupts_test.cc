// Interrupt selection by the chip's vectors: the highest pending vector, or
// the one HPRIO promotes; the nine-byte entry that costs no bus cycles, reads
// the vector through the memory's hooks and reports "irq".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cpu/m6800_alu.h"
#include "mcu/tests/timing_fixture.h"

namespace {

// Every vector of the chip points at a handler address of its own.
uint16_t handler_of(uint16_t vector) { return uint16_t(vector - 0x8000); }

class InterruptTest : public TimingTest
{
protected:
  void SetUp() override
  {
    TimingTest::SetUp();
    for (uint16_t v = 0xFFC0; v < 0xFFF2; v += 2)
      put(v, { uint8_t(handler_of(v) >> 8), uint8_t(handler_of(v)) });
  }
  // A controller between instructions, I clear, with the given register bytes.
  void prepare(const std::vector<std::pair<unsigned, uint8_t>> &registers)
  {
    uc->reset();
    events.clear();
    for (const auto &[offset, value] : registers)
      hw->reg(offset) = value;
    uc->PC = 0x1234;
    uc->instPC = 0x1232;
    uc->SP = 0x0F00;
    uc->CC = 0xC5;
    uc->acc.A = 0xA1;
    uc->acc.B = 0xB2;
    uc->IX = 0x1122;
    uc->IY = 0x3344;
  }
};

TEST_F(InterruptTest, HighestPendingVectorUnlessHprioPromotesOne)
{
  struct choice_case
  {
    const char *name;
    std::vector<std::pair<unsigned, uint8_t>> registers;
    uint16_t vector;   // 0: none taken
  };
  const std::pair<unsigned, uint8_t> rti[] = { { xt_reg::CRGINT, 0x80 }, { xt_reg::CRGFLG, 0xC0 } };
  const std::pair<unsigned, uint8_t> channel0[] = { { xt_reg::TIE, 0x01 }, { xt_reg::TFLG1, 0x01 } };
  auto with = [](std::initializer_list<std::pair<unsigned, uint8_t>> first,
                 std::initializer_list<std::pair<unsigned, uint8_t>> more = {}) {
    std::vector<std::pair<unsigned, uint8_t>> all(first);
    all.insert(all.end(), more);
    return all;
  };
  const choice_case cases[] = {
    { "rti_over_channel_0", with({ rti[0], rti[1], channel0[0], channel0[1] }), 0xFFF0 },
    { "hprio_promotes_channel_0",
      with({ rti[0], rti[1], channel0[0], channel0[1] }, { { xt_reg::HPRIO, 0xEE } }), 0xFFEE },
    { "hprio_names_a_quiet_source",
      with({ rti[0], rti[1], channel0[0], channel0[1] }, { { xt_reg::HPRIO, 0xDE } }), 0xFFF0 },
    { "lowest_channel_first", with({ { xt_reg::TIE, 0xFF }, { xt_reg::TFLG1, 0x28 } }), 0xFFE8 },
    { "sci0_overrun_alone", with({ { xt_reg::SCI0CR2, 0x20 }, { xt_reg::SCI0SR1, 0x08 } }), 0xFFD6 },
    { "sci1_transmit_empty", with({ { xt_reg::SCI1CR2, 0x80 } }), 0xFFD4 },   // TDRE from reset
    { "timer_overflow", with({ { xt_reg::TSCR2, 0x80 }, { xt_reg::TFLG2, 0x80 } }), 0xFFDE },
    { "spi_transmit_empty", with({ { xt_reg::SPI0CR1, 0x20 } }), 0xFFD8 },    // SPTEF from reset
    { "converter", with({ { xt_reg::ATDCTL2, 0x02 }, { xt_reg::ATDSTAT0, 0x80 } }), 0xFFD2 },
    { "modulus_over_pll_lock",
      with({ { xt_reg::MCCTL, 0x80 }, { xt_reg::MCFLG, 0x80 }, { xt_reg::CRGINT, 0x10 }, { xt_reg::CRGFLG, 0x10 } }),
      0xFFCA },
    { "pll_lock_promoted",
      with({ { xt_reg::MCCTL, 0x80 }, { xt_reg::MCFLG, 0x80 }, { xt_reg::CRGINT, 0x10 }, { xt_reg::CRGFLG, 0x10 },
             { xt_reg::HPRIO, 0xC6 } }),
      0xFFC6 },
    { "flags_without_enables",
      with({ { xt_reg::CRGFLG, 0xD0 }, { xt_reg::TFLG1, 0xFF }, { xt_reg::TFLG2, 0x80 }, { xt_reg::MCFLG, 0x80 } }),
      0 },
  };
  for (const choice_case &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.registers);
    const uint32_t writes = uc->writes;
    EXPECT_EQ(uc->select_interrupt(), 0);
    if (!c.vector) {
      EXPECT_EQ(uc->PC, 0x1234u);
      EXPECT_EQ(hw->irq_count, 0u);
      EXPECT_TRUE(events.empty());
      continue;
    }
    EXPECT_EQ(uc->PC, handler_of(c.vector));
    EXPECT_EQ(hw->irq_count, 1u);
    EXPECT_EQ(hw->irq_vector, c.vector);
    const std::vector<recorded_event> irq = { { "irq", c.vector, handler_of(c.vector), 0, 0x1232 } };
    EXPECT_EQ(events, irq);
    EXPECT_EQ(uc->writes, writes + 9);
    for (const auto &[offset, value] : c.registers)   // taking it cleared nothing
      EXPECT_EQ(hw->reg(offset), value) << std::hex << offset;
  }
}

// The frame from SP up: CC, B, A, X, Y, the return address; I is set, and
// no cycle passes.
TEST_F(InterruptTest, EntryStacksNineBytesAndSetsI)
{
  prepare({ { xt_reg::CRGINT, 0x80 }, { xt_reg::CRGFLG, 0x80 } });
  const uint32_t ticks = uc->tick_count();
  EXPECT_EQ(uc->select_interrupt(), 0);
  EXPECT_EQ(uc->SP, 0x0F00 - 9);
  std::vector<uint8_t> frame;
  for (t_addr a = uc->SP; a < 0x0F00; a++)
    frame.push_back(stored(a));
  EXPECT_EQ(frame, (std::vector<uint8_t>{ 0xC5, 0xB2, 0xA1, 0x11, 0x22, 0x33, 0x44, 0x12, 0x34 }));
  EXPECT_EQ(uc->CC, 0xC5 | m6800_cc::I);
  EXPECT_EQ(hw->bus_cycles, 0u);
  EXPECT_EQ(uc->tick_count(), ticks);
  // I now masks the still-pending flag.
  EXPECT_EQ(uc->select_interrupt(), 0);
  EXPECT_EQ(hw->irq_count, 1u);
}

TEST_F(InterruptTest, NothingIsTakenWhileMaskedHeldOffOrFaulted)
{
  const std::vector<std::pair<unsigned, uint8_t>> rti = { { xt_reg::CRGINT, 0x80 }, { xt_reg::CRGFLG, 0x80 } };
  prepare(rti);
  uc->CC |= m6800_cc::I;
  EXPECT_EQ(uc->select_interrupt(), 0);
  prepare(rti);
  uc->interrupt_hold_off = 1;
  EXPECT_EQ(uc->select_interrupt(), 0);
  prepare(rti);
  hw->model_fault = true;
  EXPECT_EQ(uc->select_interrupt(), 0);
  EXPECT_EQ(uc->PC, 0x1234u);
  EXPECT_EQ(uc->SP, 0x0F00);
  EXPECT_EQ(hw->irq_count, 0u);
  EXPECT_TRUE(events.empty());
}

// The vector is read through the flash window's hook: a busy block faults
// the entry, which completes and answers 101.
TEST_F(InterruptTest, TheVectorReadPassesTheFlashHook)
{
  prepare({ { xt_reg::CRGINT, 0x80 }, { xt_reg::CRGFLG, 0x80 } });
  hw->flash[0].busy_countdown = 100;
  const output o = capture([&] { EXPECT_EQ(uc->select_interrupt(), 101); });
  EXPECT_EQ(o.err, "DA660 unmodelled read from busy flash bank at register fff0, instruction 1232\n");
  EXPECT_EQ(uc->PC, handler_of(0xFFF0));
  EXPECT_EQ(hw->irq_count, 1u);
  EXPECT_FALSE(uc->in_instruction);
}

}  // namespace
