// Ports A, B, E, K, T, S, P and AD. A pin reads the data register where its
// direction bit is 1 and the driven fixture byte where it is 0; a few pins are
// driven by a module instead (timer outputs on port T, the storage's data
// output on PS4).
#include "mcu/peripheral_block.h"

namespace {

struct port
{
  uint16_t data;        // data register; its input register shows the same pins
  uint16_t input;       // 0: none
  uint16_t direction;
  uint8_t input_only;   // bits that are always inputs
  uint8_t output_mask;  // bits the port has at all
  unsigned fixture;     // the cell driving its input pins
};

// clang-format off
constexpr port ports[] = {
  { xt_reg::PORTA, 0,            xt_reg::DDRA, 0x00, 0xFF, xt_cell::input_pa },
  { xt_reg::PORTB, 0,            xt_reg::DDRB, 0x00, 0xFF, xt_cell::input_pb },
  { xt_reg::PORTE, 0,            xt_reg::DDRE, 0x03, 0xFF, xt_cell::input_pe },
  { xt_reg::PORTK, 0,            xt_reg::DDRK, 0x00, 0x80, xt_cell::input_pk7 },
  { xt_reg::PTT,   xt_reg::PTIT, xt_reg::DDRT, 0x00, 0xFF, xt_cell::input_pt },
  { xt_reg::PTS,   xt_reg::PTIS, xt_reg::DDRS, 0x00, 0xFF, xt_cell::input_ps },
  { xt_reg::PTP,   xt_reg::PTIP, xt_reg::DDRP, 0x00, 0xFF, xt_cell::input_pp },
};
// clang-format on

constexpr uint8_t storage_data_output = 0x10;  // PS4
constexpr uint8_t storage_select = 0x08;       // PTP bit 3
constexpr uint32_t spi_mode_storage = 2;

// Bit k set where the 2-bit field k of a TCTL byte (bits 2k+1:2k) is not 0;
// the timer reads port T once per step, so no loop.
constexpr uint8_t pin_actions(uint8_t tctl)
{
  unsigned any = (tctl | tctl >> 1) & 0x55u;   // bit 2k: field k not 0
  any = (any | any >> 1) & 0x33u;
  any = (any | any >> 2) & 0x0Fu;
  return uint8_t(any);
}

static_assert([] {
  for (unsigned tctl = 0; tctl < 256; tctl++) {
    unsigned fields = 0;
    for (unsigned k = 0; k < 4; k++)
      if ((tctl >> (2 * k)) & 3)
        fields |= 1u << k;
    if (pin_actions(uint8_t(tctl)) != fields)
      return false;
  }
  return true;
}());

// Timer channels whose pins show their output level: output compares with a
// pin action in TCTL1/TCTL2 or under OC7M.
uint8_t timer_driven_pins(uint8_t tios, uint8_t tctl1, uint8_t tctl2, uint8_t oc7m)
{
  const uint8_t actions = uint8_t(pin_actions(tctl2) | pin_actions(tctl1) << 4);
  return uint8_t(tios & (actions | oc7m));
}

// The row of ports for a data or input register offset. The time engine
// reads ports A, P and T several times per instruction: a switch, not a
// search.
const port *port_at(unsigned offset)
{
  switch (offset) {
  case xt_reg::PORTA:
    return &ports[0];
  case xt_reg::PORTB:
    return &ports[1];
  case xt_reg::PORTE:
    return &ports[2];
  case xt_reg::PORTK:
    return &ports[3];
  case xt_reg::PTT:
  case xt_reg::PTIT:
    return &ports[4];
  case xt_reg::PTS:
  case xt_reg::PTIS:
    return &ports[5];
  case xt_reg::PTP:
  case xt_reg::PTIP:
    return &ports[6];
  default:
    return nullptr;
  }
}

}  // namespace

uint8_t xt_boot_hw::port_value(unsigned offset)
{
  if (offset == xt_reg::PORTAD)
    return uint8_t(reg(xt_reg::ATDDIEN) & cell(xt_cell::input_ptad));
  const port *found = port_at(offset);
  if (!found)
    return reg(offset);
  const port &p = *found;
  const uint8_t out = uint8_t(reg(p.direction) & ~p.input_only);
  uint8_t pins = uint8_t(((reg(p.data) & out) | (cell(p.fixture) & ~out)) & p.output_mask);
  if (p.data == xt_reg::PTT) {
    const uint8_t driven = timer_driven_pins(reg(xt_reg::TIOS), reg(xt_reg::TCTL1), reg(xt_reg::TCTL2),
                                             reg(xt_reg::OC7M));
    pins = uint8_t((pins & ~driven) | (timer.output_levels & driven));
  } else if (p.data == xt_reg::PTS && cell(xt_cell::spi_mode) == spi_mode_storage && storage.selected) {
    pins = uint8_t(storage.busy_countdown ? pins & ~storage_data_output : pins | storage_data_output);
  }
  return pins;
}

// PTP: stored; bit 3 selects the storage chip when it is on the bus.
uint8_t xt_boot_hw::ports_write(unsigned offset, uint8_t value)
{
  const uint8_t old = reg(offset);
  if (offset == xt_reg::PTP && cell(xt_cell::spi_mode) == spi_mode_storage && ((old ^ value) & storage_select))
    storage_chip_select((value & storage_select) != 0);
  return value;
}
