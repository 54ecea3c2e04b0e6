// The external pulse generators driven by the fixture cells: the PT1 crank
// train, the PT2 road-speed pulse and the PT5 coil-driver acknowledgement,
// and the output-change detection of the exact step.
//
// The generators drive their pins through fixture cell 12 (the port T input
// byte): PT1 is bit 1, PT2 bit 2, PT5 bit 5. After every pin change a
// zero-cycle timer step lets an input capture see the edge in the cycle it
// happens.
#include "mcu/peripheral_block.h"

namespace {

constexpr uint8_t pt1_pin = 0x02;
constexpr uint8_t pt2_pin = 0x04;
constexpr uint8_t pt3_pin = 0x08;
constexpr uint8_t pt5_pin = 0x20;
constexpr uint8_t pa2_pin = 0x04;
constexpr uint8_t level_low = 1;  // generator level: 0 high phase, 1 low phase

// The PTP bits whose output changes are reported, in report order.
constexpr unsigned reported_ptp_bits[] = { 0, 1, 2, 4 };

void drive(uint32_t &input_pt, uint8_t pin, bool high)
{
  input_pt = high ? (input_pt | pin) : (input_pt & ~uint32_t(pin));
}

}  // namespace

void xt_boot_hw::generators_reset() { generators = {}; }

// Runs inside the write of cell 24, before the cell holds its new value.
void xt_boot_hw::pt1_start()
{
  generators.pt1_level = 0;
  pt1_pulse_count = 0;
  generators.pt1_countdown = cell(xt_cell::pt1_interval);
  drive(cell(xt_cell::input_pt), pt1_pin, true);
  generators.last_port_t = port_value(xt_reg::PTT);
  emit_event(xt_event_input, 1, 1);
  timer_step(0);
}

// The first edge (falling) comes one full period after the start.
void xt_boot_hw::pt2_start(uint32_t period)
{
  generators.pt2_level = 0;
  generators.pt2_countdown = period;
  drive(cell(xt_cell::input_pt), pt2_pin, true);
  timer_step(0);
}

void xt_boot_hw::pt2_stop()
{
  generators.pt2_countdown = 0;
  generators.pt2_level = 0;
  drive(cell(xt_cell::input_pt), pt2_pin, true);
  timer_step(0);
}

void xt_boot_hw::coil_ack_release()
{
  generators.coil_countdown = 0;
  drive(cell(xt_cell::input_pt), pt5_pin, true);
  timer_step(0);
}

// The PT1 countdown has run out: the next edge of the crank train. Falling
// edges are one interval apart (every Nth one a long interval) and each low
// phase lasts the low width.
void xt_boot_hw::pt1_pulse_toggle()
{
  xt_pulse_generators &g = generators;
  g.pt1_level ^= 1;
  const bool high = g.pt1_level != level_low;
  drive(cell(xt_cell::input_pt), pt1_pin, high);
  emit_event(xt_event_input, 1, high ? 1 : 0);
  timer_step(0);
  if (!high) {
    pt1_pulse_count++;
    g.pt1_countdown = cell(xt_cell::pt1_low_width);
    return;
  }
  if (!cell(xt_cell::pt1_continuous) && pt1_pulse_count >= cell(xt_cell::pt1_edges)) {
    cell(xt_cell::pt1_run) = 0;  // the train ends with the pin high
    return;
  }
  if (const uint32_t pending = cell(xt_cell::pt1_pending_interval)) {
    cell(xt_cell::pt1_interval) = pending;
    cell(xt_cell::pt1_low_width) = pending / 2;
    cell(xt_cell::pt1_pending_interval) = 0;
  }
  uint32_t interval = cell(xt_cell::pt1_interval);
  const uint32_t every = cell(xt_cell::pt1_long_every);
  if (every && (pt1_pulse_count + 1) % every == 0)
    interval *= cell(xt_cell::pt1_long_factor);
  g.pt1_countdown = interval - cell(xt_cell::pt1_low_width);
}

// One cycle of the PT2 generator: half a period in each level, a falling edge
// counted into cell 38.
void xt_boot_hw::pt2_speed_toggle()
{
  const uint32_t period = cell(xt_cell::pt2_period);
  if (!period)
    return;
  xt_pulse_generators &g = generators;
  if (g.pt2_countdown && --g.pt2_countdown)
    return;
  g.pt2_level ^= 1;
  const bool high = g.pt2_level != level_low;
  drive(cell(xt_cell::input_pt), pt2_pin, high);
  if (!high)
    cell(xt_cell::pt2_edge_count) = ++g.pt2_pulse_count;
  emit_event(xt_event_input, 2, high ? 1 : 0);
  timer_step(0);
  g.pt2_countdown = period >> 1;
}

// Port outputs the firmware drives (PA2, PTP bits 0, 1, 2, 4, the port T
// output-compare channels) reported as they change; the coil acknowledgement
// answers a PT3 release by pulling PT5 low for a while.
void xt_boot_hw::detect_output_changes()
{
  xt_pulse_generators &g = generators;
  const uint8_t a = port_a_pins();
  const uint8_t p = port_p_pins();
  if (((a ^ g.last_port_a) & pa2_pin) && (reg(xt_reg::DDRA) & pa2_pin))
    emit_event(xt_event_port_a, 2, (a & pa2_pin) ? 1 : 0);
  const uint8_t p_changed = uint8_t((p ^ g.last_port_p) & reg(xt_reg::DDRP));
  if (p_changed)
    for (unsigned bit : reported_ptp_bits)
      if ((p_changed >> bit) & 1)
        emit_event(xt_event_port_p, bit, (p >> bit) & 1);
  g.last_port_a = a;
  g.last_port_p = p;

  const uint8_t t = port_t_pins();
  const uint8_t t_changed = uint8_t((t ^ g.last_port_t) & reg(xt_reg::TIOS));
  if (t_changed)
    for (unsigned bit = 0; bit < 8; bit++)
      if ((t_changed >> bit) & 1)
        emit_event(xt_event_output, bit, (t >> bit) & 1);

  // The pins are read again only when something ran since t was read (an
  // event's sink may write a cell or a register); otherwise they are t.
  bool pins_touched = t_changed != 0;
  if (g.coil_countdown && --g.coil_countdown == 0) {
    drive(cell(xt_cell::input_pt), pt5_pin, true);
    timer_step(0);
    pins_touched = true;
  }
  if (cell(xt_cell::coil_ack) && (t_changed & pt3_pin) && !(t & pt3_pin)) {
    drive(cell(xt_cell::input_pt), pt5_pin, false);
    g.coil_countdown = xt_coil_ack_cycles;
    emit_event(xt_event_input, 5, 0);
    timer_step(0);
  }
  g.last_port_t = pins_touched ? port_t_pins() : t;
}
