/*
 * Implements the console commands that act on a simulated microcontroller: breakpoints, displays,
 * state and reset, program loading, memory and hardware access, timers and execution history.
 * build_uc_command_set puts the command objects into a set, with related ones grouped under super
 * commands such as "info" or "timer". When a command runs, its do_work_uc receives the controller,
 * the parsed line and the console, converts the parameters, acts on the controller and prints the
 * answer. Results and user errors go to the console as text, and the handlers return 0; only the
 * shared first step of the timer commands returns 1, to tell its callers to stop. Breakpoints,
 * counters, history and displays live in the controller, so one command sees what another has
 * changed.
 */
#include "console/cmds_uc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/app.h"
#include "console/cmdline.h"
#include "framework/app_base.h"
#include "framework/brk.h"
#include "framework/color_name.h"
#include "framework/decoders.h"
#include "framework/hw.h"
#include "framework/sim.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "framework/vars.h"

// Each CMD_TEXTS entry gives a command class its syntax line, its short help and its long help, in
// that order. The strings are only shown to the user; the parameters a command really accepts are
// decided in its do_work_uc, so a change there needs a matching change here.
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

// Adds a command that works on the controller, fixing operate_on_uc for all of them. The aliases
// come before repeat here, the reverse of append_cmd's order, because many commands have aliases
// and few set repeat. To set only repeat, a caller must pass an empty alias list, as "dch" does.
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
  // found tells afterwards whether the super already existed. In that case fill extends the
  // existing group and the super keeps its present texts; otherwise the filled group is wrapped in
  // a new super, which gets the texts given here.
  cl_cmd *found;
  cl_cmdset *sub = super_subset(set, name, &found);
  fill(sub);
  if (!found)
    append_super(set, name, sub)->set_help(syntax, short_help, long_help);
}

}  // namespace

// Fills the set in a fixed sequence. Supers are looked up before they are made, so a set that
// already holds "info" or "memory", for example, gets the new subcommands in its existing group
// instead of a second super of the same name.
void build_uc_command_set(cl_cmdset *set)
{
  uc_cmd<cl_state_cmd>(set, "state");
  uc_cmd<cl_file_cmd>(set, "file", {"load"});
  uc_cmd<cl_dl_cmd>(set, "download", {"dl"});
  uc_cmd<cl_check_cmd>(set, "check");
  uc_cmd<cl_pc_cmd>(set, "pc");
  uc_cmd<cl_reset_cmd>(set, "reset");
  uc_cmd<cl_tick_cmd>(set, "tick");
  // The true asks for repeat. It is given to dump, dch, dc and disassemble alone; every other
  // command added here leaves it false.
  uc_cmd<cl_dump_cmd>(set, "dump", {"d"}, true);
  uc_cmd<cl_dch_cmd>(set, "dch", {}, true);
  uc_cmd<cl_dc_cmd>(set, "dc", {}, true);
  uc_cmd<cl_disassemble_cmd>(set, "disassemble", {}, true);
  uc_cmd<cl_fill_cmd>(set, "fill");
  uc_cmd<cl_where_cmd>(set, "where");
  uc_cmd<cl_Where_cmd>(set, "Where");
  uc_cmd<cl_hole_cmd>(set, "hole");
  // The two breakpoint commands are built by hand because kind has to be set on the object before
  // it joins the set. The command later passes kind on to each breakpoint it makes, and that is
  // how a temporary breakpoint differs from a fixed one.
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
  // found is reused for each nested group below, so every test of it must come before the next
  // super_subset call overwrites it. The state of "memory" itself is needed later, after "create"
  // is done, and therefore has its own variable.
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
  // Whether the "create" super was found or has just been made, it gets the extra name and these
  // texts. This differs from super_group, which leaves the texts of an existing super alone.
  cl_cmd *create_cmd = found ? found : append_super(memory, "create", create);
  create_cmd->add_name("add");
  create_cmd->set_help("memory create subcommand", "Set of commands to create memory objects",
                       "Long of memory create");
  uc_cmd<cl_info_memory_cmd>(memory, "info");
  uc_cmd<cl_memory_cell_cmd>(memory, "cell");
  if (!memory_found)
    append_super(set, "memory", memory)
      ->set_help("memory subcommand", "Manage memory chips and address spaces", "Long of memory");
  // This lookup works on the same memory group that was handed to the super above, so "remove"
  // still becomes one of its subcommands although the super is already in the set.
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
  // The plain listing of the last ten entries is itself a member of the group, stored under this
  // special name, because the "history" super has no work of its own here.
  uc_cmd<cl_hist_cmd>(hist, "_no_parameters_");
  // The same command class also serves "info history"; the two registrations are separate objects
  // with the same output.
  uc_cmd<cl_hist_info_cmd>(hist, "information");
  uc_cmd<cl_hist_clear_cmd>(hist, "clear");
  uc_cmd<cl_hist_list_cmd>(hist, "list", {"print"});

  uc_cmd<cl_var_cmd>(set, "var", {"variable"});
  uc_cmd<cl_rmvar_cmd>(set, "rmvar");
  uc_cmd<cl_analyze_cmd>(set, "analyse", {"analyze"});
}

// The controller argument is not used, since the commands receive their controller when they run.
// A null set is accepted and nothing is built.
void cl_app::make_uc_command_set(cl_uc *, cl_cmdset *set)
{
  if (set)
    build_uc_command_set(set);
}

// Breakpoints and displays.

