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

