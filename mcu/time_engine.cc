// The time engine: every bus cycle the controller executes reaches the
// peripherals here, after the instruction that spent it.
//
// The batch rule. Cycles go to the modules in batches during which nothing
// observable can happen; the cycle in which something can happen is stepped
// exactly. Every countdown that ends in a pin change, a flag or an event (the
// PT1 and PT2 generators, the coil acknowledgement, the storage's write, the
// PLL lock, the AD converter, the SPI, both flash blocks, both SCIs, the
// timer's and the modulus counter's prescalers) bounds the batch: a batch
// ends one cycle before the earliest of them, and that cycle is one exact
// step, in which the generators and the output-change detection run. A pin of
// port A, P or T that changed since it was last seen forces an exact step at
// once.
//
// Three paths. With no fixture active (cells 24, 25, 36 and 41 all 0) nothing
// is observed between instructions, so a whole instruction's cycles go to the
// modules in one advance. With fixtures active the batches above run; with
// reference_stepping set as well, every cycle is an exact step. The batched
// and the exact paths give the same events and the same state; without
// fixtures only the time stamps of events differ (an event inside one
// advance carries the cycle count at its end).
//
// A module takes part by advancing in advance_peripherals (in the fixed order
// below) and by offering its countdowns to batch_length.
#include "mcu/peripheral_block.h"

namespace {

// The batch length so far, lowered to a countdown that runs (is non-zero).
void lower_to(uint64_t &c, uint64_t countdown)
{
  if (countdown && countdown < c)
    c = countdown;
}

// A prescaler of period p that has counted f cycles ticks again after p - f
// cycles; one whose period was lowered to f or below ticks in the next cycle.
void lower_to_prescaler(uint64_t &c, uint32_t p, uint32_t f)
{
  lower_to(c, f < p ? p - f : 1);
}

uint32_t less_by(uint32_t countdown, uint32_t n) { return countdown > n ? countdown - n : 0; }

// Cycles until the earliest thing that can happen, at most count + 1.
uint64_t batch_length(xt_boot_hw &hw, uint32_t count)
{
  uint64_t c = uint64_t(count) + 1;
  const xt_pulse_generators &g = hw.generators;
  if (hw.cell(xt_cell::pt1_run))
    lower_to(c, g.pt1_countdown);
  if (hw.cell(xt_cell::pt2_period)) {
    if (g.pt2_countdown == 0)
      c = 1;
    lower_to(c, g.pt2_countdown);
  }
  lower_to(c, g.coil_countdown);
  lower_to(c, hw.storage.busy_countdown);
  lower_to(c, hw.clock.pll_lock_countdown);
  if (hw.atd.running) {
    lower_to(c, hw.atd.conversion_countdown);
    lower_to(c, hw.atd.sample_countdown);
  }
  lower_to(c, hw.spi.countdown);
  for (unsigned n = 0; n < xt_sci_count; n++) {
    const xt_sci_state &s = hw.sci[n];
    lower_to(c, hw.flash[n].busy_countdown);
    lower_to(c, s.tx_countdown);
    lower_to(c, s.rx_countdown);
    lower_to(c, s.idle_countdown);
    // A byte waits for the shifter, or the peer's next byte for the line.
    if ((s.tx_countdown == 0 && s.tx_holding_full) || (!s.rx_queue.empty() && s.rx_countdown == 0))
      c = 1;
  }
  if (hw.reg(xt_reg::TSCR1) & 0x80)
    lower_to_prescaler(c, 1u << (hw.reg(xt_reg::TSCR2) & 7), hw.timer.prescale_count);
  if (hw.modulus.running && (hw.reg(xt_reg::MCCTL) & 0x04))
    lower_to_prescaler(c, hw.modulus.prescaler, hw.modulus.prescale_count);
  return c;
}

// The generator countdowns that only exact steps decrement, lowered by a batch.
void lower_generator_countdowns(xt_boot_hw &hw, uint32_t n)
{
  xt_pulse_generators &g = hw.generators;
  if (hw.cell(xt_cell::pt1_run))
    g.pt1_countdown = less_by(g.pt1_countdown, n);
  if (hw.cell(xt_cell::pt2_period))
    g.pt2_countdown = less_by(g.pt2_countdown, n);
  g.coil_countdown = less_by(g.coil_countdown, n);
}

}  // namespace

int xt_boot_hw::tick(int cycles)
{
  if (!model_fault && cycles > 0)
    schedule_peripherals(uint32_t(cycles));
  return 0;
}

void xt_boot_hw::schedule_peripherals(uint32_t count)
{
  if (!fixtures_active()) {
    advance_peripherals(count);
    return;
  }
  if (reference_stepping) {
    for (; count && !model_fault; count--)
      exact_step();
    return;
  }
  // After an exact step the pins are as its output detection last saw them,
  // so only the first pass compares them.
  bool pins_seen = false;
  while (count > 0 && !model_fault) {
    uint64_t c = 1;
    const bool pins_changed = !pins_seen && (port_value(xt_reg::PORTA) != generators.last_port_a ||
                                             port_value(xt_reg::PTP) != generators.last_port_p ||
                                             port_value(xt_reg::PTT) != generators.last_port_t);
    pins_seen = true;
    if (!pins_changed) {
      c = batch_length(*this, count);
      if (c > 1) {
        if (count < c) {
          advance_peripherals(count);
          lower_generator_countdowns(*this, count);
          return;
        }
        advance_peripherals(uint32_t(c - 1));
        lower_generator_countdowns(*this, uint32_t(c - 1));
      }
    }
    exact_step();
    count -= uint32_t(c);
  }
}

void xt_boot_hw::exact_step()
{
  advance_peripherals(1);
  if (cell(xt_cell::pt1_run) && generators.pt1_countdown && --generators.pt1_countdown == 0)
    pt1_pulse_toggle();
  pt2_speed_toggle();
  detect_output_changes();
}

void xt_boot_hw::advance_peripherals(uint32_t n)
{
  bus_cycles += n;
  storage.busy_countdown = less_by(storage.busy_countdown, n);
  if (atd.running)
    atd_advance(n);
  timer_step(n);
  spi_advance(n);
  sci_advance(n);
  flash_advance(n);
  flash_show_selected();
  clock_advance(n);
  modulus_advance(n);
}