namespace {

// The parameter's text when it is a word or a string.
const char *word_of(cl_cmd_arg *a) { return a ? a->get_svalue() : nullptr; }

// The condition of the "if" position: the text after it only when the word
// there is exactly "if".
const char *condition_at(cl_cmdline *cmdline, int if_at)
{
  // The parameter at if_at must be the bare word "if" and the one after it the expression. A
  // missing or different word, or a missing expression, gives an empty string, which callers take
  // as "no condition"; the result is never null, so it can go straight to chars() and printf.
  const char *w = word_of(cmdline->param(if_at));
  if (!w || strcmp(w, "if") != 0)
    return "";
  const char *c = word_of(cmdline->param(if_at + 1));
  return c ? c : "";
}

// The parsed number is narrowed to 32 bits and read as signed, so 0xffffffff becomes -1. The
// parameter must exist and already be converted, which a successful syntax_match with an "n" at
// that place ensures.
int hit_at(cl_cmdline *cmdline, int i) { return int(int32_t(cmdline->param(i)->converted.number)); }

}  // namespace

// Tries the parameter list against three groups of patterns and makes breakpoints for the first
// match. Cells come first, then a memory with operation and address, then a plain address, so a
// parameter that can be read as a cell is never taken as a fetch address. If nothing matches, a
// syntax error is printed.
int cl_break_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // One accepted parameter pattern with the places of its optional parts. In the patterns c is a
  // cell, n a number, s a word or string, m a memory and a an address. For "anss", as in "break
  // 0x100 3 if expr", the hit count is parameter 1, the "if" is parameter 2 and the expression
  // parameter 3.
  struct form
  {
    const char *syntax;
    int hit_at;   // -1: no hit limit
    int if_at;    // -1: no condition
  };
  static const form cell_forms[] = {{"cnss", 1, 2}, {"css", -1, 1}, {"cn", 1, -1}, {"c", -1, -1}};
  static const form event_forms[] = {
    {"msanss", 3, 4}, {"msan", 3, -1}, {"msass", -1, 3}, {"msa", -1, -1}};
  static const form fetch_forms[] = {
    {"anss", 1, 2}, {"an", 1, -1}, {"ass", -1, 1}, {"a", -1, -1}};

  // Without a hit parameter the limit is 1, so the breakpoint is meant to act at its first hit.
  auto hit_of = [&](const form &f) { return f.hit_at < 0 ? 1 : hit_at(cmdline, f.hit_at); };
  auto cond_of = [&](const form &f) { return f.if_at < 0 ? "" : condition_at(cmdline, f.if_at); };

  for (const form &f : cell_forms)
    if (cmdline->syntax_match(uc, f.syntax)) {
      cl_memory_cell *cell = cmdline->param(0)->converted.cell;
      const int hit = hit_of(f);
      const char *cond = cond_of(f);
      t_addr addr = 0;
      // Where the cell lies decides the kind of breakpoint. A cell of the rom space gives a fetch
      // breakpoint at its address. A cell of another space gives event breakpoints by space and
      // address, and a cell that no space claims gives event breakpoints tied to the cell itself.
      cl_address_space *space = uc->locate_cell(cell, &addr);
      if (space && space == uc->rom())
        make_fetch_breakpoint(uc, addr, hit, cond, con);
      else if (space) {
        // The cell form names no operation, so reads and writes are both watched. That takes two
        // separate breakpoints, each with its own hit count and its own copy of the condition.
        make_event_breakpoint(uc, space, 'r', addr, hit, cond, con);
        make_event_breakpoint(uc, space, 'w', addr, hit, cond, con);
      } else {
        make_cell_event_breakpoint(uc, cell, 'r', hit, cond, con);
        make_cell_event_breakpoint(uc, cell, 'w', hit, cond, con);
      }
      return 0;
    }
  for (const form &f : event_forms)
    if (cmdline->syntax_match(uc, f.syntax)) {
      // Only the first character of the operation word counts, so "r" and "read" mean the same. An
      // empty word is passed on as a blank, which leaves the decision to make_event_brk_at.
      const char *op = word_of(cmdline->param(1));
      make_event_breakpoint(uc, cmdline->param(0)->converted.memory.address_space,
                            op && *op ? *op : ' ', cmdline->param(2)->converted.number, hit_of(f),
                            cond_of(f), con);
      return 0;
    }
  for (const form &f : fetch_forms)
    if (cmdline->syntax_match(uc, f.syntax)) {
      make_fetch_breakpoint(uc, cmdline->param(0)->converted.number, hit_of(f), cond_of(f), con);
      return 0;
    }
  syntax_error(con);
  return 0;
}

void cl_break_cmd::make_fetch_breakpoint(cl_uc *uc, t_addr addr, int hit, const char *cond,
                                         cl_console_base *con)
{
  // Both refusals come before next_brk_number is called, so a rejected request does not use up a
  // breakpoint number. 99999 is the largest accepted limit, which also keeps the value within the
  // five-character Hit column of "info breakpoints".
  if (hit > 99999) {
    con->printf("Hit value %d is too big.\n", hit);
    return;
  }
  // An address holds at most one fetch breakpoint made this way. To change the hit limit or the
  // condition, the user has to delete the old one first.
  if (uc->fbrk->bp_at(addr)) {
    con->printf("Breakpoint at 0x%06x is already set.\n", unsigned(addr));
    return;
  }
  // The breakpoint is set up completely, condition included, before add_bp puts it in the list
  // where a running program can hit it. From then on it is reached through uc->fbrk; this function
  // keeps no pointer to it.
  cl_fetch_brk *b = new cl_fetch_brk(uc->rom(), uc->next_brk_number(), addr, kind, hit);
  b->init();
  b->cond = chars(cond);
  uc->fbrk->add_bp(b);
  con->printf("Breakpoint %d at 0x%06x (cond=\"%s\")\n", b->nr, unsigned(addr), cond);
  uc->print_disassembly_line(addr, con);
}

