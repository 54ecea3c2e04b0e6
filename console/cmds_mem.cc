// Memory display, fill and search.
#include <cctype>
#include <cstring>

#include "console/cmdline.h"
#include "console/cmds_uc.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/stream.h"
#include "framework/uc.h"

// Shows, disassembles, fills and searches the memories of a simulated microcontroller. Each
// command tries its parameters against syntax_match forms, where a letter stands for one
// parameter, and reads the converted values only after a form has fitted. The dump command sends
// its ranges to show_memory, which picks the output routine from the format letter, while dch just
// rewrites its parameters and runs dump. The two where commands share search_memory and differ
// only in the case flag. The dc command carries state from one call to the next: the address where
// its following listing begins.
CMD_TEXTS(cl_dump_cmd, "dump [/format] memory_type [start [stop [bytes_per_line]]] | dump bit...",
          "Dump memory of specified type or bit(s)", "")
CMD_TEXTS(cl_dch_cmd, "dch [start [stop]]", "Dump code in hex form", "")
CMD_TEXTS(cl_dc_cmd, "dc [start [stop]]", "Dump code in disass form", "")
CMD_TEXTS(cl_disassemble_cmd, "disassemble [start [offset [lines]]]", "Removed command", "")
CMD_TEXTS(cl_fill_cmd, "fill memory_type start end data", "Fill memory region with data", "")
CMD_TEXTS(cl_where_cmd, "where memory_type data...", "Case unsensitive search for data", "")
CMD_TEXTS(cl_Where_cmd, "Where memory_type data...", "Case sensitive search for data", "")
CMD_TEXTS(cl_hole_cmd, "hole [memory [length [value]]]",
          "search area in memory (min length), filled with value", "")

namespace {

// Takes a null memory quietly, so callers may pass on whatever a lookup gave them. Any letter not
// listed, including the 0 that means no format was given, ends in the labelled dump. The 'i'
// format ignores per_line and uses 32.
void show_memory(cl_memory *mem, char fmt, cl_dump_ads *range, int per_line, cl_console_base *con)
{
  if (!mem)
    return;
  switch (fmt) {
  case 'h':
  case 'x':
    mem->dump_default(df_hex, range, per_line, con);
    break;
  case 'b':
    mem->write_raw_text(range, per_line, con);
    break;
  case 's':
    mem->print_text(range, per_line, con);
    break;
  case 'i':
    mem->write_ihex(range, 32, con);
    break;
  default:
    mem->dump_default(df_labelled, range, per_line, con);
  }
}

cl_cmd_arg *arg(cl_cmdline *c, int i) { return c->param(i); }
t_addr num(cl_cmdline *c, int i) { return t_addr(c->param(i)->converted.number); }

}  // namespace

