/*
 * Holds the process-wide application state and the base object through which the framework reaches
 * its simulator, consoles and options. Printing goes through the commander, which picks the
 * console, and yields 0 while there is no commander. Option access goes by name through the
 * options list, with an empty or false result when the name is missing. The object owns its
 * simulator, commander, standard console and options, and deletes them in that order.
 */
#include "framework/app_base.h"

#include <cstdarg>
#include <cstring>

#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/errors.h"
#include "framework/options.h"
#include "framework/sim.h"

cl_app_base *current_application = nullptr;
double framework_start_time = 0;
bool debug_trace = false;
uint32_t trace_word = 0;

cl_app_base::cl_app_base()
  : hw_maker(nullptr), hw_io_maker(nullptr), commander(nullptr), stdout_console(nullptr), options(new cl_options("options")), quiet(0),
    console_print(0), sim(nullptr), period(0), cyc(0), expression_result(0)
{
  period_cell.init();
  cyc_cell.init();
  // The error classes exist before any work of the program.
  init_error_classes();
}

cl_app_base::~cl_app_base()
{
  // The simulator goes first, while the commander, consoles and options still exist for its
  // destructor. The qualified name states that no subclass override runs from here.
  cl_app_base::remove_simulator();
  delete commander;
  delete stdout_console;
  // Deleting a list frees only its array, so the entries are freed beforehand.
  options->free_all();
  delete options;
}

void cl_app_base::set_simulator(cl_sim *simulator)
{
  // Passing the simulator already held must not delete it, hence the second test.
  if (sim && sim != simulator)
    remove_simulator();
  sim = simulator;
}

void cl_app_base::remove_simulator()
{
  cl_sim *s = sim;
  // Cleared before the delete, so code reached from the simulator's destructor sees no simulator
  // instead of a half-destroyed one.
  sim = nullptr;
  delete s;
}

int cl_app_base::console_printf(const char *format, ...)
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

int cl_app_base::console_cprintf(const char *color, const char *format, ...)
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

int cl_app_base::debug_printf(const char *format, ...)
{
  if (!commander)
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = commander->debug_vprintf(format, ap);
  va_end(ap);
  return n;
}

chars cl_app_base::option_text(const char *option_name)
{
  chars text;
  cl_option *o = options ? options->get_option(option_name) : nullptr;
  char *s = nullptr;
  // Only a text value is read as a text: the other kinds share its storage.
  if (o && (strcmp(o->get_type_name(), "string") == 0 || o->owns_text()))
    o->get_string(&s);
  if (s && *s)
    text = s;
  return text;
}

void cl_app_base::set_option_text(const char *option_name, const char *text)
{
  if (cl_option *o = options ? options->get_option(option_name) : nullptr)
    o->set_value_text(text);
}

bool cl_app_base::bool_option(const char *option_name)
{
  cl_option *o = options ? options->get_option(option_name) : nullptr;
  // Preset, so a missing option reads as false.
  bool v = false;
  if (o)
    o->get_bool(&v);
  return v;
}

bool cl_app_base::force_colors() { return bool_option("force_colors"); }

bool cl_app_base::black_and_white() { return bool_option("black_and_white"); }