namespace {

// Shared last step for event breakpoints made by address or by cell. A null b means that the space
// or cell was missing or that the controller could not make the breakpoint; the user is told and
// nothing is added. Otherwise the condition is stored before the breakpoint enters the list, as
// for fetch breakpoints.
void add_event_brk(cl_uc *uc, cl_ev_brk *b, const char *cond, cl_console_base *con)
{
  if (!b) {
    con->printf("Couldn't make event breakpoint\n");
    return;
  }
  b->init();
  b->cond = chars(cond);
  uc->ebrk->add_bp(b);
}

}  // namespace

void cl_break_cmd::make_event_breakpoint(cl_uc *uc, cl_address_space *space, char op,
                                         t_addr addr, int hit, const char *cond,
                                         cl_console_base *con)
{
  add_event_brk(uc, space ? uc->make_event_brk_at(kind, space, op, addr, hit) : nullptr, cond,
                con);
}

void cl_break_cmd::make_cell_event_breakpoint(cl_uc *uc, cl_memory_cell *cell, char op, int hit,
                                              const char *cond, cl_console_base *con)
{
  add_event_brk(uc, cell ? uc->make_event_brk(kind, cell, op, hit) : nullptr, cond, con);
}

namespace {

// The breakpoint's address column: its address, or the name of the
// variable on its cell.
std::string brk_address_text(cl_uc *uc, cl_brk *b)
{
  // Sixteen characters are enough: "0x", at most eight digits for a 32-bit value and the closing
  // zero take eleven. The width of six is only a minimum, so larger addresses are printed in full.
  char buf[16];
  if (b->space) {
    snprintf(buf, sizeof buf, "0x%06x", unsigned(b->addr));
    return buf;
  }
  // A breakpoint without a space is known only by its cell, so a variable on that cell gives it a
  // readable name. The name is cut to eight characters to fit the column, for example
  // "counter_low" becomes "counter_". Without a variable table, a variable or a name, the text is
  // "cell".
  cl_cvar *v = uc->vars ? uc->vars->get_by_cell(b->cell) : nullptr;
  if (!v || !v->get_name())
    return "cell";
  return std::string(v->get_name()).substr(0, 8);
}

}  // namespace

// Prints the fetch breakpoints first and then the event breakpoints, each in list order, so the
// numbers in the first column need not rise through the whole table. Those numbers are the ones
// "delete" and "commands" take.
int cl_info_bp_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  con->printf("Num Type       Disp Hit   Cnt   Address  Cond\n");
  for (int i = 0; i < uc->fbrk->count; i++) {
    cl_brk *b = uc->fbrk->brk_at(i);
    // The Cond column shows what condition() returns at this moment, not whether a condition was
    // given; the expression itself follows as cond="..." when there is one.
    con->printf("%-3d %-10s %s %-5d %-5d %8s %-5s ", b->nr, "fetch",
                b->kind == brk_temporary ? "del " : "keep", b->hit_limit, b->countdown,
                brk_address_text(uc, b).c_str(), b->condition() ? "true" : "false");
    if (!b->cond.empty())
      con->printf("     cond=\"%s\"", b->cond.c_str());
    if (!b->commands.empty())
      con->printf("     cmd=\"%s\"", b->commands.c_str());
    con->printf("\n");
  }
  for (int i = 0; i < uc->ebrk->count; i++) {
    cl_ev_brk *b = static_cast<cl_ev_brk *>(uc->ebrk->brk_at(i));
    con->printf("%-3d %-10s %s %-5d %-5d %8s %s\n", b->nr, "event",
                b->kind == brk_temporary ? "del " : "keep", b->hit_limit, b->countdown,
                brk_address_text(uc, b).c_str(), b->id);
    // An event line already ends after its id, so condition and commands go on a second line. The
    // branches make sure that this line is printed, and ended, only when at least one of them
    // exists.
    if (!b->cond.empty()) {
      con->printf("     cond=\"%s\"", b->cond.c_str());
      if (!b->commands.empty())
        con->printf("     cmd=\"%s\"", b->commands.c_str());
      con->printf("\n");
    } else if (!b->commands.empty())
      con->printf("     cmd=\"%s\"\n", b->commands.c_str());
  }
  return 0;
}

int cl_clear_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // Without parameters the fetch breakpoint at the current program counter is meant. Event
  // breakpoints are not touched by this command, with or without parameters.
  if (cmdline->param_count() == 0) {
    if (uc->fbrk->bp_at(uc->PC))
      uc->fbrk->del_bp_at(uc->PC);
    else
      con->printf("No breakpoint at this address.\n");
    return 0;
  }
  for (int i = 0; cl_cmd_arg *a = cmdline->param(i); i++) {
    // The first parameter that is no address ends the command silently. Addresses before it have
    // already been handled and stay cleared, while later ones are not looked at.
    if (!a->as_address(uc))
      return 0;
    const t_addr addr = a->converted.number;
    if (uc->fbrk->bp_at(addr))
      uc->fbrk->del_bp_at(addr);
    else
      con->printf("No breakpoint at 0x%06x\n", unsigned(addr));
  }
  return 0;
}

int cl_delete_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (cmdline->param_count() == 0) {
    uc->remove_all_brk();
    return 0;
  }
  for (int i = 0; cl_cmd_arg *a = cmdline->param(i); i++) {
    // Each number is handled by itself: one that cannot be removed prints "Error" and the loop
    // goes on with the next. nr starts anew at 0 for each parameter, so no number is carried over
    // from the one before.
    int32_t nr = 0;
    a->get_ivalue(&nr);
    if (!uc->remove_brk(nr))
      con->printf("Error\n");
  }
  return 0;
}

