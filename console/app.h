// The application: root of one framework instance.
#ifndef CONSOLE_APP_H
#define CONSOLE_APP_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_commander;
class cl_sim;
class cl_console_stdout;
class cl_options;
class cl_console_base;

class cl_app : public cl_base
{
public:
  cl_app();
  virtual ~cl_app();

  // Text on the console executing a command, else on the console frozen by
  // a running simulation, else nowhere.
  virtual int console_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // The same in a colour.
  virtual int console_cprintf(const char *color, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

  // The value of an expression text (0 when it gives none).
  virtual t_mem eval_expression(const chars &expr);
  // Runs the text as command lines on the commander's output console.
  virtual int exec_command(const chars &cmd);
  // The same on the given console.
  virtual void exec_command_on(const chars &cmd, cl_console_base *con);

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
  // -D debug output through the console: the Intel HEX loader's count line
  // goes to the console instead of standard output.
  uint8_t console_print;
  cl_sim *sim;
  // Cycles between input checks of the run loop and cycles executed, with
  // the cells that the controller publishes as "cperiod" and "ccyc".
  uint32_t period;
  uint32_t cyc;
  cl_mc32 period_cell;
  cl_mc32 cyc_cell;
  // The value of the last expression evaluated.
  uint32_t expression_result;
  // Evaluations under way: one started inside another keeps the outer
  // one's result.
  int eval_depth;
  // Program-wide trace switches; bit 0 writes each executed PC to "addr.txt".
  uint32_t trace;
};

#endif
