// The simulator's commands: run, stop, step, next, emulation.
#ifndef CONSOLE_CMDS_SIM_H
#define CONSOLE_CMDS_SIM_H

#include "console/cmd_build.h"

// Declares five commands that differ only in name, so one macro supplies the class body for each:
// inherited cl_cmd constructors, its own init_texts and the work method that CMD_WORK_SIM
// declares. The macro leaves out the final semicolon, which each use adds, and is undefined after
// the last one to stay out of including files.
#define SIM_CMD_CLASS(name)                                                                        \
  class name : public cl_cmd                                                                       \
  {                                                                                                \
  public:                                                                                          \
    using cl_cmd::cl_cmd;                                                                          \
    void init_texts() override;                                                                    \
    CMD_WORK_SIM;                                                                                  \
  }

SIM_CMD_CLASS(cl_run_cmd);
SIM_CMD_CLASS(cl_stop_cmd);
SIM_CMD_CLASS(cl_step_cmd);
SIM_CMD_CLASS(cl_next_cmd);
SIM_CMD_CLASS(cl_emu_cmd);

#undef SIM_CMD_CLASS

// Appends the simulator's commands to the set.
void build_sim_command_set(cl_cmdset *set);

#endif
