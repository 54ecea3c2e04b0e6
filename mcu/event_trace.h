// Hardware event records of the peripheral block. Every event goes to the
// installed sink; without one, and with fixture cell 25 set, events print as
// "XT_EVENT" lines on standard output, at most xt_event_print_limit of them;
// the next one halts the model with the "event trace limit" report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "mcu/reports.h"

// The ten kinds. Events carry a pointer to one of these texts.
inline constexpr char xt_event_input[] = "input";                  // PT1/PT2/PT5 pin, new level
inline constexpr char xt_event_capture[] = "capture";              // timer channel, captured TCNT
inline constexpr char xt_event_output[] = "output";                // port T bit, new level
inline constexpr char xt_event_port_a[] = "port_a";                // 2, new level of PA2
inline constexpr char xt_event_port_p[] = "port_p";                // PTP bit 0, 1, 2 or 4, new level
inline constexpr char xt_event_irq[] = "irq";                      // vector address, handler address
inline constexpr char xt_event_serial_tx[] = "serial_tx";          // SCI number, byte
inline constexpr char xt_event_serial_rx[] = "serial_rx";          // SCI number, byte
inline constexpr char xt_event_storage_write[] = "storage_write";  // storage address, byte
inline constexpr char xt_event_flash_erase[] = "flash_erase";      // flash block, sector's first address

inline constexpr std::array<const char *, 10> xt_event_kinds = {
  xt_event_input,      xt_event_capture,    xt_event_output,        xt_event_port_a,      xt_event_port_p,
  xt_event_irq,        xt_event_serial_tx,  xt_event_serial_rx,     xt_event_storage_write, xt_event_flash_erase,
};

struct xt_event
{
  const char *kind;  // one of xt_event_kinds
  uint32_t channel;
  uint32_t value;
  uint64_t cycle;    // bus_cycles when the event is emitted
  uint32_t pc;       // instruction-start address (16 bits)
};

// The embedding program's callback: kind, channel, value, cycle, pc.
using xt_event_sink = std::function<void(const char *, unsigned, unsigned, unsigned long long, unsigned)>;

inline constexpr uint32_t xt_event_print_limit = 20000;
inline constexpr uint32_t xt_event_limit_register = 0xFFFF;
static_assert(xt_unmodelled_reports[std::size_t(xt_unmodelled::event_trace_limit)].reg == xt_event_limit_register);

// "XT_EVENT cycle=<cycle> kind=<kind> channel=<channel> value=<value> pc=<pc>\n",
// pc in at least four lower-case hex digits.
xt_line xt_event_line(const xt_event &event);

// The report printed for the first event beyond the print limit.
xt_line xt_event_limit_line(uint32_t pc);
