// Instruction-cycle speed of the controller base: the toy controller runs a
// loop of NOPs through do_instruction (history, handler table, ticks,
// hardware tick, interrupt scan), alone and under the simulator's step.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "framework/app_base.h"
#include "framework/tests/test_support.h"
#include "framework/tests/toy_uc.h"

namespace {

double mips(toy::simulator &sim, bool through_sim, unsigned n)
{
  toy::controller *uc = sim.toy();
  auto start = std::chrono::steady_clock::now();
  if (through_sim) {
    sim.start(nullptr, 0);
    for (unsigned i = 0; i < n; i++)
      sim.step();
  } else
    for (unsigned i = 0; i < n; i++)
      uc->do_instruction();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return n / took.count() / 1e6;
}

}  // namespace

// Argument: the number of instructions per measurement (default 20000000).
int main(int argc, char **argv)
{
  plain_app app;
  current_application = &app;
  toy::simulator sim(&app);
  sim.init();
  // NOPs everywhere; the PC mask keeps the PC inside the 128-byte space.
  toy::controller *uc = sim.toy();
  for (t_addr a = 0; a < 0x80; a++)
    uc->rom()->set(a, 0);
  uc->PC_mask = 0x7F;
  const unsigned n = argc > 1 ? unsigned(strtoul(argv[1], nullptr, 0)) : 20000000;
  printf("do_instruction: %.1f million instructions per second\n", mips(sim, false, n));
  printf("cl_sim::step:   %.1f million instructions per second\n", mips(sim, true, n));
  current_application = nullptr;
  return 0;
}
