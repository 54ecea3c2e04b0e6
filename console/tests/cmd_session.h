// An application with a simulator on one of two cores (the DA660 model,
// or a bare HC12 whose hardware is the framework's own), and a console
// that collects what the commands print. Runs are driven step by step
// until they stop.
#ifndef CONSOLE_TESTS_CMD_SESSION_H
#define CONSOLE_TESTS_CMD_SESSION_H

#include <string>
#include <vector>

#include "console/app.h"
#include "console/commander.h"
#include "console/tests/test_console.h"
#include "cpu/tests/bare_hc12.h"
#include "framework/sim.h"
#include "framework/uc.h"
#include "mcu/controller.h"

enum class core { da660, hc12, none };

struct cmd_session
{
  explicit cmd_session(core c, std::vector<const char *> args = {"Quillon", "-q", "-X", "16M"})
  {
    controller_type_table = hc12_controller_types;
    current_application = &app;
    app.set_name("Quillon");
    app.init(int(args.size()), args.data());
    if (c != core::none) {
      cl_sim *s = c == core::da660 ? static_cast<cl_sim *>(new xt_sim(&app))
                                   : static_cast<cl_sim *>(new bare_hc12_sim(&app));
      s->init();
      app.set_simulator(s);
    }
    out = new file_console(&app);
  }
  ~cmd_session()
  {
    delete out;
    current_application = nullptr;
  }

  cl_uc *uc() { return app.sim ? app.sim->uc() : nullptr; }
  cl_cmdset *set() { return app.cmdset; }

  // The lines run as console input; a run they start is driven to its stop.
  std::string run(const std::string &lines, unsigned max_steps = 10000000)
  {
    app.exec_command_on(chars(lines.c_str()), out->console);
    drive(max_steps);
    return out->text();
  }
  void drive(unsigned max_steps = 10000000)
  {
    cl_sim *s = app.sim;
    for (unsigned i = 0; s && s->running() && i < max_steps; i++)
      s->step();
    if (s && s->uc() && (s->state & SIM_START_EMU)) {
      s->state = SIM_EMU;
      for (unsigned i = 0; (s->state & SIM_EMU) && i < max_steps; i++) {
        const int code = s->uc()->do_instruction_fast();
        if (code > 99)
          s->stop(code);
      }
    }
  }

  cl_app app;
  file_console *out = nullptr;
};

#endif
