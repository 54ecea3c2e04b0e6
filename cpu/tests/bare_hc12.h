// A bare HC12 for tests: the core with the framework's base hardware
// factory alone ("cpu", "simif", "vcd"), none of the M6800 machine's
// elements, and a simulator that makes it.
#ifndef CPU_TESTS_BARE_HC12_H
#define CPU_TESTS_BARE_HC12_H

#include "cpu/hc12.h"
#include "framework/sim.h"
#include "framework/uc.h"

struct bare_hc12 : cl_m68hc12
{
  using cl_m68hc12::cl_m68hc12;
  void create_hw_elements() override { cl_uc::create_hw_elements(); }
};

struct bare_hc12_sim : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new bare_hc12(this); }
};

#endif
