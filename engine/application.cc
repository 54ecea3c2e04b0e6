#include "engine/application.h"

#include <stdexcept>

#include "console/app.h"
#include "framework/sim.h"
#include "framework/uc.h"
#include "mcu/controller.h"

const char *const engine_arguments[engine_argument_count + 1] = {
  "Corvala", "-q", "-R", "0", "-c", "/dev/null", nullptr,
};

xt_app *engine_application_start()
{
  framework_start_time = host_seconds();
  controller_type_table = hc12_controller_types;
  xt_app *app = new xt_app();
  current_application = app;
  app->set_name("Corvala");
  app->init(engine_argument_count, engine_arguments);

  xt_sim *sim = new xt_sim(app);
  sim->gui = new cl_gui(sim);
  if (sim->init() != 0 || !sim->uc()) {
    delete sim;
    engine_application_end();
    throw std::runtime_error("HC12 initialization failed");
  }
  app->set_simulator(sim);
  return app;
}

void engine_application_end()
{
  cl_app_base *app = current_application;
  if (!app)
    return;
  if (cl_app *a = dynamic_cast<cl_app *>(app))
    a->reset_terminal_colors();
  delete app;
  current_application = nullptr;
}