namespace {

// The command text and, when the line goes on after ";", that rest.
std::string with_rest(const char *text, cl_cmdline *cmdline)
{
  std::string t = text ? text : "";
  // The console splits a line at ";", which would cut a breakpoint's command list short. Joining
  // the rest back on keeps it whole: "dump 0" with the rest "step" becomes "dump 0;step".
  const char *r = cmdline->get_rest();
  if (r)
    t += std::string(";") + r;
  return t;
}

}  // namespace

// Reads the text after the command name twice if needed: once to see whether it starts with a
// breakpoint number and, if so, again with the number dropped. What remains, trimmed of quotes and
// white space, becomes the breakpoint's command list and replaces the earlier one.
int cl_commands_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cmdline->restart();
  std::string t = with_rest(cmdline->get_command_text(), cmdline);
  if (t.empty()) {
    con->printf("command missing\n");
    return 0;
  }
  long nr;
  // A leading digit marks a breakpoint number, and base 0 lets it be written as 16, 0x10 or 020.
  // Any other text is taken as commands for the breakpoint made last, so "commands step" needs no
  // number.
  if (isdigit(static_cast<unsigned char>(t[0]))) {
    nr = strtol(t.c_str(), nullptr, 0);
    cmdline->restart();
    t = with_rest(cmdline->get_command_text(), cmdline);
    if (nr < 0)
      nr = uc->last_brk_nr;
  } else
    nr = uc->last_brk_nr;
  // Zero is never looked up. It comes from a typed 0, or from last_brk_nr when that is 0.
  if (nr == 0) {
    con->printf("breakpoint (%d) not found\n", 0);
    return 0;
  }
  cl_brk *b = uc->find_brk_by_number(int(nr));
  if (!b) {
    con->printf("no breakpoint (%d)\n", int(nr));
    return 0;
  }
  static const char trim[] = "\"\n\t\v ";
  // Quotes and white space are stripped at both ends only; those inside the text stay. For "pc"
  // typed with its quotes, the first kept character is at 1 and the last at 2, so 2 - 1 + 1 = 2
  // characters are copied. If nothing is left, as after a bare number, the breakpoint's commands
  // are removed.
  const size_t from = t.find_first_not_of(trim);
  if (from == std::string::npos)
    b->commands = chars();
  else
    b->commands = chars(t.substr(from, t.find_last_not_of(trim) - from + 1).c_str());
  // The text after ";" now belongs to the breakpoint, so it is taken off the line. If it stayed,
  // it would still be waiting there as further commands of the same line.
  cmdline->clear_rest();
  return 0;
}

int cl_display_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  const char *fmt = "";
  const char *expr = nullptr;
  // Works on the raw words, because the expression must be kept as text and evaluated later. A
  // word starting with "/" is the format and any other is the expression, in either order; if
  // several are given, the last of each kind counts.
  for (int i = 0; i < cmdline->tokens->count; i++) {
    const char *w = static_cast<const char *>(cmdline->tokens->at(i));
    if (!w || !*w)
      continue;
    if (*w == '/')
      fmt = w;
    else
      expr = w;
  }
  // Without an expression the existing displays are printed, even if a format was given; that
  // format is then ignored.
  if (!expr) {
    uc->displays->print_values(con);
    return 0;
  }
  uc->displays->add(new cl_display(expr, fmt));
  return 0;
}

int cl_undisplay_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (cmdline->param_count() == 0)
    uc->displays->free_all();
  else if (cmdline->syntax_match(uc, "n"))
    uc->displays->remove_by_number(int(int32_t(cmdline->param(0)->converted.number)));
  else
    con->printf("Syntax error.\n");
  return 0;
}

// State, control and program loading.

int cl_state_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  static const char *const state_names[] = {"OK", "Idle", "PowerDown"};
  // The range check guards the table against a state value it has no name for, which is shown as
  // "?".
  const char *name = uc->state >= 0 && uc->state < 3 ? state_names[uc->state] : "?";
  con->printf("CPU state= %s PC= 0x%06x frequency= %.0f HZ\n", name, unsigned(uc->PC), uc->xtal);
  // Fetches, reads and writes are added up and cut to 32 bits, so this figure wraps around in long
  // runs while the separate counters below are printed as they are.
  con->printf("Operation since last reset= %lu vclks\n",
              (unsigned long)(uint32_t(uc->fetches + uc->reads + uc->writes)));
  con->printf("Inst= %lu ", (unsigned long)uc->inst_exec);
  con->printf("Fetch= %lu ", (unsigned long)uc->fetches);
  con->printf("Read= %lu ", (unsigned long)uc->reads);
  con->printf("Write= %lu\n", (unsigned long)uc->writes);
  const double total = uc->ticks ? uc->ticks->time : 0;
  // Percentages are computed only when the main ticker has counted something, because total is the
  // divisor; before the first tick they are shown as 0. With 2 seconds in total and 0.5 in
  // interrupts, the share is 0.5 * 100 / 2 = 25%.
  const bool counted = uc->ticks && uc->ticks->ticks != 0;
  con->printf("Total time since last reset= %.15f sec (%lu clks)\n", total,
              (unsigned long)(uc->ticks ? uc->ticks->ticks : 0));
  auto share = [&](const char *label, cl_ticker *t) {
    const double time = t ? t->time : 0;
    con->printf("%s= %.15f sec (%lu clks) %3.2f%%\n", label, time,
                (unsigned long)(t ? t->ticks : 0), counted ? time * 100 / total : 0.0);
  };
  share("Time in isr ", uc->isr_ticks);
  share("Time in idle", uc->idle_ticks);
  con->printf("Most value of stack pointer= 0x%06x", unsigned(uc->sp_max));
  con->printf("\n");
  con->printf("Simulation: %s\n", uc->sim && uc->sim->running() ? "running" : "stopped");
  con->printf("Runtime: %f sec\n", host_seconds() - framework_start_time);
  return 0;
}

