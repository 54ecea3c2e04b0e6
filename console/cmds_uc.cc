#include "console/cmds_uc.h"

#include <cstdlib>

#include "console/app.h"

CMD_TEXTS(cl_state_cmd, "state", "State of microcontroller", "")
CMD_TEXTS(cl_file_cmd, "file \"filename[@mem][:offset][#range]\"",
          "Load content of filename into rom or specified memory", "")
CMD_TEXTS(cl_dl_cmd, "download [@mem][:offset][#range]",
          "Load (intel.hex) data from console into rom or specified memory", "")
CMD_TEXTS(cl_check_cmd, "check \"filename[@mem][:offset][#rage]\"",
          "Compare content of filename with rom or specified memory", "")
CMD_TEXTS(cl_pc_cmd, "pc [addr]", "Set/get PC", "")
CMD_TEXTS(cl_reset_cmd, "reset [hw]", "Reset processor or a hardware element to start state", "")
CMD_TEXTS(cl_tick_cmd, "tick [number]", "Tick a given number of clock cycles without execution",
          "Ticks a given number of clock cycles. Timers and HW update but no execution takes "
          "place.")

CMD_TEXTS(cl_tbreak_cmd, "tbreak addr [hit [if expr]] | tbreak mem_type r|w addr [hit [if expr]]",
          "Set temporary fetch or event breakpoint",
          "Temporary breakpoint stops execution if instruction fetch or a\nread or write event "
          "happens at the specified address. When the\nbreakpoint is accpeted it is deleted "
          "automatically.\nIf the first parameter is an address then fetch breakpoint is created."
          "\nAddress can be a number or a name of a variable. In this case\nvariable must point to "
          "an address space, otherwise event breakpoint\nis created.\nEvent breakpoint will be hit "
          "if read or write operation happens\nat the specified address in the specified address "
          "space during\nthe instruction execution.\n`Hit' parameter can be used to specify how "
          "many times the breakpoint\nmust be hit before acception.\n`Expr' parameter can specify "
          "an expression which is evaluated\nat every hit of the breakpint and it will be accepted "
          "only when\nthe result is true.")
CMD_TEXTS(cl_break_cmd, "break addr [hit [if expr]] | break mem_type r|w addr [hit [if expr]]",
          "Set fix fetch or event breakpoint",
          "Fix breakpoint stops execution if instruction fetch or a read or\nwrite event happens "
          "at the specified address. If the first parameter\nis an address then fetch breakpoint "
          "is created. Address can be a\nnumber or a name of a variable. In this case variable "
          "must point to\nan address space otherwise event breakpoint is created.\nEvent "
          "breakpoint will be hit if read or write operation happens\nat the specified address in "
          "the specified address space during\nthe instruction execution.\n`Hit' parameter can be "
          "used to specify how many times the breakpoint\nmust be hit before acception.\n`Expr' "
          "parameter can specify an expression which is evaluated\nat every hit of the breakpint "
          "and it will be accepted only when\nthe result is true.")
CMD_TEXTS(cl_clear_cmd, "clear [addr...]", "Clear fix breakpoint",
          "Delete fix breakpoint(s) from the specified address(es).\nTo delete fetch breakpoints, "
          "`delete' command must be used.")
CMD_TEXTS(cl_delete_cmd, "delete [nr...]", "Delete breakpoint(s)",
          "Delete fix or fetch breakpoint by its id number. `info break' command\ncan be used to "
          "list id number of the breakpoints.\nIf parameter is not used then all breakpoints will "
          "be deleted.")
CMD_TEXTS(cl_commands_cmd, "commands breakpoint-nr [command_string]",
          "Add/delete a command to/from a breakpoint",
          "Breakpoint command is executed every time when the breakpoint is\naccepted.\nFirst "
          "parameter is id number of the breakpoint to be modify.\nIf command string is not used "
          "then command will be deleted from\nthe specified breakpoint.\nIf any string is used "
          "after the breakpoint number, the whole\nstring is copied into the breakpoint as the "
          "command.\nIf command separator (semicolon) is used, it will be part of the\nbreakpoint "
          "command.")
CMD_TEXTS(cl_display_cmd, "display [[/fmt] expr]", "Set expression to be displayed on breakpoint",
          "/fmt can specify format as in `expr' command.\nIf no argument, print all expressions and "
          "their values.\n")
CMD_TEXTS(cl_undisplay_cmd, "undisplay [num]",
          "Remove some expression to be displayed at breakpoint stop",
          "Argument is number of expression to be removed,\n\"display\" command can be used without "
          "argument to\ncheck id number of the expressions.\nNo argument means remove all "
          "expressions.\n")

CMD_TEXTS(cl_get_sfr_cmd, "get sfr address...", "Get value of addressed SFRs", "")
CMD_TEXTS(cl_set_mem_cmd, "set memory memory_type address data... | bit data",
          "Place list of data into memory OR set specified bit(s) to data", "")
CMD_TEXTS(cl_set_hw_cmd, "set hardware category params...",
          "Set parameters of specified hardware element", "")
