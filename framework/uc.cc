#include "framework/uc.h"

#include "framework/errors.h"
#include "framework/memory.h"

cl_uc::cl_uc(cl_sim *asim)
  : PC(0), instPC(0), executing(false), sim(asim), rom_space(nullptr)
{
  memchips = new cl_memory_list(this, "memchips");
  address_spaces = new cl_memory_list(this, "address_spaces");
  errors = new cl_list(2, 2, "errors in uc");
  events = new cl_list(2, 2, "events in uc");
}

cl_uc::~cl_uc()
{
  errors->free_all();
  delete errors;
  events->count = 0;
  delete events;
  address_spaces->free_all();
  delete address_spaces;
  memchips->free_all();
  delete memchips;
}

bool cl_uc::handle_event(cl_event &event)
{
  if (event.id == ev_address_space_added) {
    address_space_added(static_cast<cl_event_address_space_added &>(event).as);
    event.set_handled();
    return true;
  }
  return pass_event_to_children(event);
}

void cl_uc::record_error(cl_error *error)
{
  if (!error)
    return;
  errors->add(error);
  error->in_instruction = executing;
  if (executing)
    error->instruction_address = instPC;
}
