/*
 * Sets up and takes down one framework instance, and looks up entries in a gui's list by their
 * object. The constructor fills in the defaults and the framework's factory hooks; init makes the
 * options, lets the arguments set them, and then creates the command set, the standard-output
 * console and the commander, which is given that set. The destructor removes the simulator first,
 * then the commander, and the command set and lists after them.
 */
#include "console/app.h"

#include "console/cmd.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/hw_io.h"
#include "console/simif.h"
#include "console/stream.h"
#include "framework/cells.h"
#include "framework/loaders.h"
#include "framework/sim.h"

const char *const framework_version = "0.9.12";

cl_app::cl_app()
  : in_files(new cl_chars_list(2, 2, "input files")),
    in_specs(new cl_chars_list(2, 2, "input specs")), cmdset(nullptr), no_welcome(0),
    hide_echo(0), show_input(0), cpu_speed(0), main_value(0), debugger_port(0),
    display_kind(0), display_number(-1), serial_port(0), serial_port_seen(false)
{
  // A start time that is already set is kept; cl_app::idle_step measures its first two seconds
  // from it.
  if (framework_start_time == 0)
    framework_start_time = host_seconds();
  seed_random_words(0);
  // The framework opens program and symbol files through the console's
  // streams.
  file_io_opener = new_file_io;
  hw_maker = new_console_hw;
  hw_io_maker = new_hw_io;
}

cl_app::~cl_app()
{
  remove_simulator();
  delete commander;
  commander = nullptr;
  delete cmdset;
  in_files->free_all();
  delete in_files;
  in_specs->free_all();
  delete in_specs;
  if (current_application == this)
    current_application = nullptr;
}

int cl_app::init(int argc, const char *const *argv)
{
  if (!has_nonempty_name())
    set_name("application");
  debugger_port = 0;
  // The options have to exist before the arguments are read, because the setters only warn about a
  // missing one.
  make_options();
  process_arguments(argc, argv);
  cmdset = new cl_cmdset();
  make_command_set(cmdset);

  cl_console_stdout *con = new cl_console_stdout(this);
  con->init();
  stdout_console = con;
  con->set_color("command");

  cl_commander *c = new cl_commander(this, cmdset);
  commander = c;
  c->init();
  return 0;
}

cl_commander *cl_app::console_commander() { return static_cast<cl_commander *>(commander); }


// ------------------------------------------------------------------ xt_app

xt_app::~xt_app() {}

// ------------------------------------------------------------------ cl_gui

cl_gui::cl_gui(cl_sim *asim) : sim(asim), ifs(new cl_list(2, 2, "ifs of a gui")) {}

cl_gui::~cl_gui()
{
  ifs->free_all();
  delete ifs;
}

cl_base *cl_gui::interface_of(void *object)
{
  if (!object)
    return nullptr;
  for (int i = 0; i < ifs->count; i++) {
    cl_gui_if *e = static_cast<cl_gui_if *>(ifs->at(i));
    // Null entries are passed over, and the first match wins.
    if (e && e->object == object)
      return e;
  }
  return nullptr;
}
