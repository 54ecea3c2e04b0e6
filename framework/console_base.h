// The console base: the flag bits and the output operations through which
// every part of the framework prints.
#ifndef FRAMEWORK_CONSOLE_BASE_H
#define FRAMEWORK_CONSOLE_BASE_H

#include <cstdarg>
#include <cstdint>

#include "framework/base.h"

class cl_app_base;
class cl_cmdset;
class cl_f;
class cl_hw;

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

  // A console reading the named command file on behalf of this one, or
  // null (with a message on standard error).
  virtual cl_console_base *exec_file(const char *) { return nullptr; }
  // Sends the output of the running command to the named file (mode "w"
  // or "a") until end_redirection.
  virtual void redirect_output(const char *, const char *) {}
  virtual void end_redirection() {}
  virtual bool is_tty() { return false; }
  virtual bool input_at_eof() { return false; }
  virtual bool has_input() { return false; }
  // -1 the input ended (or Ctrl-C), 0 no complete line yet, 1 a line waits.
  virtual int read_line() { return 0; }
  // Forgets the streams without closing them.
  virtual void detach_io() {}
  virtual void close_io(bool, bool) {}
  virtual void replace_io(bool, cl_f *, cl_f *) {}
  virtual void print_banner() {}
  // A display console's element (null for every other console), and the
  // element letting go of it.
  virtual cl_hw *display_element() { return nullptr; }
  virtual void forget_element() {}
  // A display console gives its streams to a new command console, or to
  // another element's display (none: they are closed).
  virtual void return_to_console() {}
  virtual void attach_to_hw(cl_hw *) {}
  // 0 to go on, non-zero when the commander must delete the console.
  virtual int process_input(cl_cmdset *) { return 0; }
  virtual bool input_is_console() { return false; }
  virtual void print_prompt() {}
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
  virtual void set_prompt(const char *) {}
  // False while frozen by a run it cannot stop, or while suspended.
  virtual bool accepts_input();
  // Whether the console keeps the program running.
  virtual bool counted() { return keeps_alive != 0; }
  virtual void set_interactive(bool on) { set_flag(CONS_INTERACTIVE, on); }
  virtual bool is_interactive() { return get_flag(CONS_INTERACTIVE); }
  virtual bool is_frozen() { return get_flag(CONS_FROZEN); }
  virtual bool set_line_editing(bool) { return false; }
  virtual int input_fd() { return -1; }

  int keeps_alive = 0;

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
