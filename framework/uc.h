// The microcontroller base as far as the memory model uses it: the memory
// lists, the code space, and the per-instruction error and event lists.
// The controller classes build on this class.
#ifndef FRAMEWORK_UC_H
#define FRAMEWORK_UC_H

#include "framework/base.h"
#include "framework/cells.h"

class cl_sim;
class cl_error;
class cl_memory_list;

class cl_uc : public cl_base
{
public:
  explicit cl_uc(cl_sim *asim);
  virtual ~cl_uc();

  // The code address space.
  virtual cl_address_space *rom() { return rom_space; }
  // An added address space is announced with ev_address_space_added.
  bool handle_event(cl_event &event) override;
  virtual void address_space_added(cl_address_space *) {}
  // Keeps an error of the current instruction in "errors in uc", stamped
  // with whether an instruction is executing and its start address.
  virtual void record_error(cl_error *error);

  t_addr PC;
  t_addr instPC;          // start address of the current instruction
  bool executing;         // from begin_instruction to the end of finish_instruction
  cl_sim *sim;
  cl_memory_list *memchips;
  cl_memory_list *address_spaces;
  cl_address_space *rom_space;
  cl_list *errors;        // "errors in uc", owned
  cl_list *events;        // "events in uc": breakpoints hit, not owned
};

#endif
