#include "mcu/event_trace.h"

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