// Works in stages: strip a leading /format, try the parameters as bits, then match the range
// forms. The memory starts out as the code memory, and each range form replaces it with the one
// its first parameter names.
int cl_dump_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_memory *mem = uc->rom();
  char fmt = 0;
  cl_dump_ads range;
  int per_line = -1;
  cl_cmd_arg *first = cmdline->param(0);
  if (first && first->as_string() && first->get_svalue() && first->get_svalue()[0] == '/') {
    // Every letter is checked but the last one wins: "/hs" leaves fmt at 's', and a lone "/"
    // leaves it 0. The terminal test for 'b' happens as the letter is met, so "/bh" on a terminal
    // is refused although 'h' would have been used.
    for (const char *p = first->get_svalue() + 1; *p; p++) {
      const char c = char(tolower(static_cast<unsigned char>(*p)));
      if (c == 'b') {
        cl_f *out = con->output();
        if (out && out->terminal) {
          con->printf("Error: binary format not supported on tty\n");
          return 0;
        }
      } else if (!strchr("hisx", c)) {
        con->printf("Error: unknown format option '%c'\n", c);
        return 0;
      }
      fmt = c;
    }
    // With the format gone the remaining parameters move down by one, so the code below can count
    // from 0 whether or not a format was typed. This is also why first is fetched again
    // afterwards.
    cmdline->params->free_at(0);
    if (cmdline->param_count() == 0) {
      show_memory(mem, fmt, &range, per_line, con);
      return 0;
    }
  }
  first = cmdline->param(0);
  // Only a parameter naming actual bits, with low at 0 or above, selects the bit dump. One that
  // converts with a negative low goes on to the range forms.
  if (first && first->as_bit(uc) && first->converted.bit.low >= 0) {
    for (int i = 0; i < cmdline->param_count(); i++) {
      cl_cmd_arg *a = arg(cmdline, i);
      // Parameters are converted and dumped one at a time, so when a later one is no bit, the
      // earlier ones have already been printed before the syntax error.
      if (!a->as_bit(uc) || !a->converted.bit.mem) {
        syntax_error(con);
        return 0;
      }
      if (fmt)
        con->printf("Format options may not be specified for bits\n");
      else
        a->converted.bit.mem->dump_range(a->converted.bit.address, a->converted.bit.high,
                                         a->converted.bit.low, con);
    }
    return 0;
  }
  if (!first) {
    show_memory(mem, 0, &range, per_line, con);
    return 0;
  }
  // Turns the cell of parameter 0 back into its memory and address. It must run after a form
  // starting with "c" has matched, since it reads the converted cell.
  auto cell_start = [&]() {
    t_addr a = 0;
    mem = uc->locate_cell(arg(cmdline, 0)->converted.cell, &a);
    range.set_start(a);
  };
  // The first fitting form wins, so a parameter that could be both a cell and a memory is taken as
  // a cell. A single cell gets a stop 64 above it: a start of 0x100 gives a stop of 0x140.
  if (cmdline->syntax_match(uc, "c")) {
    cell_start();
    range.set_stop(range.start + 64);
  } else if (cmdline->syntax_match(uc, "ca")) {
    cell_start();
    range.set_stop(num(cmdline, 1));
  } else if (cmdline->syntax_match(uc, "can")) {
    cell_start();
    range.set_stop(num(cmdline, 1));
    per_line = int(num(cmdline, 2));
  } else if (cmdline->syntax_match(uc, "b")) {
    mem = arg(cmdline, 0)->converted.bit.mem;
    range.set_start(arg(cmdline, 0)->converted.bit.address);
  } else if (cmdline->syntax_match(uc, "bb") || cmdline->syntax_match(uc, "bbn")) {
    mem = arg(cmdline, 0)->converted.bit.mem;
    // A range holds addresses only, with no memory of its own, so two bits from different memories
    // could not describe one area.
    if (mem != arg(cmdline, 1)->converted.bit.mem) {
      con->printf("Start and end must be in the same address space\n");
      return 0;
    }
    range.set_range(arg(cmdline, 0)->converted.bit.address, arg(cmdline, 1)->converted.bit.address);
    if (cmdline->param_count() == 3)
      per_line = int(num(cmdline, 2));
  } else if (cmdline->syntax_match(uc, "m")) {
    mem = arg(cmdline, 0)->converted.memory.memory;
  } else if (cmdline->syntax_match(uc, "ma")) {
    mem = arg(cmdline, 0)->converted.memory.memory;
    range.set_range(num(cmdline, 1), num(cmdline, 1) + 64);
  } else if (cmdline->syntax_match(uc, "maa") || cmdline->syntax_match(uc, "maan")) {
    mem = arg(cmdline, 0)->converted.memory.memory;
    range.set_range(num(cmdline, 1), num(cmdline, 2));
    // Four parameters can only mean the "maan" form here; with three, per_line keeps its -1.
    if (cmdline->param_count() == 4)
      per_line = int(num(cmdline, 3));
  } else {
    syntax_error(con);
    return 0;
  }
  show_memory(mem, fmt, &range, per_line, con);
  return 0;
}

// Without a code memory there is no name to dump: the short help.
int cl_dch_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_memory *rom = uc->rom();
  if (!rom) {
    syntax_error(con);
    return 0;
  }
  // Puts the format and the memory name in front of what the user typed, so "dch 0 0x20" runs as
  // "dump /h rom 0 0x20" when the code memory is called rom. The format goes in first because dump
  // looks for it at position 0.
  cl_cmd_arg *h = new cl_cmd_sym_arg("/h");
  h->init();
  cl_cmd_arg *m = new cl_cmd_sym_arg(rom->get_name_or("rom"));
  m->init();
  cmdline->insert_param(0, h);
  cmdline->insert_param(1, m);
  return cl_dump_cmd::do_work_uc(uc, cmdline, con);
}

int cl_dc_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_memory *rom = uc->rom();
  if (!rom)
    return 0;
  // Without a start address the listing begins at the PC on first use and afterwards where the
  // previous listing ended. A refused range returns before last_address is changed, so the place
  // is kept.
  if (!last_address_set) {
    last_address = uint32_t(uc->PC);
    last_address_set = true;
  }
  uint32_t start = last_address, end = start + 20;
  if (cmdline->syntax_match(uc, "a")) {
    start = uint32_t(num(cmdline, 0));
    end = start + 20;
  } else if (cmdline->syntax_match(uc, "aa")) {
    start = uint32_t(num(cmdline, 0));
    end = uint32_t(num(cmdline, 1));
  }
  const uint32_t highest = uint32_t(rom->highest_valid_address());
  if (highest < start) {
    con->printf("Error: start address is too high\n");
    return 0;
  }
  if (highest < end) {
    con->printf("Error: end address is too high\n");
    return 0;
  }
  // The end is inclusive and tested against instruction starts: with an end of 0x114, an
  // instruction starting at 0x114 is still printed, even if it reaches further. A length of 0 or
  // less counts as 1 so that the loop moves on, and a next address below the current one means the
  // 32-bit address wrapped, which ends the listing.
  while (start <= end) {
    uc->print_disassembly_line(start, con);
    const int len = uc->instruction_length(start);
    const uint32_t next = start + uint32_t(len > 0 ? len : 1);
    if (next < start) {
      start = next;
      break;
    }
    start = next;
  }
  last_address = start;
  return 0;
}

