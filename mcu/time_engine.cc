// The time engine: every bus cycle the controller executes reaches the
// peripherals here, after the instruction that spent it.
//
// The batch rule. Cycles go to the modules in batches during which nothing
// observable can happen; the cycle in which something can happen is stepped
// exactly. Every countdown that ends in a pin change, a flag or an event (the
// PT1 and PT2 generators, the coil acknowledgement, the storage's write, the
// PLL lock, the AD converter, the SPI, both flash blocks, both SCIs, the
// timer's next overflow or compare match, the modulus counter's next zero)
// bounds the batch: a batch ends one cycle before the earliest of them, and
// that cycle is one exact step, in which the generators and the output-change
// detection run. A pin of port A, P or T that changed since it was last seen
// forces an exact step at once.
//
// Three paths. With no fixture active (cells 24, 25, 36 and 41 all 0) nothing
// is observed between instructions, so a whole instruction's cycles go to the
// modules in one advance. With fixtures active the batches above run; with
// reference_stepping set as well, every cycle is an exact step. The batched
// and the exact paths give the same events and the same state; without
// fixtures only the time stamps of events differ (an event inside one
// advance carries the cycle count at its end).
//
// The batch window. Once the engine has looked (the pins compared, the batch
// length computed), batch_room holds the cycles it may still give in one
// piece before it must look again; without fixtures that is without end
// but for the timer. Inside the window no module starts to count (only
// register writes and fixture cells start anything), so window_work names
// the modules that counted when it opened and the others cost nothing; the
// window ends before the timer's next overflow or match, so its ticks only
// count and the port T pins stay those of the timer's last step. With
// fixtures nothing ends inside the window either. Whatever can start a
// countdown or change a pin from outside the window (a register write from
// an instruction or a tool, a fixture cell, a reset, an event sink's write
// inside a step too) closes it through reschedule.
//
// A module takes part by advancing in advance_peripherals (in the fixed order
// below) and, while window_work names it, in advance_window_rest, and by
// offering its countdowns to batch_length.
#include "mcu/peripheral_block.h"

#include <algorithm>

namespace {

constexpr uint64_t endless = UINT64_MAX;
constexpr uint8_t timer_enable = 0x80;    // TSCR1: TEN
constexpr uint8_t modulus_enable = 0x04;  // MCCTL: MCEN
constexpr uint8_t sci_transmitter_enable = 0x08;  // SCIxCR2: TE

// The batch length so far, lowered to a countdown that runs (is non-zero).
void lower_to(uint64_t &c, uint64_t countdown)
{
  if (countdown && countdown < c)
    c = countdown;
}

// A counter of prescaler period p that has counted f cycles reaches its
// k-th next count after k * p - f cycles; one past it (its period lowered
// to f or below) in the next cycle.
void lower_to_count(uint64_t &c, uint64_t k, uint32_t p, uint32_t f)
{
  const uint64_t cycles = k * p;
  lower_to(c, f < cycles ? cycles - f : 1);
}

uint32_t less_by(uint32_t countdown, uint32_t n) { return countdown > n ? countdown - n : 0; }

bool sci_idle(const xt_sci_state &s)
{
  return (s.tx_countdown | s.rx_countdown | s.idle_countdown | s.tx_holding_full) == 0 && s.rx_queue.empty();
}

namespace work = xt_window_work;

// Cycles until the earliest thing that can happen: an exact step then.
uint64_t batch_length(xt_boot_hw &hw)
{
  uint64_t c = endless;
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
    // A byte waits for the shifter (which takes it only while the
    // transmitter is on), or the peer's next byte for the line.
    const bool transmitter_on = hw.reg(xt_reg::SCI0CR2 + n * xt_sci_register_stride) & sci_transmitter_enable;
    if ((s.tx_countdown == 0 && s.tx_holding_full && transmitter_on) || (!s.rx_queue.empty() && s.rx_countdown == 0))
      c = 1;
  }
  // The timer's ticks before its next overflow or match only count.
  if (hw.reg(xt_reg::TSCR1) & timer_enable)
    lower_to_count(c, uint64_t(hw.timer_quiet_ticks()) + 1, 1u << (hw.reg(xt_reg::TSCR2) & 7),
                   hw.timer.prescale_count);
  const xt_modulus_state &m = hw.modulus;
  if (m.running && (hw.reg(xt_reg::MCCTL) & modulus_enable))
    lower_to_count(c, m.counter ? m.counter : 1, m.prescaler, m.prescale_count);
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

// The modules that count now, and with fixtures the generator countdowns
// that run.
uint32_t work_now(xt_boot_hw &hw, bool fixtures)
{
  uint32_t w = 0;
  if (hw.storage.busy_countdown)
    w |= work::storage;
  if (hw.atd.running)
    w |= work::atd;
  if (hw.reg(xt_reg::TSCR1) & timer_enable)
    w |= work::timer;
  if (hw.spi.countdown)
    w |= work::spi;
  if (!sci_idle(hw.sci[0]) || !sci_idle(hw.sci[1]))
    w |= work::sci;
  if (hw.flash[0].busy_countdown | hw.flash[1].busy_countdown)
    w |= work::flash;
  if (hw.clock_counts()) {
    w |= work::clock;
    if (hw.clock_cop_only())
      w |= work::cop_only;
  }
  if (hw.modulus.running)
    w |= work::modulus;
  if (fixtures) {
    w |= work::drops;
    const xt_pulse_generators &g = hw.generators;
    if (hw.cell(xt_cell::pt1_run) && g.pt1_countdown)
      w |= work::pt1;
    if (hw.cell(xt_cell::pt2_period) && g.pt2_countdown)
      w |= work::pt2;
    if (g.coil_countdown)
      w |= work::coil;
    // The SPI, the flash, the modulus counter and the full clock advance
    // call out; every other part of a window with fixtures only lowers
    // countdowns or counts.
    if (!(w & (work::spi | work::flash | work::modulus)) && (!(w & work::clock) || (w & work::cop_only)))
      w |= work::light;
  }
  return w;
}

}  // namespace

