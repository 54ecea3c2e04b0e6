// The AD converter: conversion sequences over the raw counts of fixture
// cells 1-8, with the relay on channel 4 and the intake ripple on channel 1.
//
// A conversion samples its input a sample window into the conversion and
// writes its result when the conversion time has passed; both are
// countdowns, so an advance moves from one of them to the next and never
// counts cycle by cycle.
#include "mcu/peripheral_block.h"

namespace {

// ATDCTL2
constexpr uint8_t adpu = 0x80;    // power up
constexpr uint8_t affc = 0x40;    // fast flag clear
constexpr uint8_t etrige = 0x04;  // external trigger
constexpr uint8_t ascie = 0x02;   // sequence complete interrupt enable
constexpr uint8_t ascif = 0x01;   // sequence complete interrupt flag
// ATDCTL3
constexpr uint8_t fifo = 0x04;
// ATDCTL4
constexpr uint8_t sres8 = 0x80;   // 8-bit resolution
// ATDCTL5
constexpr uint8_t djm = 0x80;     // right-justified
constexpr uint8_t dsgn = 0x40;    // signed (left-justified results)
constexpr uint8_t scan = 0x20;
constexpr uint8_t mult = 0x10;
// ATDSTAT0
constexpr uint8_t scf = 0x80;
constexpr uint8_t etorf = 0x20;
constexpr uint8_t fifor = 0x10;
constexpr uint8_t conversion_counter = 0x07;

constexpr uint8_t relay_pin = 0x04;  // PA2 switches the supply of channel 4
constexpr unsigned supply_channel = 4;
constexpr unsigned intake_channel = 1;
constexpr uint32_t ripple_pulses = 22;  // one triangle of the intake ripple
constexpr uint32_t ripple_peak = 11;

struct atd_timing
{
  uint32_t conversion;  // bus cycles per conversion
  uint32_t sample;      // bus cycles into a conversion at which it samples
};

// From ATDCTL4: s sample clocks and an ATD clock of f bus cycles.
atd_timing timing_of(uint8_t ctl4)
{
  const uint32_t s = 2u << ((ctl4 >> 5) & 3);
  const uint32_t f = 2 * ((ctl4 & 0x1F) + 1u);
  return { (s + ((ctl4 & sres8) ? 10 : 12)) * f, (s + 2) * f };
}

// The result register's 16 bits for a 10-bit sample.
uint16_t result_of(uint32_t sample, uint8_t ctl4, uint8_t ctl5)
{
  const bool eight_bit = ctl4 & sres8;
  if (ctl5 & djm)
    return uint16_t(eight_bit ? sample >> 2 : sample);
  const uint16_t left = uint16_t(eight_bit ? (sample >> 2) << 8 : sample << 6);
  return (ctl5 & dsgn) ? uint16_t(left ^ 0x8000) : left;
}

// The input of the current conversion as the pin sees it now.
uint32_t sample_input(xt_boot_hw &hw)
{
  const uint8_t ctl5 = hw.reg(xt_reg::ATDCTL5);
  unsigned channel = ctl5 & 0x07;
  if (ctl5 & mult)
    channel = (channel + hw.atd.conversions_done) & 0x07;
  uint32_t sample = hw.cell(xt_cell::adc0 + channel);
  if (channel == supply_channel && hw.cell(xt_cell::relay_fixture) &&
      !(hw.port_value(xt_reg::PORTA) & relay_pin))
    return 0;
  if (channel == intake_channel && hw.cell(xt_cell::intake_ripple) && hw.cell(xt_cell::pt1_run)) {
    const uint32_t r = hw.pt1_pulse_count % ripple_pulses;
    const uint32_t t = r < ripple_peak ? r : ripple_pulses - r;
    const uint32_t drop = hw.cell(xt_cell::intake_ripple) * t / ripple_peak;
    sample = sample > drop ? sample - drop : 0;
  }
  return sample;
}

// The conversion of the current slot ends: its result, its flag, and the
// next conversion or the end of the sequence.
void complete_conversion(xt_boot_hw &hw)
{
  xt_atd_state &atd = hw.atd;
  const uint8_t slot_ccf = uint8_t(1u << atd.result_slot);
  if (hw.reg(xt_reg::ATDSTAT1) & slot_ccf)
    hw.reg(xt_reg::ATDSTAT0) |= fifor;
  hw.set_reg16(xt_reg::ATDDR0 + 2 * atd.result_slot,
               result_of(atd.sampled_value, hw.reg(xt_reg::ATDCTL4), hw.reg(xt_reg::ATDCTL5)));
  hw.reg(xt_reg::ATDSTAT1) |= slot_ccf;
  hw.adc_conversions++;
  atd.result_slot = uint8_t((atd.result_slot + 1) & 0x07);
  atd.conversions_done++;
  if (atd.conversions_done == atd.sequence_length) {
    atd.sequences++;
    hw.reg(xt_reg::ATDSTAT0) |= scf;
    const bool interrupt = hw.reg(xt_reg::ATDCTL2) & ascie;
    hw.reg(xt_reg::ATDCTL2) = uint8_t((hw.reg(xt_reg::ATDCTL2) & ~ascif) | (interrupt ? ascif : 0));
    if (!(hw.reg(xt_reg::ATDCTL3) & fifo))
      atd.result_slot = 0;
    if (hw.reg(xt_reg::ATDCTL5) & scan)
      hw.adc_start_sequence(false);
    else
      atd.running = 0;
  } else {
    atd.conversion_countdown = atd.conversion_time;
    atd.sample_countdown = timing_of(hw.reg(xt_reg::ATDCTL4)).sample;
  }
  hw.reg(xt_reg::ATDSTAT0) = uint8_t((hw.reg(xt_reg::ATDSTAT0) & ~conversion_counter) | atd.result_slot);
}

}  // namespace

