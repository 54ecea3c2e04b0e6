/*
 * Drives the application's main loop with parts that count what it does. loop_fixture initialises
 * an application from arguments, replaces its commander with test_commander and adds a simulator
 * over a toy controller. A test scripts the run through `ready` and at_startup, calls run(), and
 * then reads the counters, memory and messages. With no counted console the loop ends before the
 * first step; otherwise the first input reported ends it, except while a configuration console is
 * served. The colour reset is tested apart, in a child whose output is a file or a terminal.
 */
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <vector>

#include "console/tests/app_support.h"
#include "framework/commander_base.h"
#include "framework/sim.h"
#include "framework/tests/loader_support.h"
#include "framework/tests/toy_uc.h"

namespace {

// A commander that counts how the loop asks it: it keeps `consoles`
// counted consoles, reports input when `ready` says so, and its input
// processing ends the loop.
struct test_commander : cl_commander_base
{
  explicit test_commander(cl_app_base *a) : cl_commander_base(a, nullptr) {}
  int count_consoles() override { return consoles; }
  bool input_avail() override
  {
    avail_calls++;
    // An unset function reports no input, so a test that lets the loop run must set `ready` to end
    // it.
    return ready && ready(avail_calls);
  }
  bool proc_input() override
  {
    procs++;
    return true;
  }
  void poll_console_events() override { polls++; }
  int consoles = 1;
  int avail_calls = 0, procs = 0, polls = 0;
  std::function<bool(int call)> ready;
};

struct loop_uc : toy::controller
{
  using toy::controller::controller;
  void reset() override
  {
    resets++;
    toy::controller::reset();
  }
  int at_quit() override { return quit_value; }
  // A run that never stops is ended here, so that the test fails instead
  // of hanging.
  int do_instruction_fast() override
  {
    if (++fast_calls > 100000)
      sim->state = SIM_QUIT;
    return toy::controller::do_instruction_fast();
  }
  int fast_calls = 0;
  int resets = 0;
  // What at_quit() returns; run() passes it on when -m was given.
  int quit_value = 0;
};

struct loop_sim : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new loop_uc(this); }
  void stop(int code) override
  {
    stops.push_back(code);
    // Noted before the base class stops the run, because that clears the state: the emulation test
    // finds 0 afterwards.
    state_at_stop = state;
    cl_sim::stop(code);
  }
  loop_uc *ctl() { return static_cast<loop_uc *>(uc()); }
  std::vector<int> stops;
  unsigned state_at_stop = 0;
};

struct loop_app : xt_app
{
  void run_startup_command() override
  {
    if (at_startup)
      at_startup();
  }
  std::function<void()> at_startup;
};

// An initialised application with the test commander and the toy
// controller, made from the arguments.
struct loop_fixture
{
  explicit loop_fixture(std::vector<const char *> args) : vector(args)
  {
    current_application = &app;
    app.set_name("loop");
    app.init(vector.argc(), vector.argv());
    // The commander that init() left behind is deleted here, as the next line overwrites the
    // pointer.
    delete app.commander;
    app.commander = commander = new test_commander(&app);
    sim = new loop_sim(&app);
    sim->init();
    // The program counter wraps from 0x7F to 0, so a run over empty memory does not leave the
    // first 128 cells.
    sim->ctl()->PC_mask = 0x7F;   // NOPs for ever
    app.set_simulator(sim);
  }
  ~loop_fixture() { current_application = nullptr; }
  // Declared before app so that the argument array outlives the application that was given it.
  app_test::argv_holder vector;
  loop_app app;
  test_commander *commander;
  loop_sim *sim;
};

TEST(MainLoop, NoCountedConsoleEndsAtOnce)
{
  loop_fixture f({ "loop", "-q", "-g" });
  f.commander->consoles = 0;
  EXPECT_EQ(f.app.run(), 0);
  EXPECT_TRUE(f.sim->running());   // started, never stepped
  EXPECT_EQ(f.sim->steps_done, 0u);
  EXPECT_EQ(f.commander->avail_calls, 0);
  EXPECT_EQ(f.app.period, 10000u);
}

