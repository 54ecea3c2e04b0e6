/*
 * Connects a simulated program and the console user to the running simulation. The init method
 * binds one memory cell as the channel, opens the host files, builds the command list and
 * publishes a variable for each configuration cell. A value written to the channel either starts
 * the command with that code or, while active_command is set, becomes its next parameter. Reads
 * then fetch the answer through the same pointer until finish_command clears it. Configuration
 * cells bypass the commands: cfg_write serves both directions, and a null value pointer marks a
 * read.
 */
#include "console/simif.h"

#include <cstdio>
#include <cstring>

#include "console/cmdline.h"
#include "console/stream.h"
#include "console/vcd.h"
#include "framework/app_base.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/options.h"
#include "framework/sim.h"
#include "framework/uc.h"
#include "framework/vars.h"

namespace {

// These values index cfg_table and are the cell addresses given to the variables, so the order
// here and in the table must match. A new cell also needs the count in cfg_size raised.
enum
{
  cfg_on = 0,
  cfg_run = 1,
  cfg_start = 2,
  cfg_stop = 3,
  cfg_quit = 4,
  cfg_reason = 5,
  cfg_xtal = 6,
  cfg_ticks = 7,
  cfg_isr_ticks = 8,
  cfg_idle_ticks = 9,
  cfg_real_time = 10,
  cfg_vclk = 11,
  cfg_print = 12,
  cfg_out = 13,
  cfg_limit = 14,
};

// The stop code of a program that stopped itself.
const int stop_by_program = 110;

struct cfg_entry
{
  const char *var;
  const char *help;
};

const cfg_entry cfg_table[] = {
  { "simif_on", "Turn simif on/off (bool, RW)" },
  { "sim_run", "WR: sets running state, RD: check if simulation is running" },
  { "sim_start", "WR: start simulation, RD: true if running" },
  { "sim_stop", "WR: stop simulation, RD: true if stopped" },
  { "sim_quit", "Quit simulator (any, WO)" },
  { "sim_reason", "Reason of last stop (int, RO)" },
  { "sim_xtal", "Xtal frequency in Hz (int, RW)" },
  { "sim_ticks", "Nuof ticks simulated so far (int, RO)" },
  { "sim_isr_ticks", "Ticks spent in ISR (int, RO)" },
  { "sim_idle_ticks", "Ticks spent in idle state (int, RO)" },
  { "sim_real_time", "Real time since reset in msec (int, RO)" },
  { "sim_vclk", "Nuof simulated virtual clocks (int, RO)" },
  { "sim_print", "Print char on stdout (int, WO)" },
  { "sim_write", "Write char to simif output (int, WO)" },
  { "sim_limit", "Limit of instructions to simulate by run (uint, RW)" },
};
const int cfg_count = int(sizeof cfg_table / sizeof cfg_table[0]);

// Gives the bits a cell can hold: width 8 yields 0xff. Widths of 32 and more are handled apart
// because shifting a 32-bit one by 32 is undefined.
t_mem width_mask(cl_memory_cell *c)
{
  const int w = c->get_width();
  return w >= 32 ? ~t_mem(0) : t_mem((1u << w) - 1);
}

// Reports through exists whether the option is defined, apart from its text. A missing option and
// one without a value both give an empty string.
chars option_string(const char *name, bool *exists)
{
  cl_options *o = application_options();
  cl_option *opt = o ? o->get_option(name) : nullptr;
  *exists = opt != nullptr;
  char *v = nullptr;
  if (opt)
    opt->get_string(&v);
  return chars(v ? v : "");
}

}  // namespace

// ----------------------------------------------------------- the element

cl_simulator_interface::cl_simulator_interface(cl_uc *auc)
  : cl_hw(auc, 128, 0, "simif"), version(1), as_name(nullptr), addr(0), address(0), as(nullptr),
    cell(nullptr), active_command(nullptr), fin(nullptr), fout(nullptr),
    commands(new cl_list(2, 2, "sif_commands"))
{
}

