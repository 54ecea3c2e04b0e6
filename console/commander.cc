/*
 * Opens the consoles that the options ask for and passes input to them. init adds listeners, a
 * terminal or file console and the configuration file's console to cons. update_active then
 * derives two stream lists from cons, which input_avail and poll_console_events walk, while
 * proc_input goes through cons itself and serves one console per call. While an exclusive console
 * is set, the others are passed over. The lists only borrow their streams, so they must be rebuilt
 * whenever a console's input changes.
 */
#include "console/commander.h"

#include <cstdio>
#include <unistd.h>

#include "console/app.h"
#include "console/rgdb.h"
#include "console/stream.h"
#include "platform/descriptors.h"

cl_commander::cl_commander(cl_app_base *the_app, cl_cmdset *acmdset)
  : cl_commander_base(the_app, acmdset), active_inputs(new cl_list(10, 5, "active_inputs")),
    check_list(new cl_list(10, 5, "check_list"))
{
}

cl_commander::~cl_commander()
{
  // Consoles go first, while the lists still exist: a sub-console's destructor calls back into the
  // commander to reactivate its parent.
  delete_all_consoles();
  delete active_inputs;
  active_inputs = nullptr;
  delete check_list;
  check_list = nullptr;
  delete console_on_option;
  delete config_file_option;
  delete default_port_option;
  delete port_number_option;
}

static cl_optref *bound(cl_base *owner, const char *name)
{
  // The caller owns the reference; the destructor deletes the four made in init.
  cl_optref *r = new cl_optref(owner);
  r->rebind(name);
  return r;
}

// Answers go where they can come back to the user: the null device to
// itself, a terminal to its own name opened again, anything else (a file,
// a pipe) to standard output.
cl_console *cl_commander::console_on(const char *name)
{
  cl_f *in = new_file_io(name, "r");
  if (!in->opened()) {
    fprintf(stderr, "Can not open %s\n", name);
    delete in;
    return nullptr;
  }
  cl_f *out;
  if (descriptor_is_null_device(in->file_id))
    out = new_file_io("/dev/null", "w");
  else if (in->type == F_SERIAL || in->type == F_CONSOLE) {
    // The terminal is opened a second time, so input and output are separate objects and both need
    // deleting on failure.
    out = new_file_io(name, "w");
    if (!out->opened()) {
      fprintf(stderr, "Can not open %s\n", name);
      delete out;
      delete in;
      return nullptr;
    }
  } else
    out = new_fd_io(STDOUT_FILENO, "w");
  return new cl_console(in, out, app);
}

