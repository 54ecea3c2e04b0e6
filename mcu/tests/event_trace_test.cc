// Event records and their printed line, character for character.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mcu/event_trace.h"

namespace {

// Checks the formatting on its own, without a controller: records are built by hand and the text
// of xt_event_line is compared whole, final newline included. A record lists kind, channel, value,
// cycle and pc, while the line puts the cycle first. The table of kind names and the limit with
// its report are fixed here as well.
TEST(EventTrace, LineFormat)
{
  struct line_case
  {
    xt_event event;
    const char *line;
  };
  // The extremes must print unsigned and in full: 2^64 - 1 as a cycle, 2^32 - 1 as channel and
  // value. A small pc keeps its leading zeros, 0x0042 as 0042.
  const std::vector<line_case> cases = {
    { { xt_event_capture, 3, 0x1234, 123, 0x4A00 },
      "XT_EVENT cycle=123 kind=capture channel=3 value=4660 pc=4a00\n" },
    { { xt_event_irq, 0xFFF0, 0xF123, 0, 0x0042 }, "XT_EVENT cycle=0 kind=irq channel=65520 value=61731 pc=0042\n" },
    { { xt_event_storage_write, 511, 0xFF, 18446744073709551615ull, 0xFFFF },
      "XT_EVENT cycle=18446744073709551615 kind=storage_write channel=511 value=255 pc=ffff\n" },
    { { xt_event_input, 4294967295u, 4294967295u, 16000000, 0 },
      "XT_EVENT cycle=16000000 kind=input channel=4294967295 value=4294967295 pc=0000\n" },
  };
  for (const line_case &c : cases)
    EXPECT_EQ(xt_event_line(c.event).view(), c.line);
}

TEST(EventTrace, TheTenKinds)
{
  const std::set<std::string> expected = { "input",     "capture",   "output",        "port_a",     "port_p",
                                           "irq",       "serial_tx", "serial_rx",     "storage_write", "flash_erase" };
  std::set<std::string> kinds(xt_event_kinds.begin(), xt_event_kinds.end());
  EXPECT_EQ(kinds, expected);
  // The set drops duplicates, so only the size comparison shows a name listed twice.
  EXPECT_EQ(kinds.size(), xt_event_kinds.size());
}

TEST(EventTrace, LimitAndItsReport)
{
  EXPECT_EQ(xt_event_print_limit, 20000u);
  EXPECT_EQ(xt_event_limit_line(0x4A00).view(), "DA660 unmodelled event trace limit at register ffff, instruction 4a00\n");
}

}  // namespace
