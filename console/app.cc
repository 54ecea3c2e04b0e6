#include "console/app.h"

#include "console/stream.h"
#include "framework/loaders.h"

cl_app::cl_app()
{
  // The framework opens program and symbol files through the console's
  // streams.
  file_io_opener = new_file_io;
}

cl_app::~cl_app() {}

uint32_t cl_app::eval_expression(const chars &) { return 0; }

int cl_app::exec_command(const chars &) { return 0; }

void cl_app::exec_command_on(const chars &, cl_console_base *) {}
