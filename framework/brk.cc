/*
 * Decides when a breakpoint fires and what happens then, and keeps the collections of breakpoints
 * and display expressions. Activation places a mark or an operator on a memory cell; later hits
 * come back through do_hit, which counts them and tests the condition, and breaking then prints
 * and runs the commands. The collection activates a breakpoint after inserting it and inactivates
 * it before freeing it, so that no cell keeps a pointer to a deleted one. Conditions, commands and
 * displays reach the evaluator and consoles through the global current_application, which may be
 * null.
 */
#include "framework/brk.h"

#include <cctype>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/options.h"
#include "framework/sim.h"
#include "framework/uc.h"

namespace {

// Null without an application or a commander, so callers test the result before printing.
cl_console_base *output_console_of_app()
{
  cl_commander_base *c = current_application ? current_application->commander : nullptr;
  return c ? c->output_console() : nullptr;
}

// An option that is absent counts as off, as does a program without an application.
bool app_option_on(const char *aname)
{
  cl_options *o = application_options();
  cl_option *opt = o ? o->get_option(aname) : nullptr;
  bool v = false;
  if (opt)
    opt->get_bool(&v);
  return v;
}

}  // namespace

// ------------------------------------------------------------------ cl_brk

cl_brk::cl_brk(cl_address_space *aspace, int anr, t_addr aaddr, int akind, int alimit)
  : space(aspace), cell(nullptr), nr(anr), addr(aaddr), kind(akind), hit_limit(alimit), countdown(alimit),
    cond(""), commands("")
{
}

// Without an application a non-empty condition is false, so such a breakpoint does not fire.
bool cl_brk::condition()
{
  if (cond.empty())
    return true;
  return current_application && current_application->eval_expression(cond) != 0;
}

// The space takes precedence over the cell. The controller given to a bare cell is where its
// operator queues fired breakpoints; when it is null, hits are still counted but not queued.
void cl_brk::activate()
{
  if (space)
    space->set_brk(addr, this);
  else if (cell) {
    cl_sim *s = current_application ? current_application->sim : nullptr;
    cell->set_brk(s ? s->uc() : nullptr, this);
  }
}

// Tests space and cell in the same order as activate, so the mark is taken from where it was put.
// Both fields must be unchanged in between.
void cl_brk::inactivate()
{
  if (space)
    space->del_brk(addr, this);
  else if (cell)
    cell->del_brk(this);
}

bool cl_brk::do_hit()
{
  // With a limit of 1, a condition that reads the watched cell through its operators would
  // otherwise evaluate itself without end.
  if (in_condition)
    return false;
  countdown--;
  if (countdown > 0)
    return false;
  // The count restarts before the condition is tested, so a false condition uses up the whole
  // round. With a limit of 3 the countdown goes 2, 1, 0, and the third hit tests the condition;
  // with 0 it goes to -1 and each hit does.
  countdown = hit_limit;
  in_condition = true;
  const bool fires = condition();
  in_condition = false;
  return fires;
}

void cl_brk::run_commands()
{
  if (commands.empty())
    return;
  cl_console_base *con = output_console_of_app();
  if (con && app_option_on("echo_script"))
    con->color_printf("answer", "%s\n", commands.c_str());
  if (current_application)
    current_application->exec_command(chars(commands));
}

void cl_brk::breaking() { run_commands(); }

cl_ev_brk::cl_ev_brk(cl_address_space *aspace, int anr, t_addr aaddr, int akind, int alimit,
                     char op)
  : cl_brk(aspace, anr, aaddr, akind, alimit)
{
  // The cast matters because toupper is undefined for negative char values. Lower-case letters
  // work too, and a letter other than R or W gives an access breakpoint.
  switch (toupper(static_cast<unsigned char>(op))) {
  case 'R': event = brk_read; id = "read"; break;
  case 'W': event = brk_write; id = "write"; break;
  default: event = brk_access; id = "access"; break;
  }
}

void cl_ev_brk::breaking()
{
  // The message comes before the commands, so their output follows it. A breakpoint on a bare cell
  // has no space to name and prints "mem?".
  if (cl_console_base *con = output_console_of_app())
    con->color_printf("answer", "Event `%s' at %s[0x%x]\n", id,
                      space ? space->get_name_or("") : "mem?", unsigned(addr));
  run_commands();
}