// Nothing else owns the two file streams, so they go with the element.
cl_simulator_interface::~cl_simulator_interface()
{
  // The name comes from strdup and so goes back through free, while the commands and streams were
  // made with new.
  free(as_name);
  commands->free_all();
  delete commands;
  delete fin;
  delete fout;
}

// The channel is optional: without both options, or with an empty memory name, cell stays null and
// no access matches it. An unknown space name is reported on stderr, and the files, commands and
// variables are still set up.
int cl_simulator_interface::init()
{
  cl_hw::init();
  bool has_mem = false, has_addr = false;
  chars mem = option_string("simif_memory", &has_mem);
  cl_options *o = application_options();
  cl_option *aopt = o ? o->get_option("simif_address") : nullptr;
  has_addr = aopt != nullptr;
  if (has_mem && has_addr && !mem.empty()) {
    as_name = strdup(mem.c_str());
    int a = 0;
    aopt->get_int(&a);
    addr = address = t_addr(a);
  }
  if (as_name) {
    cl_address_space *space = uc ? uc->address_space(as_name) : nullptr;
    if (space) {
      as = space;
      cell = register_cell(as, addr);
    } else
      fprintf(stderr, "Simif: %s is not a valid address space name\n", as_name);
  }
  bool exists = false;
  chars in = option_string("simif_infile", &exists);
  if (!in.empty())
    fin = new_file_io(in.c_str(), "r");
  chars out = option_string("simif_outfile", &exists);
  if (!out.empty())
    fout = new_file_io(out.c_str(), "w");
  make_commands();
  if (uc && uc->vars)
    for (int i = 0; i < cfg_count; i++) {
      uc->vars->add_var(cfg_table[i].var, cfg, t_addr(i), cfg_table[i].help);
      if (i == cfg_on)
        cfg_set(cfg_on, 1);
    }
  return 0;
}

const char *cl_simulator_interface::cfg_help(t_addr index)
{
  return index < t_addr(cfg_count) ? cfg_table[index].help : "Not used";
}

// A configuration cell is refreshed by cfg_write before its value is returned, so the reader sees
// the present state. A channel read goes to the active command, if there is one.
t_mem cl_simulator_interface::read(cl_memory_cell *c)
{
  t_addr a;
  if (cfg && cfg->is_own_cell(c, &a)) {
    cfg_write(c, int(a), nullptr);
    return c->get();
  }
  if (c != cell)
    return c ? c->get() : 0;
  if (active_command)
    return active_command->read_answer(c);
  // With no command active the channel returns the complement of what it holds, which tells it
  // from plain memory: an 8-bit cell holding 0x55 reads as 0xaa.
  return ~c->get() & width_mask(c);
}

// While a command is active the value is a parameter, even if it equals a command code. Otherwise
// it is looked up in the list, and an unknown code starts nothing.
void cl_simulator_interface::write(cl_memory_cell *c, t_mem *val)
{
  if (write_cfg_cell(c, val) || c != cell || !val)
    return;
  if (active_command) {
    active_command->write_param(*val);
    return;
  }
  for (int i = 0; i < commands->count; i++) {
    cl_sif_command *cmd = command_at(i);
    if (cmd && t_mem(cmd->code) == *val) {
      // Set before start, because a command without parameters runs inside start and may call
      // finish_command there. Set afterwards, the pointer would keep a finished command active and
      // the next code would be taken as a parameter.
      active_command = cmd;
      cmd->start();
      return;
    }
  }
}