TEST(MainLoop, EmulationPollsNothingAndEndsOnAStopCode)
{
  loop_fixture f({ "loop", "-q", "-E" });
  // Three NOPs and then an invalid instruction at address 3: four instructions are tried, and the
  // counter ends at 3.
  f.sim->ctl()->load({ 0, 0, 0, 2, 0 });
  int avail_at_stop = -1, polls_at_stop = -1;
  f.commander->ready = [&](int call) {
    if (call == 1) {
      // The current call is already counted, hence the minus one. The value -2 would mean that
      // input was asked for before the simulator stopped.
      avail_at_stop = f.sim->stops.empty() ? -2 : f.commander->avail_calls - 1;
      polls_at_stop = f.commander->polls - 1;
    }
    return true;
  };
  EXPECT_EQ(f.app.run(), 0);
  EXPECT_EQ(f.sim->stops, std::vector<int>{ 106 });
  EXPECT_EQ(f.sim->state_at_stop, unsigned(SIM_EMU));   // 4 became 8
  EXPECT_EQ(f.sim->state, 0u);
  EXPECT_EQ(avail_at_stop, 0);   // nothing polled while emulating
  EXPECT_EQ(polls_at_stop, 0);
  EXPECT_EQ(f.commander->avail_calls, 1);
  EXPECT_EQ(f.sim->ctl()->fast_calls, 4);
  EXPECT_EQ(f.sim->ctl()->PC, 3u);   // put back onto the invalid instruction
  EXPECT_GT(f.sim->start_at, 0);
}

TEST(MainLoop, PollPeriodFromTheControllerVariable)
{
  struct row
  {
    uint32_t period;
    int end_at_call;
    uint32_t steps;
  };
  // The loop polls once in period + 1 steps. With period 3 the second poll comes at step 8, with
  // 10000 the first at step 10001, and with 0 every step is polled, so five polls take five steps.
  for (row r : { row{ 0, 5, 5 }, { 10000, 1, 10001 }, { 3, 2, 8 } }) {
    SCOPED_TRACE(r.period);
    loop_fixture f({ "loop", "-q", "-g" });
    // Only the cell is written; the check of app.period below shows that the application sees the
    // new value.
    f.app.at_startup = [&] { f.app.period_cell.write(r.period); };
    f.commander->ready = [&](int call) { return call == r.end_at_call; };
    EXPECT_EQ(f.app.run(), 0);
    EXPECT_EQ(f.sim->steps_done, r.steps);
    EXPECT_EQ(f.commander->avail_calls, r.end_at_call);
    EXPECT_EQ(f.commander->polls, r.end_at_call);
    EXPECT_EQ(f.app.period, r.period);
  }
}

TEST(MainLoop, StepTracePrintsOnTheOutputConsole)
{
  loop_fixture f({ "loop", "-q", "-g", "-J" });
  text_console out;
  f.commander->actual_console = &out;
  // With period 0 each step is polled, so input at the second call ends the run after two traced
  // steps.
  f.app.at_startup = [&] { f.app.period_cell.write(0); };
  f.commander->ready = [](int call) { return call == 2; };
  f.app.run();
  // The console is declared after the fixture and dies first, so the commander must not keep its
  // address.
  f.commander->actual_console = nullptr;
  debug_trace = false;
  EXPECT_EQ(f.sim->steps_done, 2u);
  const std::string &t = out.text;
  size_t first = t.find(" 1\n\n"), second = t.find(" 2\n\n");
  EXPECT_NE(first, std::string::npos) << t;
  EXPECT_NE(second, std::string::npos) << t;
  EXPECT_LT(first, second);
}

