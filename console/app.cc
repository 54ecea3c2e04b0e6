#include "console/app.h"

#include "console/commander.h"
#include "console/console.h"

cl_app::cl_app() : commander(nullptr), stdout_console(nullptr), quiet(0) {}

cl_app::~cl_app()
{
  delete commander;
  delete stdout_console;
}

int cl_app::console_printf(const char *format, ...)
{
  cl_console_base *con = commander ? commander->printing_console() : nullptr;
  if (!con)
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = con->vprintf(format, ap);
  va_end(ap);
  return n;
}
