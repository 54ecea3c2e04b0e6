// A console that started a run, on a terminal: Enter stops the run and runs
// nothing; a typed command stops it and then runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "console/app.h"
#include "console/commander.h"
#include "console/console.h"
#include "console/stream.h"
#include "framework/tests/toy_uc.h"
#include "tools/cmdsession/session_cmds.h"

namespace {

// Builds an application with a toy simulator and one console on a pseudo-terminal, all inside the
// test process. The test types into the master side, drives the application by hand through
// serve_stopped or serve_running, and reads the screen back with shown. Nothing is served between
// these calls, so typed text waits in the terminal until one of them runs.
struct frozen_session
{
  frozen_session()
  {
    current_application = &app;
    app.make_options();
    app.cmdset = new cl_cmdset;
    session_cmds::fill(app.cmdset);
    app.commander = new cl_commander(&app, app.cmdset);
    sim = new toy::simulator(&app);
    sim->init();
    app.set_simulator(sim);
    sim->toy()->load({ 0x01 });   // jumps to itself for ever
    app.period = 10;
    // On failure con stays null, which the test checks before it types anything.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      return;
    con = new cl_console(new_fd_io(slave, "r"), new_fd_io(slave, "w"), &app);
    con->set_flag(CONS_NOWELCOME, true);
    app.commander->add_console(con);
  }
  ~frozen_session()
  {
    app.remove_simulator();
    delete app.commander;
    app.commander = nullptr;
    close(master);
    close(slave);
    // The global must not outlive app, a member destroyed after this body.
    current_application = nullptr;
  }
  // ASSERT_EQ returns from type alone; a failed write is recorded but the test goes on.
  void type(const std::string &s) { ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size())); }
  // What the terminal shows since the last call.
  std::string shown()
  {
    std::string out;
    char buf[512];
    struct pollfd p = { master, POLLIN, 0 };
    // The screen counts as complete after 50 ms without new output, so each call lasts at least
    // that long.
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0)
        break;
      out.append(buf, size_t(n));
    }
    return out;
  }
  // Serves the console while stopped, until the run starts.
  void serve_stopped()
  {
    // Bounded to 200 passes of about 1 ms, so a go that never starts fails the caller's assertion
    // instead of hanging.
    for (int i = 0; i < 200 && !(sim->state & SIM_GO); i++) {
      if (app.commander->input_avail())
        app.commander->proc_input();
      usleep(1000);
    }
  }
  // Runs the loop's passes while running, until the run stops.
  void serve_running()
  {
    for (int i = 0; i < 200000 && (sim->state & SIM_GO); i++)
      app.step_and_poll();
  }
  xt_app app;
  toy::simulator *sim = nullptr;
  int master = -1, slave = -1;
  cl_console *con = nullptr;
};

TEST(FrozenConsole, EnterStopsTheRunAndACommandStopsItThenRuns)
{
  frozen_session s;
  ASSERT_NE(s.con, nullptr);
  s.shown();
  s.type("go\r");
  s.serve_stopped();
  ASSERT_TRUE(s.sim->state & SIM_GO);
  EXPECT_TRUE(s.con->get_flag(CONS_FROZEN));

  s.type("\r");
  s.serve_running();
  EXPECT_FALSE(s.sim->state & SIM_GO);
  EXPECT_FALSE(s.con->get_flag(CONS_FROZEN));
  std::string after_enter = s.shown();
  EXPECT_NE(after_enter.find("User stopped"), std::string::npos) << after_enter;
  EXPECT_EQ(after_enter.find("count"), std::string::npos) << after_enter;

  s.type("go\r");
  s.serve_stopped();
  ASSERT_TRUE(s.sim->state & SIM_GO);
  // Drops the echo of go, so the next shown holds only what follows.
  s.shown();
  s.type("count\r");
  s.serve_running();
  EXPECT_FALSE(s.sim->state & SIM_GO);
  std::string after_command = s.shown();
  size_t stop = after_command.find("User stopped");
  // The echo of the typed command may hold count alone; with its number the match is the command's
  // answer.
  size_t ran = after_command.find("count 1");
  // A missing text gives npos, the largest size_t, so the order check alone would pass if count 1
  // never appeared.
  EXPECT_NE(stop, std::string::npos) << after_command;
  EXPECT_NE(ran, std::string::npos) << after_command;
  EXPECT_LT(stop, ran) << after_command;
}

}  // namespace
