// The AD converter: conversion timing from ATDCTL4, sequences with and
// without MULT, result formats, the flags and their clearing, and the two
// vehicle effects (the relay on channel 4, the intake ripple on channel 1).
#include <gtest/gtest.h>

#include <vector>

#include "mcu/tests/periph_fixture.h"

namespace {

constexpr uint8_t scf = 0x80;

class AtdTest : public PeriphTest
{
protected:
  // Powers the converter up and starts a sequence by ATDCTL5.
  void start(uint8_t ctl3, uint8_t ctl4, uint8_t ctl5, uint8_t ctl2 = 0x80)
  {
    write_inside(xt_reg::ATDCTL2, ctl2);
    write_inside(xt_reg::ATDCTL3, ctl3);
    write_inside(xt_reg::ATDCTL4, ctl4);
    write_inside(xt_reg::ATDCTL5, ctl5);
  }
  bool sequence_complete() { return stored(xt_reg::ATDSTAT0) & scf; }
  uint16_t result(unsigned slot) { return uint16_t(stored(xt_reg::ATDDR0 + 2 * slot) << 8 | stored(xt_reg::ATDDR0 + 2 * slot + 1)); }
  // One conversion of channel 0 in the given format, with the cell value.
  uint16_t convert(uint32_t value, uint8_t ctl4, uint8_t ctl5)
  {
    uc->reset();
    hw->cfg_put(xt_cell::adc0, value);
    start(0x08, ctl4, ctl5);
    advance(10000);
    EXPECT_TRUE(sequence_complete());
    return result(0);
  }
};

// Conversion time (s + 12) x f, or (s + 10) x f at 8 bits, with s sample
// clocks 2 << ATDCTL4[6:5] and f = 2 x (ATDCTL4[4:0] + 1) bus cycles.
TEST_F(AtdTest, SequenceCompletesAfterItsConversionTimes)
{
  struct timing_case
  {
    uint8_t ctl3, ctl4;
    uint32_t cycles;
  };
  const std::vector<timing_case> cases = {
    { 0x20, 0x05, 672 },    // 4 x 168: the reset clocking
    { 0x40, 0x05, 1344 },   // 8 x 168
    { 0x00, 0x05, 1344 },   // length 0 means 8
    { 0x08, 0x05, 168 },    // 1 conversion
    { 0x08, 0x85, 144 },    // 8-bit: (2 + 10) x 12
    { 0x08, 0x65, 336 },    // 16 sample clocks: (16 + 12) x 12
    { 0x08, 0x00, 28 },     // f = 2: (2 + 12) x 2
    { 0x18, 0x3F, 3072 },   // 3 x (4 + 12) x 64
  };
  for (const timing_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "ATDCTL3 " << int(c.ctl3) << " ATDCTL4 " << int(c.ctl4));
    uc->reset();
    start(c.ctl3, c.ctl4, 0x10);
    advance(c.cycles - 1);
    EXPECT_FALSE(sequence_complete());
    EXPECT_EQ(hw->atd.running, 1);
    advance(1);
    EXPECT_TRUE(sequence_complete());
    EXPECT_EQ(hw->atd.running, 0);
    EXPECT_EQ(hw->atd.sequences, 1u);
  }
}

// The input is sampled (s + 2) x f cycles into a conversion: 48 with the
// reset clocking; a change before then counts, one after it does not.
TEST_F(AtdTest, InputIsSampledAfterTheSampleWindow)
{
  hw->cfg_put(xt_cell::adc0, 100);
  start(0x08, 0x05, 0x80);
  advance(47);
  hw->cfg_put(xt_cell::adc0, 200);
  advance(1);
  hw->cfg_put(xt_cell::adc0, 300);
  advance(120);
  ASSERT_TRUE(sequence_complete());
  EXPECT_EQ(result(0), 200);
}

TEST_F(AtdTest, MultConvertsSuccessiveChannelsWithoutItOneChannel)
{
  for (unsigned i = 0; i < 8; i++)
    hw->cfg_put(xt_cell::adc0 + i, 100 + i);
  start(0x20, 0x05, 0x90);            // 4 conversions, right-justified, MULT from channel 0
  advance(672);
  ASSERT_TRUE(sequence_complete());
  for (unsigned k = 0; k < 4; k++)
    EXPECT_EQ(result(k), 100 + k) << k;
  EXPECT_EQ(stored(xt_reg::ATDSTAT0) & 7, 0);   // CC back at 0
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0F);
  EXPECT_EQ(hw->adc_conversions, 4u);

  start(0x40, 0x05, 0x83);            // 8 conversions of channel 3
  advance(1344);
  ASSERT_TRUE(sequence_complete());
  for (unsigned k = 0; k < 8; k++)
    EXPECT_EQ(result(k), 103) << k;

  start(0x20, 0x05, 0x96);            // MULT from channel 6 wraps to 0 and 1
  advance(672);
  EXPECT_EQ(result(0), 106);
  EXPECT_EQ(result(1), 107);
  EXPECT_EQ(result(2), 100);
  EXPECT_EQ(result(3), 101);
}

