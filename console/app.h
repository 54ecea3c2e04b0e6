// The application: root of one framework instance.
#ifndef CONSOLE_APP_H
#define CONSOLE_APP_H

#include <cstdint>

#include "framework/base.h"

class cl_commander;
class cl_console_stdout;
class cl_options;

class cl_app : public cl_base
{
public:
  cl_app();
  virtual ~cl_app();

  // Text on the console executing a command, else on the console frozen by
  // a running simulation, else nowhere.
  virtual int console_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));

  cl_commander *get_commander() { return commander; }
  cl_options *get_options() { return options; }
  // The value of the application's boolean option of that name; false when
  // there is none.
  bool bool_option(const char *option_name);
  bool is_quiet() const { return quiet != 0; }

  cl_commander *commander;
  cl_console_stdout *stdout_console;
  cl_options *options;   // "options": limit 2, delta 2, duplicates allowed
  uint8_t quiet;
};

#endif
