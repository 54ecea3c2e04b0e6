// The 42 fixture cells: configuration cells of the peripheral block through
// which the vehicle side drives the pins and peers and reads a few counters.
//
//   X(index, name, reset, kept, check, low, limit, prints, help)
//
// reset   the value the block's reset stores directly (no checks, no effects)
// kept    1: reset leaves the cell as it is (cell 0)
// check   any: every value; range: 0, or low..limit; read_only: a write keeps
//         the stored value
// prints  1: a value outside its range is refused with the "outside" message;
//         0: refused silently
//
// The hook of the block (xt_boot_hw::cfg_write) runs xt_check_fixture_write
// and applies what it returns: the value to store, the messages to print and
// the one side effect to perform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mcu/reports.h"

// Help texts shared by several cells.
inline constexpr char xt_help_adc[] = "Raw ADC channel 0..7: integer 0..1023";
inline constexpr char xt_help_gpio[] = "Driven GPIO input byte: PA, PB, PE, PT, PS, PP, PK7, PTAD";
inline constexpr char xt_help_sci_rx[] = "Queue an external 8N1 byte for SCI0 / SCI1 (0..255)";
inline constexpr char xt_help_sci_peer[] = "External SCI0 / SCI1 peer baud divisor in bus-clock units";
inline constexpr char xt_help_sci_count[] = "Completed SCI0 / SCI1 transmit byte count (read-only)";
inline constexpr char xt_help_sci_last[] = "Last SCI0 / SCI1 transmitted byte (read-only)";

