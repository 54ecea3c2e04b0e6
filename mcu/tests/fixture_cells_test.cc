// The fixture cells against a transcription of their table (groups of cells as
// the table gives them), and the checked write against the refusal rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mcu/fixture_cells.h"

namespace {

// Checks the cell table and the write check as plain data and plain logic, with no simulated
// controller behind them. The first two tests walk a hand-written list in step with
// xt_fixture_cells and look up help texts. The later tests build a fixture holding reset values,
// adjust some of them, and ask xt_check_fixture_write for a verdict: the value to keep, whether it
// was refused, an action to take and the refusals to print. That verdict is only returned, so a
// cell changes in these tests solely when a test assigns to the values array itself.
struct cell_group
{
  unsigned first;
  std::vector<const char *> names;
  const char *help;
  // A single entry serves the whole group. Otherwise the entry at a name's position is used, so
  // the list must be as long as names: { 104, 64 } gives cell 28 a reset value of 104 and cell 29
  // one of 64.
  std::vector<uint32_t> defaults;  // one for all, or one per cell
  const char *accepted;
};

// Groups stand in index order without gaps, and each one covers as many cells as it has names. The
// group at 1 has eight names, so the next must start at 9. The last group, at 41, brings the total
// to 42 cells.
const std::vector<cell_group> transcribed_cells = {
  { 0, { "on" }, "DA660 fixture configuration", { 0 }, "any" },
  { 1, { "adc0", "adc1", "adc2", "adc3", "adc4", "adc5", "adc6", "adc7" }, "Raw ADC channel 0..7: integer 0..1023", { 512 }, "0-1023" },
  { 9, { "input_pa", "input_pb", "input_pe", "input_pt", "input_ps", "input_pp", "input_pk7", "input_ptad" },
    "Driven GPIO input byte: PA, PB, PE, PT, PS, PP, PK7, PTAD", { 0 }, "0-255" },
  { 17, { "spi_miso" }, "SPI external MISO byte (default 255: pulled-high disconnected bus)", { 255 }, "0-255" },
  { 18, { "spi_mode" }, "SPI fixture: 0 external byte, 1 loopback, 2 observed external storage", { 0 }, "0-2" },
  { 19, { "pt1_interval" }, "PT1 fixture: ordinary falling-edge interval in bus cycles", { 51200 }, "0-16000000" },
  { 20, { "pt1_low_width" }, "PT1 fixture: low pulse width in bus cycles", { 25600 }, "0-16000000" },
  { 21, { "pt1_long_every" }, "PT1 fixture: every Nth interval is long; 0 means uniform", { 11 }, "0-64" },
  { 22, { "pt1_long_factor" }, "PT1 fixture: long-interval multiplier", { 2 }, "0-8" },
  { 23, { "pt1_edges" }, "PT1 fixture: number of falling edges", { 132 }, "0-4096" },
  { 24, { "pt1_run" }, "PT1 fixture: 1 starts, 0 stops; no firmware/RAM edits", { 0 }, "0-1" },
  { 25, { "event_trace" }, "Emit bounded input/capture/output/IRQ event trace", { 0 }, "0-1" },
  { 26, { "sci0_rx_byte", "sci1_rx_byte" }, "Queue an external 8N1 byte for SCI0 / SCI1 (0..255)", { 0 }, "0-255" },
  { 28, { "sci0_peer_divisor", "sci1_peer_divisor" }, "External SCI0 / SCI1 peer baud divisor in bus-clock units", { 104, 64 }, "0-8191" },
  { 30, { "sci0_tx_count", "sci1_tx_count" }, "Completed SCI0 / SCI1 transmit byte count (read-only)", { 0 }, "read-only" },
  { 32, { "sci0_tx_last", "sci1_tx_last" }, "Last SCI0 / SCI1 transmitted byte (read-only)", { 0 }, "read-only" },
  { 34, { "flash_commands" }, "Enable simulated flash commands (source BIN never modified)", { 0 }, "0-1" },
  { 35, { "pt1_pending_interval" }, "Pending PT1 interval: 0 or 1024..16000000 bus cycles, applied between pulses", { 0 }, "0 or 1024-16000000" },
  { 36, { "pt2_period" }, "PT2 external speed input: 0 stops, otherwise 1000..16000000 bus cycles per pulse", { 0 }, "0 or 1000-16000000" },
  { 37, { "pt1_continuous" }, "Continuous external PT1 fixture; 0 retains finite pulse count", { 0 }, "0-1" },
  { 38, { "pt2_edge_count" }, "External PT2 falling-edge count (read-only)", { 0 }, "read-only" },
  { 39, { "intake_ripple" }, "External intake pressure ripple amplitude in ADC counts; 0 disables", { 0 }, "0-255" },
  { 40, { "relay_fixture" }, "External relay fixture: ADC4 supply follows PA2 command; 0 independent", { 0 }, "0-1" },
  { 41, { "coil_ack" }, "External coil-driver acknowledgement on PT5 after PT3 release", { 0 }, "0-1" },
};

// Rebuilds the table's wording from a cell's check kind and bounds, so that one string comparison
// covers check, low and limit together.
std::string accepted_text(const xt_fixture_cell &cell)
{
  switch (cell.check) {
  case xt_fixture_check::any:
    return "any";
  case xt_fixture_check::read_only:
    return "read-only";
  // Only a range needs its numbers, so it leaves the switch and the text is built below.
  case xt_fixture_check::range:
    break;
  }
  // Zero is accepted besides the range, so the gap shows only when low is above 1: low 1024 and
  // limit 16000000 give "0 or 1024-16000000". With low 0 or 1 nothing lies between zero and the
  // range, and the text is plain "0-limit".
  if (cell.low > 1)
    return "0 or " + std::to_string(cell.low) + "-" + std::to_string(cell.limit);
  return "0-" + std::to_string(cell.limit);
}

TEST(FixtureCells, TableMatchesTheCellList)
{
  // Runs on across the groups and is never reset, so it is both the expected index and, at the
  // end, the number of cells listed.
  unsigned next = 0;
  for (const cell_group &g : transcribed_cells) {
    // Stops the test at a gap or overlap in the list, since each later comparison would then be
    // made against the wrong cell.
    ASSERT_EQ(g.first, next);
    for (std::size_t i = 0; i < g.names.size(); i++, next++) {
      const xt_fixture_cell &cell = xt_fixture_cells[next];
      EXPECT_EQ(cell.index, next);
      EXPECT_STREQ(cell.name, g.names[i]) << "cell " << next;
      EXPECT_STREQ(cell.help, g.help) << "cell " << next;
      EXPECT_EQ(cell.reset, g.defaults.size() == 1 ? g.defaults[0] : g.defaults[i]) << "cell " << next;
      EXPECT_EQ(accepted_text(cell), g.accepted) << "cell " << next;
      // Cell 0 alone may be marked as kept by a reset.
      EXPECT_EQ(cell.kept_by_reset, next == 0) << "cell " << next;
    }
  }
  // The loop sees only listed cells; this total catches a cell added to the table but not to the
  // list.
  EXPECT_EQ(next, xt_fixture_cell_count);
  // The other tests mix plain indices with named constants, so two names are pinned to their
  // positions.
  EXPECT_EQ(xt_cell::pt1_run, 24u);
  EXPECT_EQ(xt_cell::coil_ack, 41u);
}

TEST(FixtureCells, HelpBeyondTheTableIsTheInputByteText)
{
  // The last cell is 41, so 42 is the first index past the table. It and 1000 give the text of
  // cells 9 to 16, while an index inside the table, such as 17, gives its own.
  EXPECT_STREQ(xt_fixture_help(42), "Driven GPIO input byte: PA, PB, PE, PT, PS, PP, PK7, PTAD");
  EXPECT_STREQ(xt_fixture_help(1000), xt_fixture_help(9));
  EXPECT_STREQ(xt_fixture_help(17), "SPI external MISO byte (default 255: pulled-high disconnected bus)");
  EXPECT_STREQ(xt_adc_variable_help, "Raw 10-bit ADC input (0..1023), not a physical-unit sensor scale");
}

// Cells holding their reset values, with the element's pointers to them.
struct fixture
{
  std::array<uint32_t, xt_fixture_cell_count> values{};
  // These pointers lead into this same object's values, so a fixture has to be used where it was
  // built; the tests make a new one for each case.
  xt_fixture_slots slots{};

