// The console session driver. Without --core: the DA660 simulator with the
// command-language test set. With "--core da660" or "--core hc12": the
// console program's start-up and end over the full command set, on the
// DA660 model (the engine's factory, "xtboot" only) or on a bare HC12
// whose hardware is the framework's own. Every other argument goes to the
// application; the exit status is the run's result.
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/app.h"
#include "cpu/tests/bare_hc12.h"
#include "framework/sim.h"
#include "mcu/controller.h"
#include "tools/cmdsession/session_cmds.h"

namespace {

struct session_app : xt_app
{
  void make_command_set(cl_cmdset *set) override { session_cmds::fill(set); }
};

enum class core_kind { test_set, da660, hc12 };

// The test set's driver, as it always ran.
int run_test_set(int argc, const char *const *argv)
{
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

// The console program's entry over the chosen core.
int run_console_program(core_kind core, int argc, const char *const *argv)
{
  xt_app *app = new xt_app();
  current_application = app;
  app->set_name("Quillon");
  app->init(argc, argv);
  cl_sim *sim = core == core_kind::da660 ? static_cast<cl_sim *>(new xt_sim(app))
                                         : static_cast<cl_sim *>(new bare_hc12_sim(app));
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

}  // namespace

int main(int argc, char **argv)
{
  framework_start_time = host_seconds();
  controller_type_table = hc12_controller_types;
  core_kind core = core_kind::test_set;
  std::vector<const char *> args{ argv[0] };
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--core") != 0) {
      args.push_back(argv[i]);
      continue;
    }
    const char *name = i + 1 < argc ? argv[++i] : "";
    if (strcmp(name, "da660") == 0)
      core = core_kind::da660;
    else if (strcmp(name, "hc12") == 0)
      core = core_kind::hc12;
    else {
      fprintf(stderr, "cmdsession: unknown core \"%s\" (da660 or hc12)\n", name);
      return 1;
    }
  }
  args.push_back(nullptr);
  const int n = int(args.size()) - 1;
  return core == core_kind::test_set ? run_test_set(n, args.data())
                                     : run_console_program(core, n, args.data());
}