int cl_pc_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (cl_cmd_arg *a = cmdline->param(0)) {
    t_addr addr;
    if (!a->get_address(uc, &addr)) {
      con->printf("Error: wrong parameter\n");
      return 0;
    }
    // An address beyond the rom is lowered to the highest valid one instead of being refused. With
    // a rom ending at 0xffff, "pc 0x12000" sets 0xffff. Without a rom space the address is used as
    // given.
    if (cl_address_space *rom = uc->rom())
      if (addr > t_addr(rom->highest_valid_address()))
        addr = t_addr(rom->highest_valid_address());
    uc->set_pc(addr);
  }
  // Runs with and without a parameter, so setting the PC also shows the instruction now standing
  // there.
  uc->print_disassembly_line(uc->PC, con);
  return 0;
}

int cl_reset_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *)
{
  // Only a parameter that names a hardware element limits the reset to that element. Every other
  // case, no parameter or one that matches no element, resets the whole controller.
  if (cmdline->syntax_match(uc, "h") && cmdline->param(0)->converted.hw)
    cmdline->param(0)->converted.hw->reset();
  else
    uc->reset();
  return 0;
}

int cl_tick_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *)
{
  int32_t n = 1;
  if (cl_cmd_arg *a = cmdline->param(0))
    a->get_ivalue(&n);
  // A count below 1 ticks nothing: tickers never run backwards.
  if (n < 1)
    return 0;
  // The controller's own tick comes first and the hardware then gets the same count, so clock
  // counters and peripherals advance by equal amounts. No instruction is executed in between.
  uc->tick(n);
  uc->tick_hardware(n);
  return 0;
}

namespace {

// Loading and checking share the same reading code; check selects comparing instead of storing.
// The name goes to read_file as typed, so any "@mem", ":offset" or "#range" part is still in it
// and is not examined here.
int read_file_cmd(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con, bool check)
{
  cl_cmd_arg *a = cmdline->param(0);
  const char *name = a ? a->get_svalue() : nullptr;
  if (!name) {
    con->printf("File name is missing.\n");
    return 0;
  }
  uc->read_file(chars(name), con, check);
  return 0;
}

}  // namespace

int cl_file_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  return read_file_cmd(uc, cmdline, con, false);
}

int cl_check_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  return read_file_cmd(uc, cmdline, con, true);
}

int cl_dl_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_cmd_arg *a = cmdline->param(0);
  const char *spec = a ? a->get_svalue() : nullptr;
  // The target specification is optional and is passed on as an empty text when missing. Only a
  // count of zero or more is reported; a negative result prints nothing here.
  const long n = uc->download(con, chars(spec ? spec : ""));
  if (n >= 0)
    con->printf("%ld words loaded\n", n);
  return 0;
}

// Information.

int cl_info_reg_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  uc->print_registers(con);
  return 0;
}

int cl_show_reg_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  uc->print_registers(con);
  return 0;
}

int cl_info_hw_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // The element pointer is read only after syntax_match has succeeded, since that call does the
  // conversion. A failed match and a missing element both end in the syntax error.
  cl_hw *hw = cmdline->syntax_match(uc, "h") ? cmdline->param(0)->converted.hw : nullptr;
  if (!hw) {
    syntax_error(con);
    return 0;
  }
  con->set_color("answer");
  hw->print_info(con);
  hw->print_cfg_info(con);
  return 0;
}

int cl_info_memory_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // A parameter that names a memory limits the output to that one object. Otherwise, and also when
  // the parameter names no memory, chips, address spaces and decoders are all listed.
  if (cmdline->syntax_match(uc, "m") && cmdline->param(0)->converted.memory.memory) {
    cmdline->param(0)->converted.memory.memory->print_info("", con);
    return 0;
  }
  con->printf("Memory chips:\n");
  for (int i = 0; i < uc->memchips->count; i++)
    static_cast<cl_memory *>(uc->memchips->at(i))->print_info("  ", con);
  con->printf("Address spaces:\n");
  for (int i = 0; i < uc->address_spaces->count; i++)
    static_cast<cl_memory *>(uc->address_spaces->at(i))->print_info("  ", con);
  con->printf("Address decoders:\n");
  // Decoders have no list of their own in the controller; each address space holds its own. A
  // second pass over the spaces gathers them under one heading, and a space without a decoder list
  // is skipped.
  for (int i = 0; i < uc->address_spaces->count; i++) {
    cl_decoder_list *decoders =
      static_cast<cl_address_space *>(uc->address_spaces->at(i))->get_decoders();
    for (int d = 0; decoders && d < decoders->count; d++)
      decoders->decoder_at(d)->print_info("  ", con);
  }
  return 0;
}

