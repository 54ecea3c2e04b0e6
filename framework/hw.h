// What the memory model needs of a hardware element: the element base
// builds on this class.
#ifndef FRAMEWORK_HW_H
#define FRAMEWORK_HW_H

#include <cstdint>

#include "framework/base.h"

class cl_uc;
class cl_memory_cell;

// Common base of objects that can show a display.
class cl_guiobj : public cl_base
{
};

class cl_hw : public cl_guiobj
{
public:
  cl_hw(cl_uc *auc, int aid, int anumber, const char *aname)
    : uc(auc), id(aid), number(anumber), busy(false)
  {
    set_name(aname && *aname ? aname : "unknown hw element");
  }

  // Read hook of a registered cell: the value the read yields.
  virtual uint32_t read(cl_memory_cell *cell) = 0;
  // Write hook of a registered cell: may replace the value being written.
  virtual void write(cl_memory_cell *cell, uint32_t *val) = 0;

  cl_uc *uc;
  int id;       // kind of element
  int number;   // instance within the kind
  bool busy;    // set while one of its hooks runs
};

#endif
