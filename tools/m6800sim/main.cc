// A console simulator of the M6800 machine (test tooling): the console
// program's sequence with the base application, over an M6800 controller
// with its serial and parallel elements and interrupt sources.
#include <cstdio>

#include "console/app.h"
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

}  // namespace

int main(int argc, char **argv)
{
  framework_start_time = host_seconds();
  controller_type_table = m6800_types;
  cl_app *app = new cl_app();
  current_application = app;
  app->set_name("m6800sim");
  app->init(argc, argv);
  m6800_sim *sim = new m6800_sim(app);
  sim->gui = new cl_gui(sim);
  if (sim->init() != 0)
    sim->state |= SIM_QUIT;
  app->set_simulator(sim);
  const int status = app->run();
  app->reset_terminal_colors();
  delete app;
  current_application = nullptr;
  return status;
}