int cl_info_var_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  std::string filter, search;
  // Words may come in any order: one with a leading "/" gives the filter letters without the
  // slash, another gives the search text. Later words replace earlier ones of the same sort.
  for (int i = 0; cl_cmd_arg *a = cmdline->param(i); i++) {
    const char *t = a->get_svalue();
    if (!t || !*t)
      continue;
    if (*t == '/')
      filter = t + 1;
    else
      search = t;
  }
  if (!uc->vars)
    return 0;
  cl_list &list = uc->vars->by_name;
  for (int i = 0; i < list.count; i++) {
    cl_cvar *v = static_cast<cl_cvar *>(list.at(i));
    const char *name = v ? v->get_name() : nullptr;
    if (!name)
      continue;
    // Without a search text, names starting with "." are hidden; they appear only when a search
    // text is found in them. With one, the name has to contain it anywhere, in the same letter
    // case.
    if (search.empty() ? name[0] == '.' : !strstr(name, search.c_str()))
      continue;
    // The filter is a set of letters, so "/pu" accepts variables whose kind is p or u. Under a
    // filter a variable without a kind is left out.
    if (filter.empty() || (v->kind && filter.find(char(v->kind)) != std::string::npos))
      v->print_info(con);
  }
  return 0;
}

// Memory and hardware access.

int cl_get_sfr_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // The space is looked up by its name, so a controller type without an "sfr" space gets the error
  // and no parameter is examined.
  cl_address_space *sfr = uc->address_space("sfr");
  if (!sfr) {
    con->printf("Error: No SFR\n");
    return 0;
  }
  for (int i = 0; cl_cmd_arg *a = cmdline->param(i); i++) {
    t_addr addr;
    if (a->get_address(uc, &addr) && sfr->valid_address(addr))
    {
      // One address, one value on its line.
      cl_dump_ads one;
      one.set_range(addr, addr);
      sfr->dump(df_labelled, &one, -1, -1, 1, con);
    }
    else {
      // The warning shows the word as the user typed it, with the parameter's own text as a
      // fallback when there is no such token. One bad address does not stop the command; the
      // following ones are still printed.
      const char *word = i < cmdline->tokens->count
                           ? static_cast<const char *>(cmdline->tokens->at(i))
                           : a->get_svalue();
      con->printf("Warning: Invalid address %s\n", word ? word : "");
    }
  }
  return 0;
}

int cl_set_mem_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // There are two forms: a bit or bit field with data, or a memory, an address and data. The flag
  // chosen here also decides where the data stands, parameter 1 or 2, and which part of the
  // converted first parameter is valid, so the later lines must keep to it.
  const bool bits = cmdline->syntax_match(uc, "bD");
  if (!bits && !cmdline->syntax_match(uc, "maD")) {
    syntax_error(con);
    return 0;
  }
  cl_cmd_arg *first = cmdline->param(0);
  cl_memory *mem = bits ? first->converted.bit.mem : first->converted.memory.memory;
  if (!mem) {
    syntax_error(con);
    return 0;
  }
  cl_cmd_arg *data = cmdline->param(bits ? 1 : 2);
  const int count = data->converted.data.count;
  const int32_t *values = data->converted.data.array;
  if (count == 0 || !values) {
    con->printf("Error: no data\n");
    return 0;
  }
  const t_addr start = bits ? first->converted.bit.address : cmdline->param(1)->converted.number;
  // Memories may start above zero, so the start is checked before anything is written. The message
  // uses the memory's own address format to show its lowest address in the usual width.
  if (start < mem->get_start_address()) {
    con->printf("Start address less than ");
    con->printf(mem->get_addr_format(), unsigned(mem->get_start_address()));
    con->printf("\n");
    return 0;
  }
  if (bits) {
    if (count > 1) {
      con->printf("Error: excess data for bit(s)\n");
      return 0;
    }
    const int high = first->converted.bit.high, low = first->converted.bit.low;
    const t_mem v = mem->get(start);
    const int width = high - low + 1;
    // Selects bits low to high of the word. For high 3 and low 2 the width is 2 and the mask (4 -
    // 1) << 2 = 0x0c. A width of 32 is handled apart because shifting a 32-bit value by 32 is
    // undefined in C++.
    const t_mem mask = width >= 32 ? ~t_mem(0) : ((t_mem(1) << width) - 1) << low;
    // Merges the new field into the old word without changing other bits. With v = 0xf0, data 1
    // and mask 0x0c, the shifted data is 0x04, v ^ 0x04 = 0xf4, masked this is 0x04, and v ^ 0x04
    // gives 0xf4. Data bits that do not fit the field are dropped by the mask.
    mem->write(start, v ^ ((v ^ (t_mem(values[0]) << low)) & mask));
    uc->report_errors(0);
    mem->dump_range(start, high, low, con);
    return 0;
  }
  t_addr addr = start;
  int written = 0;
  // Writing ends at the first address the memory does not have, and the remaining data is dropped.
  // written then holds the number of values really stored, which the dump below relies on.
  for (; written < count; written++, addr++) {
    if (!mem->valid_address(addr) || addr > mem->highest_valid_address())
      break;
    mem->write(addr, t_mem(values[written]));
  }
  uc->report_errors(0);
  if (written) {
    cl_dump_ads range;
    // The range includes its end, hence the minus one: three values from 0x20 are shown as 0x20 to
    // 0x22. When nothing was written there is no valid range, so the dump is skipped.
    range.set_range(start, start + t_addr(written) - 1);
    mem->dump(df_labelled, &range, -1, -1, 8, con);
  }
  return 0;
}

int cl_set_hw_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // Only the first parameter names the element; the rest are its own.
  if (!cmdline->param(0) || !cmdline->param(0)->as_hw(uc)) {
    syntax_error(con);
    con->printf("Error: no hw\n");
    return 0;
  }
  // The element must be fetched before restart, because after it parameter 0 is no longer the
  // element's name but the first of the element's own parameters, which set_cmd is to read.
  cl_hw *hw = cmdline->param(0)->converted.hw;
  if (!hw) {
    con->printf("Error: no hw\n");
    return 0;
  }
  cmdline->restart();
  // An element that does not accept the parameters returns false, and its own help is shown in
  // place of a general syntax error.
  if (!hw->set_cmd(cmdline, con))
    hw->print_set_help(con);
  return 0;
}

