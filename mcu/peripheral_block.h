// The DA660 peripheral block: the one hardware element ("xtboot") of the
// controller, modelling the part of the MC9S12T64 the ECU firmware uses.
//
// The block is the hardware operator of the register cells 0x0000-0x01FF and
// of the flash window 0x1800-0xFFFF. Side effects happen only while the
// controller executes an instruction or an interrupt entry; outside one (tool
// reads, image loads, a debugger's writes) a register reads and stores its
// byte unchanged. What the model does not model halts it: one "DA660
// unmodelled" line and the sticky model fault.
//
// Modules. Every module of the chip lives in its own file, with its state in
// its own header (mcu/timer.h, mcu/sci.h, ...), and plugs into the
// block through plain member functions (no virtual call on the hot path):
//
//   file                   module state           members it implements
//   peripheral_block.cc    -                      framework hooks, dispatch, reset, report
//   ports.cc               -                      port_value, ports_write
//   fixture_hook.cc        -                      cfg_* (the fixture cells)
//   event_trace.cc         printed_events         emit_event
//   time_engine.cc         -                      schedule_peripherals, advance_peripherals,
//                                                 exact_step, tick
//   pulse_generators.cc    generators             generators_reset, pt1_start, pt2_start,
//                                                 pt2_stop, coil_ack_release,
//                                                 pt1_pulse_toggle, pt2_speed_toggle,
//                                                 detect_output_changes
//   timer.cc               timer                  timer_reset, timer_read, timer_write,
//                                                 timer_step, output_compare_action
//   modulus_counter.cc     modulus                modulus_reset, modulus_read,
//                                                 modulus_write, modulus_advance
//   interrupts.cc          irq_count, irq_vector  interrupts_write, xt_cpu::take_pending_interrupt
//   clock.cc               clock                  clock_reset, clock_write, clock_advance
//   atd.cc                 atd                    atd_reset, atd_read, atd_write,
//                                                 adc_start_sequence, atd_advance
//   sci.cc                 sci[2]                 sci_reset, sci_read, sci_write, sci_advance
//   spi_storage.cc         spi, storage           spi_reset, spi_read, spi_write,
//                                                 spi_advance, storage_chip_select
//   flash.cc               flash[2]               flash_reset, flash_write, flash_cpu_write,
//                                                 flash_advance, flash_show_selected
//
// Register hooks. The register map (mcu/register_map.h) names the module of
// every register and whether its read or write is the module's;
// module_read and module_write call the module's hook by that field. A module
// read hook, X_read(offset), answers the byte the firmware sees. A module write
// hook, X_write(offset, value), answers the byte to store at the offset (the
// old byte is still there while it runs); it may change other register bytes
// and module state. Both run only inside an instruction. Registers whose read
// and write are plain need no hook: the map's masks decide.
//
// Resets. X_reset clears the module's state as after power-up; the block's
// reset has already stored the register reset values and the fixture
// defaults when it calls them.
//
// Time. Every module that counts time advances in advance_peripherals, in a
// fixed order, by arithmetic on its countdowns; each countdown that ends in
// an observable change takes part in the batch rule of schedule_peripherals
// (see time_engine.cc). Between two looks the engine advances only the
// modules that counted when it last looked, so anything that starts a
// module counting or changes a pin must come through a register write or a
// fixture cell, or call reschedule.
#pragma once

#include <array>
#include <cstdint>

#include "framework/hw.h"
#include "mcu/atd.h"
#include "mcu/clock.h"
#include "mcu/event_trace.h"
#include "mcu/fixture_cells.h"
#include "mcu/flash.h"
#include "mcu/modulus_counter.h"
#include "mcu/pulse_generators.h"
#include "mcu/register_map.h"
#include "mcu/reports.h"
#include "mcu/sci.h"
#include "mcu/spi_storage.h"
#include "mcu/timer.h"

class xt_cpu;
class cl_address_space;

