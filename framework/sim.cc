/*
 * Runs a simulated controller one instruction at a time and reports why it stopped. init creates
 * and resets the controller; start raises the go flag, freezes the console and notes the starting
 * tick and the step budget. step then executes an instruction and calls stop when the result code,
 * the budget or the stop timer demands it. stop clears the run flags, hands the reason to simif,
 * prints the report and releases the frozen console. These methods share the step counters and the
 * start tick, so start has to precede step for the figures to describe the current run.
 */
#include "framework/sim.h"

#include <cstdio>
#include <strings.h>
#include <sys/time.h>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/options.h"
#include "framework/uc.h"

// Null until a table is supplied; the table must end with an entry whose type_name is null,
// because the search stops there.
const controller_type_entry *controller_type_table = nullptr;

double host_seconds()
{
  timeval tv;
  gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

namespace {

// Gives null without an application or for an unknown name; option_on takes null as off, so
// callers need no check.
cl_option *app_option(const char *aname)
{
  cl_options *o = application_options();
  return o ? o->get_option(aname) : nullptr;
}

bool option_on(cl_option *o)
{
  bool v = false;
  if (o)
    o->get_bool(&v);
  return v;
}

}  // namespace

cl_sim::cl_sim(cl_app_base *the_app)
  : app(the_app), state(0), controller(nullptr), gui(nullptr), simif(nullptr), start_at(0),
    stop_at(0), start_tick(0), steps_done(0), steps_todo(0), exec_limit(0)
{
  set_name("simulator");
}

cl_sim::~cl_sim()
{
  delete controller;
  delete gui;
  // The application is detached only if it still points here, so a simulator that has replaced
  // this one stays in place.
  if (app && app->sim == this)
    app->sim = nullptr;
}

void cl_sim::make_command_set(cl_cmdset *set)
{
  if (set && app)
    app->make_sim_command_set(this, set);
}

int cl_sim::init()
{
  exec_limit = 0;
  cl_commander_base *c = app ? app->commander : nullptr;
  make_command_set(c ? c->cmdset : nullptr);
  controller = create_controller();
  if (!controller)
    return 1;
  controller->init();
  controller->reset();
  // May be null when the controller has no such hardware; stop checks for that.
  simif = controller->find_hw_by_name("simif", nullptr);
  return 0;
}

// type_name is also an output: if empty, it is filled from the cpu_type option or else from the
// first table entry. Names match regardless of case, and null means no match.
const controller_type_entry *cl_sim::controller_type(chars &type_name)
{
  if (!controller_type_table)
    return nullptr;
  if (type_name.empty()) {
    cl_option *o = app_option("cpu_type");
    char *v = nullptr;
    if (o)
      o->get_string(&v);
    type_name = v && *v ? v : controller_type_table[0].type_name;
  }
  if (type_name.empty())
    return nullptr;
  for (const controller_type_entry *e = controller_type_table; e->type_name; e++)
    if (strcasecmp(e->type_name, type_name.c_str()) == 0)
      return e;
  return nullptr;
}

cl_uc *cl_sim::create_controller() { return new cl_uc(this); }

void cl_sim::freeze(cl_console_base *con)
{
  if (!con)
    return;
  con->set_flag(CONS_FROZEN, true);
  if (cl_commander_base *c = app ? app->commander : nullptr) {
    c->set_frozen_console(con);
    c->update_active();
  }
}

void cl_sim::start(cl_console_base *con, uint32_t steps_to_do)
{
  state |= SIM_GO;
  freeze(con);
  start_tick = controller ? controller->tick_count() : 0;
  steps_done = 0;
  steps_todo = steps_to_do;
  // Zero steps means no budget of its own, so the execution limit applies unless a stop timer is
  // set. With a limit of 500, start(con, 0) stops after 500 instructions; with a limit of 0 the
  // count never ends the run.
  if (!steps_todo && !(controller && controller->stop_timer))
    steps_todo = exec_limit;
}

uint32_t cl_sim::start_emulation(cl_console_base *con)
{
  if (!controller)
    return 0;
  state |= SIM_START_EMU;
  freeze(con);
  start_tick = controller->tick_count();
  return start_tick;
}

void cl_sim::start_or_stop(int reason)
{
  if (running())
    stop(reason);
  else
    start(nullptr, 0);
}

int cl_sim::step()
{
  if (!controller)
    return 0;
  // The host clock is read at the first instruction rather than in start, so waiting in between
  // does not count as host usage.
  if (steps_done == 0)
    start_at = host_seconds();
  int code = controller->do_instruction();
  steps_done++;
  // Codes above 99 are stop reasons and are passed on unchanged; lower ones let the run continue.
  if (code > 99)
    stop(code);
  if (steps_todo && steps_done >= steps_todo)
    stop(resSTEP);
  if (controller->stop_timer && controller->stop_timer->reached()) {
    // The timer is removed before stopping; left in place, it would be tested again after the next
    // instruction.
    controller->set_stop_timer(nullptr);
    stop(resBREAKPOINT);
  }
  return 0;
}

void cl_sim::set_exec_limit(uint32_t limit)
{
  exec_limit = limit;
  // A nonzero limit also takes effect on the present run, counting from now. Zero only clears the
  // stored limit for later starts and leaves the present budget alone.
  if (limit) {
    steps_todo = limit;
    steps_done = 0;
  }
}

// The report depends on a frozen console, so a run started without one can end silently. The run
// length survives a wrap of the tick counter: from 0xfffffff0 to 0x10 it is 0x20, or 32 ticks.
void cl_sim::stop(int reason)
{
  cl_option *quit = app_option("quit");
  // The count wraps modulo 2^32; a ticker counting down gives a negative run.
  const int32_t run_ticks = controller ? int32_t(controller->tick_count() - start_tick) : 0;
  cl_commander_base *c = app ? app->commander : nullptr;
  cl_console_base *con = c ? c->output_console() : nullptr;
  state &= ~unsigned(SIM_GO | SIM_EMU);
  stop_at = host_seconds();
  if (simif)
    simif->cfg_set(SIMIF_CFG_REASON, t_mem(reason));
  if (reason == resBREAKPOINT && controller) {
    // A stop timer ends with the same reason, so there may be no breakpoint at this address.
    if (cl_fetch_brk *b = controller->breakpoint_at(controller->PC)) {
      if (con && option_on(app_option("beep_break")))
        con->printf("\a");
      b->breaking();
    }
    // Makes the next step take a new host start time.
    steps_done = 0;
  }
  if (!running() && c && c->get_frozen_console()) {
    fflush(stdout);
    cl_console_base *frozen = c->get_frozen_console();
    // On a user stop, input waiting on the frozen console is read away before the prompt is
    // printed.
    if (reason == resUSER && frozen->has_input())
      frozen->read_line();
    if (con)
      print_report(con, reason, run_ticks);
    else if (reason == resBREAKPOINT || reason == resEVENT) {
      steps_done = 0;
      if (controller && controller->displays)
        controller->displays->print_values(nullptr);
    }
    if (frozen == con) {
      con->set_flag(CONS_FROZEN, false);
      if (!con->get_flag(CONS_ECHO))
        con->print_prompt();
    }
    c->set_frozen_console(nullptr);
  }
  // With the quit option on, any stop that really ends the run also asks the simulator to quit.
  if (quit && option_on(quit) && !running())
    state |= SIM_QUIT;
  if (c)
    c->update_active();
}

void cl_sim::print_report(cl_console_base *con, int reason, int32_t run_ticks)
{
  cl_uc *u = controller;
  t_addr pc = u ? u->PC : 0;
  bool quiet = app && app->is_quiet();
  con->end_redirection();
  con->set_color("debug");
  con->printf("\nStop at 0x%06x: (%d) ", unsigned(pc), reason);
  auto print_statistics = [&] {
    double sim_seconds = u ? run_ticks * u->xtal_period : 0;
    double host = stop_at - start_at;
    con->printf("Simulated %lu ticks (%.3e sec)\n", (unsigned long)uint32_t(run_ticks), sim_seconds);
    // The rate is simulated seconds per host second: 0.5 simulated seconds in 2 host seconds give
    // 0.25.
    con->printf("Host usage: %f sec, rate=%f\n", host, sim_seconds / host);
  };
  // Stepping prints its own address line, and statistics only after more than one instruction, so
  // it turns the common ending off.
  bool show_stats = true;
  switch (reason) {
  case resWDTRESET: con->printf("Watchdog reset\n"); break;
  case resINTERRUPT: con->printf("Interrupt\n"); break;
  case resHALT: con->printf("Halted\n"); break;
  case resINV_ADDR: con->printf("Invalid address\n"); break;
  case resSTACK_OV: con->printf("Stack overflow\n"); break;
  case resBREAKPOINT:
    con->printf("Breakpoint\n");
    if (u)
      u->print_registers(con);
    steps_done = 0;
    break;
  case resUSER: con->printf("User stopped\n"); break;
  case resINV_INST:
    con->printf("Invalid instruction");
    if (u && u->rom())
      con->printf(" 0x%04x\n", u->rom()->get(u->instPC));
    break;
  // Adds no text of its own, but the address line and statistics below still follow.
  case resERROR: break;
  case resSTEP:
    con->printf("stepped %ld ticks\n", long(run_ticks));
    if (u)
      u->print_registers(con);
    con->color_printf("answer", "F 0x%06x\n", unsigned(pc));
    show_stats = false;
    if (steps_done > 1 && !quiet)
      print_statistics();
    break;
  case resSIMIF: con->printf("Program stopped itself\n"); break;
  case resNOT_DONE: con->printf("Instruction is still executing\n"); break;
  case resEVENT:
    con->printf("Event break\n");
    if (u)
      u->print_registers(con);
    steps_done = 0;
    break;
  case resSELFJUMP: con->printf("Jump to itself\n"); break;
  default: con->printf("Unknown reason\n"); break;
  }
  if (show_stats) {
    con->color_printf("answer", "F 0x%06x\n", unsigned(pc));
    if (!quiet)
      print_statistics();
  }
  if ((reason == resBREAKPOINT || reason == resEVENT) && u && u->displays)
    u->displays->print_values(nullptr);
}

// ------------------------------------------------------------- stand-ins

cl_simif_standin::cl_simif_standin(cl_uc *auc)
  : cl_hw(auc, 128, 0, "simif"), commands(new cl_list(2, 2, "sif_commands"))
{
}

cl_simif_standin::~cl_simif_standin()
{
  // The command objects belong to this list, so they are freed before the list itself.
  commands->free_all();
  delete commands;
}

const char *cl_simif_standin::cfg_help(t_addr index)
{
  static const char *const help[] = {
    "Turn simif on/off (bool, RW)",
    "WR: sets running state, RD: check if simulation is running",
    "WR: start simulation, RD: true if running",
    "WR: stop simulation, RD: true if stopped",
    "Quit simulator (any, WO)",
    "Reason of last stop (int, RO)",
    "Xtal frequency in Hz (int, RW)",
    "Nuof ticks simulated so far (int, RO)",
    "Ticks spent in ISR (int, RO)",
    "Ticks spent in idle state (int, RO)",
    "Real time since reset in msec (int, RO)",
    "Nuof simulated virtual clocks (int, RO)",
    "Print char on stdout (int, WO)",
    "Write char to simif output (int, WO)",
    "Limit of instructions to simulate by run (uint, RW)",
  };
  // Index 14 is the last one with a text of its own; 15 and above give "Not used".
  return index < sizeof help / sizeof help[0] ? help[index] : "Not used";
}

// Cell 0 is the on flag; the stop reason refuses writes; the others are
// plain storage until the interface's own class comes.
t_mem cl_simif_standin::cfg_write(cl_memory_cell *cell, int index, t_mem *val)
{
  if (index == 0)
    return cl_hw::cfg_write(cell, index, val);
  if (index == SIMIF_CFG_REASON && val)
    *val = cell->get();
  return cell->get();
}

int cl_vcd_standin::init()
{
  cl_hw::init();
  // Set after the base init, so the element starts switched off whatever the base class did.
  on = false;
  return 0;
}