// Intel HEX text of data bytes at an address, with the end record.
std::string ihex(unsigned address, std::vector<int> bytes)
{
  char b[16];
  // The checksum makes all bytes of the record add up to 0 modulo 256. For the byte 0x33 at 0x10
  // the sum is 1 + 0x10 + 0x33 = 0x44, the checksum 0xBC and the record ":0100100033BC". The count
  // has two digits and the address four, so at most 255 bytes and a 16-bit address fit.
  unsigned sum = unsigned(bytes.size()) + (address >> 8) + (address & 0xFF);
  snprintf(b, sizeof b, ":%02X%04X00", unsigned(bytes.size()), address);
  std::string s = b;
  for (int v : bytes) {
    snprintf(b, sizeof b, "%02X", v);
    s += b;
    sum += unsigned(v);
  }
  // The outer mask turns 0x100 into 00 when the sum is already a multiple of 256.
  snprintf(b, sizeof b, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return s + b + ":00000001FF\n";
}

struct input_files_case
{
  std::vector<std::string> extra;   // arguments after the files
  // The bytes expected from each address on. Zeros check that a file was not also loaded at its
  // own address.
  std::vector<int> at_0x00, at_0x10, at_0x20, at_0x40;
  int resets;                       // after the one of the simulator's init
  const char *error;
};

TEST(MainLoop, InputFilesWithTheirSpecifications)
{
  loader::temp_dir dir;
  std::string a = dir.file("a.hex", ihex(0x00, { 0x11, 0x22 }));
  std::string b = dir.file("b.hex", ihex(0x10, { 0x33 }));
  // Specifications are paired with files in order: ":0x20" moves a.hex, while b.hex has none and
  // stays at 0x10. In the second row the rejected "x1" takes no place, so ":0x40" still goes to
  // a.hex.
  const input_files_case cases[] = {
    { { "-i", ":0x20" }, { 0, 0 }, { 0x33 }, { 0x11, 0x22 }, { 0 }, 1, "" },
    { { "-i", "x1,:0x40" }, { 0, 0 }, { 0x33 }, { 0, 0 }, { 0x11, 0x22 }, 1,
      "Wrong input specifier in -i option (x1)\n" },
    { {}, { 0x11, 0x22 }, { 0x33 }, { 0, 0 }, { 0 }, 1, "" },
  };
  for (const input_files_case &c : cases) {
    // The vector holds pointers into a, b and c.extra, which all outlive the fixture.
    std::vector<const char *> args{ "loop", "-q", a.c_str(), b.c_str() };
    for (const std::string &e : c.extra)
      args.push_back(e.c_str());
    SCOPED_TRACE(c.extra.empty() ? "no spec" : c.extra[1]);
    captured_fd err(STDERR_FILENO);
    loop_fixture f(args);
    f.commander->ready = [](int) { return true; };
    f.app.run();
    EXPECT_EQ(err.text(), c.error);
    // Two files are loaded but one reset follows, so it comes once after loading and not once per
    // file.
    EXPECT_EQ(f.sim->ctl()->resets, 1 + c.resets);
    cl_address_space *rom = f.sim->ctl()->rom();
    for (auto [at, bytes] : { std::pair{ 0x00u, &c.at_0x00 }, std::pair{ 0x10u, &c.at_0x10 },
                              std::pair{ 0x20u, &c.at_0x20 }, std::pair{ 0x40u, &c.at_0x40 } })
      for (size_t i = 0; i < bytes->size(); i++)
        EXPECT_EQ(rom->get(at + t_addr(i)), t_mem((*bytes)[i])) << std::hex << at + i;
  }
}

TEST(MainLoop, NothingLoadedNoReset)
{
  captured_fd err(STDERR_FILENO);
  loop_fixture f({ "loop", "-q", "/nonexistent/file.hex", "-i", "bad" });
  f.commander->consoles = 0;
  f.app.run();
  // Only the reset of the simulator's init: neither the missing file nor the bad specification
  // leads to another. The missing file also prints nothing on standard error.
  EXPECT_EQ(f.sim->ctl()->resets, 1);
  EXPECT_EQ(err.text(), "Wrong input specifier in -i option (bad)\n");
}

TEST(MainLoop, DisplayRequests)
{
  struct row
  {
    std::vector<const char *> args;
    const char *error;
  };
  // The two messages tell how far the request got. "simif" and "simif,0" find the hardware and
  // then lack a console on standard input and output; an unknown name or index fails before that.
  const row rows[] = {
    { { "loop", "-q", "-U", "9" }, "No hw found\n" },
    { { "loop", "-q", "-u", "nosuch[1]" }, "No hw found\n" },
    { { "loop", "-q", "-u", "simif" }, "No consol on standard io\n" },
    { { "loop", "-q", "-u", "simif,0" }, "No consol on standard io\n" },
    { { "loop", "-q", "-u", "simif[2]" }, "No hw found\n" },
    { { "loop", "-q" }, "" },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.args.back());
    captured_fd err(STDERR_FILENO);
    loop_fixture f(r.args);
    f.commander->consoles = 0;
    f.app.run();
    EXPECT_EQ(err.text(), r.error);
  }
}

