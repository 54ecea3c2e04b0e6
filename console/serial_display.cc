// The serial element's terminal display, its control menu and its
// listeners.
#include <cstdio>

#include "console/serial.h"
#include "console/stream.h"
#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/sim.h"
#include "framework/uc.h"

namespace {

// Prefers the simulation of the given controller and falls back to the application's. The result
// is null when neither exists, so callers test it before use.
cl_sim *the_sim(cl_uc *uc)
{
  if (uc && uc->sim)
    return uc->sim;
  return current_application ? current_application->sim : nullptr;
}

}  // namespace

// ------------------------------------------------------ cl_serial_listener

cl_serial_listener::cl_serial_listener(int aport, cl_app_base *the_app, cl_serial_hw *the_hw, int akind)
  : cl_listen_console(aport, the_app), kind(akind), hw(the_hw)
{
}

cl_serial_listener::~cl_serial_listener()
{
  if (hw)
    hw->listener_gone(this);
}

int cl_serial_listener::init()
{
  if (hw)
    set_name(chars("", "serial_listener_%s_%d\n", hw->get_name_or(hw->get_hw_name()), hw->number).c_str());
  return 0;
}

// The kind decides which streams are asked for: iport takes no output, oport takes no input, and
// port takes both. Opened streams are handed to the element. If a requested stream did not open,
// both are deleted and the next attempt is set 0.1 seconds ahead.
int cl_serial_listener::process_input(cl_cmdset *)
{
  cl_io *listener = dynamic_cast<cl_io *>(in);
  if (!listener || !hw || kind < 0 || kind > 2)
    return 0;
  cl_f *fin = nullptr, *fout = nullptr;
  listener->accept_connection(kind == oport ? nullptr : &fin, kind == iport ? nullptr : &fout);
  const bool ok = (kind == oport || (fin && fin->opened())) && (kind == iport || (fout && fout->opened()));
  if (!ok) {
    // Taken once it can be.
    delete fout;
    // On a two-way connection the input stream owns the descriptor and the output stream borrows
    // it, so the borrower is deleted first.
    delete fin;
    retry_at = host_seconds() + 0.1;
    return 0;
  }
  if (kind == port)
    hw->new_io(fin, fout);
  else if (kind == iport)
    hw->new_i(fin);
  else
    hw->new_o(fout);
  return 0;
}

// ------------------------------------------------------- the element's display

void cl_serial_hw::make_io()
{
  if (io)
    return;
  make_io_of_kind("serial");
  apply_terminal_mode();
}

// Takes over both streams, deleting them if no display could be made. The output goes in before
// the input because new_i prints its greeting through the display, and that text has to reach the
// new connection.
void cl_serial_hw::new_io(cl_f *fin, cl_f *fout)
{
  make_io();
  if (!io) {
    delete fout;
    delete fin;
    return;
  }
  new_o(fout);
  new_i(fin);
}

// A stream that goes while the kept one shares its descriptor hands the
// descriptor over: closing it would leave the kept stream on a number the
// next connection may get.
static void keep_shared_descriptor(cl_f *going, cl_f *kept)
{
  if (going && kept && going != kept && going->type == F_SOCKET && going->own && going->file_id >= 0 && going->file_id == kept->file_id) {
    kept->own = true;
    going->own = false;
  }
}

// A null stream detaches the input and keeps the current output.
void cl_serial_hw::new_i(cl_f *fin)
{
  make_io();
  if (!io) {
    delete fin;
    return;
  }
  if (io->input() != fin)
    keep_shared_descriptor(io->input(), io->output());
  io->replace_io(true, fin, io->output());
  if (!fin)
    return;
  apply_terminal_mode();
  if (fin->terminal) {
    io->terminal_reset();
    // Adding 96 turns a control code into its letter: code 1 becomes 97 and is shown as ^a.
    io->printf("%s[%d] terminal display, press ^%c to access control menu\n", get_hw_name(), number,
               int(cfg_get(2) & 0xFF) + 96);
  }
  // A connection that replaces one left in the menu starts with ordinary input.
  menu_mode = 0;
}

void cl_serial_hw::new_o(cl_f *fout)
{
  // Without a usable option r is false, which turns telnet handling on further down.
  const bool r = raw_ref && raw_ref->get_option() ? raw_ref->get_bool() : false;
  make_io();
  if (!io) {
    delete fout;
    return;
  }
  if (io->output() != fout)
    keep_shared_descriptor(io->output(), io->input());
  io->replace_io(true, io->input(), fout);
  if (!fout)
    return;
  // Raw bytes leave a socket unchanged.
  fout->set_raw_output(raw);
  const int t = fout->determine_type();
  if (t == 1 || t == 2)
    return;
  fout->set_telnet(!r);
  if (!r)
    io->terminal_reset();
}

int cl_serial_hw::proc_input()
{
  cl_f *fin = io ? io->input() : nullptr;
  if (!fin)
    return 1;
  if (!fin->at_eof()) {
    if (menu_mode == 'm')
      handle_menu_key(fin);
    else
      read_terminal_input(fin);
    return 1;
  }
  cl_f *fout = io->output();
  // When both directions use one descriptor, the end of input ends the output too. The output is
  // detached and deleted before the input; an output on another descriptor stays attached.
  if (fout && fout->file_id == fin->file_id) {
    io->replace_io(false, fin, nullptr);
    delete fout;
    fout = nullptr;
  }
  io->replace_io(false, nullptr, fout);
  delete fin;
  return 1;
}

