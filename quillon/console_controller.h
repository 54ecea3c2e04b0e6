// The DA660 controller as the console program builds it: the framework's
// simulator interface and value-change-dump recorder before the peripheral
// block.
#ifndef QUILLON_CONSOLE_CONTROLLER_H
#define QUILLON_CONSOLE_CONTROLLER_H

#include "mcu/controller.h"

class xt_console_cpu : public xt_cpu
{
public:
  using xt_cpu::xt_cpu;
  // "simif" and "vcd" (switched off) from the base factory, then "xtboot"
  // without an event sink. With three elements the peripherals are ticked
  // cycle by cycle.
  void create_hw_elements() override;
};

class xt_console_sim : public xt_sim
{
public:
  using xt_sim::xt_sim;
  cl_uc *create_controller() override;
};

#endif