// The parts of an advance, as bits of the time engine's window_work.
namespace xt_window_work {
constexpr uint32_t storage = 1u << 0;
constexpr uint32_t atd = 1u << 1;
constexpr uint32_t timer = 1u << 2;
constexpr uint32_t spi = 1u << 3;
constexpr uint32_t sci = 1u << 4;
constexpr uint32_t flash = 1u << 5;
constexpr uint32_t clock = 1u << 6;
constexpr uint32_t modulus = 1u << 7;
constexpr uint32_t pt1 = 1u << 8;   // the generator countdowns a batch lowers
constexpr uint32_t pt2 = 1u << 9;
constexpr uint32_t coil = 1u << 10;
constexpr uint32_t generators = pt1 | pt2 | coil;
constexpr uint32_t drops = 1u << 11;  // a window with fixtures: its countdowns only drop
constexpr uint32_t cop_only = 1u << 12;  // with clock: only the COP counts (window_cop_limit)
constexpr uint32_t light = 1u << 13;     // every part of the advance inline (a window with fixtures)
constexpr uint32_t all = ~0u;
}  // namespace xt_window_work
class cl_memory_cell;

// The register bytes the interrupt look reads (each source's enables and
// flags), as it loads them: neighbours together, the first in the low byte.
struct xt_source_bytes
{
  uint32_t timer = 0;        // TIE, TSCR2, TFLG1, TFLG2
  uint32_t spi = 0;          // SPI0CR1 ... SPI0SR
  uint32_t crg = 0;          // CRGFLG, CRGINT
  uint32_t modulus = 0;      // MCCTL, MCFLG
  uint32_t sci0 = 0;         // SCI0CR2, SCI0SR1
  uint32_t sci1 = 0;         // SCI1CR2, SCI1SR1
  uint32_t atd_control = 0;  // ATDCTL2
  uint32_t atd_status = 0;   // ATDSTAT0
};

constexpr uint8_t xt_tscr1_fast_clear = 0x10;  // TSCR1: TFFCA

// The block's reference_stepping: a step setting that, once set, closes the
// time engine's window (the room it names), and no window opens while it
// stays set (open_window): the room's one compare in schedule_peripherals
// then sends every count to the exact path.
class xt_reference_setting
{
public:
  explicit xt_reference_setting(uint64_t &aroom) : room(aroom) {}
  xt_reference_setting &operator=(bool v)
  {
    value = v;
    if (v)
      room = 0;
    return *this;
  }
  operator bool() const { return value; }

private:
  step_setting<bool> value = false;
  uint64_t &room;
};

class xt_boot_hw : public cl_hw
{
public:
  explicit xt_boot_hw(xt_cpu *acontroller);
  ~xt_boot_hw() override;

  // ------------------------------------------------------- framework hooks
  int init() override;
  int cfg_size() override { return int(xt_fixture_cell_count); }
  t_mem read(cl_memory_cell *cell) override;
  void write(cl_memory_cell *cell, t_mem *val) override;
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override;
  void cfg_set(t_addr index, t_mem val) override;
  t_mem cfg_get(t_addr index) override;
  const char *cfg_help(t_addr index) override;
  // Final: the controller's reference path gives the block its ticks of one
  // cycle through tick_cycles, which is this tick's work.
  int tick(int cycles) final;
  void reset() override;
  void print_info(cl_console_base *con) override;

  // ------------------------------------------------- the block's own rules
  // Prints "DA660 unmodelled <text> at register <address>, instruction <pc>"
  // unless the fault is already set, then sets it.
  void report_unmodelled(uint32_t address, const char *text);
  void report_unmodelled(uint32_t address, xt_unmodelled kind)
  {
    report_unmodelled(address, xt_unmodelled_text(kind));
  }
  static bool is_modelled_register(uint32_t offset) { return xt_is_modelled_register(offset); }
  // The instruction-start address events and reports carry.
  uint32_t instruction_address() const;
  // The controller is executing an instruction or an interrupt entry.
  bool in_instruction() const;
  // Hands an event to the sink, or prints it while fixture cell 25 is set.
  void emit_event(const char *kind, uint32_t channel, uint32_t value);

