/*
 * Builds report lines by value in a fixed buffer; both report formatters go through one bounded
 * printf-style routine.
 */
#include "mcu/reports.h"

#include <cstdarg>
#include <cstdio>

#include "mcu/report_format.h"

xt_line xt_format_line(const char *format, ...)
{
  xt_line line;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line.text, sizeof line.text, format, args);
  va_end(args);
  // vsnprintf returns the untruncated length: for 200, room is 159, the new line replaces
  // text[158] and the terminator stays at text[159].
  const int room = int(sizeof line.text) - 1;
  if (n < 0) {
    line.text[0] = '\0';
    line.length = 0;
  } else if (n > room) {
    // Cut short: keep the line a line.
    line.text[room - 1] = '\n';
    line.length = room;
  } else {
    line.length = n;
  }
  return line;
}

xt_line xt_unmodelled_line(const char *text, uint32_t reg, uint32_t pc)
{
  // The casts match %x whatever type uint32_t is.
  return xt_format_line("DA660 unmodelled %s at register %04x, instruction %04x\n", text, unsigned(reg),
                        unsigned(pc));
}

xt_line xt_banked_call_line(uint32_t pc)
{
  return xt_format_line("DA660 unsupported banked CALL/RTC at %04x\n", unsigned(pc));
}
