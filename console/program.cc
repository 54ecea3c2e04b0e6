#include "console/program.h"

#include "console/app.h"
#include "framework/sim.h"

int run_console_program(cl_app *app, const char *name, int argc, const char *const *argv,
                        cl_sim *(*make_sim)(cl_app *))
{
  current_application = app;
  app->set_name(name);
  app->init(argc, argv);   // its result tells nothing the loop needs
  cl_sim *sim = make_sim(app);
  sim->gui = new cl_gui(sim);
  if (sim->init() != 0)
    sim->state |= SIM_QUIT;
  app->set_simulator(sim);
  const int result = app->run();
  app->reset_terminal_colors();
  delete app;   // the simulator, its controller and its elements with it
  return result;
}