CMD_TEXTS(cl_info_bp_cmd, "info breakpoints", "Status of user-settable breakpoints", "")
CMD_TEXTS(cl_info_reg_cmd, "info registers", "List of cpu registers and their contents", "")
CMD_TEXTS(cl_info_hw_cmd, "info hardware category", "Status of hardware elements of the CPU", "")
CMD_TEXTS(cl_info_memory_cmd, "info memory", "Information about memory system", "")
CMD_TEXTS(cl_info_var_cmd, "info variables [[/filter] search]", "Information about variables",
          "This command prints info about all or selected variables.\nTo select some variables, "
          "\"search\" string can be used,\nin this case those variables will be printed which "
          "name\ncontains the specified search string.\nFilter option can be used to select "
          "variables according to\nplace where the variable is defined.\n /p list predefined "
          "variables,\n /u list user defined variables (by var command),\n /d list variables read "
          "from debug info (cdb) file.\n")
CMD_TEXTS(cl_show_reg_cmd, "show registers", "List of cpu registers and their contents", "")

cl_timer_cmd::~cl_timer_cmd() { free(id_str); }

CMD_TEXTS(cl_timer_cmd, "timer subcommand", "Manage timers", "")
CMD_TEXTS(cl_timer_add_cmd, "timer add id [direction [isr|idle|halt]]",
          "Create a clock counter (timer)", "log help of timer add")
CMD_TEXTS(cl_timer_delete_cmd, "timer delete id", "Delete a timer", "")
CMD_TEXTS(cl_timer_get_cmd, "timer get [id]", "Get value of a timer, or all", "")
CMD_TEXTS(cl_timer_run_cmd, "timer start id", "Start a timer", "")
CMD_TEXTS(cl_timer_stop_cmd, "timer stop id", "Stop a timer", "")
CMD_TEXTS(cl_timer_value_cmd, "timer set id [ticks] [time [mu\xc2\xb5np]sec]", "Set a timer", "")
CMD_TEXTS(cl_timer_list_cmd, "timer list", "List all defined timers", "")

CMD_TEXTS(cl_hist_cmd, "history", "Execution history",
          "List or manage execution history. For details, see help of\nthe subcommands.\nWithout "
          "parameter, the history command prints out last 10\nelements recorded.")
CMD_TEXTS(cl_hist_info_cmd, "history info", "Information about execution history",
          "Print information about history collection. \"len\" is size\nof the buffer, \"used\" is "
          "number of filled slots (recorded\nelements), and \"insts\" is number of instructions "
          "recorded")
CMD_TEXTS(cl_hist_clear_cmd, "history clear", "Clear execution history",
          "Delete all recorded elements from the history buffer.")
CMD_TEXTS(cl_hist_list_cmd, "history list [nr]", "List last `nr' elements of execution history",
          "If number is not specified, it defaults to 10.")

namespace {

template <class C>
C *uc_cmd(cl_cmdset *set, const char *name, std::initializer_list<const char *> aliases = {},
          bool repeat = false)
{
  return append_cmd<C>(set, operate_on_uc, name, repeat, aliases);
}

// The super command's group: subcommands added by fill, then the super
// made with its texts when it was not there.
template <class F>
void super_group(cl_cmdset *set, const char *name, const char *syntax, const char *short_help,
                 const char *long_help, F fill)
{
  cl_cmd *found;
  cl_cmdset *sub = super_subset(set, name, &found);
  fill(sub);
  if (!found)
    append_super(set, name, sub)->set_help(syntax, short_help, long_help);
}

}  // namespace

