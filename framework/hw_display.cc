// The terminal display of a hardware element: a menu, the run state and
// the simulated time on an ANSI terminal, with keys that run, stop, step
// and reset the simulation or pass the terminal on.
#include <cstring>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/hw.h"
#include "framework/sim.h"
#include "framework/stream.h"
#include "framework/uc.h"

// Gives a hardware element a display on a console that is made on first use. Streams handed to
// new_io, new_i or new_o replace those of the console; proc_input then takes one key per call and
// passes it to handle_key, which acts on the simulator or gives the terminal away. The frame fills
// rows 1 to 3 and is drawn after a clear, while update_display rewrites the element's text from
// row 4 and lets draw_status repaint run state and time when they differ from drawn_run and
// drawn_time.
cl_app_base *cl_hw::display_app()
{
  if (uc && uc->sim && uc->sim->app)
    return uc->sim->app;
  return current_application;
}

void cl_hw::refresh_display() { update_display(false); }

void cl_hw::make_io() { make_io_of_kind("plain"); }

// Works at most once: with io set, or without a commander or maker, it leaves io as it was, so
// callers test io afterwards.
void cl_hw::make_io_of_kind(const char *kind)
{
  if (io)
    return;
  cl_app_base *a = display_app();
  cl_commander_base *cmd = a ? a->get_commander() : nullptr;
  if (!cmd || !a->hw_io_maker)
    return;
  cl_console_base *c = a->hw_io_maker(a, this, kind);
  if (!c)
    return;
  c->set_name(chars("", "%s[%d]", hwname.c_str(), number).c_str());
  c->set_flag(CONS_NOWELCOME, true);
  io = c;
  cmd->add_console(c);
}

void cl_hw::new_io(cl_f *input, cl_f *output)
{
  make_io();
  if (!io)
    return;
  // The reset has to go out while the old output is still attached; the clear and the frame below
  // reach the new one.
  io->terminal_reset();
  io->replace_io(true, input, output);
  if (input) {
    // Key by key, without echo; what was being edited still counts.
    input->interactive(nullptr);
    input->flush_line();
    input->set_echo(nullptr);
  }
  io->clear_screen();
  draw_frame();
}

void cl_hw::new_i(cl_f *input)
{
  make_io();
  if (!io)
    return;
  new_io(input, io->output());
  if (input)
    input->set_escape(true);
}

void cl_hw::new_o(cl_f *output)
{
  make_io();
  if (!io)
    return;
  io->terminal_reset();
  io->replace_io(true, io->input(), output);
  io->clear_screen();
  draw_frame();
}

// At the end of the input the element closes both streams: nothing else
// holds them once the display took them. The console stays.
int cl_hw::proc_input()
{
  if (!io || !io->input())
    return 0;
  cl_f *in = io->input();
  if (in->at_eof()) {
    io->close_io(true, true);
    return 1;
  }
  int key = 0;
  if (in->read_char(&key) != 1)
    return 0;
  return handle_key(key) ? 1 : 0;
}

bool cl_hw::handle_key(int key)
{
  if (!io)
    return false;
  cl_console_base *con = io;
  // Row 3 is blanked before the key is looked at, so a message never trails a longer earlier one.
  con->goto_xy(1, 3);
  con->printf("\033[K");
  cl_sim *sim = uc ? uc->sim : nullptr;
  // The codes are control characters, numbered by the letter's place in the alphabet: 19 is ^s, 20
  // is ^t.
  switch (key) {
  case 7: case 18: case 19:
    if (sim) {
      sim->start_or_stop(110);
      con->printf("%s", sim->running() ? "Simulation started." : "Simulation stopped.");
    }
    return true;
  case 12:
    con->clear_screen();
    draw_frame();
    // Forced, because the cleared screen lost values that drawn_run and drawn_time still count as
    // shown.
    update_display(true);
    return true;
  case 14: {
    cl_hw *e = next_displayer();
    if (!e) {
      con->printf("No other displayer.");
      return true;
    }
    con->terminal_reset();
    con->clear_screen();
    con->attach_to_hw(e);
    return true;
  }
  case 15:
    con->printf("Closing display.");
    con->terminal_reset();
    con->clear_screen();
    con->return_to_console();
    return true;
  case 16:
    if (sim)
      sim->step();
    return true;
  case 17:
    if (sim)
      sim->state |= SIM_QUIT;
    con->printf("Exit simulator.");
    con->terminal_reset();
    return true;
  case 20:
    if (uc)
      uc->reset();
    con->printf("CPU reset.");
    return true;
  default:
    return false;
  }
}

void cl_hw::update_display(bool force)
{
  if (!io)
    return;
  io->hide_cursor();
  io->goto_xy(1, 4);
  io->set_color("answer");
  print_info(io);
  draw_status(force);
  io->show_cursor();
}

void cl_hw::draw_status(bool force)
{
  if (!io)
    return;
  cl_sim *sim = uc ? uc->sim : nullptr;
  int r = sim && (sim->state & SIM_GO) ? 1 : 0;
  if (r != drawn_run || force) {
    io->goto_xy(66, 1);
    if (r)
      io->color_printf("ui_run", "%s", "Run ");
    else
      io->color_printf("ui_stop", "%s", "Stop");
    drawn_run = r;
  }
  double seconds = uc && uc->ticks ? uc->ticks->time : 0.0;
  // Fractions are cut off: 1.2345 s shows as 1234 ms.
  unsigned int t = (unsigned int)(seconds * 1000);
  if (t == drawn_time && !force)
    return;
  // Column 28 directly follows the label from draw_frame: on row 2 the menu item takes 21 columns
  // and the label 6.
  io->goto_xy(28, 2);
  io->color_printf("ui_time", "%u ms", t);
  // A time that went back may have fewer digits; the blanks wipe the rest of the longer one.
  if (t < drawn_time)
    io->printf("%s", "                ");
  drawn_time = t;
}

void cl_hw::draw_frame()
{
  if (!io)
    return;
  static const char *const menu[][2] = {
    { "[^s] ", "Start/stop  " }, { "[^t] ", "reseT  " }, { "[^q] ", "Quit  " },
    { "[^o] ", "clOse  " },      { "[^l] ", "redraw\n" }, { "[^n] ", "chaNge display  " },
  };
  io->goto_xy(1, 1);
  for (const auto &item : menu) {
    io->color_printf("ui_mkey", "%s", item[0]);
    io->color_printf("ui_mitem", "%s", item[1]);
    // A raw line takes the line end without a carriage return.
    if (item[1][strlen(item[1]) - 1] == '\n')
      io->goto_xy(1, 2);
  }
  io->color_printf("ui_label", "%s", "Time: ");
  io->goto_xy(66, 2);
  io->color_printf("ui_title", "%-13s", chars("", "%s[%d]", hwname.c_str(), number).c_str());
  io->goto_xy(1, 3);
  io->set_color("answer");
  io->printf("\033[2K");
  io->printf("\033[0J");
  io->printf("\n");
}

cl_hw *cl_hw::next_displayer()
{
  if (!uc || !uc->hws)
    return nullptr;
  return uc->hws->next_displayer(this);
}

cl_hw *cl_hws::next_displayer(cl_hw *element)
{
  int at;
  if (!find_index(element, &at))
    return nullptr;
  // Starting at 1 and stopping below count leaves out the element itself: with 4 elements and at
  // 2, the order is 3, 0, 1.
  for (int k = 1; k < count; k++) {
    cl_hw *h = hw_at((at + k) % count);
    h->make_io();
    cl_console_base *c = h->get_io();
    if (c && !c->input() && !c->output())
      return h;
  }
  return nullptr;
}
