// Breakpoints, the controller's breakpoint collections and display
// expressions.
//
// A breakpoint watches nothing itself: a fetch breakpoint marks its code
// cell with FBRK, an event breakpoint puts a read or write operator on its
// cell. The controller tests the mark before each instruction; the
// operator counts hits and queues fired breakpoints on the controller.
#ifndef FRAMEWORK_BRK_H
#define FRAMEWORK_BRK_H

#include "framework/base.h"
#include "framework/cells.h"

class cl_address_space;
class cl_console_base;

enum brk_kind
{
  brk_permanent = 0,
  brk_temporary = 1,   // a fetch breakpoint of this kind is deleted when it fires
};

enum brk_event
{
  brk_fetch = 0,
  brk_read = 8,
  brk_write = 9,
  brk_access = 10,   // installs nothing, never fires
};

class cl_brk : public cl_base
{
public:
  cl_brk(cl_address_space *aspace, int anr, t_addr aaddr, int akind, int alimit);

  // True for an empty condition, else whether the application's evaluator
  // gives a non-zero value.
  virtual bool condition();
  virtual void activate();
  virtual void inactivate();
  virtual bool is_event() = 0;
  virtual int get_event() = 0;
  // Counts one hit; true when the breakpoint fires.
  virtual bool do_hit();
  // The breakpoint fired and the run stopped: message and commands.
  virtual void breaking();

  // Runs the command text as console input.
  void run_commands();

  cl_address_space *space;
  cl_memory_cell *cell;
  int nr;
  t_addr addr;
  int kind;
  int hit_limit;   // fires on every hit_limit-th hit (0 and 1: every hit)
  int countdown;   // hits left until the next firing
  chars cond;
  chars commands;
  // Its condition is being evaluated: an access that condition makes is
  // not counted as another hit.
  bool in_condition = false;
};

class cl_fetch_brk : public cl_brk
{
public:
  using cl_brk::cl_brk;
  bool is_event() override { return false; }
  int get_event() override { return brk_fetch; }
};

class cl_ev_brk : public cl_brk
{
public:
  cl_ev_brk(cl_address_space *aspace, int anr, t_addr aaddr, int akind, int alimit, char op);

  bool is_event() override { return true; }
  int get_event() override { return event; }
  void breaking() override;

  int event;
  const char *id;   // "read", "write" or "access"
};

// Breakpoints ordered by number; the delete operations delete them.
class brk_coll : public cl_sorted_list
{
public:
  brk_coll(int alimit, int adelta, cl_address_space *arom);

  const void *key_of(void *item) override;
  int compare(const void *entry_key, const void *key) override;

  virtual bool there_is_event(int ev);
  virtual void add_bp(cl_brk *bp);
  virtual void del_bp_at(t_addr aaddr);
  virtual void del_bp_index(int index);
  virtual cl_brk *get_bp_at(t_addr aaddr, int *index);
  virtual cl_brk *get_bp_nr(int nr);
  virtual bool bp_at(t_addr aaddr);

  cl_brk *brk_at(int i) { return static_cast<cl_brk *>(at(i)); }

  cl_address_space *rom;
};

// One display expression: the text it is, its number and format.
class cl_display : public chars
{
public:
  cl_display(const char *expr, const char *fmt);
  int nr;
  chars fmt;
};

class cl_display_list : public cl_list
{
public:
  cl_display_list() : cl_list(2, 2, "displays") {}

  int add(void *item) override;
  virtual void remove_by_number(int nr);
  virtual void print_values(cl_console_base *con);

  void free_item(void *item) override { delete static_cast<cl_display *>(item); }

  int last_nr = 0;
};

#endif
