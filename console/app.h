// The application: root of one framework instance. It owns the options, the
// command-line state, the command set, the standard-output console, the
// commander with all consoles, and the simulator.
#ifndef CONSOLE_APP_H
#define CONSOLE_APP_H

#include <cstdint>

#include "console/stream_keys.h"
#include "framework/app_base.h"

class cl_cmdset;
class cl_commander;
class cl_console_stdout;
class cl_sim;

// Version of the framework, printed by -v and the help.
extern const char *const framework_version;

class cl_app : public cl_app_base
{
public:
  cl_app();
  virtual ~cl_app();

  using cl_app_base::init;
  virtual int init(int argc, const char *const *argv);
  // Runs the configuration console, if any, to its end.
  virtual void process_pending_input();
  virtual void load_input_files();
  virtual void run_startup_command();
  virtual void open_hw_displays();
  virtual int check_start_options();
  // The main loop; the process's exit value.
  virtual int run();
  // One pass while running or stopped; non-zero ends the loop.
  virtual int step_and_poll();
  virtual int idle_step();
  virtual void reset_terminal_colors();
  // Settings from the command line; 0, or 4 when -k found no peer.
  virtual int process_arguments(int argc, const char *const *argv);

  uint32_t eval_expression(const chars &expr) override;
  int exec_command(const chars &cmd) override;
  void exec_command_on(const chars &cmd, cl_console_base *con) override;

  // Adds the application-level commands; the set of this step is empty.
  virtual void make_command_set(cl_cmdset *cmdset);
  // Fills the registry with the application's options.
  virtual int make_options();

  // The commander as the console side made it.
  cl_commander *console_commander();

  cl_chars_list *in_files;   // "input files"
  cl_chars_list *in_specs;   // "input specs": the i-th belongs to the i-th file
  cl_cmdset *cmdset;
  chars startup_command;     // -e commands, each followed by ";"
  // -D sub-options.
  uint8_t no_welcome;
  uint8_t hide_echo;
  uint8_t show_input;
  uint8_t cpu_speed;
  // -m: the loop returns the controller's quit value.
  uint8_t main_value;
  int debugger_port;         // -d; 0 means none
  // -U: kind 4 and the UART number; number -1 means no request.
  int display_kind;
  int display_number;
  chars display_text;        // -u
  // -k: the port of the obsolete serial listener, 0 when not given, and
  // the streams of its connection until the serial element takes them.
  int serial_port;
  bool serial_port_seen;
  cl_stream_keys stream_keys;
  // Evaluations under way: one started inside another keeps the outer
  // one's result.
  int eval_depth = 0;

private:
  // Option setters with the application as creator; a missing option is
  // reported and skipped.
  void set_bool(const char *name, bool v);
  void set_int(const char *name, int v);
  void set_text(const char *name, const char *v);
  void set_double(const char *name, double v);
  void print_help();
  void debug_suboptions(char *list, bool *colors_forced);
  void interface_suboptions(char *list);
  void serial_suboptions(char *list);
  void color_list(char *list);
  void light_theme();
  void port_option(const char *name, const char *help, int port);

protected:
  // Refreshes the elements' displays when a controller exists.
  void refresh_hw_displays();
};

// The DA660 application: an idle pass sleeps 1 ms from the start.
class xt_app : public cl_app
{
public:
  xt_app() {}
  ~xt_app() override;
  int idle_step() override;
};

// A holder object attached to the simulator; its list "ifs of a gui" stays
// empty in this system.
class cl_gui : public cl_base
{
public:
  explicit cl_gui(cl_sim *asim);
  ~cl_gui() override;
  // The entry of the list whose object is the given one, or null.
  virtual cl_base *interface_of(void *object);

  cl_sim *sim;
  cl_list *ifs;
};

// One entry of a gui's list.
class cl_gui_if : public cl_base
{
public:
  void *object = nullptr;
};

#endif
