// A console session on the DA660 simulator with the test command set: the
// options and arguments of the console program, its main loop, its exit
// status.
#include "console/app.h"
#include "framework/sim.h"
#include "mcu/controller.h"
#include "tools/cmdsession/session_cmds.h"

namespace {

struct session_app : xt_app
{
  void make_command_set(cl_cmdset *set) override { session_cmds::fill(set); }
};

}  // namespace

int main(int argc, char **argv)
{
  framework_start_time = host_seconds();
  controller_type_table = hc12_controller_types;
  session_app *app = new session_app();
  current_application = app;
  app->set_name("cmdsession");
  app->init(argc, argv);
  xt_sim *sim = new xt_sim(app);
  sim->gui = new cl_gui(sim);
  int status = 1;
  if (sim->init() != 0 || !sim->uc()) {
    delete sim;
    fprintf(stderr, "cmdsession: no simulator\n");
  } else {
    app->set_simulator(sim);
    status = app->run();
  }
  app->reset_terminal_colors();
  delete app;
  current_application = nullptr;
  return status;
}
