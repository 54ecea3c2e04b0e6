// A console whose output is a temporary file, read back as text: exact
// bytes, no colours (no terminal).
#ifndef CONSOLE_TESTS_TEST_CONSOLE_H
#define CONSOLE_TESTS_TEST_CONSOLE_H

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/stream.h"

struct file_console
{
  explicit file_console(cl_app *app)
    : file(tmpfile()), console(new cl_console(nullptr, new_fd_io(fileno(file), "w"), app)) {}
  ~file_console()
  {
    delete console;
    fclose(file);
  }
  // Everything printed so far; clears it when asked.
  std::string text(bool clear = true)
  {
    std::string s;
    fflush(file);
    rewind(file);
    int c;
    while ((c = fgetc(file)) != EOF)
      s += char(c);
    if (clear) {
      if (ftruncate(fileno(file), 0) != 0)
        s += "<truncate failed>";
      rewind(file);
    }
    return s;
  }
  FILE *file;
  cl_console *console;
};

#endif
