/*
 * Turns hardware events into text and hands each to the sink, to standard output or to nobody.
 * emit_event adds the cycle and instruction address itself, so callers pass just kind, channel and
 * value. Events that go to the sink return early and don't use up the print limit.
 */
#include "mcu/event_trace.h"

#include <cstdio>

#include "mcu/peripheral_block.h"
#include "mcu/report_format.h"

xt_line xt_event_line(const xt_event &event)
{
  return xt_format_line("XT_EVENT cycle=%llu kind=%s channel=%u value=%u pc=%04x\n",
                        static_cast<unsigned long long>(event.cycle), event.kind, unsigned(event.channel),
                        unsigned(event.value), unsigned(event.pc));
}

xt_line xt_event_limit_line(uint32_t pc)
{
  return xt_unmodelled_line(xt_unmodelled_text(xt_unmodelled::event_trace_limit), xt_event_limit_register, pc);
}

void xt_boot_hw::emit_event(const char *kind, uint32_t channel, uint32_t value)
{
  const uint32_t pc = instruction_address();
  if (event_sink) {
    event_sink(kind, channel, value, bus_cycles, pc);
    return;
  }
  if (!cell(xt_cell::event_trace))
    return;
  // The count saturates instead of wrapping, so a very long run never starts
  // printing again.
  if (printed_events != UINT32_MAX)
    printed_events++;
  // The count already includes this event, so events 1 to 20000 print and number 20001 reports the
  // limit, unless a fault is already set.
  if (printed_events <= xt_event_print_limit) {
    const xt_line line = xt_event_line({ kind, channel, value, bus_cycles, pc });
    line.print(stdout);
  } else if (!model_fault) {
    report_unmodelled(xt_event_limit_register, xt_unmodelled::event_trace_limit);
  }
}