TEST_F(AtdTest, ResultFormats)
{
  struct format_case
  {
    const char *what;
    uint8_t ctl4, ctl5;
    uint16_t of_1023, of_341;
  };
  const std::vector<format_case> cases = {
    { "10-bit right", 0x05, 0x80, 0x03FF, 0x0155 },
    { "10-bit right, DSGN ignored", 0x05, 0xC0, 0x03FF, 0x0155 },
    { "10-bit left", 0x05, 0x00, 0xFFC0, 0x5540 },
    { "10-bit left signed", 0x05, 0x40, 0x7FC0, 0xD540 },
    { "8-bit right", 0x85, 0x80, 0x00FF, 0x0055 },
    { "8-bit left", 0x85, 0x00, 0xFF00, 0x5500 },
    { "8-bit left signed", 0x85, 0x40, 0x7F00, 0xD500 },
  };
  for (const format_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(1023, c.ctl4, c.ctl5), c.of_1023);
    EXPECT_EQ(convert(341, c.ctl4, c.ctl5), c.of_341);
  }
}

// A result register clears its CCF once ATDSTAT1 was read with it set, or
// at once (with SCF) under fast flag clear.
TEST_F(AtdTest, ConversionFlagsClearByTheTwoStepRuleOrFastClear)
{
  start(0x20, 0x05, 0x90);
  advance(672);
  read_inside(xt_reg::ATDDR2);
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0F);
  EXPECT_EQ(read_inside(xt_reg::ATDSTAT1), 0x0F);
  read_inside(xt_reg::ATDDR2 + 1);
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0B);
  EXPECT_TRUE(sequence_complete());
  read_inside(xt_reg::ATDDR2);                 // seen bit gone with the flag
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0B);

  start(0x20, 0x05, 0x90, 0xC0);               // AFFC
  advance(672);
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0F);
  read_inside(xt_reg::ATDDR1);
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0D);
  EXPECT_FALSE(sequence_complete());

  // ATDSTAT0: SCF by writing 1; a new start clears every flag.
  start(0x20, 0x05, 0x90);
  advance(672);
  write_inside(xt_reg::ATDSTAT0, 0x00);
  EXPECT_TRUE(sequence_complete());
  write_inside(xt_reg::ATDSTAT0, 0x80);
  EXPECT_FALSE(sequence_complete());
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x0F);
  write_inside(xt_reg::ATDCTL5, 0x90);
  EXPECT_EQ(stored(xt_reg::ATDSTAT1), 0x00);
}

TEST_F(AtdTest, AscifFollowsAscieAndScf)
{
  start(0x08, 0x05, 0x80, 0x82);               // ASCIE
  advance(168);
  EXPECT_EQ(stored(xt_reg::ATDCTL2), 0x83);
  write_inside(xt_reg::ATDSTAT0, 0x80);
  EXPECT_EQ(stored(xt_reg::ATDCTL2), 0x82);

  start(0x08, 0x05, 0x80, 0x80);
  advance(168);
  EXPECT_EQ(stored(xt_reg::ATDCTL2), 0x80);
  write_inside(xt_reg::ATDCTL2, 0x83);         // ASCIF written: ASCIE AND SCF
  EXPECT_EQ(stored(xt_reg::ATDCTL2), 0x83);
}

// SCAN starts the next sequence at once without clearing the flags, so a
// slot converted again while its CCF is set raises FIFOR.
TEST_F(AtdTest, ScanRestartsAndOverwritesRaiseFifor)
{
  start(0x08, 0x05, 0xA0);                     // 1 conversion, SCAN
  advance(168);
  EXPECT_TRUE(sequence_complete());
  EXPECT_EQ(hw->atd.running, 1);
  EXPECT_EQ(stored(xt_reg::ATDSTAT0) & 0x10, 0);
  advance(168);
  EXPECT_EQ(hw->atd.sequences, 2u);
  EXPECT_EQ(stored(xt_reg::ATDSTAT0) & 0x10, 0x10);
}

