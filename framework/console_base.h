// The console base: the flag bits and the output operations through which
// every part of the framework prints.
#ifndef FRAMEWORK_CONSOLE_BASE_H
#define FRAMEWORK_CONSOLE_BASE_H

#include <cstdarg>
#include <cstdint>

#include "framework/base.h"

class cl_app_base;
class cl_f;

// Console flag bits.
enum console_flag
{
  CONS_DEBUG = 0x01,
  CONS_FROZEN = 0x02,
  CONS_INTERACTIVE = 0x08,
  CONS_NOWELCOME = 0x10,
  CONS_INACTIVE = 0x20,
  CONS_ECHO = 0x40,
  CONS_REDIRECTED = 0x80,
};

class cl_console_base : public cl_base
{
public:
  explicit cl_console_base(cl_app_base *the_app);

  virtual cl_f *output() = 0;
  virtual cl_f *input() = 0;
  virtual bool collects_output();

  virtual int printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual bool no_colors();
  virtual int color_printf(const char *color, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
  virtual int reset_colors();
  virtual chars color_escape(const char *color, bool with_reset = false);
  virtual void set_color(const char *color);
  virtual int write(const char *buf, int count);
  virtual int debug_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual int vprintf(const char *format, va_list ap);
  virtual int color_vprintf(const char *color, const char *format, va_list ap);

  // Sends the output of the running command to the named file (mode "w"
  // or "a") until end_redirection.
  virtual void redirect_output(const char *, const char *) {}
  virtual void end_redirection() {}
  // Forgets the streams without closing them.
  virtual void detach_io() {}
  // The prompt comes with the console's options; the base prints none.
  virtual void print_prompt() {}
  virtual bool has_input() { return false; }
  virtual chars read_line() { return chars(); }
  // The value once per letter of the format (none or empty: the option
  // "expression_format"), one line each.
  virtual void print_expression_result(int32_t value, const char *fmt);
  virtual void print_expression_result_fmt(uint32_t value, const chars &fmt);
  // The low n bits as the characters 0 and 1, the highest first.
  virtual void print_bits(uint32_t value, int n);
  // One character, as a backslash and three octal digits when it is not
  // printable.
  virtual void print_char_escaped(unsigned char c);
  // Terminal control sequences.
  virtual void clear_screen();
  virtual void erase_char();
  virtual void clear_to_eol();
  virtual void goto_xy(int x, int y);
  virtual void save_cursor();
  virtual void restore_cursor();
  virtual void hide_cursor();
  virtual void show_cursor();
  virtual void set_bg_fg(int bg, int fg);
  virtual void set_bg(int bg);
  virtual void set_fg(int fg);
  virtual void mouse_on();
  virtual void mouse_off();
  virtual void terminal_reset();
  virtual int unknown_command();

  virtual int get_id() { return id; }
  virtual void set_id(int new_id);
  virtual void set_flag(int flag, bool on);
  virtual bool get_flag(int flag) { return (flags & flag) != 0; }
  virtual int get_flag_word() { return flags; }

  cl_app_base *app;

protected:
  // The stream output goes to, or null while nothing may be printed: a
  // console on a connection whose peer has closed stays silent.
  cl_f *destination();

  int flags;
  int id;
  int bg_color = -1;
  int fg_color = -1;
};

#endif
