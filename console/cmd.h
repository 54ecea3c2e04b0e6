// Command sets. The command objects come with the command language; until
// then a set is an empty list.
#ifndef CONSOLE_CMD_H
#define CONSOLE_CMD_H

#include "framework/base.h"

class cl_cmdset : public cl_list
{
public:
  cl_cmdset() : cl_list(5, 5, "cmdset") {}
};

#endif
