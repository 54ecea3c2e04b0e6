// The M6800 interrupt request element (configuration cells that raise,
// clear and watch the CPU's IRQ, NMI and SWI) and the M6800 hardware
// set-up: interrupt sources, two serial and two parallel elements.
#ifndef M6800_IRQ_H
#define M6800_IRQ_H

#include "cpu/m6800.h"
#include "framework/hw.h"

class cl_irq_hw : public cl_hw
{
public:
  explicit cl_irq_hw(cl_uc *auc) : cl_hw(auc, 32, 0, "irq") {}
  int init() override { return cl_hw::init(); }
  int cfg_size() override { return 6; }
  const char *cfg_help(t_addr index) override;
  void print_info(cl_console_base *con) override;
};

// The M6800 machine's elements, in order, each added before its init: the
// base factory's, the register display "dreg", "irq" with the CPU's three
// sources, "uart" 0 and 1 at 0x8000 and 0x8008, "pia" 0 and 1 at 0x8010
// and 0x8020, and the port display "dport" on the two PIAs' ports.
void make_m6800_hardware(cl_m6800 *uc);

// An M6800 controller that builds that hardware.
class cl_m6800_machine : public cl_m6800
{
public:
  explicit cl_m6800_machine(cl_sim *asim) : cl_m6800(asim) {}
  void create_hw_elements() override { make_m6800_hardware(this); }
};

#endif
