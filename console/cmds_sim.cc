/*
 * Starts, stops and steps the simulation from the console. The command set registers five
 * commands, each of which receives the simulator and gets the microcontroller from it. Run, step
 * and next first prepare what should end the execution, a breakpoint, a stop timer or a step
 * count, and then call start on the simulator. That order matters, because the condition has to be
 * in place before execution begins. A count of 0 passed to start leaves the stopping to something
 * other than the number of steps.
 */
#include "console/cmds_sim.h"

#include <cstring>

#include "console/app.h"
#include "console/cmdline.h"
#include "framework/brk.h"
#include "framework/console_base.h"
#include "framework/sim.h"
#include "framework/uc.h"

CMD_TEXTS(cl_run_cmd, "run [start [stop]]", "Start execution in foreground",
          "Start simulation at given address (first parameter) or at\nactual PC value. If second "
          "parameter is used, a breakpoint\nwill be placed at that address which stops the "
          "simulation\nwhen reached. The run command stops the actual console which\nbecame "
          "frozen. Pressing ENTER key on this console stops the\nsimulation.\n")
CMD_TEXTS(cl_stop_cmd, "stop", "Stop simulation.",
          "This command simply stops the simulation.\nAfter stop, value of actual PC, code memory "
          "and the\ndisassembled instruction is printed.\n")
CMD_TEXTS(cl_step_cmd, "step [number [unit]]", "Execute one or specified instructions.",
          "Step executes one instruction or number of specified instructions.\nNumber of steps can "
          "be specified in different units. Known units:\n s,sec       Simulated execution time "
          "in seconds\n ms,msec     Simulated execution time in millisecs\n us,usec     Simulated "
          "execution time in microseconds\n ns,nsec     Simulated execution time in nanosecs\n "
          "vclk        Number of virtual clock counts\n fclk,fetch  Number of fetches\n rclk,read  "
          " Number of memory read operations\n wclk,write  Number of memory write operations\n")
CMD_TEXTS(cl_next_cmd, "next", "Execute until next instruction is reached.",
          "This command is similar to step command, but if actual\ninstruction to execute is a "
          "subroutine call, the next command\nplaces a dynamic breakpoint after the call "
          "instruction and\nstarts to execute the subroutine. If the subroutine is infinite\nthe "
          "breakpoint set by next will never be reached.")
CMD_TEXTS(cl_emu_cmd, "emulation", "Start simulation in emulation mode.",
          "In this mode, every user input is skipped, simulation can\nbe stopped by a breakpoint "
          "or via the simulator interafce.")

void build_sim_command_set(cl_cmdset *set)
{
  // The aliases all reach the same code; "continue" works because run without a start address
  // leaves the PC where it is.
  append_cmd<cl_run_cmd>(set, operate_on_sim, "run", false, {"go", "r", "continue"});
  append_cmd<cl_stop_cmd>(set, operate_on_sim, "stop", false);
  append_cmd<cl_step_cmd>(set, operate_on_sim, "step", true, {"s"});
  append_cmd<cl_next_cmd>(set, operate_on_sim, "next", true, {"n"});
  append_cmd<cl_emu_cmd>(set, operate_on_sim, "emulation", false);
}

void cl_app::make_sim_command_set(cl_sim *, cl_cmdset *set)
{
  if (set)
    build_sim_command_set(set);
}

// A temporary fetch breakpoint at the address unless one is there.
static void temporary_break_at(cl_uc *uc, t_addr addr)
{
  // An existing breakpoint at the address is left as it is and will do the stopping, so no second
  // one is stacked on it.
  if (uc->breakpoint_at(addr) || !uc->fbrk)
    return;
  uc->fbrk->add_bp(new cl_fetch_brk(uc->rom(), uc->next_brk_number(), addr, brk_temporary, 1));
}

int cl_run_cmd::do_work_sim(cl_sim *sim, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_uc *uc = sim->uc();
  cl_cmd_arg *start_arg = cmdline->param(0);
  cl_cmd_arg *stop_arg = cmdline->param(1);
  t_addr start = 0, stop = 0;
  // Both addresses are converted before the PC is set, so a bad stop address is reported without
  // moving the PC.
  if (start_arg && !start_arg->get_address(uc, &start)) {
    con->printf("Error: wrong start address\n");
    return 0;
  }
  if (start_arg && stop_arg && !stop_arg->get_address(uc, &stop)) {
    con->printf("Error: wrong end address\n");
    return 0;
  }
  if (!uc)
    return 0;
  if (start_arg)
    uc->set_pc(start);
  if (start_arg && stop_arg) {
    // A range such as 0x100 to 0x100 is refused before a breakpoint is placed or the simulation
    // started.
    if (stop == start) {
      con->printf("Addresses must be different.\n");
      return 0;
    }
    temporary_break_at(uc, stop);
  }
  con->printf("Simulation started, PC=0x%06x\n", unsigned(uc->PC));
  sim->start(con, 0);
  return 0;
}

