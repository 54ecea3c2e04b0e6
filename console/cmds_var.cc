// Variables: var, rmvar; the retired analyse.
#include <cctype>

#include "console/cmdline.h"
#include "console/cmds_uc.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "framework/vars.h"

CMD_TEXTS(cl_var_cmd, "var name [memory addr [bit_nr]]", "Create new variable", "")
CMD_TEXTS(cl_rmvar_cmd, "rmvar name", "Remove variable", "Deletes the name variable")
CMD_TEXTS(cl_analyze_cmd, "analyze [addr...]", "Removed command", "")

static bool valid_name(const char *n)
{
  // The 0x80 tests limit names to ASCII whatever the locale lets isalpha accept, and the casts
  // keep negative char values out of the ctype calls. An empty name fails here because its first
  // character is the terminating zero. "_x1" passes, "1x" does not.
  if (!n || !(isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_') || (n[0] & 0x80))
    return false;
  for (const char *p = n + 1; *p; p++)
    if ((*p & 0x80) || !(isalnum(static_cast<unsigned char>(*p)) || *p == '_'))
      return false;
  return true;
}

int cl_var_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  cl_memory *mem = nullptr;
  t_addr addr = 0;
  // -1 in both means no bit range was given, so the variable covers the whole cell.
  int a = -1, b = -1;
  auto p = [cmdline](int i) { return cmdline->param(i); };
  // The first pattern that matches wins. The plain "s" form comes last and leaves mem null, which
  // later selects automatic placement.
  if (cmdline->syntax_match(uc, "smann")) {
    mem = p(1)->converted.memory.memory;
    addr = p(2)->converted.number;
    a = int32_t(p(3)->converted.number);
    b = int32_t(p(4)->converted.number);
  } else if (cmdline->syntax_match(uc, "sman")) {
    mem = p(1)->converted.memory.memory;
    addr = p(2)->converted.number;
    // A single bit is a range whose two ends are equal: bit 3 gives a = b = 3.
    a = b = int32_t(p(3)->converted.number);
  } else if (cmdline->syntax_match(uc, "sma")) {
    mem = p(1)->converted.memory.memory;
    addr = p(2)->converted.number;
  } else if (cmdline->syntax_match(uc, "sb")) {
    mem = p(1)->converted.bit.mem;
    addr = p(1)->converted.bit.address;
    a = p(1)->converted.bit.low;
    b = p(1)->converted.bit.high;
    if (!mem) {
      syntax_error(con);
      return 0;
    }
  } else if (cmdline->syntax_match(uc, "sc")) {
    // The cell operand carries no address of its own here; locate_cell returns the owning memory
    // and fills in addr.
    mem = uc->locate_cell(p(1)->converted.cell, &addr);
    if (!mem) {
      syntax_error(con);
      return 0;
    }
  } else if (!cmdline->syntax_match(uc, "s")) {
    syntax_error(con);
    return 0;
  }
  const char *name = p(0)->converted.string.text;
  if (!valid_name(name)) {
    con->printf("name is invalid\n");
    return 0;
  }
  if (mem) {
    if (!mem->is_address_space()) {
      con->printf("%s is not address space\n", mem->get_name_or("unknown"));
      return 0;
    }
    if (!mem->valid_address(addr)) {
      con->printf("invalid address\n");
      return 0;
    }
    if (a > 31 || b > 31) {
      con->printf("max bit number is %d\n", 32);
      return 0;
    }
    // The range goes in as b, then a, so the bit operand's high end precedes its low end.
    uc->vars->add_bit_var(name, mem, addr, b, a, "")->set_type('u');
    return 0;
  }
  cl_memory *space = uc->variables;
  const t_addr size = space ? space->get_size() : 0;
  t_addr vacant = 0;
  int index;
  // Linear search for the first cell without a whole-cell variable: with offsets 0 and 1 taken,
  // vacant stops at 2. A null space gives size 0, so the loop ends before space is used.
  while (vacant < size && uc->vars->by_addr.search_addr(space, space->lowest_valid_address() + vacant,
                                                        -1, -1, index))
    vacant++;
  if (!space || vacant >= size) {
    con->printf("no space\n");
    return 0;
  }
  addr = space->lowest_valid_address() + vacant;
  if (!space->valid_address(addr)) {
    con->printf("out of range 0x%x\n", unsigned(addr));
    return 0;
  }
  uc->vars->add_bit_var(name, space, addr, -1, -1, "")->set_type('u');
  return 0;
}

int cl_rmvar_cmd::do_work_uc(cl_uc *uc, cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline->syntax_match(uc, "s")) {
    syntax_error(con);
    return 0;
  }
  const char *name = cmdline->param(0)->converted.string.text;
  int index;
  // An unknown name is ignored without a message.
  if (!name || !uc->vars || !uc->vars->by_name.search_name(name, index))
    return 0;
  cl_cvar *v = uc->vars->by_name.var_at(index);
  // Both indexes hold the same object, so it must leave both before it is deleted, or one would
  // keep a dangling pointer.
  uc->vars->by_addr.remove_item(v);
  uc->vars->by_name.remove_item(v);
  delete v;
  uc->vars->longest_valid = false;
  return 0;
}

int cl_analyze_cmd::do_work_uc(cl_uc *, cl_cmdline *, cl_console_base *con)
{
  con->printf("Removed command\n");
  return 0;
}
