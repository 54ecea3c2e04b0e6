/*
 * Judges a write into a fixture cell and returns the verdict for the caller to apply. The cell's
 * table row is checked first, then the lock on PT1 timing, then rules of single cells that look at
 * the stored value or a queue's length. A refused write hands back the stored value, so the caller
 * can store the result either way.
 */
#include "mcu/fixture_cells.h"

#include "mcu/report_format.h"

namespace {

bool in_range(const xt_fixture_cell &cell, uint32_t value)
{
  // Zero passes whatever low is: cell 36 takes 0 and 1000 but not 999.
  return value == 0 || (value >= cell.low && value <= cell.limit);
}

bool is_pt1_timing(unsigned index)
{
  // Relies on cells 19 to 23 being consecutive; pt1_pending_interval, cell 35, stays writable
  // during a run.
  return index >= xt_cell::pt1_interval && index <= xt_cell::pt1_edges;
}

}  // namespace

xt_fixture_write xt_check_fixture_write(unsigned index, uint32_t value, const xt_fixture_slots &cells,
                                        std::size_t sci0_queue_length, std::size_t sci1_queue_length)
{
  xt_fixture_write w{ value, false, xt_fixture_action::none, 0, {} };
  if (index >= xt_fixture_cell_count)
    return w;
  const xt_fixture_cell &cell = xt_fixture_cells[index];
  const uint32_t stored = *cells[index];
  auto refuse = [&](bool message, xt_fixture_refusal why) {
    w.value = stored;
    w.refused = true;
    if (message)
      w.refusals[w.refusal_count++] = why;
  };

  switch (cell.check) {
  case xt_fixture_check::any:
    return w;
  case xt_fixture_check::read_only:
    w.value = stored;
    w.refused = true;
    return w;
  case xt_fixture_check::range:
    break;
  }

  if (!in_range(cell, value))
    refuse(cell.prints, xt_fixture_refusal::outside_range);
  // Both refusals can apply to one write, such as 65 into cell 21 during a run, which fills the
  // two-entry list; the return below keeps a third out.
  if (is_pt1_timing(index) && *cells[xt_cell::pt1_run] != 0)
    refuse(true, xt_fixture_refusal::pt1_running);
  if (w.refused)
    return w;

  switch (index) {
  case xt_cell::sci0_rx_byte:
  case xt_cell::sci1_rx_byte:
    if ((index == xt_cell::sci0_rx_byte ? sci0_queue_length : sci1_queue_length) >= xt_rx_queue_limit)
      refuse(true, xt_fixture_refusal::rx_queue_full);
    else
      w.action = xt_fixture_action::queue_rx;
    break;
  case xt_cell::event_trace:
    if (value != 0 && stored == 0)
      w.action = xt_fixture_action::trace_started;
    break;
  case xt_cell::pt1_run:
    // Writing 1 again during a run neither checks the timing nor restarts the train.
    if (value != 0 && stored == 0) {
      if (xt_pt1_timing_valid(*cells[xt_cell::pt1_interval], *cells[xt_cell::pt1_low_width],
                              *cells[xt_cell::pt1_long_every], *cells[xt_cell::pt1_long_factor],
                              *cells[xt_cell::pt1_edges])) {
        w.action = xt_fixture_action::pt1_start;
      } else {
        refuse(true, xt_fixture_refusal::pt1_invalid);  // the cell stays 0
      }
    }
    break;
  case xt_cell::pt2_period:
    // Going from one non-zero period to another needs no action; just the stored value changes.
    if (value == 0)
      w.action = xt_fixture_action::pt2_stop;
    else if (stored == 0)
      w.action = xt_fixture_action::pt2_start;
    break;
  case xt_cell::coil_ack:
    w.action = xt_fixture_action::coil_ack;
    break;
  default:
    break;
  }
  return w;
}

xt_line xt_fixture_refusal_line(xt_fixture_refusal refusal, unsigned index)
{
  switch (refusal) {
  case xt_fixture_refusal::outside_range:
    // The text can start at 0 because the cells with a non-zero low, 35 and 36, are refused
    // silently.
    return xt_format_line("DA660 fixture input %u outside 0..%u; unchanged\n", index,
                          unsigned(index < xt_fixture_cell_count ? xt_fixture_cells[index].limit : 0));
  case xt_fixture_refusal::pt1_running:
    return xt_format_line("DA660 stop the PT1 fixture before changing its timing\n");
  case xt_fixture_refusal::rx_queue_full:
    return xt_format_line("DA660 serial input queue full\n");
  case xt_fixture_refusal::pt1_invalid:
    return xt_format_line("DA660 invalid PT1 pulse fixture; not started\n");
  }
  return xt_format_line("%s", "");
}
