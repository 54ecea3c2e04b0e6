// The application's main loop and its start-up steps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/app.h"
#include "console/commander.h"
#include "console/console.h"
#include "framework/hw.h"
#include "framework/options.h"
#include "framework/sim.h"
#include "framework/uc.h"

// The conditions are tested again after each call, so the wait also ends when a command gives up
// the exclusive console.
void cl_app::process_pending_input()
{
  // The configuration console is run to its end before anything else; a
  // console without waiting input ends the wait.
  while (commander && commander->exclusive_console && commander->input_avail())
    commander->proc_input();
}

void cl_app::load_input_files()
{
  cl_uc *uc = sim ? sim->uc() : nullptr;
  if (!uc)
    return;
  bool loaded = false;
  for (int i = 0; i < in_files->count; i++) {
    const char *file = in_files->chars_at(i)->c_str();
    chars *spec = i < in_specs->count ? in_specs->chars_at(i) : nullptr;
    if (!spec || spec->empty()) {
      if (uc->read_file(chars(file ? file : ""), nullptr, false) >= 0)
        loaded = true;
      continue;
    }
    // Qualifiers in the file name give way to those of -i: "prog.hex@xram" with the list
    // "@rom:0x100,#0-5" reads "prog.hex@rom:0x100" and then "prog.hex#0-5".
    std::string bare(file ? file : "");
    for (char cut : { '@', ':', '#' })
      bare = bare.substr(0, bare.find(cut));
    std::string items(spec->c_str());
    for (size_t start = 0;;) {
      size_t end = items.find(',', start);
      std::string item = items.substr(start, end == std::string::npos ? end : end - start);
      // The test for an empty item must come first, since strchr would find the closing zero of
      // its set and accept it.
      if (item.empty() || !strchr("@:#", item[0]))
        fprintf(stderr, "Wrong input specifier in -i option (%s)\n", item.c_str());
      else if (uc->read_file(chars((bare + item).c_str()), nullptr, false) != 0)
        loaded = true;
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  // One reset after the last file is enough, and none is made when nothing was loaded.
  if (loaded)
    uc->reset();
}

void cl_app::run_startup_command()
{
  if (!startup_command.empty())
    exec_command(chars(startup_command));
}

void cl_app::open_hw_displays()
{
  cl_uc *uc = sim ? sim->uc() : nullptr;
  cl_hw *hw = nullptr;
  // A -U request takes precedence over the text of -u.
  if (display_number >= 0)
    hw = uc ? uc->find_hw(display_kind, display_number, nullptr) : nullptr;
  else if (!display_text.empty()) {
    // name, then an element number after "[" or ",": 0 when absent.
    std::string text(display_text.c_str());
    // "port[2]" gives the name "port" and number 2, as strtol stops at the bracket; "port" alone
    // gives number 0.
    size_t cut = text.find_first_of("[,");
    std::string name = text.substr(0, cut);
    int nr = cut == std::string::npos ? 0 : int(strtol(text.c_str() + cut + 1, nullptr, 0));
    hw = uc ? uc->find_named_hw(name.c_str(), nr, nullptr) : nullptr;
  } else
    return;
  if (!hw) {
    fprintf(stderr, "No hw found\n");
    return;
  }
  cl_console_base *con = commander ? commander->standard_console : nullptr;
  if (!con) {
    fprintf(stderr, "No consol on standard io\n");
    return;
  }
  con->printf("Converting console to display of %s[%d]...\n", hw->get_hw_name(), hw->number);
  hw->new_io(con->input(), con->output());
  // The console gives up its streams only if the element now has an io; otherwise it stays usable
  // and reports the failure.
  if (hw->get_io())
    con->detach_io();
  else
    con->printf("%s[%d]: no display\n", hw->get_hw_name(), hw->number);
}

int cl_app::check_start_options()
{
  if (!sim)
    return 0;
  // With both -E and -g, emulation is chosen.
  if (bool_option("emulation"))
    sim->start_emulation(nullptr);
  else if (bool_option("go"))
    sim->start(nullptr, 0);
  return 0;
}

// A stop code above 99 from a fast pass ends the emulation as a step's
// does: the state loses its running bits and the stop is reported.
static void fast_pass(cl_sim *sim)
{
  cl_uc *uc = sim->uc();
  if (!uc) {
    // With both bits cleared, run() goes on to idle_step and does not come back here at once.
    sim->state &= ~unsigned(SIM_START_EMU | SIM_EMU);
    return;
  }
  int code = uc->do_instruction_fast();
  if (code > 99)
    sim->stop(code);
}

int cl_app::run()
{
  period_cell.write(10000);
  // The order matters: configuration input comes before the files, the startup command can work on
  // the loaded program, and the simulation starts last.
  process_pending_input();
  load_input_files();
  run_startup_command();
  open_hw_displays();
  check_start_options();
  if (commander && commander->count_consoles() > 0) {
    for (;;) {
      int r = 0;
      if (sim) {
        // Read anew on each pass, because commands and stops change it; the quit bit outranks the
        // others.
        unsigned state = sim->state;
        if (state & SIM_QUIT)
          break;
        if (state & SIM_GO)
          r = step_and_poll();
        else if (state & SIM_START_EMU) {
          // The assignment drops the start bit, so the start time is taken once and later passes
          // use the branch below.
          sim->state = SIM_EMU;
          sim->start_at = host_seconds();
          fast_pass(sim);
          continue;
        } else if (state & SIM_EMU) {
          fast_pass(sim);
          continue;
        } else
          r = idle_step();
      } else {
        if (commander->input_avail())
          r = commander->proc_input();
        // Without a simulator the consoles are looked at about ten times a second.
        usleep(100000);
      }
      if (r)
        break;
    }
  }
  if (main_value && sim && sim->uc())
    return sim->uc()->at_quit();
  return 0;
}

void cl_app::refresh_hw_displays()
{
  if (cl_uc *uc = sim ? sim->uc() : nullptr)
    uc->refresh_hw_displays();
}

int cl_app::step_and_poll()
{
  int r = 0;
  cyc++;
  // Keeps polling from slowing down each instruction: with a period of 10000, every 10001st call
  // refreshes and polls.
  if (cyc > period) {
    cyc = 0;
    refresh_hw_displays();
    if (commander) {
      commander->poll_console_events();
      if (commander->input_avail())
        r = commander->proc_input() ? 1 : 0;
    }
  }
  // The step is made even when the input just handled asks to end the loop; r takes effect after
  // it. The caller must have checked that sim exists.
  sim->step();
  cl_console_base *con = commander ? commander->output_console() : nullptr;
  cl_uc *uc = sim->uc();
  if (debug_trace && con && uc) {
    uc->print_registers(con);
    // Only the low 32 bits of the tick count are printed.
    con->printf("%d %lu\n", uc->inst_ticks, (unsigned long)(uc->tick_count() & 0xFFFFFFFFu));
    con->printf("\n");
  }
  return r;
}

int cl_app::idle_step()
{
  int r = 0;
  if (commander) {
    commander->poll_console_events();
    if (commander->input_avail())
      r = commander->proc_input() ? 1 : 0;
    else if (host_seconds() - framework_start_time > 2.0)
      usleep(100000);
  }
  refresh_hw_displays();
  return r;
}

int xt_app::idle_step()
{
  int r = 0;
  if (commander) {
    commander->poll_console_events();
    if (commander->input_avail())
      r = commander->proc_input();
    else
      usleep(1000);
  }
  refresh_hw_displays();
  return r;
}

void cl_app::reset_terminal_colors()
{
  cl_options *o = current_application ? current_application->options : nullptr;
  cl_option *bw = o ? o->get_option("black_and_white") : nullptr;
  // Starts as true so that, without the option, no escape sequence is written.
  bool on = true;
  if (bw)
    bw->get_bool(&on);
  if (on || !isatty(STDOUT_FILENO))
    return;
  printf("\33[0m");
  fflush(nullptr);
}
