#include "console/console.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "console/app.h"
#include "framework/commander_base.h"
#include "console/stream.h"

// ------------------------------------------------------------ cl_console

cl_console::cl_console(cl_f *ain, cl_f *aout, cl_app_base *the_app)
  : cl_console_base(the_app), in(ain), out(aout), redirect(nullptr)
{
}

void cl_console::redirect_output(const char *fname, const char *mode)
{
  delete redirect;
  redirect = new_file_io(fname, mode);
  set_flag(CONS_REDIRECTED, true);
}

void cl_console::end_redirection()
{
  delete redirect;
  redirect = nullptr;
  set_flag(CONS_REDIRECTED, false);
}

void cl_console::detach_io()
{
  in = out = redirect = nullptr;
  if (cl_commander_base *c = app ? app->get_commander() : nullptr)
    c->update_active();
}

cl_console::~cl_console()
{
  delete redirect;
  if (out != in)
    delete out;
  delete in;
}

// ----------------------------------------------------- cl_console_stdout

cl_console_stdout::cl_console_stdout(cl_app_base *the_app)
  : cl_console_base(the_app), out(new_file_io("-", "w"))
{
}

cl_console_stdout::~cl_console_stdout() { delete out; }

int cl_console_stdout::init()
{
  set_flag(CONS_NOWELCOME, true);
  set_flag(CONS_INTERACTIVE, false);
  return 0;
}

// ------------------------------------------------------- cl_console_sout

cl_console_sout::cl_console_sout(cl_app_base *the_app) : cl_console_base(the_app) {}

int cl_console_sout::init()
{
  set_flag(CONS_NOWELCOME, true);
  set_flag(CONS_INTERACTIVE, false);
  return 0;
}

void cl_console_sout::trim()
{
  const char *t = text.c_str();
  if (!t)
    return;
  const char *b = t;
  while (*b && isspace((unsigned char)*b))
    b++;
  const char *e = t + strlen(t);
  while (e > b && isspace((unsigned char)e[-1]))
    e--;
  if (b == t && *e == 0)
    return;
  text = chars(text.substr(int(b - t), int(e - b)));
}

int cl_console_sout::write(const char *buf, int count)
{
  int n = 0;
  while (n < count && buf[n])
    n++;
  char *part = static_cast<char *>(malloc(size_t(n) + 1));
  memcpy(part, buf, size_t(n));
  part[n] = 0;
  text.append(part);
  free(part);
  trim();
  return n;
}

int cl_console_sout::vprintf(const char *format, va_list ap)
{
  char *formatted = alloc_vprintf(format, ap);
  if (!formatted)
    return 0;
  int n = int(strlen(formatted));
  text.append(formatted);
  free(formatted);
  trim();
  return n;
}

int cl_console_sout::color_vprintf(const char *, const char *format, va_list ap)
{
  return vprintf(format, ap);
}