  // Register byte at an offset of the window, and a big-endian pair.
  uint8_t &reg(unsigned offset) { return registers[offset]; }
  uint16_t reg16(unsigned offset) { return uint16_t(reg(offset) << 8 | reg(offset + 1)); }
  void set_reg16(unsigned offset, uint16_t v)
  {
    reg(offset) = uint8_t(v >> 8);
    reg(offset + 1) = uint8_t(v);
  }
  // Value of a fixture cell; the model reads and updates it directly.
  uint32_t &cell(unsigned index) { return fixture_values[index]; }

  // The module read and write hooks of a register, by the map's module field.
  uint8_t module_read(xt_module module, unsigned offset);
  uint8_t module_write(xt_module module, unsigned offset, uint8_t value);

  // ---------------------------------------------------------------- ports
  // The pin levels a read of a port register returns.
  uint8_t port_value(unsigned offset);
  // The pins of ports A, P and T, which the time engine reads every exact
  // step, inline: the data register where the direction bit is 1, the
  // fixture byte where it is 0; on port T the output-compare channels with a
  // pin action show their output level.
  uint8_t port_a_pins() { return plain_port_pins(xt_reg::PORTA, xt_reg::DDRA, xt_cell::input_pa); }
  uint8_t port_p_pins() { return plain_port_pins(xt_reg::PTP, xt_reg::DDRP, xt_cell::input_pp); }
  uint8_t port_t_pins()
  {
    const uint8_t driven = xt_timer_driven_pins(reg(xt_reg::TIOS), reg(xt_reg::TCTL1), reg(xt_reg::TCTL2),
                                                reg(xt_reg::OC7M));
    const uint8_t pins = plain_port_pins(xt_reg::PTT, xt_reg::DDRT, xt_cell::input_pt);
    return uint8_t((pins & ~driven) | (timer.output_levels & driven));
  }
  uint8_t plain_port_pins(unsigned data, unsigned direction, unsigned fixture)
  {
    const uint8_t out = reg(direction);
    return uint8_t((reg(data) & out) | (cell(fixture) & ~out));
  }
  uint8_t ports_write(unsigned offset, uint8_t value);

  // ------------------------------------------------ the block's registers
  uint8_t block_write(unsigned offset, uint8_t value);  // CALRAM mapping
  uint8_t pwm_write(unsigned offset, uint8_t value);    // PWM enable

  // ----------------------------------------------------------- time engine
  // Cycles executed by the controller, to the peripherals (the batch rule).
  // Inline while the count fits the open window: the window's advance.
  // Reference stepping keeps the room at 0 (xt_reference_setting).
  void schedule_peripherals(uint32_t count)
  {
    if (count <= batch_room) [[likely]] {
      batch_room -= count;
      advance_window(count);
      return;
    }
    schedule_exactly(count);
  }
  // The same for an instruction's cycles, 0 giving nothing (as tick does):
  // count - 1 wraps a count of 0 past every room, so one compare tests both.
  void schedule_instruction(uint32_t count)
  {
    if (uint64_t(count) - 1 < batch_room) [[likely]] {
      batch_room -= count;
      advance_window(count);
      return;
    }
    if (count)
      schedule_exactly(count);
  }
  // Every module advanced by n cycles with no observation between them.
  // True when a module other than the timer was advanced or the timer saw
  // an edge (time_engine.cc).
  bool advance_peripherals(uint32_t n);
  // A countdown, a pin or a fixture may have changed outside the time
  // engine: it looks again at its next call.
  void reschedule()
  {
    batch_room = 0;
    outside_changes++;
  }
  // One bus cycle with the generators and the output-change detection.
  void exact_step();
  // What tick(1) once per cycle does while the block is switched on, as the
  // controller's hardware loop gives the cycles of an instruction when the
  // block is its only element.
  void tick_cycles(uint32_t cycles);
  // Cell 24, 25, 36 or 41 is set: the batches must stop at every edge.
  bool fixtures_active()
  {
    return (cell(xt_cell::pt1_run) | cell(xt_cell::event_trace) | cell(xt_cell::pt2_period) |
            cell(xt_cell::coil_ack)) != 0;
  }

