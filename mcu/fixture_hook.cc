// The fixture cells as the configuration cells of the block: every checked
// write passes cfg_write, which applies what xt_check_fixture_write decides
// (the value to keep, the refusal lines, the one side effect).
#include <cstdio>

#include "framework/memory.h"
#include "mcu/peripheral_block.h"

t_mem xt_boot_hw::cfg_write(cl_memory_cell *cell, int index, t_mem *val)
{
  if (!val)
    return cell->get();
  reschedule();
  if (index < 0 || unsigned(index) >= xt_fixture_cell_count)
    return *val;
  const xt_fixture_write w =
    xt_check_fixture_write(unsigned(index), *val, fixture, sci[0].rx_queue.size(), sci[1].rx_queue.size());
  for (unsigned i = 0; i < w.refusal_count; i++) {
    xt_fixture_refusal_line(w.refusals[i], unsigned(index)).print();
  }
  *val = w.value;
  switch (w.action) {
  case xt_fixture_action::none:
    break;
  case xt_fixture_action::queue_rx:
    sci[unsigned(index) - xt_cell::sci0_rx_byte].rx_queue.push(uint8_t(w.value));
    break;
  case xt_fixture_action::trace_started:
    printed_events = 0;
    generators.last_port_t = port_value(xt_reg::PTT);
    break;
  case xt_fixture_action::pt1_start:
    pt1_start();
    break;
  case xt_fixture_action::pt2_stop:
    pt2_stop();
    break;
  case xt_fixture_action::pt2_start:
    pt2_start(w.value);
    break;
  case xt_fixture_action::coil_ack:
    coil_ack_release();
    break;
  }
  return *val;
}

void xt_boot_hw::cfg_set(t_addr index, t_mem val)
{
  if (index < xt_fixture_cell_count)
    cell(index) = val;
  reschedule();
}

t_mem xt_boot_hw::cfg_get(t_addr index) { return index < xt_fixture_cell_count ? cell(index) : 0; }

const char *xt_boot_hw::cfg_help(t_addr index) { return xt_fixture_help(index); }