// Timers.

namespace {

// The list holds 8192 entries, slot 0 empty.
constexpr int timer_slots = 8192;

void print_timer(cl_console_base *con, int index, cl_ticker *t)
{
  // Indexed by the ticker's type, using the same numbers that "timer add" assigns: 0 for no limit,
  // 1 for isr, 2 for idle and 3 for halt. A type outside the table is printed without a suffix.
  static const char *const kinds[] = {"", ",ISR", ",IDLE", ",HALT"};
  const int kind = t->type;
  con->printf("timer #%d(\"%s\") %s%s %.15f sec (%lu clks)\n", index, t->get_name_or("unnamed"),
              t->run ? "ON" : "OFF", kind >= 0 && kind < 4 ? kinds[kind] : "", t->time,
              (unsigned long)t->ticks);
}

void print_all_timers(cl_uc *uc, cl_console_base *con)
{
  for (int i = 0; i < uc->counters->count; i++)
    if (cl_ticker *t = uc->ticker_at(i))
      print_timer(con, i, t);
}

}  // namespace

// First step of the timer commands that take an id: it reads the id, looks up the timer and moves
// the line on, so that parameter 0 is then the one after the id. It returns 1 when it has already
// reported an error and the caller must stop. With 0, ticker may still be null, meaning that the
// id is well formed but no such timer exists.
int cl_timer_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // The command object is used again for each call, so the results of the last one are cleared
  // first. id_str is this object's own copy, freed here or in the destructor, and stays null for a
  // numeric id; as_nr tells which of id_nr and id_str holds.
  ticker = nullptr;
  free(id_str);
  id_str = nullptr;
  cl_cmd_arg *id = cmdline->param(0);
  if (!id) {
    con->printf("Timer id is missing.\n");
    return 1;
  }
  if (id->as_number()) {
    as_nr = true;
    id_nr = int(int32_t(id->converted.number));
    // Ids below 1 are refused because slot 0 of the list stays empty.
    if (id_nr < 1) {
      con->printf("Error: Timer id must be greater than zero or a string\n");
      return 1;
    }
    ticker = uc->ticker_at(id_nr);
  } else {
    as_nr = false;
    const char *text = id->get_svalue();
    id_str = strdup(text ? text : "");
    ticker = uc->find_ticker(id_str);
  }
  cmdline->restart();
  return 0;
}

int cl_timer_add_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (cl_timer_cmd::do_work_uc(uc, cmdline, con))
    return 0;
  // Unlike the other timer commands, this one needs the lookup to fail: an existing timer is never
  // replaced.
  if (ticker) {
    if (as_nr)
      con->printf("Error: Timer %d already exists\n", id_nr);
    else
      con->printf("Error: Timer \"%s\" already exists\n", id_str);
    return 0;
  }
  // A numeric id beyond the list would be lost.
  if (as_nr && id_nr >= timer_slots) {
    con->printf("Error: Timer id must be below %d\n", timer_slots);
    return 0;
  }
  // The defaults make "timer add 5" a timer with direction 1 that is not bound to any mode. The
  // patterns are matched against what follows the id, so "timer add 5 1 idle" is seen as "ns" and
  // gives direction 1 and kind 2.
  int dir = 1, kind = 0;
  if (cmdline->param_count() == 0) {
  } else if (cmdline->syntax_match(uc, "n"))
    dir = int(int32_t(cmdline->param(0)->converted.number));
  else if (cmdline->syntax_match(uc, "nn")) {
    dir = int(int32_t(cmdline->param(0)->converted.number));
    // A number in the second place can only choose between 0 and isr: 0 gives kind 0 and any other
    // value kind 1. Idle and halt have to be written as words, and an unknown word counts as kind
    // 0.
    kind = cmdline->param(1)->converted.number != 0 ? 1 : 0;
  } else if (cmdline->syntax_match(uc, "ns")) {
    dir = int(int32_t(cmdline->param(0)->converted.number));
    const char *w = cmdline->param(1)->get_svalue();
    w = w ? w : "";
    kind = !strcmp(w, "isr") ? 1 : !strcmp(w, "idle") ? 2 : !strcmp(w, "halt") ? 3 : 0;
  } else {
    con->printf("Error: Wrong parameters\n");
    return 0;
  }
  cl_ticker *t = new cl_ticker(dir, kind, as_nr ? nullptr : id_str);
  // This mark is what "timer delete" checks, so timers made here can be removed while the
  // simulator's built-in ones cannot.
  t->user = true;
  if (as_nr) {
    // Reading the slot back shows whether the list took the timer. If it did not, nobody else
    // holds the pointer and it is deleted here; if it did, it must not be deleted.
    uc->put_ticker(t, id_nr);
    if (uc->ticker_at(id_nr) != t)
      delete t;
  } else
    uc->add_ticker(t, id_str);
  return 0;
}

int cl_timer_delete_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (cl_timer_cmd::do_work_uc(uc, cmdline, con))
    return 0;
  cl_ticker *t = static_cast<cl_ticker *>(ticker);
  if (!t) {
    if (as_nr)
      con->printf("Timer %d does not exist\n", id_nr);
    else
      con->printf("Timer \"%s\" does not exist\n", id_str);
  } else if (!t->user)
    con->printf("Timer is not user and cannot be deleted\n");
  else if (as_nr)
    uc->delete_ticker(id_nr);
  else
    uc->delete_ticker_by_name(id_str);
  // After a deletion the pointer may refer to a freed ticker, so it is dropped and the command
  // object keeps no stale reference between calls.
  ticker = nullptr;
  return 0;
}

