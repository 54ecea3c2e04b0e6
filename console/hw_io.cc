#include "console/hw_io.h"

#include <cctype>
#include <cstring>

#include "console/serial.h"
#include "console/stream.h"
#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/hw.h"

cl_hw_io::cl_hw_io(cl_hw *element, cl_app_base *the_app)
  : cl_console(nullptr, nullptr, the_app), hw(element)
{
}

// The element forgets a console that goes first.
cl_hw_io::~cl_hw_io()
{
  if (hw && hw->io == this)
    hw->io = nullptr;
  hw = nullptr;
}

int cl_hw_io::init()
{
  set_flag(CONS_NOWELCOME, true);
  return 0;
}

int cl_port_io::init()
{
  set_flag(CONS_NOWELCOME, true);
  return 0;
}

bool cl_hw_io::counted() { return in && in->terminal; }

// Without an element a key is only reported; the end of that input closes
// the streams, so that it is not served for ever.
int cl_hw_io::process_input(cl_cmdset *)
{
  if (hw) {
    hw->proc_input();
    return 0;
  }
  if (!in)
    return 0;
  if (in->at_eof()) {
    close_io(true, true);
    return 0;
  }
  int c = 0;
  if (in->read_char(&c) != 1)
    return 0;
  printf("Unhandled hwio command: %c %d 0x%02x\n", c >= 0 && c < 256 && isprint(c) ? c : '?', c,
         unsigned(c));
  return 0;
}

void cl_hw_io::return_to_console()
{
  cl_commander_base *cmd = app ? app->get_commander() : nullptr;
  if (in && out && cmd) {
    cl_f *i = in, *o = out;
    detach_io();
    i->interactive(o);
    cl_console *con = new cl_console(i, o, app);
    if (i->terminal)
      con->set_interactive(true);
    cmd->add_console(con);
    return;
  }
  // Streams that no console takes are closed: nothing else holds them.
  close_io(true, true);
}

void cl_hw_io::attach_to_hw(cl_hw *element)
{
  cl_f *i = in, *o = out;
  if (element && element == hw) {
    hw->new_io(i, o);
    return;
  }
  if (element) {
    detach_io();
    element->new_io(i, o);
    if (element->get_io())
      return;
    in = i;
    out = o;
  }
  close_io(true, true);
}

cl_console_base *new_hw_io(cl_app_base *app, cl_hw *element, const char *kind)
{
  if (!kind || strcmp(kind, "plain") == 0)
    return new cl_hw_io(element, app);
  if (strcmp(kind, "port") == 0)
    return new cl_port_io(element, app);
  if (strcmp(kind, "serial") == 0)
    return new cl_serial_io(element, app);
  return nullptr;
}