int cl_disassemble_cmd::do_work_uc(cl_uc *, cl_cmdline *, cl_console_base *con)
{
  con->printf("Removed command, use \"dc\" instead\n");
  return 0;
}

// An end at the largest address stops after writing it.
int cl_fill_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline->syntax_match(uc, "maan")) {
    syntax_error(con);
    return 0;
  }
  cl_memory *mem = arg(cmdline, 0)->converted.memory.memory;
  const uint32_t start = uint32_t(num(cmdline, 1)), end = uint32_t(num(cmdline, 2));
  const t_mem data = arg(cmdline, 3)->converted.number;
  if (!mem)
    return 0;
  // Both ends are written, and a start above the end writes nothing. Since no 32-bit value exceeds
  // 0xffffffff, the loop condition alone could not end a fill that reaches it.
  for (uint32_t a = start; a <= end; a++) {
    mem->write(t_addr(a), data);
    if (a == 0xffffffffu)
      break;
  }
  return 0;
}

int cl_where_cmd::search_memory(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con,
                                bool case_sensitive)
{
  if (!cmdline->syntax_match(uc, "mD")) {
    syntax_error(con);
    return 0;
  }
  cl_memory *mem = arg(cmdline, 0)->converted.memory.memory;
  cl_cmd_arg *data = arg(cmdline, 1);
  const int count = data->converted.data.count;
  if (count <= 0 || !data->converted.data.array) {
    con->printf("Error: nothing to search for\n");
    return 0;
  }
  // A copy in the memory's own cell type, as search_next takes its pattern that way. It belongs to
  // this function and is freed after the last hit.
  t_mem *values = new t_mem[size_t(count)];
  for (int i = 0; i < count; i++)
    values[i] = t_mem(data->converted.data.array[i]);
  t_addr pos = 0;
  // Each hit leaves its address in pos. Stepping by one rather than by the pattern length also
  // finds overlapping hits: the pattern 1 1 in cells 1 1 1 at address 0 is reported at 0 and at 1.
  // The dumped range is inclusive, so three values found at 0x20 show 0x20 to 0x22.
  while (mem && mem->search_next(case_sensitive, values, count, &pos)) {
    if (con->output()) {
      cl_dump_ads range;
      range.set_range(pos, pos + t_addr(count) - 1);
      mem->dump_default(df_hex, &range, -1, con);
    }
    pos++;
  }
  delete[] values;
  return 0;
}

int cl_where_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  return search_memory(uc, cmdline, con, false);
}

int cl_Where_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  return search_memory(uc, cmdline, con, true);
}

// Looks for runs of one value, by default 0 in the code memory with a minimum of 100. The letters
// of the forms decide what a number means: without a memory name, the first number is the minimum
// and the second the value.
int cl_hole_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!uc->rom())
    return 0;
  cl_memory *mem = uc->rom();
  uint32_t min = 100;
  t_mem value = 0;
  if (cmdline->syntax_match(uc, "mnn")) {
    mem = arg(cmdline, 0)->converted.memory.memory;
    min = uint32_t(num(cmdline, 1));
    value = t_mem(num(cmdline, 2));
  } else if (cmdline->syntax_match(uc, "mn")) {
    mem = arg(cmdline, 0)->converted.memory.memory;
    min = uint32_t(num(cmdline, 1));
  } else if (cmdline->syntax_match(uc, "m")) {
    mem = arg(cmdline, 0)->converted.memory.memory;
  } else if (cmdline->syntax_match(uc, "nn")) {
    min = uint32_t(num(cmdline, 0));
    value = t_mem(num(cmdline, 1));
  } else if (cmdline->syntax_match(uc, "n")) {
    min = uint32_t(num(cmdline, 0));
  }
  if (!mem)
    return 0;
  const t_addr lo = mem->lowest_valid_address(), hi = mem->highest_valid_address();
  if (hi < lo)
    return 0;
  bool in_run = false;
  t_addr run_start = 0;
  uint32_t run_count = 0;
  // Prints only when a run is open and reaches the minimum, so it can be called at each mismatch
  // without a check by the caller.
  auto report = [&]() {
    if (in_run && run_count >= min) {
      con->printf(mem->get_addr_format(), unsigned(run_start));
      con->printf(" %u\n", run_count);
    }
  };
  for (t_addr a = lo;; a++) {
    const t_mem v = mem->read(a);
    if (v == value) {
      if (in_run)
        run_count++;
      else {
        in_run = true;
        run_start = a;
        run_count = 0;
      }
    } else {
      report();
      in_run = false;
    }
    // Tested after the read so that the highest address is included and a is not incremented past
    // it, which could wrap if hi is the largest address.
    if (a == hi)
      break;
  }
  // A run that lasts up to the highest address meets no differing cell to close it, so it is
  // reported here.
  report();
  return 0;
}
