/*
 * Text leaves through destination(), which is asked at the time of the call; when it answers null,
 * nothing is printed and the count is 0. Colour is layered on top: no_colors() decides first, then
 * color_escape() turns an option of the application into an escape sequence placed around the
 * text. The flag word, changed through set_flag(), gates the debug output and decides whether the
 * console takes input.
 */
#include "framework/console_base.h"

#include "framework/app_base.h"
#include "framework/color_name.h"
#include "framework/stream.h"

cl_console_base::cl_console_base(cl_app_base *the_app) : app(the_app), flags(0), id(-1) {}

bool cl_console_base::collects_output() { return false; }

// Forwards to the virtual vprintf(), so a console that overrides that method changes this one too.
int cl_console_base::printf(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  int n = vprintf(format, ap);
  va_end(ap);
  return n;
}

// Colours are off for consoles that collect text; "force_colors" turns them
// on; otherwise they are off for output that is no terminal and under
// "black_and_white".
bool cl_console_base::no_colors()
{
  if (collects_output())
    return true;
  if (app && app->bool_option("force_colors"))
    return false;
  cl_f *o = output();
  return !o || !o->terminal || (app && app->bool_option("black_and_white"));
}

// The reset when asked, then the escape of the specification that the
// option "color_" + name holds.
chars cl_console_base::color_escape(const char *color, bool with_reset)
{
  chars e;
  if (no_colors())
    return e;
  if (with_reset)
    e = "\033[0m";
  chars option("color_");
  option.append(color ? color : "");
  chars spec = app ? app->option_text(option.c_str()) : chars();
  chars c = color_spec_escape(spec.c_str());
  e.append(c.c_str() ? c.c_str() : "");
  return e;
}

// The default foreground and background.
int cl_console_base::reset_colors()
{
  if (no_colors())
    return 0;
  chars spec = app ? app->option_text("color_fg") : chars();
  // The specification is foreground, colon, background, so the colon is added even when an option
  // yields no text.
  spec.append(":");
  chars bg = app ? app->option_text("color_bg") : chars();
  spec.append(bg.c_str() ? bg.c_str() : "");
  chars e = color_spec_escape(spec.c_str());
  return printf("%s", e.c_str() ? e.c_str() : "");
}

void cl_console_base::set_color(const char *color)
{
  if (no_colors())
    return;
  chars e = color_escape(color, true);
  printf("%s", e.c_str() ? e.c_str() : "");
}

int cl_console_base::write(const char *buf, int count)
{
  cl_f *o = destination();
  return o ? o->write(buf, count) : 0;
}

int cl_console_base::debug_printf(const char *format, ...)
{
  // Tested before any formatting, so a silent call costs little, though its arguments are still
  // evaluated.
  if (!get_flag(CONS_DEBUG))
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = color_vprintf("debug", format, ap);
  va_end(ap);
  return n;
}

int cl_console_base::vprintf(const char *format, va_list ap)
{
  cl_f *o = destination();
  return o ? o->vprintf(format, ap) : 0;
}

// The returned count is that of the text alone, without the escapes around it.
int cl_console_base::color_vprintf(const char *color, const char *format, va_list ap)
{
  cl_f *o = destination();
  if (!o)
    return 0;
  if (no_colors())
    return o->vprintf(format, ap);
  chars e = color_escape(color, false);
  o->printf("\033[0m%s", e.c_str() ? e.c_str() : "");
  int n = o->vprintf(format, ap);
  o->printf("\033[0m");
  return n;
}

int cl_console_base::color_printf(const char *color, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  int n;
  if (no_colors())
    n = vprintf(format, ap);
  else {
    chars e = color_escape(color, false);
    printf("\033[0m%s", e.c_str() ? e.c_str() : "");
    n = vprintf(format, ap);
    printf("\033[0m");
  }
  va_end(ap);
  return n;
}

// Freezing blocks input unless the console is interactive, while CONS_INACTIVE blocks it
// regardless: flags 0x0A accept input, 0x2A do not.
bool cl_console_base::accepts_input()
{
  if (get_flag(CONS_FROZEN) && !get_flag(CONS_INTERACTIVE))
    return false;
  return !get_flag(CONS_INACTIVE);
}

void cl_console_base::set_id(int new_id)
{
  id = new_id;
  // A name given earlier survives a new number.
  if (!has_name())
    name.format("console%d", new_id);
}

void cl_console_base::set_flag(int flag, bool on)
{
  if (on)
    flags |= flag;
  else
    flags &= ~flag;
}
