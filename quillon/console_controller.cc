/*
 * Builds the console's controller: the framework's elements first, the peripheral block last.
 */
#include "quillon/console_controller.h"

void xt_console_cpu::create_hw_elements()
{
  cl_uc::create_hw_elements();
  add_peripheral_block();
}

cl_uc *xt_console_sim::create_controller() { return new xt_console_cpu(this); }