int cl_timer_get_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // Without an id every timer is listed.
  if (cmdline->param_count() == 0) {
    print_all_timers(uc, con);
    return 0;
  }
  if (cl_timer_cmd::do_work_uc(uc, cmdline, con))
    return 0;
  // An id that matches no timer is not an error here; the whole list is printed instead.
  if (ticker)
    print_timer(con, uc->counters->index_of(ticker), static_cast<cl_ticker *>(ticker));
  else
    print_all_timers(uc, con);
  return 0;
}

namespace {

int switch_timer(cl_timer_cmd *cmd, cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con, bool on)
{
  // The qualified name bypasses virtual dispatch and runs only the shared id step. A plain
  // cmd->do_work_uc would reach the run or stop command again, which calls this function, and so
  // on without end.
  if (cmd->cl_timer_cmd::do_work_uc(uc, cmdline, con))
    return 0;
  if (!cmd->ticker) {
    if (cmd->as_nr)
      con->printf("Timer %d does not exist\n", cmd->id_nr);
    else
      con->printf("Timer %s does not exist\n", cmd->id_str);
    return 0;
  }
  // Only the flag changes. Ticks and time keep their values, so a stopped timer goes on from where
  // it was when started again.
  static_cast<cl_ticker *>(cmd->ticker)->run = on;
  return 0;
}

}  // namespace

int cl_timer_run_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  return switch_timer(this, uc, cmdline, con, true);
}

int cl_timer_stop_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  return switch_timer(this, uc, cmdline, con, false);
}

// Sets the ticks, the time or both of an existing timer. Given one of them, it computes the other
// from the clock so that the two agree; given both, it stores them as they are. With only an id it
// prints the timer and changes nothing.
int cl_timer_value_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (cl_timer_cmd::do_work_uc(uc, cmdline, con))
    return 0;
  cl_ticker *t = static_cast<cl_ticker *>(ticker);
  if (!t) {
    if (as_nr)
      con->printf("Error: Timer %d does not exist\n", id_nr);
    else
      con->printf("Error: Timer %s does not exist\n", id_str);
    return 0;
  }
  if (cmdline->param_count() == 0) {
    print_timer(con, uc->counters->index_of(t), t);
    return 0;
  }
  // The seconds a number and a unit word give; false when the unit is no
  // time in seconds.
  auto seconds = [&](int number_at, int unit_at, double *out) {
    const char *unit = cmdline->param(unit_at)->get_svalue();
    unit = unit ? unit : "";
    const char *rest = unit;
    const double factor = unit_prefix_factor(unit, &rest);
    // What is left after the prefix must be empty or start with "s", so a bare prefix passes as
    // well as "s" or "sec" after it. The check is made before *out is written, and the callers
    // return on false, so a wrong unit leaves the timer as it was.
    if (*rest && *rest != 's') {
      con->printf("Expected units to be in seconds not \"%s\"\n", unit);
      return false;
    }
    *out = double(int32_t(cmdline->param(number_at)->converted.number)) * factor;
    return true;
  };
  if (cmdline->syntax_match(uc, "n")) {
    t->ticks = uint32_t(cmdline->param(0)->converted.number);
    // The time follows from the count: with a clock period of 0.000001 seconds, 1000 ticks give
    // 0.001 seconds.
    t->time = double(t->ticks) * uc->xtal_period;
  } else if (cmdline->syntax_match(uc, "ns")) {
    double s;
    if (!seconds(0, 1, &s))
      return 0;
    t->time = s;
    // The opposite direction: the clock count is derived from the seconds and kept as an unsigned
    // 32-bit value.
    t->ticks = uint32_t(uc->time_to_clocks(s));
  } else if (cmdline->syntax_match(uc, "nns")) {
    double s;
    if (!seconds(1, 2, &s))
      return 0;
    // Here the two values are independent; nothing checks that the count matches the time at the
    // present clock frequency.
    t->ticks = uint32_t(cmdline->param(0)->converted.number);
    t->time = s;
  } else
    con->printf("Error: Wrong parameters\n");
  return 0;
}

int cl_timer_list_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  print_all_timers(uc, con);
  return 0;
}

// Execution history.

namespace {

// The newest count entries, oldest first; nothing for a count below 1.
void print_history(cl_uc *uc, cl_console_base *con, int count)
{
  if (uc->hist && uc->hist->used() > 0 && count > 0)
    uc->hist->print(con, true, count);
}

}  // namespace

int cl_hist_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  print_history(uc, con, 10);
  return 0;
}

int cl_hist_info_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *con)
{
  // A controller without a history buffer prints nothing at all, in the same way as the listing
  // and clearing commands do.
  if (!uc->hist)
    return 0;
  con->printf("len: %d\n", uc->hist->capacity());
  con->printf("used: %u\n", unsigned(uc->hist->used()));
  con->printf("insts: %u\n", unsigned(uc->hist->instructions()));
  return 0;
}

int cl_hist_clear_cmd::do_work_uc(cl_uc *uc, cl_cmdline *, cl_console_base *)
{
  if (uc->hist)
    uc->hist->clear();
  return 0;
}

int cl_hist_list_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  // The preset of 10 matches the plain "history" command and is used when no number is given. The
  // value is not checked here, because print_history ignores counts below 1.
  int32_t count = 10;
  if (cl_cmd_arg *a = cmdline->param(0))
    a->get_ivalue(&count);
  print_history(uc, con, count);
  return 0;
}
