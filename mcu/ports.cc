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
// Ports A, T and P: xt_boot_hw::port_a_pins, port_t_pins, port_p_pins.
constexpr port ports[] = {
  { xt_reg::PORTB, 0,            xt_reg::DDRB, 0x00, 0xFF, xt_cell::input_pb },
  { xt_reg::PORTE, 0,            xt_reg::DDRE, 0x03, 0xFF, xt_cell::input_pe },
  { xt_reg::PORTK, 0,            xt_reg::DDRK, 0x00, 0x80, xt_cell::input_pk7 },
  { xt_reg::PTS,   xt_reg::PTIS, xt_reg::DDRS, 0x00, 0xFF, xt_cell::input_ps },
};
// clang-format on

constexpr uint8_t storage_data_output = 0x10;  // PS4
constexpr uint8_t storage_select = 0x08;       // PTP bit 3
constexpr uint32_t spi_mode_storage = 2;

static_assert([] {
  for (unsigned tctl = 0; tctl < 256; tctl++) {
    unsigned fields = 0;
    for (unsigned k = 0; k < 4; k++)
      if ((tctl >> (2 * k)) & 3)
        fields |= 1u << k;
    if (xt_pin_actions(uint8_t(tctl)) != fields)
      return false;
  }
  return true;
}());

// The row of ports for a data or input register offset: a switch, not a
// search.
const port *port_at(unsigned offset)
{
  switch (offset) {
  case xt_reg::PORTB:
    return &ports[0];
  case xt_reg::PORTE:
    return &ports[1];
  case xt_reg::PORTK:
    return &ports[2];
  case xt_reg::PTS:
  case xt_reg::PTIS:
    return &ports[3];
  default:
    return nullptr;
  }
}

}  // namespace

uint8_t xt_boot_hw::port_value(unsigned offset)
{
  switch (offset) {
  case xt_reg::PORTA:
    return port_a_pins();
  case xt_reg::PTT:
  case xt_reg::PTIT:
    return port_t_pins();
  case xt_reg::PTP:
  case xt_reg::PTIP:
    return port_p_pins();
  case xt_reg::PORTAD:
    return uint8_t(reg(xt_reg::ATDDIEN) & cell(xt_cell::input_ptad));
  default:
    break;
  }
  const port *found = port_at(offset);
  if (!found)
    return reg(offset);
  const port &p = *found;
  const uint8_t out = uint8_t(reg(p.direction) & ~p.input_only);
  uint8_t pins = uint8_t(((reg(p.data) & out) | (cell(p.fixture) & ~out)) & p.output_mask);
  if (p.data == xt_reg::PTS && cell(xt_cell::spi_mode) == spi_mode_storage && storage.selected)
    pins = uint8_t(storage.busy_countdown ? pins & ~storage_data_output : pins | storage_data_output);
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