// ---------------------------------------------------------------- brk_coll

brk_coll::brk_coll(int alimit, int adelta, cl_address_space *arom)
  : cl_sorted_list(alimit, adelta, "breakpoints", false), rom(arom)
{
}

// The key is a pointer to the number inside the item, so changing nr while the item is in the list
// would break the order.
const void *brk_coll::key_of(void *item) { return &static_cast<cl_brk *>(item)->nr; }

int brk_coll::compare(const void *entry_key, const void *key)
{
  int a = *static_cast<const int *>(entry_key), b = *static_cast<const int *>(key);
  // Comparing instead of subtracting avoids overflow for numbers far apart.
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool brk_coll::there_is_event(int ev)
{
  for (int i = 0; i < count; i++)
    if (brk_at(i)->is_event() && brk_at(i)->get_event() == ev)
      return true;
  return false;
}

void brk_coll::add_bp(cl_brk *bp)
{
  add(bp);
  if (bp)
    bp->activate();
}

void brk_coll::del_bp_at(t_addr aaddr)
{
  int i;
  if (cl_brk *b = get_bp_at(aaddr, &i)) {
    // Inactivation needs the live object, so it must come before free_at.
    b->inactivate();
    free_at(i);
  }
}

void brk_coll::del_bp_index(int index)
{
  if (index < 0 || index >= count || !at(index))
    return;
  brk_at(index)->inactivate();
  free_at(index);
}

cl_brk *brk_coll::get_bp_at(t_addr aaddr, int *index)
{
  // The FBRK mark on the cell answers first, so an unmarked address costs no walk through the
  // list. On a null result *index is left untouched.
  if (!bp_at(aaddr))
    return nullptr;
  for (int i = 0; i < count; i++)
    if (brk_at(i)->addr == aaddr) {
      if (index)
        *index = i;
      return brk_at(i);
    }
  return nullptr;
}

cl_brk *brk_coll::get_bp_nr(int nr)
{
  for (int i = 0; i < count; i++)
    if (brk_at(i)->nr == nr)
      return brk_at(i);
  return nullptr;
}

bool brk_coll::bp_at(t_addr aaddr)
{
  if (!rom || !rom->valid_address(aaddr))
    return false;
  return rom->get_cell_flag(aaddr, FBRK);
}

// ---------------------------------------------------------------- displays

cl_display::cl_display(const char *expr, const char *afmt) : chars(expr), nr(0), fmt(afmt ? afmt : "")
{
}

int cl_display_list::add(void *item)
{
  int i = cl_list::add(item);
  // Numbers start at 1 and are not reused: after displays 1 and 2, removing 2 and adding another
  // gives 3.
  if (item)
    static_cast<cl_display *>(item)->nr = ++last_nr;
  return i;
}

void cl_display_list::remove_by_number(int nr)
{
  for (int i = 0; i < count; i++)
    if (at(i) && static_cast<cl_display *>(at(i))->nr == nr) {
      free_at(i);
      // Stopping here also avoids going on with an index into a list that has just changed.
      return;
    }
}

// Without a console given, the commander's frozen console is preferred to its actual one; with
// none of them nothing is printed.
void cl_display_list::print_values(cl_console_base *con)
{
  if (!con) {
    cl_commander_base *c = current_application ? current_application->commander : nullptr;
    if (c)
      con = c->get_frozen_console() ? c->get_frozen_console() : c->actual_console;
  }
  if (!con)
    return;
  con->set_color("answer");
  for (int i = 0; i < count; i++) {
    cl_display *d = static_cast<cl_display *>(at(i));
    if (!d)
      continue;
    con->printf("%d:", d->nr);
    if (!d->fmt.empty())
      con->printf("%s", d->fmt.c_str());
    con->printf(" %s = ", d->c_str() ? d->c_str() : "");
    t_mem v = current_application ? current_application->eval_expression(*d) : 0;
    con->print_expression_result_fmt(v, d->fmt);
  }
}