void xt_boot_hw::atd_reset() { atd = {}; }

// ATDSTAT1 remembers its bits read as set; a result register clears its
// conversion flag once that was seen, or at once under fast flag clear.
uint8_t xt_boot_hw::atd_read(unsigned offset)
{
  const uint8_t value = reg(offset);
  if (offset == xt_reg::ATDSTAT1) {
    atd.seen_ccf |= value;
    return value;
  }
  const uint8_t ccf = uint8_t(1u << ((offset - xt_reg::ATDDR0) / 2));
  const bool fast_clear = reg(xt_reg::ATDCTL2) & affc;
  if (fast_clear || (atd.seen_ccf & ccf)) {
    reg(xt_reg::ATDSTAT1) &= uint8_t(~ccf);
    atd.seen_ccf &= uint8_t(~ccf);
  }
  if (fast_clear) {
    reg(xt_reg::ATDSTAT0) &= uint8_t(~scf);
    reg(xt_reg::ATDCTL2) &= uint8_t(~ascif);
  }
  return value;
}

uint8_t xt_boot_hw::atd_write(unsigned offset, uint8_t value)
{
  const xt_register &r = xt_register_map[offset];
  const bool sequence_complete = reg(xt_reg::ATDSTAT0) & scf;
  switch (offset) {
  case xt_reg::ATDCTL2:
    if (value & etrige) {
      report_unmodelled(offset, xt_unmodelled::external_atd_trigger);
      return reg(offset);
    }
    atd.running = 0;
    reg(xt_reg::ATDSTAT0) &= uint8_t(~etorf);
    return uint8_t((value & ~ascif) | ((value & ascie) && sequence_complete ? ascif : 0));
  case xt_reg::ATDCTL3:
  case xt_reg::ATDCTL4:
    atd.running = 0;
    reg(xt_reg::ATDSTAT0) &= uint8_t(~etorf);
    return xt_register_write(r, reg(offset), value);
  case xt_reg::ATDCTL5:
    reg(offset) = xt_register_write(r, reg(offset), value);
    adc_start_sequence(true);
    return reg(offset);
  case xt_reg::ATDSTAT0: {
    const uint8_t status = xt_register_write(r, reg(offset), value);
    const bool interrupt = (status & scf) && (reg(xt_reg::ATDCTL2) & ascie);
    reg(xt_reg::ATDCTL2) = uint8_t((reg(xt_reg::ATDCTL2) & ~ascif) | (interrupt ? ascif : 0));
    return status;
  }
  default:
    return xt_register_write(r, reg(offset), value);
  }
}

void xt_boot_hw::adc_start_sequence(bool clear_flags)
{
  if (clear_flags) {
    reg(xt_reg::ATDSTAT0) &= conversion_counter;
    reg(xt_reg::ATDSTAT1) = 0;
    atd.seen_ccf = 0;
    reg(xt_reg::ATDCTL2) &= uint8_t(~ascif);  // ASCIE AND SCF, with SCF now clear
  }
  atd.conversions_done = 0;
  const uint32_t length = (reg(xt_reg::ATDCTL3) >> 3) & 0x0F;
  atd.sequence_length = length == 0 || length > 8 ? 8 : length;
  if (!(reg(xt_reg::ATDCTL3) & fifo))
    atd.result_slot = 0;
  reg(xt_reg::ATDSTAT0) = uint8_t((reg(xt_reg::ATDSTAT0) & ~conversion_counter) | atd.result_slot);
  const atd_timing t = timing_of(reg(xt_reg::ATDCTL4));
  atd.conversion_time = t.conversion;
  atd.conversion_countdown = t.conversion;
  atd.sample_countdown = t.sample;
  atd.running = (reg(xt_reg::ATDCTL2) & adpu) ? 1 : 0;
}

void xt_boot_hw::atd_advance(uint32_t n)
{
  while (n > 0 && atd.running) {
    const uint32_t step = n < atd.conversion_countdown ? n : atd.conversion_countdown;
    n -= step;
    if (atd.sample_countdown) {
      if (step < atd.sample_countdown) {
        atd.sample_countdown -= step;
      } else {
        atd.sample_countdown = 0;
        atd.sampled_value = sample_input(*this);
      }
    }
    atd.conversion_countdown -= step;
    if (atd.conversion_countdown == 0)
      complete_conversion(*this);
  }
}