// Every module by n cycles, each skipped at the cost of a test while it has
// nothing to count (the clock generator too: clock_counts false means its
// advance changes nothing). Inline: the reference path calls it every cycle.
// True when a module other than the timer was advanced or the timer saw an
// edge (a capture's event sink may have changed anything); false: no other
// module had anything to count, and none has now.
[[gnu::always_inline]] inline bool xt_boot_hw::advance_peripherals(uint32_t n)
{
  bool others = false;
  bus_cycles += n;
  const uint32_t storage_busy = storage.busy_countdown;
  if (storage.busy_countdown) [[unlikely]] {
    storage.busy_countdown = less_by(storage.busy_countdown, n);
    others = true;
  }
  if (atd.running) [[unlikely]] {
    atd_advance(n);
    others = true;
  }
  if (timer_step_at(n, port_t_pins())) [[unlikely]]
    others = true;
  if (spi.countdown) [[unlikely]] {
    spi_advance(n, storage_busy);
    others = true;
  }
  if (!sci_idle(sci[0]) || !sci_idle(sci[1])) [[unlikely]] {
    sci_advance(n);
    others = true;
  }
  if (flash[0].busy_countdown | flash[1].busy_countdown) [[unlikely]] {
    flash_advance(n);
    others = true;
  }
  flash_show_selected();
  if (clock_counts()) [[unlikely]] {
    clock_advance(n);
    others = true;
  }
  if (modulus.running) [[unlikely]] {
    modulus_advance(n);
    others = true;
  }
  return others;
}

// One bus cycle with the generators and the output detection; inline, as
// the reference path runs one per cycle. The PT2 toggle does nothing while
// cell 36 is 0, and the output detection nothing while the pins of ports A,
// P and T equal the last seen ones and no coil acknowledgement counts down
// (it would only store the same levels again), so both are called only
// otherwise. True when the step saw an edge, a generator ran or the output
// detection was called: an event's sink may then have changed anything.
//
// timer_only: the step before, in the same run of steps with nothing in
// between, saw nothing of that kind, and after it only the timer counted.
// Then, as only events' sinks and register writes start a module or change
// a pin of port A or P, every other module still has nothing to count, the
// flash registers already show the selected block, the port A and P pins
// are the ones the output detection last saw, and the port T pins are too
// (after every exact step the last seen levels are the pins: the detection
// ends reading them, or was skipped because they were). Cell 36 was 0 in
// the step before (its toggle would have acted) and only an event's sink
// can change a cell, so its test is left out until this step acted; the
// coil countdown was 0 and stays 0 so far too; and the timer's count writes
// only TFLG1, TFLG2, TCNT and the output levels, so the port T pins can
// differ from the last seen ones only when this step acted or moved an
// output level.
template <bool timer_only> [[gnu::always_inline]] inline bool xt_boot_hw::exact_cycle()
{
  xt_pulse_generators &g = generators;
  bool acted;
  bool pins_may_move = true;
  if (timer_only) {
    // The step before saw no edge and changed no input pin (no sink ran,
    // and the timer drives only output-compare pins), and ended with its
    // pins the last seen ones: they still show no edge.
    bus_cycles++;
    acted = timer_step_at<true>(1, g.last_port_t);
    pins_may_move = acted || timer.output_levels != timer.levels_seen;
  } else {
    acted = advance_peripherals(1);
  }
  if (cell(xt_cell::pt1_run) && g.pt1_countdown && --g.pt1_countdown == 0) [[unlikely]] {
    pt1_pulse_toggle();
    acted = true;
    pins_may_move = true;
  }
  if ((!timer_only || acted) && cell(xt_cell::pt2_period)) [[unlikely]] {
    pt2_speed_toggle();
    acted = true;
  }
  if (timer_only && !pins_may_move) [[likely]]
    return acted;
  uint32_t seen = uint8_t(port_t_pins() ^ g.last_port_t) | g.coil_countdown;
  if (!timer_only)
    seen |= uint8_t(port_a_pins() ^ g.last_port_a) | uint8_t(port_p_pins() ^ g.last_port_p);
  if (seen) [[unlikely]] {
    detect_output_changes();
    acted = true;
  }
  return acted;
}

