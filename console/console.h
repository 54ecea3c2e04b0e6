// Consoles: where command lines come in and where everything the simulator
// prints goes.
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include "framework/console_base.h"

class cl_app_base;

// A console on an input and an output stream (both owned).
class cl_console : public cl_console_base
{
public:
  cl_console(cl_f *in, cl_f *out, cl_app_base *the_app);
  virtual ~cl_console();

  cl_f *output() override { return redirect ? redirect : out; }
  cl_f *input() override { return in; }
  void redirect_output(const char *fname, const char *mode) override;
  void end_redirection() override;
  void detach_io() override;

protected:
  cl_f *in;
  cl_f *out;
  cl_f *redirect;
};

// Output-only console on the process's standard output.
class cl_console_stdout : public cl_console_base
{
public:
  explicit cl_console_stdout(cl_app_base *the_app);
  virtual ~cl_console_stdout();
  int init() override;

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