// On a read the case puts the current value into the cell; on a write it acts and may change *val
// to what the cell should hold. Without a simulation or controller the cases that need one skip
// their action.
t_mem cl_simulator_interface::cfg_write(cl_memory_cell *c, int index, t_mem *val)
{
  cl_sim *sim = uc ? uc->sim : nullptr;
  // A refused write keeps what the cell held.
  auto refuse = [&] {
    if (val)
      *val = c->get();
  };
  switch (index) {
  case cfg_on:
    if (val)
      on = *val != 0;
    else
      c->set(on ? 1 : 0);
    break;
  case cfg_run:
    if (val) {
      // Any nonzero value starts the run and is stored as 1.
      if (*val) {
        if (sim)
          sim->start(nullptr, 0);
        *val = 1;
      } else {
        if (sim)
          sim->stop(stop_by_program);
        *val = 0;
      }
    } else
      c->set(sim && sim->running() ? 1 : 0);
    break;
  case cfg_start:
    if (val) {
      if (sim)
        sim->start(nullptr, 0);
      *val = 1;
    } else
      c->set(sim && sim->running() ? 1 : 0);
    break;
  case cfg_stop:
    if (val) {
      // The cell reads as the opposite of the running state, so it gives 1 when there is no
      // simulation at all.
      if (sim)
        sim->stop(stop_by_program);
      *val = 1;
    } else
      c->set(sim && sim->running() ? 0 : 1);
    break;
  case cfg_quit:
    if (val && sim)
      sim->state |= SIM_QUIT;
    break;
  case cfg_reason:
    refuse();
    break;
  case cfg_xtal:
    if (val) {
      if (uc) {
        // 0 would make the period infinite: it selects the core's default.
        const double f = *val ? double(uint32_t(*val)) : uc->default_xtal();
        uc->xtal = f;
        // The period is kept in step with the frequency: 1000000 Hz gives 0.000001 seconds.
        uc->xtal_period = 1 / f;
      }
    } else if (uc)
      c->set(t_mem(uc->xtal));
    break;
  case cfg_ticks:
    refuse();
    // Refreshed on reads only; a write has already had its value replaced by refuse.
    if (!val && uc)
      c->set(t_mem(uc->tick_count()));
    break;
  case cfg_isr_ticks:
    refuse();
    if (!val && uc && uc->isr_ticks)
      c->set(t_mem(uc->isr_ticks->ticks));
    break;
  case cfg_idle_ticks:
    refuse();
    if (!val && uc && uc->idle_ticks)
      c->set(t_mem(uc->idle_ticks->ticks));
    break;
  case cfg_real_time:
    refuse();
    // Scaled from seconds to milliseconds: a time of 1.5 reads as 1500.
    if (!val && uc && uc->ticks)
      c->set(t_mem(uc->ticks->time * 1000));
    break;
  case cfg_vclk:
    refuse();
    if (!val && uc)
      c->set(t_mem(uc->fetches + uc->reads + uc->writes));
    break;
  case cfg_print:
    if (val) {
      printf("%c", int(*val & 0xff));
      // Flushed per character, so output without a newline appears at once.
      fflush(stdout);
    }
    break;
  case cfg_out:
    if (val && fout) {
      const char b = char(*val & 0xff);
      fout->write(&b, 1);
    }
    break;
  case cfg_limit:
    if (val) {
      if (sim) {
        sim->set_exec_limit(uint32_t(*val));
        *val = t_mem(sim->exec_limit);
      }
    } else if (sim)
      c->set(t_mem(sim->exec_limit));
    break;
  default:
    break;
  }
  return c->get();
}

// Ends the active command and frees the channel for a new code. It does nothing when no command is
// active, so a second call in the same run is harmless.
void cl_simulator_interface::finish_command()
{
  if (active_command)
    active_command->clear_answer();
  active_command = nullptr;
}

// The old stream is deleted before the new one is opened, so naming the same file again does not
// leave two streams on it. The names NULL and (NULL) just close the file and leave the pointer
// null.
void cl_simulator_interface::replace_file(cl_f **file, const char *name, const char *mode)
{
  delete *file;
  *file = nullptr;
  if (strcmp(name, "NULL") != 0 && strcmp(name, "(NULL)") != 0)
    *file = new_file_io(name, mode);
}