void xt_boot_hw::exact_step() { exact_cycle<false>(); }

int xt_boot_hw::tick(int cycles)
{
  if (!model_fault && cycles > 0)
    schedule_peripherals(uint32_t(cycles));
  return 0;
}

// The full rule; it leaves the window that remains after the last batch.
// An event's sink may write a cell or a register inside an advance or an
// exact step: after the one, no window opens; after the other, the pins are
// compared again.
void xt_boot_hw::schedule_exactly(uint32_t count)
{
  batch_room = 0;
  look_at_fast_clear();
  uint32_t changes = outside_changes;
  if (!fixtures_active()) {
    advance_peripherals(count);
    if (outside_changes == changes)
      open_window(endless, false);
    return;
  }
  if (reference_stepping) {
    for (; count && !model_fault; count--)
      exact_step();
    return;
  }
  // After an exact step the pins are as its output detection last saw them,
  // so only the first pass compares them, and the pass after a change.
  bool pins_seen = false;
  while (count > 0 && !model_fault) {
    uint64_t c = 1;
    bool pins_changed = false;
    if (!pins_seen) {
      // Port T against the output detection and against the timer's edge
      // detection: starting the trace takes the first's level afresh.
      const uint8_t t = port_t_pins();
      pins_changed = port_a_pins() != generators.last_port_a ||
                     port_p_pins() != generators.last_port_p || t != generators.last_port_t ||
                     t != timer.previous_pins;
      pins_seen = true;
    }
    if (!pins_changed) {
      c = batch_length(*this);
      if (c > 1) {
        if (count < c) {
          advance_peripherals(count);
          lower_generator_countdowns(*this, count);
          open_window(c - 1 - count, true);
          return;
        }
        advance_peripherals(uint32_t(c - 1));
        lower_generator_countdowns(*this, uint32_t(c - 1));
      }
    }
    exact_step();
    if (outside_changes != changes) {
      changes = outside_changes;
      pins_seen = false;
    }
    count -= uint32_t(c);
  }
}

// With reference stepping and fixtures active each tick(1) is one exact
// step (schedule_exactly's reference branch); otherwise it takes the whole
// rule. The tests are made afresh every cycle: an event's sink may write a
// cell, switch the block off or raise the model fault inside a step. Once
// the block is off or faulted the remaining ticks do nothing.
void xt_boot_hw::tick_cycles(uint32_t cycles)
{
  // The cycles of one call follow each other with nothing in between, so
  // exact_cycle's timer_only holds from one to the next (never across calls:
  // the controller runs between them).
  // After a step that saw nothing of that kind no sink has run, and only
  // the timer counted (no other module, so none reported a fault): the
  // block is still on, without a fault, with the same settings and no
  // window, so the tests are left out until a step acts.
  bool timer_only = false;
  for (; cycles; cycles--) {
    if (timer_only) {
      timer_only = !exact_cycle<true>();
      continue;
    }
    if (!on || model_fault)
      return;
    if (reference_stepping && fixtures_active()) {
      batch_room = 0;
      timer_only = !exact_cycle<false>();
    } else {
      schedule_peripherals(1);
    }
  }
}