// Passes at most one byte per call into input_char. A terminal with a menu key is read even while
// a byte is pending, so that the menu key still gets through; the price is that another byte
// arriving then is reported and dropped. Other input stays unread in the stream until the pending
// byte is gone.
int cl_serial_hw::read_terminal_input(cl_f *fin)
{
  const int e = int(cfg_get(2) & 0xFF);
  const bool flow = cfg_get(5) != 0, able = cfg_get(6) != 0;
  int k = 0;
  if (fin->terminal && e != 0) {
    if (fin->read(&k, 1) != 1)
      return 1;
    if (k == e) {
      menu_mode = 'm';
      print_control_menu();
      return 1;
    }
    if (input_pending) {
      fprintf(stderr, "%s[%d] Character %d queued for RX, skip %d\n", get_name_or(get_hw_name()), number,
              input_char, k);
      return 1;
    }
    // Bytes equal to skip_char are dropped until a different one is accepted, which clears
    // skip_char.
    if (skip_char != 0 && k == skip_char)
      return 1;
    input_char = uint8_t(k);
    input_pending = true;
    skip_char = 0;
    return 1;
  }
  // With flow set, a byte is taken only while cell 6 is nonzero. Taking one zeroes that cell, so
  // each further byte needs it set again.
  if (input_pending || (flow && !able))
    return 1;
  if (fin->read(&k, 1) != 1)
    return 1;
  if (skip_char != 0 && k == skip_char)
    return 1;
  input_char = uint8_t(k);
  input_pending = true;
  cfg_set(6, 0);
  skip_char = 0;
  return 1;
}

int cl_serial_hw::handle_menu_key(cl_f *fin)
{
  const int e = int(cfg_get(2) & 0xFF);
  cl_sim *sim = the_sim(uc);
  const bool running = sim && (sim->state & SIM_GO);
  int k = 0;
  if (fin->read(&k, 1) != 1 || menu_mode != 'm')
    return 1;
  // Cleared before the key is examined, so one key closes the menu whether or not it is known.
  menu_mode = 0;
  // Tested before the switch, so the menu key wins over a command with the same letter. With e =
  // 16, the values 112 'p', 80 'P' and 16 insert the key instead of stopping the simulation.
  if (k == e + 96 || k == e + 64 || k == e) {
    if (running && !input_pending) {
      input_char = uint8_t(e);
      input_pending = true;
      io->printf("^%c entered.\n", e + 96);
    } else
      io->printf("Control menu exited.\n");
    return 1;
  }
  switch (k) {
  // The small numbers are the control forms of the letters: 5 is 'e' (101) minus 96.
  case 5: case 'E': case 'e':
    io->printf("Control menu exited.\n");
    break;
  case 7: case 18: case 19: case 'G': case 'R': case 'S': case 'g': case 'r': case 's':
    if (sim)
      sim->start(nullptr, 0);
    io->printf("Simulation started.\n");
    break;
  case 14: case 'N': case 'n': {
    cl_hw *next = next_displayer();
    if (!next) {
      io->printf("No other displayer.\n");
      break;
    }
    // The screen is reset and cleared while the console still serves this element; after
    // attach_to_hw it belongs to the next one.
    io->terminal_reset();
    io->clear_screen();
    io->attach_to_hw(next);
    break;
  }
  case 15: case 'O': case 'o':
    io->printf("Closing terminal.\n");
    io->return_to_console();
    break;
  case 16: case 'P': case 'p':
    if (sim)
      sim->stop(110);
    io->printf("Simulation stopped.\n");
    break;
  case 17: case 'Q': case 'q':
    if (sim)
      sim->state |= SIM_QUIT;
    io->printf("Exit simulator.\n");
    break;
  // Upper case alone resets the CPU; 't' falls to the default and just closes the menu.
  case 'T':
    if (uc)
      uc->reset();
    io->printf("CPU reset.\n");
    break;
  default:
    io->printf("Control menu closed (%d).\n", k);
    break;
  }
  return 1;
}

void cl_serial_hw::print_control_menu()
{
  if (!io)
    return;
  const int e = int(cfg_get(2) & 0xFF);
  io->printf("\n");
  io->color_printf("ui_title", "Simulator control menu\n");
  io->color_printf("ui_mkey", " %c      ", e + 96);
  io->color_printf("ui_mitem", "Insert ^%c\n", e + 96);
  static const char *const items[][2] = {
    { " s,r,g  ", "Start simulation\n" }, { " p      ", "Stop simulation\n" },
    { " T      ", "Reset CPU\n" },        { " q      ", "Quit simulator\n" },
    { " o      ", "Close serial terminal\n" }, { " e      ", "Exit menu\n" },
    { " n      ", "Change display\n" },
  };
  for (const auto &item : items) {
    io->color_printf("ui_mkey", "%s", item[0]);
    io->color_printf("ui_mitem", "%s", item[1]);
  }
}
