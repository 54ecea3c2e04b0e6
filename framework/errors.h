// Error classes, their global registry and the base error object.
#ifndef FRAMEWORK_ERRORS_H
#define FRAMEWORK_ERRORS_H

#include <cstdint>

#include "framework/base.h"

class cl_commander_base;

enum error_type
{
  err_unclassified = 1,
  err_error = 2,
  err_warning = 4,
};

// On-states of an error class.
enum error_on_state
{
  err_inherit = 0,
  err_on = 1,
  err_off = 2,
};

// A class of run-time errors; classes form a tree through the cl_base
// parent and children, and a class with on-state 0 takes its parent's.
class cl_error_class : public cl_base
{
public:
  cl_error_class(const char *aname, cl_error_class *aparent, int on_state);
  void set_class_name(const char *aname, const char *def);

  cl_error_class *parent_class() { return static_cast<cl_error_class *>(parent); }

  int type;
  int on;
};

// The registry "registered errors": every class in registration order.
cl_list *registered_error_classes();
cl_error_class *register_error_class(cl_error_class *error_class);
cl_error_class *find_root_error_class();
cl_error_class *root_error_class();
// The first registered class of exactly that name, or null.
cl_error_class *find_error_class(const char *aname);
// Registers "non-classified", "unknown_code", "memory", "invalid_address"
// and "non_decoded" at program start (by the application's construction);
// a later call finds them made.
void init_error_classes();

const char *error_type_name(int type);

class cl_error : public cl_base
{
public:
  cl_error();

  virtual int get_type();
  virtual int get_on();
  virtual bool is_on();
  virtual cl_error_class *get_class();
  virtual void print(cl_commander_base *commander);
  virtual const char *get_type_name();

  cl_error_class *classification;
  bool in_instruction;
  uint32_t instruction_address;
};

#endif
