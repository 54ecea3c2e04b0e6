// The controller's commands: programs, PC, reset and ticks, breakpoints and
// displays, information, timers, memory display and search, memory
// configuration, history, variables.
#ifndef CONSOLE_CMDS_UC_H
#define CONSOLE_CMDS_UC_H

#include "console/cmd_build.h"
#include "framework/cells.h"

#define UC_CMD_CLASS(name, base)                                                                   \
  class name : public base                                                                         \
  {                                                                                                \
  public:                                                                                          \
    using base::base;                                                                              \
    void init_texts() override;                                                                    \
    CMD_WORK_UC;                                                                                   \
  }

// Programs, PC, reset, ticks.
UC_CMD_CLASS(cl_state_cmd, cl_cmd);
UC_CMD_CLASS(cl_file_cmd, cl_cmd);
UC_CMD_CLASS(cl_dl_cmd, cl_cmd);
UC_CMD_CLASS(cl_check_cmd, cl_cmd);
UC_CMD_CLASS(cl_pc_cmd, cl_cmd);
UC_CMD_CLASS(cl_reset_cmd, cl_cmd);
UC_CMD_CLASS(cl_tick_cmd, cl_cmd);

// Memory display and search.
class cl_dump_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_UC;
};
UC_CMD_CLASS(cl_dch_cmd, cl_dump_cmd);

class cl_dc_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_UC;
  uint32_t last_address = 0;
  bool last_address_set = false;   // the first dc without a start begins at the PC
};

UC_CMD_CLASS(cl_disassemble_cmd, cl_cmd);
UC_CMD_CLASS(cl_fill_cmd, cl_cmd);

class cl_where_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_UC;
  virtual int search_memory(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con,
                            bool case_sensitive);
};
UC_CMD_CLASS(cl_Where_cmd, cl_where_cmd);
UC_CMD_CLASS(cl_hole_cmd, cl_cmd);

// Breakpoints and displays.
class cl_break_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  void init_texts() override;
  CMD_WORK_UC;
  virtual void make_fetch_breakpoint(cl_uc *uc, t_addr addr, int hit, const char *cond,
                                     cl_console_base *con);
  virtual void make_event_breakpoint(cl_uc *uc, cl_address_space *space, char op, t_addr addr,
                                     int hit, const char *cond, cl_console_base *con);
  virtual void make_cell_event_breakpoint(cl_uc *uc, cl_memory_cell *cell, char op, int hit,
                                          const char *cond, cl_console_base *con);
  int kind = 0;   // of the breakpoints it makes: 0 fixed, 1 temporary
};
CMD_TEXTS_CLASS(cl_tbreak_cmd, cl_break_cmd);
UC_CMD_CLASS(cl_clear_cmd, cl_cmd);
UC_CMD_CLASS(cl_delete_cmd, cl_cmd);
UC_CMD_CLASS(cl_commands_cmd, cl_cmd);
UC_CMD_CLASS(cl_display_cmd, cl_cmd);
UC_CMD_CLASS(cl_undisplay_cmd, cl_cmd);

// Get, set, info, show.
UC_CMD_CLASS(cl_get_sfr_cmd, cl_cmd);
UC_CMD_CLASS(cl_set_mem_cmd, cl_cmd);
UC_CMD_CLASS(cl_set_hw_cmd, cl_cmd);
UC_CMD_CLASS(cl_info_bp_cmd, cl_cmd);
UC_CMD_CLASS(cl_info_reg_cmd, cl_cmd);
UC_CMD_CLASS(cl_info_hw_cmd, cl_cmd);
UC_CMD_CLASS(cl_info_memory_cmd, cl_cmd);
UC_CMD_CLASS(cl_info_var_cmd, cl_cmd);
UC_CMD_CLASS(cl_show_reg_cmd, cl_cmd);

// Timers: the timer the current command names.
class cl_timer_cmd : public cl_cmd
{
public:
  using cl_cmd::cl_cmd;
  ~cl_timer_cmd() override;
  void init_texts() override;
  // The id step: finds the timer the id names; 1 when the command ends.
  CMD_WORK_UC;
  void *ticker = nullptr;
  bool as_nr = false;
  int id_nr = 0;
  char *id_str = nullptr;   // owned
};
UC_CMD_CLASS(cl_timer_add_cmd, cl_timer_cmd);
UC_CMD_CLASS(cl_timer_delete_cmd, cl_timer_cmd);
UC_CMD_CLASS(cl_timer_get_cmd, cl_timer_cmd);
UC_CMD_CLASS(cl_timer_run_cmd, cl_timer_cmd);
UC_CMD_CLASS(cl_timer_stop_cmd, cl_timer_cmd);
UC_CMD_CLASS(cl_timer_value_cmd, cl_timer_cmd);
UC_CMD_CLASS(cl_timer_list_cmd, cl_cmd);

// Memory configuration.
UC_CMD_CLASS(cl_memory_create_chip_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_create_addressspace_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_create_addressdecoder_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_create_banker_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_create_bank_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_create_bander_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_cell_cmd, cl_cmd);
UC_CMD_CLASS(cl_memory_remove_chip_cmd, cl_cmd);

// History.
UC_CMD_CLASS(cl_hist_cmd, cl_cmd);
UC_CMD_CLASS(cl_hist_info_cmd, cl_cmd);
UC_CMD_CLASS(cl_hist_clear_cmd, cl_cmd);
UC_CMD_CLASS(cl_hist_list_cmd, cl_cmd);

// Variables, and a retired command.
UC_CMD_CLASS(cl_var_cmd, cl_cmd);
UC_CMD_CLASS(cl_rmvar_cmd, cl_cmd);
UC_CMD_CLASS(cl_analyze_cmd, cl_cmd);

#undef UC_CMD_CLASS

// Appends the controller's commands to the set.
void build_uc_command_set(cl_cmdset *set);

#endif