  // ------------------------------------------------------ pulse generators
  void generators_reset();
  void pt1_start();         // cell 24 from 0, timing valid
  void pt2_start(uint32_t period);  // cell 36 from 0 to a period
  void pt2_stop();          // cell 36 written 0
  void coil_ack_release();  // cell 41 written
  void pt1_pulse_toggle();
  void pt2_speed_toggle();
  void detect_output_changes();

  // ----------------------------------------------------------------- timer
  void timer_reset();
  uint8_t timer_read(unsigned offset);
  uint8_t timer_write(unsigned offset, uint8_t value);
  // Captures for the pin levels now, then n cycles of counting. Inline: the
  // exact step runs it every cycle; captures and ticks are out of line.
  void timer_step(uint32_t n) { timer_step_at(n, port_t_pins()); }
  // The same with the port T pins known; true when an edge was seen (a
  // capture's event sink may have changed anything). no_edges: the caller
  // knows the pins' input bits are the previous ones.
  template <bool no_edges = false> bool timer_step_at(uint32_t n, uint8_t pins)
  {
    bool edge = false;
    timer.levels_seen = timer.output_levels;
    if (reg(xt_reg::TSCR1) & 0x80) {  // TEN
      if (const uint8_t edges = no_edges ? 0 : uint8_t((pins ^ timer.previous_pins) & ~reg(xt_reg::TIOS))) [[unlikely]] {
        timer_capture(pins, edges);
        edge = true;
      }
      if (n) {
        if (const uint32_t ticks = timer_prescale(n))
          timer_count(ticks);
      }
    }
    timer.previous_pins = pins;
    return edge;
  }
  // n cycles through the prescaler: the TCNT ticks they make.
  uint32_t timer_prescale(uint32_t n)
  {
    const unsigned shift = reg(xt_reg::TSCR2) & 7;
    const uint32_t count = timer.prescale_count + n;
    timer.prescale_count = count & ((1u << shift) - 1);
    return count >> shift;
  }
  void output_compare_action(unsigned channel);
  void timer_capture(uint8_t pins, uint8_t changed);
  void timer_count(uint32_t ticks);
  uint32_t timer_quiet_ticks();
  void timer_tick();

  // -------------------------------------------------------- modulus counter
  void modulus_reset();
  uint8_t modulus_read(unsigned offset);
  uint8_t modulus_write(unsigned offset, uint8_t value);
  void modulus_advance(uint32_t n);

  // ------------------------------------------------------------ interrupts
  uint8_t interrupts_write(unsigned offset, uint8_t value);  // HPRIO

  // ------------------------------------------------------- clock generator
  void clock_reset();
  uint8_t clock_write(unsigned offset, uint8_t value);
  // Inline while only the COP counts (no PLL, no lock, no oscillator
  // fraction, RTI off: two oscillator ticks a cycle, as clock_advance_full
  // counts them), as the firmware runs: it is advanced after every
  // instruction.
  void clock_advance(uint32_t n)
  {
    if (clock_cop_only()) [[likely]] {
      clock_cop_count(2 * n);
      return;
    }
    clock_advance_full(n);
  }
  bool clock_cop_only()
  {
    return ((reg(xt_reg::CLKSEL) & 0x80) | (reg(xt_reg::RTICTL) & 0x70) | clock.oscillator_remainder |
            clock.pll_lock_countdown) == 0;
  }
  void clock_advance_full(uint32_t n);
  // The COP's count of oscillator ticks, to its timeout.
  void clock_cop_count(uint32_t ticks)
  {
    if (const unsigned rate = xt_cop_rates[reg(xt_reg::COPCTL) & 7]) {
      clock.cop_count += ticks;
      if (clock.cop_count >= (1u << rate)) [[unlikely]]
        clock_cop_timeout();
    }
  }
  [[gnu::cold]] void clock_cop_timeout();
  // False: advancing changes nothing (no PLL, so no oscillator fraction is
  // left over; RTI and COP off; no lock pending).
  bool clock_counts()
  {
    return ((reg(xt_reg::CLKSEL) & 0x80) | (reg(xt_reg::RTICTL) & 0x70) | (reg(xt_reg::COPCTL) & 7) |
            clock.oscillator_remainder | clock.pll_lock_countdown) != 0;
  }
  void restart_pll_lock();
  void cop_write(uint8_t value);  // ARMCOP