void build_uc_command_set(cl_cmdset *set)
{
  uc_cmd<cl_state_cmd>(set, "state");
  uc_cmd<cl_file_cmd>(set, "file", {"load"});
  uc_cmd<cl_dl_cmd>(set, "download", {"dl"});
  uc_cmd<cl_check_cmd>(set, "check");
  uc_cmd<cl_pc_cmd>(set, "pc");
  uc_cmd<cl_reset_cmd>(set, "reset");
  uc_cmd<cl_tick_cmd>(set, "tick");
  uc_cmd<cl_dump_cmd>(set, "dump", {"d"}, true);
  uc_cmd<cl_dch_cmd>(set, "dch", {}, true);
  uc_cmd<cl_dc_cmd>(set, "dc", {}, true);
  uc_cmd<cl_disassemble_cmd>(set, "disassemble", {}, true);
  uc_cmd<cl_fill_cmd>(set, "fill");
  uc_cmd<cl_where_cmd>(set, "where");
  uc_cmd<cl_Where_cmd>(set, "Where");
  uc_cmd<cl_hole_cmd>(set, "hole");
  cl_tbreak_cmd *tb = new cl_tbreak_cmd(operate_on_uc, "tbreak", false);
  tb->kind = 1;
  append_cmd(set, tb);
  cl_break_cmd *b = new cl_break_cmd(operate_on_uc, "break", false);
  b->kind = 0;
  append_cmd(set, b);
  uc_cmd<cl_clear_cmd>(set, "clear");
  uc_cmd<cl_delete_cmd>(set, "delete");
  uc_cmd<cl_commands_cmd>(set, "commands");
  uc_cmd<cl_display_cmd>(set, "display");
  uc_cmd<cl_undisplay_cmd>(set, "undisplay");

  super_group(set, "get", "get subcommand", "Get value of different objects", "",
              [](cl_cmdset *s) { uc_cmd<cl_get_sfr_cmd>(s, "sfr"); });
  super_group(set, "set", "set subcommand", "Set value of different objects", "Long of set",
              [](cl_cmdset *s) {
                uc_cmd<cl_set_mem_cmd>(s, "memory", {"bits"});
                uc_cmd<cl_set_hw_cmd>(s, "hardware", {"hw"});
              });
  super_group(set, "info", "info subcommand", "Information about simulator objects",
              "Long of info", [](cl_cmdset *s) {
                uc_cmd<cl_info_bp_cmd>(s, "breakpoints", {"bp"});
                uc_cmd<cl_info_reg_cmd>(s, "registers");
                uc_cmd<cl_info_hw_cmd>(s, "hardware", {"hw", "h"});
                uc_cmd<cl_info_memory_cmd>(s, "memory");
                uc_cmd<cl_info_var_cmd>(s, "variables", {"vars"});
                uc_cmd<cl_hist_info_cmd>(s, "history");
              });
  super_group(set, "show", "show subcommand", "Generic command for showing things about",
              "Long of show", [](cl_cmdset *s) { uc_cmd<cl_show_reg_cmd>(s, "registers"); });
  super_group(set, "timer", "timer subcommand", "Manage timers", "Long of timer",
              [](cl_cmdset *s) {
                uc_cmd<cl_timer_add_cmd>(s, "add", {"create", "make"});
                uc_cmd<cl_timer_delete_cmd>(s, "delete", {"remove"});
                uc_cmd<cl_timer_get_cmd>(s, "get");
                uc_cmd<cl_timer_run_cmd>(s, "run", {"start"});
                uc_cmd<cl_timer_stop_cmd>(s, "stop");
                uc_cmd<cl_timer_value_cmd>(s, "set", {"value"});
                uc_cmd<cl_timer_list_cmd>(s, "list");
              });

  // memory: create, info, cell, then remove; a new memory super comes
  // after cell.
  cl_cmd *memory_found;
  cl_cmdset *memory = super_subset(set, "memory", &memory_found);
  cl_cmd *found;
  cl_cmdset *create = super_subset(memory, "create", &found);
  uc_cmd<cl_memory_create_chip_cmd>(create, "chip");
  uc_cmd<cl_memory_create_addressspace_cmd>(create, "addressspace",
                                            {"addrspace", "aspace", "as", "addrs", "addr"});
  uc_cmd<cl_memory_create_addressdecoder_cmd>(
    create, "addressdecoder", {"addrdecoder", "adecoder", "addressdec", "addrdec", "adec", "ad"});
  uc_cmd<cl_memory_create_banker_cmd>(create, "banker", {"bankswitcher", "banksw", "bsw", "bs"});
  uc_cmd<cl_memory_create_bank_cmd>(create, "bank");
  uc_cmd<cl_memory_create_bander_cmd>(create, "bander", {"bitbander", "bitband", "band", "bb"});
  cl_cmd *create_cmd = found ? found : append_super(memory, "create", create);
  create_cmd->add_name("add");
  create_cmd->set_help("memory create subcommand", "Set of commands to create memory objects",
                       "Long of memory create");
  uc_cmd<cl_info_memory_cmd>(memory, "info");
  uc_cmd<cl_memory_cell_cmd>(memory, "cell");
  if (!memory_found)
    append_super(set, "memory", memory)
      ->set_help("memory subcommand", "Manage memory chips and address spaces", "Long of memory");
  cl_cmdset *remove = super_subset(memory, "remove", &found);
  uc_cmd<cl_memory_remove_chip_cmd>(remove, "chip");
  cl_cmd *remove_cmd = found ? found : append_super(memory, "remove", remove);
  remove_cmd->add_name("del");
  remove_cmd->add_name("rm");
  remove_cmd->set_help("memory remove subcommand", "Set of commands to remove memory objects",
                       "Long of memory remove");

  // history: the super first, without texts.
  cl_cmdset *hist = super_subset(set, "history", &found);
  if (!found)
    append_super(set, "history", hist);
  uc_cmd<cl_hist_cmd>(hist, "_no_parameters_");
  uc_cmd<cl_hist_info_cmd>(hist, "information");
  uc_cmd<cl_hist_clear_cmd>(hist, "clear");
  uc_cmd<cl_hist_list_cmd>(hist, "list", {"print"});

  uc_cmd<cl_var_cmd>(set, "var", {"variable"});
  uc_cmd<cl_rmvar_cmd>(set, "rmvar");
  uc_cmd<cl_analyze_cmd>(set, "analyse", {"analyze"});
}

void cl_app::make_uc_command_set(cl_uc *, cl_cmdset *set)
{
  if (set)
    build_uc_command_set(set);
}