// While the timer counts, the window ends before the tick that reaches its
// next overflow or match (the batch rule's own bound with fixtures), and it
// does not open while the timer's output levels moved since its last step
// (the port T pins may show them). The full rule then steps the timer with
// the pins: smaller windows, or none, give the same state, as the full rule
// is what a window stands for. With reference stepping it opens with no
// room: every count takes the full rule.
void xt_boot_hw::open_window(uint64_t room, bool fixtures)
{
  window_work = work_now(*this, fixtures);
  if (window_work & work::cop_only)
    window_cop_limit = 1u << xt_cop_rates[reg(xt_reg::COPCTL) & 7];
  if (window_work & work::timer) {
    if (timer.output_levels != timer.levels_seen) {
      batch_room = 0;
      return;
    }
    const unsigned shift = reg(xt_reg::TSCR2) & 7;
    window_prescale_shift = shift;
    window_prescale_mask = (1u << shift) - 1;
    uint64_t loud = endless;
    lower_to_count(loud, uint64_t(timer_quiet_ticks()) + 1, 1u << shift, timer.prescale_count);
    room = std::min(room, loud - 1);
  }
  batch_room = reference_stepping ? 0 : room;
}

// While only the COP counts when the window opens, only the COP counts
// inside it: the clock settings change only by register writes, which
// close it, and the COP-only count leaves no oscillator fraction; so its
// count is clock_advance's, to the limit COPCTL gave at the opening.
// Inline: the window's advances are its only callers.
[[gnu::always_inline]] inline void xt_boot_hw::window_cop_count(uint32_t n)
{
  clock.cop_count += 2 * n;
  if (clock.cop_count >= window_cop_limit) [[unlikely]]
    clock_cop_timeout();
}

// Inline in the window's advances. light: the window's work has the light
// bit, so nothing of it calls out; the COP of a light window counts after
// the rest (advance_window_any).
template <bool light> [[gnu::always_inline]] inline void xt_boot_hw::advance_window_rest(uint32_t n, uint32_t w)
{
  const uint32_t storage_busy = storage.busy_countdown;
  if ((w & work::storage) && storage.busy_countdown)
    storage.busy_countdown = less_by(storage.busy_countdown, n);
  if ((w & work::atd) && atd.running) {
    // A window with fixtures ends before the converter's sample or
    // conversion ends (batch_length): atd_advance would only lower them.
    if (light || (w & work::drops)) {
      atd.conversion_countdown -= n;
      if (atd.sample_countdown)
        atd.sample_countdown -= n;
    } else {
      atd_advance(n);
    }
  }
  if (!light && (w & work::spi) && spi.countdown)
    spi_advance(n, storage_busy);
  if (w & work::sci) {
    // A window with fixtures opens only while no byte waits for a shifter
    // or the line, and ends before a shift, a reception or an idle line
    // ends (batch_length): sci_advance would only lower the running
    // countdowns, the idle one while nothing is received.
    if (light || (w & work::drops)) {
      for (xt_sci_state &s : sci) {
        if (s.tx_countdown)
          s.tx_countdown -= n;
        if (s.rx_countdown)
          s.rx_countdown -= n;
        else if (s.idle_countdown)
          s.idle_countdown -= n;
      }
    } else {
      sci_advance(n);
    }
  }
  if (!light && (w & work::flash) && (flash[0].busy_countdown | flash[1].busy_countdown)) {
    flash_advance(n);
    flash_show_selected();
  }
  if (!light && (w & work::clock)) {
    if (w & work::cop_only)
      window_cop_count(n);
    else
      clock_advance(n);
  }
  if (!light && (w & work::modulus) && modulus.running)
    modulus_advance(n);
  if (w & work::pt2)
    generators.pt2_countdown -= n;
  if (w & work::coil)
    generators.coil_countdown -= n;
}

// The light windows (nearly all windows with fixtures) need no saved
// register: the others' advance is out of line.
void xt_boot_hw::advance_window_any(uint32_t n, uint32_t w)
{
  if (!(w & work::light)) [[unlikely]] {
    advance_window_heavy(n, w);
    return;
  }
  advance_window_rest<true>(n, w);
  advance_window_last(n, w);
  // Last: what follows the clock in the order above (the PT2, coil and PT1
  // countdowns, the timer) neither reads the COP nor prints, so its timeout
  // reports as before, in a call that ends the advance.
  if (w & work::clock)
    window_cop_count(n);
}

void xt_boot_hw::advance_window_heavy(uint32_t n, uint32_t w)
{
  if (w & ~(work::timer | work::pt1 | work::drops))
    advance_window_rest<false>(n, w);
  advance_window_last(n, w);
}