  // ---------------------------------------------------------- AD converter
  void atd_reset();
  uint8_t atd_read(unsigned offset);
  uint8_t atd_write(unsigned offset, uint8_t value);
  void adc_start_sequence(bool clear_flags);
  void atd_advance(uint32_t n);

  // ----------------------------------------------------- serial interfaces
  void sci_reset();
  uint8_t sci_read(unsigned offset);
  uint8_t sci_write(unsigned offset, uint8_t value);
  void sci_advance(uint32_t n);

  // ------------------------------------------------- SPI and the storage
  void spi_reset();
  uint8_t spi_read(unsigned offset);
  uint8_t spi_write(unsigned offset, uint8_t value);
  // storage_busy: the storage's busy countdown before this advance lowered it.
  void spi_advance(uint32_t n, uint32_t storage_busy);
  void storage_chip_select(bool selected);

  // ----------------------------------------------------------------- flash
  void flash_reset();
  uint8_t flash_write(unsigned offset, uint8_t value);
  // A CPU write of value into the flash window; the window's byte is kept.
  void flash_cpu_write(uint32_t address, uint8_t value);
  void flash_advance(uint32_t n);
  // FPROT, FSTAT and FCMD show the block FCNFG bit 0 selects; inline, as
  // every advance ends with it.
  void flash_show_selected()
  {
    const xt_flash_block_state &b = flash[reg(xt_reg::FCNFG) & 0x01];
    reg(xt_reg::FPROT) = b.fprot;
    reg(xt_reg::FSTAT) = b.fstat;
    reg(xt_reg::FCMD) = b.command;
  }

  // ------------------------------------------------------------------ data
  xt_cpu *controller;
  cl_address_space *eeprom = nullptr;  // the external storage's 512 cells
  cl_address_space *rom = nullptr;     // the controller's main address space
  std::array<cl_memory_cell *, xt_register_window> reg_cell{};
  uint8_t *registers = nullptr;   // the window's bytes, one after the other
  xt_fixture_slots fixture{};
  uint32_t *fixture_values = nullptr;  // the slots one after the other: fixture[i] is fixture_values + i

  // Sticky halt until the next reset. Setting it moves step_setting_changes
  // (report_unmodelled), so that a settled run of the controller need not
  // test it.
  bool model_fault = false;
  uint64_t batch_room = 0;        // cycles the time engine may give without looking
  // A step setting, for the same reason.
  xt_reference_setting reference_stepping{ batch_room };  // exact cycle-by-cycle path; kept by reset
  uint64_t bus_cycles = 0;        // since reset; stamps every event
  xt_event_sink event_sink;
  uint32_t printed_events = 0;    // XT_EVENT lines printed since cell 25 was set
  uint32_t outside_changes = 0;   // reschedule calls; an event sink's writes inside a step count too
  uint32_t window_work = 0;       // what counts inside that window (time_engine.cc)
  uint32_t window_prescale_shift = 0;  // TSCR2's prescaler inside it: the shift
  uint32_t window_prescale_mask = 0;   // and the mask of timer_prescale
  uint32_t window_cop_limit = 0;       // with cop_only: the COP's timeout count
  // Non-zero while TSCR1's fast flag clear is on: only then does a read of
  // TCNT or TCx do more than serve its byte, so their cells' reads skip the
  // hook while it is 0. Kept by every write of TSCR1 through the hook, by
  // reset and by every look of the time engine (a byte stored past the
  // hook is seen there, as for every other register).
  // A raise is announced (read_guard_raised, framework/cells.h).
  uint32_t timer_fast_clear = 0;
  void set_fast_clear(uint32_t on)
  {
    if (on && !timer_fast_clear) [[unlikely]]
      read_guard_raised();
    timer_fast_clear = on;
  }
  void look_at_fast_clear() { set_fast_clear(reg(xt_reg::TSCR1) & xt_tscr1_fast_clear); }