int cl_stop_cmd::do_work_sim(cl_sim *sim, cl_cmdline *, cl_console_base *con)
{
  // Stopping comes first, so that the line printed afterwards shows the instruction at the PC
  // where execution ended.
  sim->stop(105);
  if (cl_uc *uc = sim->uc())
    uc->print_disassembly_line(uc->PC, con);
  return 0;
}

// Without a unit the number counts instructions, and anything below 1 is raised to 1, so "step 0"
// executes one. With a unit, a measurer is set up as stop timer and the simulation runs until it
// expires.
int cl_step_cmd::do_work_sim(cl_sim *sim, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_cmd_arg *count_arg = cmdline->param(0);
  cl_cmd_arg *unit_arg = cmdline->param(1);
  const int32_t count = count_arg ? number_of(count_arg) : 1;
  cl_uc *uc = sim->uc();
  if (!unit_arg || !uc) {
    sim->start(con, uint32_t(count < 1 ? 1 : count));
    return 0;
  }
  const char *unit = unit_arg->get_svalue();
  // A number in the place of the unit is no unit name. With unit null every comparison below
  // fails, and the command ends at "Unknown unit." without having created a measurer.
  if (dynamic_cast<cl_cmd_int_arg *>(unit_arg))
    unit = nullptr;
  auto is = [unit](const char *a, const char *b = nullptr) {
    return unit && (strcmp(unit, a) == 0 || (b && strcmp(unit, b) == 0));
  };
  // Brings the count to seconds and lets the uc convert that to clocks: "step 5 ms" divides 5 by
  // 1000 and converts 0.005 seconds.
  auto ticks = [uc, count](double factor) {
    return uint32_t(uc->time_to_clocks(double(count) / factor));
  };
  cl_time_measurer *m = nullptr;
  uint32_t target = 0;
  // Takes the number as clocks directly, without the conversion the time units go through.
  if (is("clk")) {
    m = new cl_time_clk(uc);
    target = uint32_t(count);
  } else if (is("s", "sec")) {
    m = new cl_time_clk(uc);
    target = ticks(1);
  } else if (is("ms", "msec")) {
    m = new cl_time_clk(uc);
    target = ticks(1e3);
  } else if (is("us", "usec")) {
    m = new cl_time_clk(uc);
    target = ticks(1e6);
  } else if (is("ns", "nsec")) {
    m = new cl_time_clk(uc);
    target = ticks(1e9);
  } else if (is("vclk")) {
    m = new cl_time_vclk(uc);
    target = uint32_t(count);
  } else if (is("fclk", "fetch")) {
    m = new cl_time_fclk(uc);
    target = uint32_t(count);
  } else if (is("rclk", "read")) {
    m = new cl_time_rclk(uc);
    target = uint32_t(count);
  } else if (is("wclk", "write")) {
    m = new cl_time_wclk(uc);
    target = uint32_t(count);
  } else {
    con->printf("Unknown unit.\n");
    return 0;
  }
  // The target is relative, so it is set from the current state right before the measurer is
  // handed to the uc and execution starts.
  m->set_from_now(target);
  uc->set_stop_timer(m);
  sim->start(con, 0);
  return 0;
}

int cl_next_cmd::do_work_sim(cl_sim *sim, cl_cmdline *, cl_console_base *con)
{
  cl_uc *uc = sim->uc();
  // Anything but a call is a plain single step, since there is no subroutine to run through.
  if (!uc || !uc->rom() || !uc->is_call(uc->PC)) {
    sim->start(con, 1);
    return 0;
  }
  // The address following the call is where the subroutine normally returns: a 3 byte call at
  // 0x100 gives 0x103. If a breakpoint is already there, it serves the purpose and none is added.
  const t_addr ret = uc->next_instruction_address(uc->PC);
  if (!uc->breakpoint_at(ret) && uc->fbrk) {
    cl_fetch_brk *b = new cl_fetch_brk(uc->rom(), uc->next_brk_number(), ret, brk_temporary, 1);
    uc->fbrk->add(b);
    b->activate();
  }
  sim->start(con, 0);
  return 0;
}

int cl_emu_cmd::do_work_sim(cl_sim *sim, cl_cmdline *, cl_console_base *con)
{
  sim->start_emulation(con);
  return 0;
}