int cl_commander::init()
{
  console_on_option = bound(this, "console_on");
  config_file_option = bound(this, "config_file");
  default_port_option = bound(this, "default_port");
  port_number_option = bound(this, "port_number");
  set_name("Commander");
  if (!active_inputs)
    active_inputs = new cl_list(10, 5, "active_inputs");
  if (!check_list)
    check_list = new cl_list(10, 5, "check_list");
  cl_app *a = dynamic_cast<cl_app *>(app);

  cl_console_base *default_listener = nullptr;
  if (default_port_option->get_option()) {
    int port = default_port_option->get_int();
    if (port >= 1000) {
      // The listener is opened before a console is built on it, so a port that cannot be opened is
      // dropped without a message and startup goes on.
      cl_f *l = new_listener_io(port);
      if (!l->opened())
        delete l;
      else {
        cl_listen_console *lc = new cl_listen_console(l, app);
        add_console(lc);
        // cl_console::init stores -1 in this field, so the 0 has to be written after it has run.
        lc->keeps_alive = 0;
        default_listener = lc;
      }
    }
  }

  if (port_number_option->get_option())
    add_console(new cl_listen_console(port_number_option->get_int(), app));

  if (cl_app *a = dynamic_cast<cl_app *>(app); a && a->debugger_port > 0)
    add_console(new cl_rgdb_listener(a->debugger_port, app, app->sim));

  const char *con_on = console_on_option->get_option() ? console_on_option->get_string() : nullptr;
  if (con_on && *con_on) {
    // A lone "-" selects standard input and output instead of a file name.
    if (con_on[0] == '-' && con_on[1] == 0) {
      cl_f *in = new_fd_io(STDIN_FILENO, "r");
      cl_f *out = new_fd_io(STDOUT_FILENO, "w");
      in->interactive(out);
      cl_console *c = new cl_console(in, out, app);
      if (in->terminal)
        c->set_interactive(true);
      add_console(c);
      standard_console = c;
    } else if (cl_console *c = console_on(con_on))
      add_console(c);
  }

  // Standard input is the fallback when nothing else was opened. The default listener does not
  // count: alone it gives 1 == 1 and the fallback opens, but with a second listener 2 != 1 and it
  // does not.
  if (cons->count == (default_listener ? 1 : 0)) {
    cl_f *in = new_fd_io(STDIN_FILENO, "r");
    cl_f *out = new_fd_io(STDOUT_FILENO, "w");
    if (!a || !a->hide_echo)
      in->interactive(out);
    cl_console *c = new cl_console(in, out, app);
    if (in->terminal)
      c->set_interactive(true);
    if (a && a->show_input)
      c->set_flag(CONS_ECHO, true);
    add_console(c);
    standard_console = c;
  }

  const char *cfg = config_file_option->get_option() ? config_file_option->get_string() : nullptr;
  if (cfg && *cfg) {
    cl_f *in = new_file_io(cfg, "r");
    if (!in->opened()) {
      fprintf(stderr, "Error opening cfg file: %s\n", cfg);
      delete in;
    } else {
      cl_console *c = new cl_console(in, new_fd_io(STDERR_FILENO, "w"), app);
      c->set_flag(CONS_NOWELCOME | CONS_ECHO, true);
      // Keeps the other consoles waiting until the configuration commands have been read; at end
      // of file proc_input deletes this console.
      exclusive_console = c;
      add_console(c);
    }
  }
  return 0;
}

void cl_commander::check_exclusive()
{
  int i;
  // The pointer may belong to a console already deleted, so it is looked up in the list and not
  // followed.
  if (exclusive_console && !cons->find_index(exclusive_console, &i))
    exclusive_console = nullptr;
}

void cl_commander::update_active()
{
  if (!active_inputs || !check_list)
    return;
  // Resetting the count empties the list without deleting the streams, which belong to the
  // consoles.
  active_inputs->count = 0;
  check_list->count = 0;
  check_exclusive();
  for (int i = 0; i < cons->count; i++) {
    cl_console_base *c = static_cast<cl_console_base *>(cons->at(i));
    if (!c || (exclusive_console && c != exclusive_console))
      continue;
    cl_f *s = c->input();
    if (!s || s->file_id < 0)
      continue;
    if (c->accepts_input())
      active_inputs->add(s);
    // Independent of accepts_input: a console window still needs its events polled while its
    // console takes no commands.
    if (c->input_is_console())
      check_list->add(s);
  }
}

bool cl_commander::input_avail()
{
  if (!active_inputs)
    return false;
  for (int i = 0; i < active_inputs->count; i++) {
    cl_f *s = static_cast<cl_f *>(active_inputs->at(i));
    // End of file counts as available input, alongside waiting data.
    if (s->input_ready() || s->at_eof())
      return true;
  }
  return false;
}

bool cl_commander::proc_input()
{
  check_exclusive();
  for (int i = 0; i < cons->count; i++) {
    cl_console_base *c = static_cast<cl_console_base *>(cons->at(i));
    if (!c || (exclusive_console && c != exclusive_console))
      continue;
    if (!c->accepts_input() || !c->input() || !c->has_input())
      continue;
    actual_console = c;
    int r = c->process_input(cmdset);
    // A nonzero result means the console is finished.
    if (r)
      delete_console(c);
    actual_console = nullptr;
    // Returns after one console because deleting it changes the list being walked. The result is
    // true once no consoles are counted, not when input was handled.
    return count_consoles() == 0;
  }
  return false;
}

void cl_commander::poll_console_events()
{
  if (!check_list)
    return;
  for (int i = 0; i < check_list->count; i++)
    static_cast<cl_f *>(check_list->at(i))->poll_console_events();
}
