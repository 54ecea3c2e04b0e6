// Variables: names of memory cells or of bit ranges of them, and the
// controller's registry that keeps them sorted by name and by place.
#ifndef FRAMEWORK_VARS_H
#define FRAMEWORK_VARS_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_memory;
class cl_memory_chip;
class cl_console_base;

// A variable bound directly to a cell (registers, application counters).
class cl_cvar : public cl_base
{
public:
  cl_cvar(const char *aname, cl_memory_cell *acell, const char *adesc);

  virtual void set_type(int t) { kind = t; }
  virtual cl_memory_cell *get_cell() { return cell; }
  virtual cl_memory *get_memory() { return nullptr; }
  virtual t_addr get_address() { return 0; }
  virtual bool is_var() { return false; }
  virtual void set_cell(cl_memory_cell *c) { cell = c; }
  virtual t_mem write(t_mem v) { return cell ? cell->write(v) : 0; }
  virtual t_mem read() { return cell ? cell->read() : 0; }
  virtual t_mem set_value(t_mem v) { return cell ? cell->set(v) : 0; }
  virtual void print_info(cl_console_base *con);

  int bit_high;   // -1: the whole cell
  int bit_low;
  chars desc;
  int kind;       // 'p', 'd' (debug information), 'u' (user)

protected:
  cl_memory_cell *cell;
};

// A variable on an address of a memory.
class cl_var : public cl_cvar
{
public:
  cl_var(const char *aname, cl_memory *amem, t_addr aaddr, const char *adesc, int bit_a = -1,
         int bit_b = -1);

  int init() override;
  cl_memory *get_memory() override { return mem; }
  t_addr get_address() override { return addr; }
  bool is_var() override { return true; }

  cl_memory *mem;
  t_addr addr;
};

class cl_var_by_name_list : public cl_sorted_list
{
public:
  cl_var_by_name_list() : cl_sorted_list(10, 10, "symlist", false) {}
  const void *key_of(void *item) override;
  int compare(const void *entry_key, const void *key) override;
  bool search_name(const char *aname, int &index) { return search(aname, index); }
  cl_cvar *var_at(int i) { return static_cast<cl_cvar *>(at(i)); }
};

class cl_var_by_addr_list : public cl_sorted_list
{
public:
  cl_var_by_addr_list() : cl_sorted_list(10, 10, "symlist_by_addr", false) {}
  int compare(const void *entry_key, const void *key) override;
  bool search_addr(cl_memory *amem, t_addr aaddr, int bit_high, int bit_low, int &index);
  bool search_first_at(cl_memory *amem, t_addr aaddr, int &index);
  cl_var *var_at(int i) { return static_cast<cl_var *>(at(i)); }
};

// The registry: every variable by name, every cl_var also by place. It
// deletes the variables it replaces; its destructor deletes none.
class cl_var_list : public cl_base
{
public:
  virtual cl_cvar *get_by_cell(cl_memory_cell *c);
  virtual t_mem read_by_name(const char *aname);

  cl_cvar *add(cl_cvar *v);
  cl_var *add_var(const char *aname, cl_memory *amem, t_addr aaddr, const char *adesc);
  cl_var *add_bit_var(const char *aname, cl_memory *amem, t_addr aaddr, int bit_a, int bit_b,
                      const char *adesc);
  // The variable of that name, or null.
  cl_cvar *find(const char *aname);
  // Deletes every variable.
  void free_all();

  uint64_t longest_name = 0;
  bool longest_valid = true;
  cl_var_by_name_list by_name;
  cl_var_by_addr_list by_addr;

private:
  void drop(cl_cvar *v);
};

// Walks every variable naming one address: those on the memory itself and
// those on the chip cell its decoder maps there, merged in bit order.
class var_cursor
{
public:
  cl_var *first(cl_var_list *registry, cl_memory *amem, t_addr aaddr);
  cl_var *next();

private:
  cl_var *candidate(cl_memory *m, t_addr a, int idx);
  cl_var *pick();

  cl_var_list *vars = nullptr;
  cl_memory *mem = nullptr;
  cl_memory_chip *chip = nullptr;
  t_addr addr = 0;
  t_addr chip_addr = 0;
  int mem_index = -1;
  int chip_index = -1;
};

#endif