// clang-format off
#define XT_FIXTURE_CELLS(X) \
  X( 0, on,                   0,     1, any,       0,    0,        0, "DA660 fixture configuration") \
  X( 1, adc0,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 2, adc1,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 3, adc2,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 4, adc3,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 5, adc4,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 6, adc5,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 7, adc6,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 8, adc7,                 512,   0, range,     0,    1023,     1, xt_help_adc) \
  X( 9, input_pa,             0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(10, input_pb,             0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(11, input_pe,             0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(12, input_pt,             0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(13, input_ps,             0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(14, input_pp,             0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(15, input_pk7,            0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(16, input_ptad,           0,     0, range,     0,    255,      1, xt_help_gpio) \
  X(17, spi_miso,             255,   0, range,     0,    255,      1, "SPI external MISO byte (default 255: pulled-high disconnected bus)") \
  X(18, spi_mode,             0,     0, range,     0,    2,        1, "SPI fixture: 0 external byte, 1 loopback, 2 observed external storage") \
  X(19, pt1_interval,         51200, 0, range,     0,    16000000, 1, "PT1 fixture: ordinary falling-edge interval in bus cycles") \
  X(20, pt1_low_width,        25600, 0, range,     0,    16000000, 1, "PT1 fixture: low pulse width in bus cycles") \
  X(21, pt1_long_every,       11,    0, range,     0,    64,       1, "PT1 fixture: every Nth interval is long; 0 means uniform") \
  X(22, pt1_long_factor,      2,     0, range,     0,    8,        1, "PT1 fixture: long-interval multiplier") \
  X(23, pt1_edges,            132,   0, range,     0,    4096,     1, "PT1 fixture: number of falling edges") \
  X(24, pt1_run,              0,     0, range,     0,    1,        1, "PT1 fixture: 1 starts, 0 stops; no firmware/RAM edits") \
  X(25, event_trace,          0,     0, range,     0,    1,        1, "Emit bounded input/capture/output/IRQ event trace") \
  X(26, sci0_rx_byte,         0,     0, range,     0,    255,      1, xt_help_sci_rx) \
  X(27, sci1_rx_byte,         0,     0, range,     0,    255,      1, xt_help_sci_rx) \
  X(28, sci0_peer_divisor,    104,   0, range,     0,    8191,     1, xt_help_sci_peer) \
  X(29, sci1_peer_divisor,    64,    0, range,     0,    8191,     1, xt_help_sci_peer) \
  X(30, sci0_tx_count,        0,     0, read_only, 0,    0,        0, xt_help_sci_count) \
  X(31, sci1_tx_count,        0,     0, read_only, 0,    0,        0, xt_help_sci_count) \
  X(32, sci0_tx_last,         0,     0, read_only, 0,    0,        0, xt_help_sci_last) \
  X(33, sci1_tx_last,         0,     0, read_only, 0,    0,        0, xt_help_sci_last) \
  X(34, flash_commands,       0,     0, range,     0,    1,        1, "Enable simulated flash commands (source BIN never modified)") \
  X(35, pt1_pending_interval, 0,     0, range,     1024, 16000000, 0, "Pending PT1 interval: 0 or 1024..16000000 bus cycles, applied between pulses") \
  X(36, pt2_period,           0,     0, range,     1000, 16000000, 0, "PT2 external speed input: 0 stops, otherwise 1000..16000000 bus cycles per pulse") \
  X(37, pt1_continuous,       0,     0, range,     0,    1,        0, "Continuous external PT1 fixture; 0 retains finite pulse count") \
  X(38, pt2_edge_count,       0,     0, read_only, 0,    0,        0, "External PT2 falling-edge count (read-only)") \
  X(39, intake_ripple,        0,     0, range,     0,    255,      0, "External intake pressure ripple amplitude in ADC counts; 0 disables") \
  X(40, relay_fixture,        0,     0, range,     0,    1,        0, "External relay fixture: ADC4 supply follows PA2 command; 0 independent") \
  X(41, coil_ack,             0,     0, range,     0,    1,        0, "External coil-driver acknowledgement on PT5 after PT3 release")
// clang-format on

inline constexpr unsigned xt_fixture_cell_count = 42;

enum class xt_fixture_check : uint8_t
{
  any,
  range,
  read_only,
};

struct xt_fixture_cell
{
  unsigned index;
  const char *name;
  uint32_t reset;
  bool kept_by_reset;
  xt_fixture_check check;
  uint32_t low;    // lowest non-zero value accepted
  uint32_t limit;  // highest value accepted
  bool prints;     // an out-of-range value is refused with the "outside" message
  const char *help;
};

// Cell numbers by name: xt_cell::pt1_run is 24.
struct xt_cell
{
#define XT_FIXTURE_INDEX(index, name, reset, kept, check, low, limit, prints, help) \
  static constexpr unsigned name = index;
  XT_FIXTURE_CELLS(XT_FIXTURE_INDEX)
#undef XT_FIXTURE_INDEX
};

inline constexpr std::array<xt_fixture_cell, xt_fixture_cell_count> xt_fixture_cells = { {
#define XT_FIXTURE_ROW(index, name, reset, kept, check, low, limit, prints, help) \
  { index, #name, reset, kept != 0, xt_fixture_check::check, low, limit, prints != 0, help },
    XT_FIXTURE_CELLS(XT_FIXTURE_ROW)
#undef XT_FIXTURE_ROW
} };

static_assert([] {
  for (unsigned i = 0; i < xt_fixture_cell_count; i++)
    if (xt_fixture_cells[i].index != i)
      return false;
  return true;
}());

// Help text of a cell; an index beyond the table gets the text of cells 9-16.
constexpr const char *xt_fixture_help(unsigned index)
{
  return xt_fixture_cells[index < xt_fixture_cell_count ? index : xt_cell::input_pa].help;
}

// Variables "adc0" to "adc7" on cells 1 to 8.
inline constexpr unsigned xt_adc_variable_count = 8;
inline constexpr char xt_adc_variable_help[] = "Raw 10-bit ADC input (0..1023), not a physical-unit sensor scale";

// Bytes a receive queue holds at most.
inline constexpr std::size_t xt_rx_queue_limit = 4096;

// A PT1 train may start with this timing only.
constexpr bool xt_pt1_timing_valid(uint32_t interval, uint32_t low_width, uint32_t long_every, uint32_t long_factor,
                                   uint32_t edges)
{
  return interval > 31 && low_width > 0 && low_width < interval && long_every != 1 && long_factor != 0 && edges != 0;
}

enum class xt_fixture_refusal : uint8_t
{
  outside_range,  // "DA660 fixture input %u outside 0..%u; unchanged\n"
  pt1_running,    // "DA660 stop the PT1 fixture before changing its timing\n"
  rx_queue_full,  // "DA660 serial input queue full\n"
  pt1_invalid,    // "DA660 invalid PT1 pulse fixture; not started\n"
};

// The side effect of an accepted write, for the block to perform.
enum class xt_fixture_action : uint8_t
{
  none,
  queue_rx,       // cells 26, 27: append the byte to the receive queue of SCI (index - 26)
  trace_started,  // cell 25 from 0: printed-event count 0, port T level taken from the pins
  pt1_start,      // cell 24 from 0: the PT1 train starts
  pt2_stop,       // cell 36 written 0
  pt2_start,      // cell 36 from 0 to a period
  coil_ack,       // cell 41: acknowledgement countdown 0, PT5 high, zero-cycle timer step
};

struct xt_fixture_write
{
  uint32_t value;                              // what the cell holds after the write
  bool refused;                                // the written value was not taken
  xt_fixture_action action;
  uint8_t refusal_count;                       // messages to print, in this order
  std::array<xt_fixture_refusal, 2> refusals;
};

// The element's pointers to the 32-bit values of its cells.
using xt_fixture_slots = std::array<uint32_t *, xt_fixture_cell_count>;

// Decides a write of value into cell index from the stored values and the
// lengths of the two receive queues. Reads the cells, changes nothing.
xt_fixture_write xt_check_fixture_write(unsigned index, uint32_t value, const xt_fixture_slots &cells,
                                        std::size_t sci0_queue_length, std::size_t sci1_queue_length);

// The line a refusal of a write into cell index prints.
xt_line xt_fixture_refusal_line(xt_fixture_refusal refusal, unsigned index);