// Accepts a memory with an address, or fin or fout with a file name. A bad space or address is
// explained on the console and still returns true, since the form was recognised; false means that
// no form matched.
bool cl_simulator_interface::set_cmd(cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline)
    return false;
  if (cmdline->syntax_match(uc, "ma")) {
    cl_cmd_arg *pm = cmdline->param(0), *pa = cmdline->param(1);
    cl_address_space *space = pm->converted.memory.address_space;
    const t_addr a = t_addr(pa->converted.number);
    if (!space) {
      if (con)
        con->printf("%s is not an address space\n", pm->converted.memory.memory->get_name());
    } else if (!space->valid_address(a)) {
      if (con)
        con->printf("Address must be between 0x%x and 0x%x\n", unsigned(space->lowest_valid_address()),
                    unsigned(space->highest_valid_address()));
    } else {
      free(as_name);
      as_name = strdup(space->get_name());
      addr = address = a;
      as = space;
      // The old cell is released before the new one is registered. In the other order, choosing
      // the same cell again would drop the registration just made.
      if (cell)
        cell->detach_hw(this);
      cell = register_cell(as, addr);
    }
    return true;
  }
  if (cmdline->syntax_match(uc, "ss")) {
    const char *what = cmdline->param(0)->converted.string.text;
    const char *name = cmdline->param(1)->converted.string.text;
    if (!what || !name)
      return false;
    if (strcmp(what, "fin") == 0)
      replace_file(&fin, name, "r");
    else if (strcmp(what, "fout") == 0)
      replace_file(&fout, name, "w");
    else
      return false;
    return true;
  }
  return false;
}

void cl_simulator_interface::print_set_help(cl_console_base *con)
{
  con->printf("set hardware simif memory address\n");
  con->printf("set hardware simif fin \"input_file_name\"\n");
  con->printf("set hardware simif fout \"output_file_name\"\n");
}

void cl_simulator_interface::print_info(cl_console_base *con)
{
  con->printf("Vimtel simulator interface, version %d, ", version);
  con->printf("at %s[", as_name ? as_name : "");
  // The space's own address format is used when it has one, and plain hexadecimal otherwise.
  if (as && as->get_addr_format())
    con->printf(as->get_addr_format(), unsigned(address));
  else
    con->printf("0x%x", unsigned(address));
  con->printf("]\n");
  con->printf("Active command: ");
  if (!active_command)
    con->printf("none.\n");
  else {
    cl_sif_command *a = active_command;
    con->printf("0x%02x %s %s\n", a->code, a->get_name(), a->description ? a->description : "");
    con->printf("Parameters received %d bytes of %d\n", a->params_received, a->params_needed);
    // Shows a slot for each needed parameter. Those not yet received print as 00, because the
    // array starts zeroed.
    if (a->params_needed) {
      con->printf(" ");
      for (int i = 0; i < a->params_needed; i++)
        if (a->params)
          con->printf(" %02x", a->params[i]);
        else
          con->printf(" --");
      con->printf("\n");
    }
    con->printf("Answered %d bytes of %d\n", a->answered_bytes, a->answer_length);
    con->printf("Answering: %s\n", a->answering ? "yes" : "no");
  }
  con->printf("Known commands:\n");
  for (int i = 0; i < commands->count; i++) {
    cl_sif_command *c = command_at(i);
    if (!c)
      continue;
    // Codes outside 32 to 126 are not printable, so a space stands in for the character.
    con->printf("0x%02x/%c %s: %s\n", c->code, (c->code >= 32 && c->code < 127) ? c->code : ' ',
                c->get_name(), c->description ? c->description : "");
  }
  con->printf("Input file: ");
  if (fin)
    con->printf("%s", fin->get_file_name());
  con->printf("\n");
  con->printf("Output file: ");
  if (fout)
    con->printf("%s", fout->get_file_name());
  con->printf("\n");
}

// ------------------------------------------------------- the factory hook

cl_hw *new_console_hw(cl_uc *uc, const char *kind)
{
  // The caller receives a new element on which init has not been called yet.
  if (kind && strcmp(kind, "simif") == 0)
    return new cl_simulator_interface(uc);
  if (kind && strcmp(kind, "vcd") == 0)
    return new cl_vcd(uc, 0, "vcd");
  return nullptr;
}
