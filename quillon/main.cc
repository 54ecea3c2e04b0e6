// Quillon: the framework's console simulator over the DA660 controller.
#include "console/app.h"
#include "console/program.h"
#include "framework/sim.h"
#include "quillon/console_controller.h"

namespace {

cl_sim *make_simulator(cl_app *app) { return new xt_console_sim(app); }

}  // namespace

int main(int argc, char **argv)
{
  framework_start_time = host_seconds();
  controller_type_table = hc12_controller_types;
  // Terminals take escape sequences as they are: no console mode to set.
  return run_console_program(new xt_app(), "Quillon", argc, argv, make_simulator);
}