TEST(MainLoop, MainValueOnlyWithM)
{
  for (int value : { 0, 7 }) {
    for (bool m : { false, true }) {
      loop_fixture f(m ? std::vector<const char *>{ "loop", "-q", "-m" }
                       : std::vector<const char *>{ "loop", "-q" });
      f.commander->consoles = 0;
      f.sim->ctl()->quit_value = value;
      EXPECT_EQ(f.app.run(), m ? value : 0) << value << m;
    }
  }
}

TEST(MainLoop, TheConfigurationConsoleRunsFirstToItsEnd)
{
  loader::temp_dir dir;
  std::string a = dir.file("a.hex", ihex(0x00, { 0x11 }));
  loop_fixture f({ "loop", "-q", a.c_str() });
  text_console config;
  f.commander->exclusive_console = &config;
  std::vector<t_mem> seen;   // what the loaded cell held at each call
  int config_lines = 0;
  // Input is reported at each call, yet processing it does not end the run while the configuration
  // console is set. Its third line removes it, the files are loaded, and the fourth call ends the
  // loop with 0x11 in the cell.
  f.commander->ready = [&](int) {
    seen.push_back(f.sim->ctl()->rom()->get(0));
    if (f.commander->exclusive_console) {
      if (++config_lines == 3)
        f.commander->exclusive_console = nullptr;   // its file has run to the end
      return true;
    }
    return true;
  };
  f.app.run();
  EXPECT_EQ(config_lines, 3);
  EXPECT_EQ(seen, (std::vector<t_mem>{ 0, 0, 0, 0x11 }));   // loading comes after
  EXPECT_EQ(f.commander->procs, 4);
}

TEST(MainLoop, WithoutSimulatorTheCommanderIsPolled)
{
  app_test::argv_holder v({ "loop", "-q" });
  loop_app app;
  current_application = &app;
  app.init(v.argc(), v.argv());
  delete app.commander;
  test_commander *c = new test_commander(&app);
  app.commander = c;
  // The first poll finds no input and the loop has to come round again, so it does not end merely
  // for want of a simulator.
  c->ready = [](int call) { return call == 2; };
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(c->avail_calls, 2);
  EXPECT_EQ(c->procs, 1);
  current_application = nullptr;
}

// The colour reset in a child whose standard output is the given
// descriptor.
app_test::child_result colour_reset(int out_fd, bool black_and_white)
{
  return app_test::run_in_child([&] {
    dup2(out_fd, STDOUT_FILENO);
    xt_app app;
    current_application = &app;
    app.make_options();
    app.options->get_option("black_and_white")->set_bool(black_and_white);
    app.reset_terminal_colors();
    // _exit() does not flush the stdio buffers, so an escape still held there would be lost and
    // the test could not see it.
    fflush(nullptr);
    _exit(0);
  });
}

std::string read_pty(int master)
{
  std::string s;
  char b[64];
  pollfd p = { master, POLLIN, 0 };
  // The terminal stays open on the other side, so waiting for an end of file would block. A
  // silence of 200 milliseconds counts as the end instead.
  while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(master, b, sizeof b);
    if (n <= 0)
      break;
    s.append(b, size_t(n));
  }
  return s;
}

TEST(MainLoop, ColourResetOnlyOnATerminal)
{
  FILE *file = tmpfile();
  EXPECT_EQ(colour_reset(fileno(file), false).exit_code, 0);
  EXPECT_EQ(ftell(file), 0);
  // Anything written by the child would have made the file longer, so its end must still be at 0.
  fseek(file, 0, SEEK_END);
  EXPECT_EQ(ftell(file), 0);
  fclose(file);

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(colour_reset(slave, false).exit_code, 0);
  EXPECT_EQ(read_pty(master), "\33[0m");
  EXPECT_EQ(colour_reset(slave, true).exit_code, 0);
  // Even on a terminal the black and white option suppresses the escape.
  EXPECT_EQ(read_pty(master), "");
  close(slave);
  close(master);
}

}  // namespace
