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
#include "console/program.h"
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

cl_sim *da660_simulator(cl_app *app) { return new xt_sim(app); }
cl_sim *bare_hc12_simulator(cl_app *app) { return new bare_hc12_sim(app); }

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
  switch (core) {
  case core_kind::test_set:
    return run_console_program(new session_app(), "cmdsession", n, args.data(), da660_simulator);
  case core_kind::da660:
    return run_console_program(new xt_app(), "Quillon", n, args.data(), da660_simulator);
  case core_kind::hc12:
    break;
  }
  return run_console_program(new xt_app(), "Quillon", n, args.data(), bare_hc12_simulator);
}