// FIFO mode: the result slot runs on across sequences.
TEST_F(AtdTest, FifoKeepsTheSlotAcrossSequences)
{
  hw->cfg_put(xt_cell::adc0, 11);
  start(0x1C, 0x05, 0x80);                     // 3 conversions, FIFO
  advance(3 * 168);
  EXPECT_EQ(stored(xt_reg::ATDSTAT0) & 7, 3);
  hw->cfg_put(xt_cell::adc0, 22);
  write_inside(xt_reg::ATDCTL5, 0x80);
  advance(3 * 168);
  EXPECT_EQ(result(3), 22);
  EXPECT_EQ(result(5), 22);
  EXPECT_EQ(result(6), 0);
  EXPECT_EQ(stored(xt_reg::ATDSTAT0) & 7, 6);
}

TEST_F(AtdTest, ControlWritesAbandonTheSequence)
{
  for (const uint16_t offset : { xt_reg::ATDCTL2, xt_reg::ATDCTL3, xt_reg::ATDCTL4 }) {
    SCOPED_TRACE(offset);
    uc->reset();
    start(0x08, 0x05, 0x80);
    advance(100);
    write_inside(offset, stored(offset));
    advance(1000);
    EXPECT_FALSE(sequence_complete());
    EXPECT_EQ(hw->adc_conversions, 0u);
  }
  // Not powered up: nothing starts.
  uc->reset();
  start(0x08, 0x05, 0x80, 0x00);
  advance(1000);
  EXPECT_FALSE(sequence_complete());
}

TEST_F(AtdTest, ExternalTriggerIsUnmodelled)
{
  write_inside(xt_reg::ATDCTL2, 0x80);
  uc->instPC = 0x1234;
  const output o = capture([&] { write_inside(xt_reg::ATDCTL2, 0x84); });
  EXPECT_EQ(o.err, "DA660 unmodelled external ATD trigger configuration at register 0082, instruction 1234\n");
  EXPECT_EQ(stored(xt_reg::ATDCTL2), 0x80);
}

// With the relay fixture the supply on channel 4 is there only while the
// firmware drives PA2 high.
TEST_F(AtdTest, RelayFixtureRemovesTheSupplyWhilePa2IsLow)
{
  struct relay_case
  {
    uint32_t relay;
    uint8_t ddra, porta;
    uint32_t pa_input;
    uint16_t result;
  };
  const std::vector<relay_case> cases = {
    { 1, 0x00, 0x00, 0x00, 0 },      // PA2 an input, fixture low
    { 1, 0x04, 0x00, 0xFF, 0 },      // PA2 driven low
    { 1, 0x04, 0x04, 0x00, 614 },    // PA2 driven high
    { 1, 0x00, 0x00, 0x04, 614 },    // PA2 an input, fixture high
    { 0, 0x00, 0x00, 0x00, 614 },    // relay fixture off
  };
  for (const relay_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "relay " << c.relay << " DDRA " << int(c.ddra) << " PORTA " << int(c.porta));
    uc->reset();
    hw->cfg_put(xt_cell::adc4, 614);
    hw->cfg_put(xt_cell::relay_fixture, c.relay);
    hw->cfg_put(xt_cell::input_pa, c.pa_input);
    write_inside(xt_reg::DDRA, c.ddra);
    write_inside(xt_reg::PORTA, c.porta);
    start(0x08, 0x05, 0x84);
    advance(168);
    EXPECT_EQ(result(0), c.result);
  }
}

// Channel 1 loses cell 39 x t / 11 counts, t a triangle 0..11..0 over 22
// crank pulses, while the PT1 train runs.
TEST_F(AtdTest, IntakeRippleFollowsTheCrankPulses)
{
  struct ripple_case
  {
    uint32_t amplitude, pulses, value;
    bool train;
    uint16_t result;
  };
  const std::vector<ripple_case> cases = {
    { 110, 0, 512, true, 512 },
    { 110, 5, 512, true, 462 },
    { 110, 11, 512, true, 402 },
    { 110, 16, 512, true, 452 },     // t = 22 - 16
    { 110, 25, 512, true, 482 },     // 25 mod 22 = 3
    { 100, 7, 512, true, 449 },      // 700 / 11 = 63
    { 255, 11, 100, true, 0 },       // not below 0
    { 110, 11, 512, false, 512 },    // no train, no ripple
    { 0, 11, 512, true, 512 },
  };
  for (const ripple_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << " pulses " << c.pulses);
    uc->reset();
    hw->cfg_put(xt_cell::adc1, c.value);
    hw->cfg_put(xt_cell::intake_ripple, c.amplitude);
    if (c.train)
      hw->cfg_put(xt_cell::pt1_run, 1);
    hw->pt1_pulse_count = c.pulses;
    start(0x08, 0x05, 0x81);
    advance(168);
    EXPECT_EQ(result(0), c.result);
  }
}

}  // namespace
