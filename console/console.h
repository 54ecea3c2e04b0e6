// Consoles: where command lines come in and where everything the simulator
// prints goes.
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include <string>

#include "framework/console_base.h"
#include "framework/options.h"

class cl_app;
class cl_app_base;
class cl_cmd;

// The console's own "prompt" option, made by init with the application's
// value: a change sets the console's prompt.
class cl_prompt_option : public cl_optref
{
public:
  explicit cl_prompt_option(cl_console_base *the_console) : cl_optref(the_console), con(the_console) {}
  int init() override;
  void option_changed() override;
  cl_console_base *con;
};

// The console's own "debug" option: a change sets its debug flag.
class cl_debug_option : public cl_optref
{
public:
  explicit cl_debug_option(cl_console_base *the_console) : cl_optref(the_console), con(the_console) {}
  int init() override;
  void option_changed() override;
  cl_console_base *con;
};

// A console on an input and an output stream (both owned).
class cl_console : public cl_console_base
{
public:
  cl_console(cl_f *in, cl_f *out, cl_app_base *the_app);
  virtual ~cl_console();
  int init() override;

  cl_console_base *exec_file(const char *name) override;
  void redirect_output(const char *fname, const char *mode) override;
  void end_redirection() override;
  bool is_tty() override;
  bool input_at_eof() override;
  bool has_input() override;
  int read_line() override;
  cl_f *output() override { return redirect ? redirect : out; }
  cl_f *input() override { return in; }
  int input_fd() override;
  void detach_io() override;
  void close_io(bool close_in, bool close_out) override;
  void replace_io(bool close_old, cl_f *new_in, cl_f *new_out) override;
  void print_banner() override;
  int process_input(cl_cmdset *cmdset) override;
  bool input_is_console() override;
  void print_prompt() override;
  void set_prompt(const char *text) override;
  bool set_line_editing(bool on) override;

  // The line collected by read_line.
  const std::string &line() const { return lbuf; }

protected:
  cl_app *application();
  void update_commander();

  cl_f *in;
  cl_f *out;
  cl_f *redirect;
  cl_prompt_option *prompt_option = nullptr;
  cl_optref *null_prompt_option = nullptr;
  cl_debug_option *debug_option = nullptr;
  cl_cmd *last_command = nullptr;
  char last_ln = 0;
  std::string lbuf;
  chars prompt;
};

// Reads a command file on behalf of its parent, which sleeps meanwhile.
class cl_sub_console : public cl_console
{
public:
  cl_sub_console(cl_console_base *the_parent, cl_f *in, cl_f *out, cl_app_base *the_app);
  ~cl_sub_console() override;
  int init() override;

  cl_console_base *parent;
};

// A console on a listening socket: each accepted connection becomes a
// console of its own.
class cl_listen_console : public cl_console
{
public:
  cl_listen_console(int port, cl_app_base *the_app);
  // On a listening stream already made.
  cl_listen_console(cl_f *listener, cl_app_base *the_app);
  void print_banner() override {}
  bool set_line_editing(bool) override { return false; }
  int process_input(cl_cmdset *cmdset) override;
  // After a failed accept the connection waits a moment, so that the other
  // consoles are served meanwhile.
  bool has_input() override;
  virtual cl_console_base *new_console(cl_f *new_in, cl_f *new_out);

protected:
  double retry_at = 0;
};

// Output-only console on the process's standard output.
class cl_console_stdout : public cl_console_base
{
public:
  explicit cl_console_stdout(cl_app_base *the_app);
  virtual ~cl_console_stdout();
  int init() override;

  cl_console_base *exec_file(const char *name) override;
  bool is_tty() override { return true; }
  cl_f *output() override { return out; }
  cl_f *input() override { return nullptr; }

protected:
  cl_f *out;
};

// Output-only console that collects what is printed on it, trimmed of
// leading and trailing white space.
class cl_console_sout : public cl_console_base
{
public:
  explicit cl_console_sout(cl_app_base *the_app);
  int init() override;

  cl_f *output() override { return nullptr; }
  cl_f *input() override { return nullptr; }
  bool collects_output() override { return true; }
  int write(const char *buf, int count) override;
  int vprintf(const char *format, va_list ap) override;
  int color_vprintf(const char *color, const char *format, va_list ap) override;

  const char *get_text() { return text.c_str() ? text.c_str() : ""; }

protected:
  void trim();
  chars text;
};

#endif
