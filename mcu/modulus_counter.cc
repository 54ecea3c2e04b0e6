// The modulus down-counter: MCCTL, MCFLG and MCCNT.
#include "mcu/peripheral_block.h"

namespace {

constexpr uint8_t mczf = 0x80;   // MCFLG: the counter reached zero
constexpr uint8_t modmc = 0x40;  // MCCTL: modulus mode (reload at zero)
constexpr uint8_t rdmcl = 0x20;  // MCCTL: MCCNT reads the load value
constexpr uint8_t flmc = 0x08;   // MCCTL: force load
constexpr uint8_t mcen = 0x04;   // MCCTL: counter enable
constexpr uint8_t tffca = 0x10;  // TSCR1: fast flag clear

constexpr uint32_t prescalers[4] = { 1, 4, 8, 16 };

}  // namespace

void xt_boot_hw::modulus_reset() { modulus = {}; }

// MCCNT: the load value under RDMCL, else the counter; fast flag clear
// clears MCZF.
uint8_t xt_boot_hw::modulus_read(unsigned offset)
{
  if (offset != xt_reg::MCCNT && offset != xt_reg::MCCNT + 1)
    return reg(offset);
  if (reg(xt_reg::TSCR1) & tffca)
    reg(xt_reg::MCFLG) &= uint8_t(~mczf);
  const uint16_t v = (reg(xt_reg::MCCTL) & rdmcl) ? modulus.load : modulus.counter;
  return offset == xt_reg::MCCNT ? uint8_t(v >> 8) : uint8_t(v);
}

uint8_t xt_boot_hw::modulus_write(unsigned offset, uint8_t value)
{
  xt_modulus_state &m = modulus;
  if (offset == xt_reg::MCCTL) {
    if (!(value & mcen)) {
      m.running = 0;
      m.counter = 0xFFFF;
      m.prescale_count = 0;
    } else if (value & flmc) {
      m.counter = m.load;
      m.prescale_count = 0;
      m.prescaler = prescalers[value & 3];
      m.running = m.load != 0;
    }
    return xt_register_write(xt_register_map[offset], reg(offset), value);
  }
  if (offset == xt_reg::MCCNT) {
    m.load = uint16_t((m.load & 0x00FF) | value << 8);
  } else {  // the low byte completes the load value
    m.load = uint16_t((m.load & 0xFF00) | value);
    if (!(reg(xt_reg::MCCTL) & modmc)) {
      m.counter = m.load;
      m.prescale_count = 0;
      m.running = m.load != 0 && (reg(xt_reg::MCCTL) & mcen);
    }
  }
  if (reg(xt_reg::TSCR1) & tffca)
    reg(xt_reg::MCFLG) &= uint8_t(~mczf);
  return value;
}

// Counts down once per prescaler period; at zero MCZF is set and the counter
// reloads in modulus mode or stops.
void xt_boot_hw::modulus_advance(uint32_t n)
{
  xt_modulus_state &m = modulus;
  if (!m.running || !(reg(xt_reg::MCCTL) & mcen))
    return;
  m.prescale_count += n;
  uint32_t counts = m.prescale_count / m.prescaler;
  m.prescale_count -= counts * m.prescaler;
  while (counts) {
    if (counts < m.counter) {
      m.counter = uint16_t(m.counter - counts);
      return;
    }
    counts -= m.counter ? m.counter : 1;
    m.counter = 0;
    reg(xt_reg::MCFLG) |= mczf;
    if (!(reg(xt_reg::MCCTL) & modmc) || m.load == 0) {
      // Stopped at this count: the cycles after it were never counted.
      m.running = 0;
      m.prescale_count = 0;
      return;
    }
    m.counter = m.load;
  }
}