  // Activity counters, only counting up until the next reset.
  uint32_t pt1_pulse_count = 0;   // PT1 falling edges since the train started
  uint32_t adc_conversions = 0;
  uint32_t irq_count = 0;
  uint16_t irq_vector = 0;        // vector of the last interrupt taken
  // The bytes of the last interrupt look that found no source pending (all
  // 0 at first, which leave none pending either): the same bytes again
  // leave none pending again (interrupts.cc).
  xt_source_bytes quiet_sources;
  uint32_t timer_edges = 0;       // input captures
  uint32_t timer_matches = 0;     // output-compare matches
  uint32_t cop_services = 0;

  xt_pulse_generators generators;
  xt_timer_state timer;
  xt_modulus_state modulus;
  xt_clock_state clock;
  xt_atd_state atd;
  std::array<xt_sci_state, xt_sci_count> sci{};
  xt_spi_state spi;
  xt_storage_state storage;
  std::array<xt_flash_block_state, xt_flash_block_count> flash{};

private:
  template <bool timer_only> bool exact_cycle();
  void schedule_exactly(uint32_t count);
  void open_window(uint64_t room, bool fixtures);
  // The window's advance: the modules of its work only. Nothing in the
  // window reads the timer or the generator countdowns or is read by them,
  // so they come after the rest, which keep their order. The flash
  // registers change only with a completing command, and the batch lowers
  // the generator countdowns itself. Inline, as it runs after every
  // instruction. The window ends before the timer's next overflow or match
  // (open_window), so its ticks only count, by the prescaler TSCR2 had
  // when it opened: no tick moves an output level, and the port T pins
  // stay those of the timer's last step. The PT1 countdown of a window with
  // fixtures only drops. The two common windows, the timer counting with
  // the PT1 countdown in a window with fixtures and alone in one without,
  // are told apart by one compare each.
  void advance_window(uint32_t n)
  {
    bus_cycles += n;
    const uint32_t w = window_work;
    if (w == (xt_window_work::timer | xt_window_work::pt1 | xt_window_work::drops | xt_window_work::light)) [[likely]] {
      generators.pt1_countdown -= n;
      advance_window_timer(n);
    } else if (w == xt_window_work::timer) {
      advance_window_timer(n);
    } else {
      advance_window_any(n, w);
    }
  }
  // Every window: its modules in the order above (time_engine.cc).
  void advance_window_any(uint32_t n, uint32_t w);
  // timer_prescale's arithmetic with its shift and mask taken once. A count
  // at or under the mask is its own remainder and makes no tick, so most
  // instructions only store it.
  void advance_window_timer(uint32_t n)
  {
    const uint32_t count = timer.prescale_count + n;
    if (count <= window_prescale_mask) [[likely]] {
      timer.prescale_count = count;
      return;
    }
    timer.prescale_count = count & window_prescale_mask;
    set_reg16(xt_reg::TCNT, uint16_t(reg16(xt_reg::TCNT) + (count >> window_prescale_shift)));
  }
  [[gnu::noinline]] void advance_window_heavy(uint32_t n, uint32_t w);
  void window_cop_count(uint32_t n);
  template <bool light> void advance_window_rest(uint32_t n, uint32_t work);
  // The generator countdown and the timer, after the rest.
  void advance_window_last(uint32_t n, uint32_t w)
  {
    if (w & xt_window_work::pt1)
      generators.pt1_countdown -= n;
    if (w & xt_window_work::timer)
      advance_window_timer(n);
  }
  void check_register_cells();
  void make_storage_space();
  void take_register_cells();
  void guard_register_reads();
  void take_flash_window();
};
