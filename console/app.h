// The application: root of one framework instance.
#ifndef CONSOLE_APP_H
#define CONSOLE_APP_H

#include "framework/app_base.h"

class cl_app : public cl_app_base
{
public:
  cl_app();
  virtual ~cl_app();

  uint32_t eval_expression(const chars &expr) override;
  int exec_command(const chars &cmd) override;
  void exec_command_on(const chars &cmd, cl_console_base *con) override;

  // Evaluations under way: one started inside another keeps the outer
  // one's result.
  int eval_depth = 0;
};

#endif