  fixture()
  {
    // All slots are filled, not just the one to be written, because a verdict can depend on other
    // cells: a write to cell 20 is refused while cell 24 holds 1.
    for (unsigned i = 0; i < xt_fixture_cell_count; i++) {
      values[i] = xt_fixture_cells[i].reset;
      slots[i] = &values[i];
    }
  }

  // Asks for the verdict and stores nothing, so a second call starts from the same cells. The
  // queue arguments are the bytes already waiting, by default none.
  xt_fixture_write write(unsigned index, uint32_t value, std::size_t sci0_queue = 0, std::size_t sci1_queue = 0)
  {
    return xt_check_fixture_write(index, value, slots, sci0_queue, sci1_queue);
  }
};

// Takes the first refusal_count entries in their order, since one write can be refused on two
// grounds and the order of the lines is part of what is tested.
std::vector<std::string> lines_of(const xt_fixture_write &w, unsigned index)
{
  std::vector<std::string> lines;
  for (int i = 0; i < w.refusal_count; i++)
    lines.emplace_back(xt_fixture_refusal_line(w.refusals[i], index).view());
  return lines;
}

// Cells 1-29 and 34 refuse a value above their limit with a message, the
// others silently; the cell keeps what it held.
TEST(FixtureCells, EveryRangeCellRefusesJustAboveItsLimit)
{
  for (unsigned i = 0; i < xt_fixture_cell_count; i++) {
    const xt_fixture_cell &cell = xt_fixture_cells[i];
    // Cells that accept anything and read-only cells have no upper limit to step over.
    if (cell.check != xt_fixture_check::range)
      continue;
    const bool prints = (i >= 1 && i <= 29) || i == 34;
    EXPECT_EQ(cell.prints, prints) << "cell " << i;
    fixture f;
    // The held value is nonzero and valid, for example 1024 in cell 35 and 1 in cell 24. A refusal
    // that wrongly gave back 0 or the new value would therefore show.
    f.values[i] = cell.low > 1 ? cell.low : 1;
    const xt_fixture_write above = f.write(i, cell.limit + 1);
    EXPECT_TRUE(above.refused) << "cell " << i;
    EXPECT_EQ(above.value, f.values[i]) << "cell " << i;
    EXPECT_EQ(above.action, xt_fixture_action::none) << "cell " << i;
    const std::vector<std::string> expected =
        prints ? std::vector<std::string>{ "DA660 fixture input " + std::to_string(i) + " outside 0.." +
                                           std::to_string(cell.limit) + "; unchanged\n" }
               : std::vector<std::string>{};
    EXPECT_EQ(lines_of(above, i), expected) << "cell " << i;
    // The limit itself is accepted. The timing cells 19 to 23 pass here because cell 24 still
    // holds 0, and the serial cells because both queues are empty.
    const xt_fixture_write at = f.write(i, cell.limit);
    EXPECT_FALSE(at.refused) << "cell " << i;
    EXPECT_EQ(at.value, cell.limit) << "cell " << i;
  }
}

struct write_case
{
  const char *what;
  // Put straight into the cells before the write, past all checks, so a case can begin in a state
  // such as a running train.
  std::vector<std::pair<unsigned, uint32_t>> preset;
  unsigned index;
  uint32_t value;
  // Each queue counts for its own cell only: 4095 waiting bytes leave room for one more, 4096 do
  // not, and a full SCI0 queue does not hold up cell 27.
  std::size_t sci0_queue;
  std::size_t sci1_queue;
  // After a refusal this is what the cell held before, either its preset or its reset value.
  uint32_t stored;
  bool refused;
  xt_fixture_action action;
  std::vector<std::string> lines;
};

constexpr const char *stop_pt1 = "DA660 stop the PT1 fixture before changing its timing\n";
constexpr const char *invalid_pt1 = "DA660 invalid PT1 pulse fixture; not started\n";
constexpr const char *queue_full = "DA660 serial input queue full\n";

TEST(FixtureCells, WritesAreDecidedByTheRefusalRules)
{
  using A = xt_fixture_action;
  // Many cases sit on both sides of a bound. A PT1 start needs an interval of at least 32 and a
  // low width above 0 and below the interval; the interval cases also set the low width to 10, as
  // the default 25600 would refuse the start by itself. Writing 65 to cell 21 during a run breaks
  // two rules and yields the range line first, then the stop line. Starting PT1 or the trace again
  // gives no action, whereas PT2 reports a stop even when already stopped.
  const std::vector<write_case> cases = {
    { "adc one above its limit", {}, 3, 1024, 0, 0, 512, true, A::none,
      { "DA660 fixture input 3 outside 0..1023; unchanged\n" } },
    { "cell 0 takes anything", {}, 0, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, false, A::none, {} },
    { "serial byte too large queues nothing", {}, 26, 300, 0, 0, 0, true, A::none,
      { "DA660 fixture input 26 outside 0..255; unchanged\n" } },
    { "serial byte queued", {}, 27, 0x41, 0, 4095, 0x41, false, A::queue_rx, {} },
    { "4097th byte for SCI1", { { 27, 7 } }, 27, 0x41, 0, 4096, 7, true, A::none, { queue_full } },
    { "a full SCI0 queue leaves SCI1 open", {}, 27, 0x41, 4096, 0, 0x41, false, A::queue_rx, {} },
    { "PT1 timing while the train runs", { { 24, 1 } }, 20, 1000, 0, 0, 25600, true, A::none, { stop_pt1 } },
    { "PT1 timing above its limit while running", { { 24, 1 } }, 21, 65, 0, 0, 11, true, A::none,
      { "DA660 fixture input 21 outside 0..64; unchanged\n", stop_pt1 } },
    { "PT1 timing while stopped", {}, 23, 4096, 0, 0, 4096, false, A::none, {} },
    { "PT1 start with the defaults", {}, 24, 1, 0, 0, 1, false, A::pt1_start, {} },
    { "PT1 start, low width equal to the interval", { { 20, 51200 } }, 24, 1, 0, 0, 0, true, A::none, { invalid_pt1 } },
    { "PT1 start, low width 0", { { 20, 0 } }, 24, 1, 0, 0, 0, true, A::none, { invalid_pt1 } },
    { "PT1 start, interval 31", { { 19, 31 }, { 20, 10 } }, 24, 1, 0, 0, 0, true, A::none, { invalid_pt1 } },
    { "PT1 start, interval 32", { { 19, 32 }, { 20, 10 } }, 24, 1, 0, 0, 1, false, A::pt1_start, {} },
    { "PT1 start, every 1st interval long", { { 21, 1 } }, 24, 1, 0, 0, 0, true, A::none, { invalid_pt1 } },
    { "PT1 start, uniform intervals", { { 21, 0 } }, 24, 1, 0, 0, 1, false, A::pt1_start, {} },
    { "PT1 start, factor 0", { { 22, 0 } }, 24, 1, 0, 0, 0, true, A::none, { invalid_pt1 } },
    { "PT1 start, no edges", { { 23, 0 } }, 24, 1, 0, 0, 0, true, A::none, { invalid_pt1 } },
    { "PT1 started twice changes nothing", { { 24, 1 } }, 24, 1, 0, 0, 1, false, A::none, {} },
    { "PT1 stop", { { 24, 1 } }, 24, 0, 0, 0, 0, false, A::none, {} },
    { "PT1 run 2", {}, 24, 2, 0, 0, 0, true, A::none, { "DA660 fixture input 24 outside 0..1; unchanged\n" } },
    { "event trace switched on", {}, 25, 1, 0, 0, 1, false, A::trace_started, {} },
    { "event trace already on", { { 25, 1 } }, 25, 1, 0, 0, 1, false, A::none, {} },
    { "PT2 period 999", {}, 36, 999, 0, 0, 0, true, A::none, {} },
    { "PT2 period 1000 starts", {}, 36, 1000, 0, 0, 1000, false, A::pt2_start, {} },
    { "PT2 new period while running", { { 36, 2000 } }, 36, 3000, 0, 0, 3000, false, A::none, {} },
    { "PT2 stop", { { 36, 2000 } }, 36, 0, 0, 0, 0, false, A::pt2_stop, {} },
    { "PT2 stop while stopped", {}, 36, 0, 0, 0, 0, false, A::pt2_stop, {} },
    { "pending interval 1023", {}, 35, 1023, 0, 0, 0, true, A::none, {} },
    { "pending interval 1024", {}, 35, 1024, 0, 0, 1024, false, A::none, {} },
    { "pending interval while PT1 runs", { { 24, 1 } }, 35, 2048, 0, 0, 2048, false, A::none, {} },
    { "transmit count is read-only", { { 31, 9 } }, 31, 5, 0, 0, 9, true, A::none, {} },
    { "edge count is read-only", {}, 38, 1, 0, 0, 0, true, A::none, {} },
    { "coil acknowledgement on", {}, 41, 1, 0, 0, 1, false, A::coil_ack, {} },
    { "coil acknowledgement off", { { 41, 1 } }, 41, 0, 0, 0, 0, false, A::coil_ack, {} },
    { "coil acknowledgement 2", {}, 41, 2, 0, 0, 0, true, A::none, {} },
  };
  for (const write_case &c : cases) {
    fixture f;
    for (const auto &[index, value] : c.preset)
      f.values[index] = value;
    // The whole array is copied, so a change to a cell other than the written one is noticed too.
    const auto before = f.values;
    const xt_fixture_write w = f.write(c.index, c.value, c.sci0_queue, c.sci1_queue);
    EXPECT_EQ(w.value, c.stored) << c.what;
    EXPECT_EQ(w.refused, c.refused) << c.what;
    EXPECT_EQ(w.action, c.action) << c.what;
    EXPECT_EQ(lines_of(w, c.index), c.lines) << c.what;
    EXPECT_EQ(f.values, before) << c.what << ": the check changed a cell";
  }
}

}  // namespace
