// A console simulator of the M6800 machine (test tooling): the console
// program's sequence with the base application, over an M6800 controller
// with its serial and parallel elements and interrupt sources.
#include "console/app.h"
#include "console/program.h"
#include "framework/sim.h"
#include "m6800/irq.h"

namespace {

const controller_type_entry m6800_types[] = {
  { "M6800", 0x01, 1, "m6800", "nmos" },
  { nullptr, 0, 0, nullptr, nullptr },
};

struct m6800_sim : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new cl_m6800_machine(this); }
};

cl_sim *make_simulator(cl_app *app) { return new m6800_sim(app); }

}  // namespace

int main(int argc, char **argv)
{
  framework_start_time = host_seconds();
  controller_type_table = m6800_types;
  return run_console_program(new cl_app(), "m6800sim", argc, argv, make_simulator);
}
