#include "console/app.h"

#include "console/commander.h"
#include "console/console.h"
#include "console/stream.h"
#include "framework/loaders.h"
#include "framework/options.h"

cl_app::cl_app()
  : commander(nullptr), stdout_console(nullptr), options(new cl_options("options")), quiet(0),
    console_print(0), sim(nullptr), period(0), cyc(0), expression_result(0), eval_depth(0),
    trace(0)
{
  // The framework opens program and symbol files through the console's
  // streams.
  file_io_opener = new_file_io;
  period_cell.init();
  cyc_cell.init();
}

cl_app::~cl_app()
{
  delete commander;
  delete stdout_console;
  options->free_all();
  delete options;
}

bool cl_app::bool_option(const char *option_name)
{
  cl_option *o = options->get_option(option_name);
  bool v = false;
  if (o)
    o->get_bool(&v);
  return v;
}

int cl_app::console_printf(const char *format, ...)
{
  if (!commander)
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = commander->vprintf(format, ap);
  va_end(ap);
  return n;
}

int cl_app::console_cprintf(const char *color, const char *format, ...)
{
  cl_console_base *con = commander ? commander->printing_console() : nullptr;
  if (!con)
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = con->color_vprintf(color, format, ap);
  va_end(ap);
  return n;
}
