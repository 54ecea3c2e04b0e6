// What the memory model needs of a breakpoint: the breakpoint classes build
// on this class.
#ifndef FRAMEWORK_BRK_H
#define FRAMEWORK_BRK_H

#include "framework/base.h"

class cl_brk : public cl_base
{
public:
  // 0 for a fetch breakpoint, else the event: 8 read, 9 write, 10 access.
  virtual int get_event() = 0;
  // Counts one hit; true when the breakpoint fires.
  virtual bool do_hit() = 0;
};

#endif
