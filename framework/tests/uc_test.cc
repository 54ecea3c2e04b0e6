/*
 * Tests the controller base and the simulator around it, mostly by running short programs on a
 * four-opcode toy controller and comparing the console text word for word. A run goes from
 * sim.start() through repeated steps to a stop code, and the stop prints the report and releases
 * the frozen console. Other groups drive the controller directly: interrupt sources, tickers,
 * execution history, displays, breakpoints and options. Error classes and the trace word are
 * shared by the whole process, so tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/vars.h"
#include "test_support.h"
#include "toy_uc.h"

namespace {

class error_classes_env : public ::testing::Environment
{
public:
  void SetUp() override { init_error_classes(); }
};
// Registered during static initialisation, so the error classes are ready before the first test
// runs. The test framework takes ownership of the object.
const auto *env = ::testing::AddGlobalTestEnvironment(new error_classes_env);

// A toy simulator, initialised, reporting on the application's console.
struct Run : ::testing::Test
{
  Run()
  {
    // Set before the runs so that reports leave out the statistics, whose host usage part differs
    // from run to run.
    app.quiet = 1;
    sim.init();
  }
  toy::controller &uc() { return *sim.toy(); }
  // Starts a run and steps it until it stops (at most max steps).
  int run(uint32_t limit = 0, int max = 1000)
  {
    sim.start(&app.out.console, limit);
    // Counts calls of step(), not ticks: a store takes three cycles but adds one here.
    int n = 0;
    while (sim.running() && n < max) {
      sim.step();
      n++;
    }
    return n;
  }
  // The application must come before the simulator: it is constructed first, because the simulator
  // is given its address, and destroyed last.
  test_app app;
  toy::simulator sim{ &app };
};

TEST_F(Run, StepLimitEndsWithTheStepReport)
{
  uc().load({ 0, 0, 0, 0 });
  EXPECT_EQ(run(3), 3);
  EXPECT_EQ(app.text(), "\nStop at 0x000003: (109) stepped 3 ticks\nNo registers\nF 0x000003\n");
  // The stop code can also be read back through the simulator interface's configuration, not just
  // from the printed report.
  EXPECT_EQ(sim.simif->cfg_get(SIMIF_CFG_REASON), 109u);
  EXPECT_EQ(app.commander->get_frozen_console(), nullptr);
  EXPECT_FALSE(app.out.console.get_flag(CONS_FROZEN));
}

TEST_F(Run, StepReportShowsADownCountingRunAsNegative)
{
  // The main ticker counts down, so the three cycles show as -3 while the program still moves
  // forward to address 3.
  uc().ticks->dir = -1;
  uc().load({ 0, 0, 0 });
  run(3);
  EXPECT_EQ(app.text(), "\nStop at 0x000003: (109) stepped -3 ticks\nNo registers\nF 0x000003\n");
}

TEST_F(Run, StepReportShowsStatisticsWhenNotQuiet)
{
  app.quiet = 0;
  // At 8 MHz three ticks take 3 / 8e6 seconds, the 3.750e-07 expected below. The text is compared
  // as a prefix, since the host usage after it varies.
  app.option("xtal")->set_double(8e6);
  uc().load({ 0, 0, 0 });
  run(3);
  EXPECT_EQ(app.text().find("\nStop at 0x000003: (109) stepped 3 ticks\nNo registers\nF 0x000003\n"
                            "Simulated 3 ticks (3.750e-07 sec)\nHost usage: "),
            0u)
    << app.text();
}

TEST_F(Run, StopTimerStopsOnceWithBreakpoint)
{
  sim.set_exec_limit(100);
  auto *t = new cl_time_clk(&uc());
  // The unloaded code runs as one-cycle NOPs, so a timer set five ticks ahead fires after five
  // steps with PC at 5. It is dropped once it has fired.
  t->set_from_now(5);
  uc().set_stop_timer(t);
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(sim.steps_todo, 0u);   // the timer kept the default limit away
  EXPECT_EQ(uc().stop_timer, nullptr);
  EXPECT_EQ(app.text(), "\nStop at 0x000005: (104) Breakpoint\nNo registers\nF 0x000005\n");
}

TEST_F(Run, SelfJumpStopsOnlyWithItsOption)
{
  uc().load({ 1 });
  EXPECT_EQ(run(10), 10);
  EXPECT_EQ(app.text(), "\nStop at 0x000000: (109) stepped 10 ticks\nNo registers\nF 0x000000\n");
  // text() returns all output since the console was made, so the bar marks where the second run
  // begins.
  app.out.console.printf("|");
  // Setting the option reaches the controller at once, with no new init(). The same program then
  // stops after one step instead of using up its ten.
  app.option("selfjump_stop")->set_bool(true);
  EXPECT_TRUE(uc().stop_selfjump);
  EXPECT_EQ(run(10), 1);
  EXPECT_EQ(app.text().substr(app.text().find('|') + 1),
            "\nStop at 0x000000: (113) Jump to itself\nF 0x000000\n");
}

TEST_F(Run, InvalidInstructionPutsPcBack)
{
  // The bad opcode at address 1 also fetches its operand, which leaves PC at 3. The stop moves it
  // back to 1, so the report and a later run point at the faulty instruction itself.
  uc().load({ 0, 2, 7 });
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(uc().PC, 1u);
  EXPECT_EQ(app.text(), "\nStop at 0x000001: (106) Invalid instruction 0x0002\nF 0x000001\n");
}

TEST_F(Run, ErrorsStopTheRunOnlyWhenTheirClassIsOn)
{
  // The store aims at 0xF0, beyond the 128-byte space. With its class off the error does not stop
  // the run: the store's three cycles and the NOP's one make the four ticks reported.
  uc().load({ 3, 0xF0, 0 });
  EXPECT_EQ(run(2), 2);   // the invalid address is collected silently
  EXPECT_EQ(app.text(), "\nStop at 0x000003: (109) stepped 4 ticks\nNo registers\nF 0x000003\n");

  cl_error_class *memory = find_error_class("memory");
  memory->on = err_on;
  uc().reset();
  app.out.console.printf("|");
  EXPECT_EQ(run(), 1);
  // Error classes outlive the fixture, so the class is switched off again before the checks, or
  // later tests would stop on their errors.
  memory->on = err_off;
  std::string t = app.text().substr(app.text().find('|') + 1);
  // Black-and-white disassembly lines are padded to 69 characters.
  std::string line = "0x00    03 uc::disass() unimplemented\n";
  // The line with its newline is 38 characters long, so 31 spaces follow the newline and form a
  // line of their own.
  line += std::string(69 - int(line.size()), ' ') + "\n";
  EXPECT_EQ(t, "error: invalid address 0xf0 in memory rom.\nErroneous instruction: " + line +
                 "\nStop at 0x000002: (108) F 0x000002\n");
}

// The write happens first and the stop comes after the whole instruction, so PC is already 3. The
// report then adds the displays and the event, and the breakpoint's command reaches the
// application.
TEST_F(Run, EventBreakpointStopsAfterTheInstruction)
{
  cl_ev_brk *b = uc().make_event_brk_at(brk_permanent, uc().rom(), 'w', 0x40, 1);
  uc().ebrk->add_bp(b);
  b->commands = "info";
  uc().displays->add(new cl_display("x", ""));
  app.value = 7;
  uc().load({ 0, 3, 0x40, 0 });
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(uc().rom()->get(0x40), 0x55u);   // the write went through
  EXPECT_EQ(app.text(), "\nStop at 0x000003: (112) Event break\nNo registers\nF 0x000003\n"
                        "1: x = 7\nEvent `write' at rom[0x40]\n");
  EXPECT_EQ(app.commands, std::vector<std::string>{ "info" });
}

TEST_F(Run, FetchBreakpointWithHitLimitFiresOnEveryThirdHit)
{
  uc().load({ 1 });
  uc().fbrk->add_bp(new cl_fetch_brk(uc().rom(), uc().next_brk_number(), 0, brk_permanent, 3));
  // The first step of a run always executes; hits are counted from the second.
  EXPECT_EQ(run(), 4);
  // The first step is exempt, so hits 1, 2 and 3 fall on steps 2, 3 and 4, and the third one
  // fires.
  EXPECT_EQ(app.text(), "\nStop at 0x000000: (104) Breakpoint\nNo registers\nF 0x000000\n");
  EXPECT_EQ(run(), 4);   // hits 4, 5, 6
  EXPECT_EQ(uc().fbrk->count, 1);
}

TEST_F(Run, FalseConditionStillReloadsTheCountdown)
{
  uc().load({ 1 });
  cl_fetch_brk *b = new cl_fetch_brk(uc().rom(), 1, 0, brk_permanent, 3);
  b->cond = "r";
  uc().fbrk->add_bp(b);
  app.value = 0;
  // The third hit ends the countdown, but its condition is false: the run goes on and the
  // countdown starts again at 3. The fourth hit is the first of the new round.
  EXPECT_EQ(run(0, 5), 5);   // 4 hits, the 3rd suppressed
  app.value = 1;
  int more = 0;
  // The loop continues the same run without start(), so no step is exempt and the next two steps
  // are hits 5 and 6.
  while (sim.running() && more < 10) {
    sim.step();
    more++;
  }
  EXPECT_EQ(more, 2);   // the 6th hit fires
}

TEST_F(Run, TemporaryBreakpointIsDeletedByItsHit)
{
  uc().load({ 1 });
  uc().fbrk->add_bp(new cl_fetch_brk(uc().rom(), 1, 0, brk_temporary, 1));
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(uc().fbrk->count, 0);
  // Deleting the breakpoint must also clear the mark on its cell, or the address would go on being
  // treated as having one.
  EXPECT_FALSE(uc().rom()->get_cell_flag(0, FBRK));
}

TEST_F(Run, BreakpointCommandThatRestartsTheRunSuppressesTheReport)
{
  uc().load({ 1 });
  cl_fetch_brk *b = new cl_fetch_brk(uc().rom(), 1, 0, brk_permanent, 1);
  b->commands = "run";
  uc().fbrk->add_bp(b);
  // The command starts a new run while the old one is being stopped. The stop must notice this and
  // neither print its report nor end the new run, so the cap of three steps ends the loop.
  app.on_command = [this] { sim.start(nullptr, 0); };
  EXPECT_EQ(run(0, 3), 3);
  EXPECT_TRUE(sim.running());
  EXPECT_EQ(app.text(), "");
}

TEST_F(Run, UnknownCodeAndExecutionLimit)
{
  sim.start(&app.out.console, 0);
  sim.stop(150);
  EXPECT_EQ(app.text(), "\nStop at 0x000000: (150) Unknown reason\nF 0x000000\n");

  // The mask wraps PC inside the 128-byte space, so even 150 steps stay within the code.
  uc().PC_mask = 0x7F;   // NOPs all round
  // The execution limit serves as the default for runs started with a limit of 0.
  sim.set_exec_limit(100);
  EXPECT_EQ(run(), 100);
  sim.set_exec_limit(0);
  // Removing the default does not alter the count left from the run before; the next start has no
  // limit, and the cap of 150 ends it.
  EXPECT_EQ(sim.steps_todo, 100u);
  EXPECT_EQ(run(0, 150), 150);
}

TEST_F(Run, QuitOptionRequestsExitAfterAStop)
{
  app.option("quit")->set_bool(true);
  run(1);
  EXPECT_TRUE(sim.state & SIM_QUIT);
}

// A user stop takes the line that is already waiting on the console, so it is not run as a command
// afterwards. Other stop codes leave the line in place.
TEST_F(Run, UserStopTakesTheWaitingLineBeforeTheReport)
{
  const struct
  {
    int code;
    bool waiting;
    std::string text;
  } cases[] = {
    { 105, true, "<read step>{=debug}\nStop at 0x000000: (105) User stopped\n{answer:F 0x000000\n}" },
    { 105, false, "{=debug}\nStop at 0x000000: (105) User stopped\n{answer:F 0x000000\n}" },
    { 110, true, "{=debug}\nStop at 0x000000: (110) Program stopped itself\n{answer:F 0x000000\n}" },
  };
  for (const auto &c : cases) {
    // Joins the stop code and the flag into one number for failure messages: 105 with a waiting
    // line gives 1051.
    SCOPED_TRACE(c.code * 10 + c.waiting);
    tagged_console con;
    if (c.waiting)
      con.waiting.push_back("step");
    sim.start(&con, 0);
    sim.stop(c.code);
    EXPECT_EQ(con.text, c.text);
    // After code 105 the queue is empty whether or not a line was waiting; after 110 it holds what
    // it held before.
    EXPECT_EQ(con.waiting.size(), c.code == 105 ? 0u : size_t(c.waiting));
    EXPECT_FALSE(con.get_flag(CONS_FROZEN));
  }
}

// Stops directly without stepping, so PC stays 0 and the breakpoint's address alone decides
// whether it counts as hit. Beep and command output must come before the report.
TEST_F(Run, BreakpointStopBeepsBeforeItsCommands)
{
  const struct
  {
    bool beep;
    t_addr brk_at;   // PC stays 0
    const char *before;
  } cases[] = {
    { true, 0, "\a<info>" },
    { false, 0, "<info>" },
    { true, 5, "" },   // no breakpoint at PC: no beep, no commands
  };
  app.on_command = [this] { app.out.console.printf("<%s>", app.commands.back().c_str()); };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.beep * 10 + int(c.brk_at));
    app.option("beep_break")->set_bool(c.beep);
    auto *b = new cl_fetch_brk(uc().rom(), uc().next_brk_number(), c.brk_at, brk_permanent, 1);
    b->commands = "info";
    uc().fbrk->add_bp(b);
    const size_t at = app.text().size();
    sim.start(&app.out.console, 0);
    // A made-up count, there to show that the stop sets it back to zero.
    sim.steps_done = 7;
    sim.stop(104);
    EXPECT_EQ(app.text().substr(at),
              std::string(c.before) + "\nStop at 0x000000: (104) Breakpoint\nNo registers\nF 0x000000\n");
    EXPECT_EQ(sim.steps_done, 0u);
    // Clears the breakpoint so that the next case has just its own.
    uc().remove_all_brk();
  }
}

// The handler table fills four of its 256 entries and the rest are null. A null entry ends the
// step with code 111 and PC back on the opcode.
TEST_F(Run, UnimplementedInstructionStopsTheRun)
{
  uc().load({ 0, 4 });   // 04 has no handler
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(uc().PC, 1u);
  EXPECT_EQ(app.text(), "\nStop at 0x000001: (111) Instruction is still executing\nF 0x000001\n");
}

TEST_F(Run, StartEmulationFreezesTheConsoleAndCountsFromNow)
{
  uc().tick(5);
  sim.steps_done = 3;
  // Returns the tick count at the start, 5, which is what the stop subtracts: 9 - 5 gives the four
  // ticks reported below.
  EXPECT_EQ(sim.start_emulation(&app.out.console), 5u);
  EXPECT_EQ(sim.state, unsigned(SIM_START_EMU));   // requested, not yet running
  EXPECT_EQ(sim.steps_done, 3u);
  EXPECT_EQ(app.commander->get_frozen_console(), &app.out.console);
  EXPECT_TRUE(app.out.console.get_flag(CONS_FROZEN));
  uc().tick(4);
  sim.stop(109);
  EXPECT_EQ(app.text(), "\nStop at 0x000000: (109) stepped 4 ticks\nNo registers\nF 0x000000\n");

  // Cleared by hand so that emulation can be requested again, this time with no console to freeze.
  sim.state = 0;
  EXPECT_EQ(sim.start_emulation(nullptr), 9u);
  EXPECT_EQ(app.commander->get_frozen_console(), nullptr);

  test_app other;
  cl_sim bare(&other);   // never initialised: no controller
  EXPECT_EQ(bare.start_emulation(&other.out.console), 0u);
  EXPECT_EQ(bare.state, 0u);
  EXPECT_FALSE(other.out.console.get_flag(CONS_FROZEN));
}

// An element that counts the cycles it is ticked.
struct counting_hw : cl_hw
{
  explicit counting_hw(cl_uc *u) : cl_hw(u, 0, 0, "counter") {}
  int tick(int cycles) override
  {
    ticked += cycles;
    return 0;
  }
  int ticked = 0;
};

using step_op = int (cl_uc::*)();
// The two ways to execute one instruction, as member pointers so that a test can run the same
// checks on both. The flag marks the path that reports, records history and stops the run.
const struct
{
  const char *name;
  step_op step;
  bool exact;
} step_paths[] = {
  { "exact", &cl_uc::do_instruction, true },
  { "fast", &cl_uc::do_instruction_fast, false },
};

// The fast step destroys the errors of the instruction without a word and
// leaves its events alone; the exact step reports both and stops the run.
TEST_F(Run, FastStepDropsErrorsAndEventsUnreported)
{
  auto *hw = new counting_hw(&uc());
  uc().init_and_add_hw(hw);
  uc().ebrk->add_bp(uc().make_event_brk_at(brk_permanent, uc().rom(), 'w', 0x40, 1));
  cl_error_class *memory = find_error_class("memory");
  memory->on = err_on;
  for (const auto &p : step_paths) {
    SCOPED_TRACE(p.name);
    // The controller is shared by both paths, so PC, history and the element's count are put back
    // before each one.
    uc().reset();
    uc().hist->clear();
    hw->ticked = 0;
    // Two stores: the first misses the space and raises an error, the second hits the watched cell
    // 0x40 and raises an event.
    uc().load({ 3, 0xF0, 3, 0x40 });
    const size_t at = app.text().size();

    sim.start(&app.out.console, 0);
    EXPECT_EQ((uc().*p.step)(), 0);   // the invalid address 0xF0
    // Both paths leave the error list empty; they differ in whether the error was printed on the
    // way out.
    EXPECT_EQ(uc().errors->count, 0);
    EXPECT_EQ(sim.running(), !p.exact);
    std::string t = app.text().substr(at);
    if (p.exact) {
      EXPECT_EQ(t.find("error: invalid address 0xf0 in memory rom.\nErroneous instruction: "), 0u) << t;
      EXPECT_NE(t.find("\nStop at 0x000002: (108) F 0x000002\n"), std::string::npos) << t;
    } else {
      EXPECT_EQ(t, "");
    }

    const size_t at2 = app.text().size();
    // The exact path stopped on the error, so a new run is started before the second store.
    sim.start(&app.out.console, 0);
    EXPECT_EQ((uc().*p.step)(), 0);   // the write event at 0x40
    EXPECT_EQ(sim.running(), !p.exact);
    EXPECT_EQ(app.text().substr(at2),
              p.exact ? "\nStop at 0x000004: (112) Event break\nNo registers\nF 0x000004\n"
                        "Event `write' at rom[0x40]\n"
                      : "");
    EXPECT_EQ(uc().rom()->get(0x40), 0x55u);
    EXPECT_EQ(hw->ticked, 6);   // both advance the hardware
    EXPECT_EQ(uc().hist->used(), p.exact ? 2 : 0);   // only the exact step records
    // Ends the run that the fast path leaves going, so the next path starts from a stopped
    // simulator.
    sim.stop(0);
  }
  memory->on = err_off;
}

// In Idle no instruction runs; the hardware advances by the cycles of the
// last instruction, the tickers and the instruction count do not.
TEST_F(Run, IdleStepsTickTheHardwareByTheLastInstruction)
{
  auto *hw = new counting_hw(&uc());
  uc().init_and_add_hw(hw);
  const struct
  {
    std::initializer_list<t_mem> program;
    int cycles;
  } programs[] = { { { 0 }, 1 }, { { 3, 0x40 }, 3 } };
  for (const auto &p : step_paths)
    for (const auto &g : programs) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(g.cycles));
      uc().reset();
      hw->ticked = 0;
      uc().load(g.program);
      (uc().*p.step)();
      // Noted after the one instruction that really runs, to show that the idle steps do not move
      // PC.
      const t_addr pc = uc().PC;
      uc().state = stIDLE;
      EXPECT_EQ((uc().*p.step)(), 0);
      EXPECT_EQ((uc().*p.step)(), 0);
      // One real step and two idle ones: for the store the element gets 9 cycles, while the main
      // ticker below stays at 3.
      EXPECT_EQ(hw->ticked, 3 * g.cycles);
      EXPECT_EQ(uc().PC, pc);
      EXPECT_EQ(uc().inst_exec, 1u);
      EXPECT_EQ(uc().ticks->get_ticks(), g.cycles);
    }
}

// The trace goes to "addr.txt" in the working directory: a fresh temporary
// one for the test.
struct Trace : Run
{
  Trace()
  {
    // An array rather than a literal, because mkdtemp() writes the chosen name into it.
    char tmpl[] = "/tmp/fwtrace.XXXXXX";
    const char *d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    dir = d ? d : ".";
    // With a null buffer getcwd() allocates the result, which the destructor frees.
    old = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~Trace() override
  {
    // Leaves the directory before removing it. The trace name may be a file or, if a test ended
    // early, a directory, so both removals are tried and the one that does not apply fails
    // harmlessly.
    EXPECT_EQ(chdir(old), 0);
    free(old);
    std::string f = dir + "/addr.txt";
    rmdir(f.c_str());
    unlink(f.c_str());
    rmdir(dir.c_str());
  }
  static std::string file()
  {
    std::ifstream in("addr.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir;
  char *old;
};

TEST_F(Trace, EachStepWritesCyclesAndPcWhileBitZeroIsSet)
{
  uc().load({ 0, 0, 0, 0, 0, 0 });
  {
    std::ofstream("addr.txt") << "old trace\n";
  }
  // The value 2 leaves bit 0 clear, so the step neither writes nor opens the file, and the old
  // contents survive.
  trace_word = 2;   // other bits write nothing
  uc().do_instruction();
  EXPECT_EQ(file(), "old trace\n");

  unlink("addr.txt");
  // A directory of the same name makes opening fail. That step's line is lost, but a later step
  // tries again.
  ASSERT_EQ(mkdir("addr.txt", 0700), 0);   // cannot be opened: the line is lost
  trace_word = 3;
  app.cyc = 0x10;
  uc().do_instruction();
  ASSERT_EQ(rmdir("addr.txt"), 0);
  {
    std::ofstream("addr.txt") << "old trace\n";
  }

  app.cyc = 0x1A;
  uc().do_instruction();   // opens it, replacing the old one
  app.cyc = 0x2BC;
  uc().do_instruction_fast();   // writes nothing
  uc().do_instruction();
  // A line holds the cycle value in hex and the PC before the instruction. Two steps had already
  // run, so tracing starts at 2; the fast step at 3 is skipped, and the next line shows 4.
  EXPECT_EQ(file(), "1a 0x000002\n2bc 0x000004\n");   // flushed while open
  trace_word = 0;
  uc().do_instruction();
  EXPECT_EQ(file(), "1a 0x000002\n2bc 0x000004\n");
  // Six instructions ran after loading and one took the fast path, which leaves five entries.
  EXPECT_EQ(uc().hist->used(), 5);   // every exact step is in the history
}

// ------------------------------------------------------------ interrupts

struct Interrupts : Run
{
  Interrupts()
  {
    uc().rom()->set(0x70, 1);   // enable
    src = add_source(5, "five");
  }
  // All sources made here share the enable bit at 0x70 and the request bit at 0x71. The number
  // doubles as priority, because the toy controller returns it unchanged, and as the low part of
  // the vector address.
  cl_it_src *add_source(int nr, const char *name)
  {
    auto *s = new cl_it_src(&uc(), nr, uc().rom()->get_cell(0x70), 1, uc().rom()->get_cell(0x71),
                            1, 0x7000 + nr, true, false, name);
    s->init();
    uc().it_sources->add(s);
    return s;
  }
  // Puts a level at the front of the list, where the controller looks for the one now running.
  void run_at_level(int level)
  {
    uc().it_levels->add_first(new it_level(level, 0, 0, nullptr));
  }
  cl_it_src *src;
};

// The source has priority 5: it interrupts the program and level 3, but not level 5 or 6. With the
// global enable off it is refused at its own level 0 and accepted at level 1.
TEST_F(Interrupts, PriorityMustExceedTheCurrentLevel)
{
  struct
  {
    int level;        // running interrupt level, -1 for the program
    bool ie;          // the controller's global enable
    int src_level;    // the source's own level
    bool accepted;
  } cases[] = {
    { -1, true, 0, true },  { 3, true, 0, true },   { 5, true, 0, false },
    { 6, true, 0, false },  { -1, false, 0, false }, { -1, false, 1, true },
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.level * 100 + c.ie * 10 + c.src_level);
    uc().reset();
    if (c.level >= 0)
      run_at_level(c.level);
    uc().ie = c.ie;
    src->set_level(c.src_level);
    // Written with write() and not set(), because the pending flag is raised by the hook on the
    // cell.
    uc().rom()->write(0x71, 1);
    EXPECT_TRUE(uc().irq_pending);   // the write hook saw it
    int before = uc().it_levels->count;
    uc().select_interrupt();
    EXPECT_EQ(uc().it_levels->count, before + (c.accepted ? 1 : 0));
    EXPECT_EQ(uc().rom()->get(0x71), c.accepted ? 0u : 1u);   // auto-clear on acceptance
    if (c.accepted) {
      auto *il = static_cast<it_level *>(uc().it_levels->at(0));
      EXPECT_EQ(il->level, 5);
      EXPECT_EQ(il->addr, 0x7005u);
      EXPECT_EQ(il->source, src);
    }
  }
}

TEST_F(Interrupts, AcceptanceWakesAnIdleController)
{
  uc().load({ 0, 0 });
  uc().state = stIDLE;
  uc().do_instruction();   // idle: no instruction, no interrupt requested
  EXPECT_EQ(uc().PC, 0u);
  EXPECT_EQ(uc().state, stIDLE);
  uc().rom()->write(0x71, 1);
  uc().do_instruction();
  EXPECT_EQ(uc().state, stGO);
  // The level of the program itself plus the one accepted in this step.
  EXPECT_EQ(uc().it_levels->count, 2);
}

TEST_F(Interrupts, BaseControllerAcceptsNothing)
{
  cl_uc base(nullptr);
  // The cells belong to the toy controller's memory, while the source is registered with the bare
  // one.
  cl_memory_cell *ie = uc().rom()->get_cell(0x70), *rq = uc().rom()->get_cell(0x71);
  auto *s = new cl_it_src(&base, 5, ie, 1, rq, 1, 0, true, false, nullptr);
  s->init();
  base.it_sources->add(s);
  s->set_level(1);
  rq->write(1);
  EXPECT_EQ(base.select_interrupt(), 0);
  EXPECT_EQ(base.it_levels->count, 1);
  EXPECT_TRUE(base.irq_pending);   // a candidate, but no priority above level 0
  // The cells outlive the bare controller, so the source is unhooked from them before that
  // controller goes out of scope.
  s->detach_cell(ie);
  s->detach_cell(rq);
  // Without a name the source gets a default one. The element name uses the source number 5, while
  // the hardware number is that number plus 100.
  EXPECT_STREQ(s->get_name(), "unknown");
  EXPECT_STREQ(s->get_hw_name(), "itsrc_5");
  EXPECT_EQ(s->number, 105);
}

TEST_F(Interrupts, ChainedSourcesPassTheirRequestOn)
{
  uc().rom()->set(0x72, 0x10);   // peripheral enable
  auto *periph = new cl_it_src(&uc(), 9, uc().rom()->get_cell(0x72), 0x10,
                               uc().rom()->get_cell(0x73), 0x80, 0, true, false, "periph");
  periph->init();
  periph->set_chained(src);
  uc().it_sources->add(periph);
  EXPECT_EQ(uc().it_sources->src_at(0), periph);   // newest first
  uc().irq_pending = false;
  uc().rom()->write(0x73, 0x80);
  EXPECT_FALSE(uc().irq_pending);   // a chained source raises nothing itself
  // The scan first passes the request from 0x73 on to the chained source, clearing it there, and
  // then accepts that source. The level therefore names src and not the peripheral.
  uc().select_interrupt();
  EXPECT_EQ(uc().rom()->get(0x73), 0u);   // withdrawn by propagation
  auto *il = static_cast<it_level *>(uc().it_levels->at(0));
  EXPECT_EQ(il->source, src);
  EXPECT_EQ(uc().find_it_src(9), periph);
  // Lookup works by number or by letter, and the letter is found in either case.
  periph->set_letter('p');
  EXPECT_EQ(uc().find_it_src('P'), periph);
}

TEST_F(Interrupts, RequestAndClearFollowTheRequestValue)
{
  // With a request value of 0 the bit works inverted: requesting writes 0 and clearing writes 1.
  // An enable value of 0 likewise makes a clear enable bit count as enabled.
  src->set_src_value(0);
  uc().rom()->set(0x71, 0);
  src->request();
  EXPECT_EQ(uc().rom()->get(0x71), 0u);
  src->clear();
  EXPECT_EQ(uc().rom()->get(0x71), 1u);
  src->set_ie_value(0);
  uc().rom()->set(0x70, 0);
  EXPECT_TRUE(src->enabled());
}

TEST_F(Interrupts, InactiveSourceIsSkippedWhileItsHookStillRaisesPending)
{
  src->deactivate();
  uc().irq_pending = false;
  uc().rom()->write(0x71, 1);
  EXPECT_TRUE(uc().irq_pending);   // the hook does not ask whether it is active
  EXPECT_EQ(uc().select_interrupt(), 0);
  EXPECT_EQ(uc().it_levels->count, 1);
  EXPECT_FALSE(uc().irq_pending);          // no candidate in the scan
  EXPECT_EQ(uc().rom()->get(0x71), 1u);    // the request stays

  // The scan goes on past an inactive source to the next one.
  cl_it_src *newer = add_source(7, "seven");
  // The newest source stands first in the list, so the scan meets this inactive one before src.
  // The request bit is still set from above and serves both.
  newer->deactivate();
  src->activate();
  uc().select_interrupt();
  ASSERT_EQ(uc().it_levels->count, 2);
  EXPECT_EQ(static_cast<it_level *>(uc().it_levels->at(0))->source, src);
}

TEST_F(Interrupts, UnimplementedInstructionStillTakesAnInterrupt)
{
  uc().load({ 4 });
  uc().rom()->write(0x71, 1);
  // The step still returns 111 and leaves PC on the opcode, although an interrupt was accepted in
  // the same step.
  EXPECT_EQ(uc().do_instruction(), 111);
  EXPECT_EQ(uc().it_levels->count, 2);
  EXPECT_EQ(uc().PC, 0u);
}

// --------------------------------------------------------------- tickers

TEST_F(Run, TickersCountByKind)
{
  cl_uc &u = uc();
  struct
  {
    int state;
    bool in_isr;
    int counting[4];   // time, isr, idle, halt
  } cases[] = {
    { stGO, false, { 1, 0, 0, 0 } },
    { stGO, true, { 1, 1, 0, 0 } },
    { stIDLE, false, { 1, 0, 1, 0 } },
    { stPD, false, { 1, 0, 0, 1 } },
  };
  for (auto &c : cases) {
    // Also drops the interrupt level added by an earlier case, without which the isr ticker would
    // count in the idle row.
    u.reset();
    u.state = c.state;
    if (c.in_isr)
      u.it_levels->add_first(new it_level(0, 0, 0, nullptr));
    u.tick(4);
    // The four built-in tickers sit in slots 1 to 4, in the order of the columns above.
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(u.ticker_at(k + 1)->get_ticks(), 4 * c.counting[k]) << k;
  }
  EXPECT_DOUBLE_EQ(u.ticks->time, 4 / 11059200.0);
}

TEST_F(Run, TickCountWrapsAndDownCountingGoesNegative)
{
  cl_uc &u = uc();
  // The count is kept unsigned, so passing the largest signed value is a defined wrap: two ticks
  // beyond INT32_MAX read back as INT32_MIN + 1.
  u.ticks->ticks = uint32_t(INT32_MAX);
  u.tick(2);
  EXPECT_EQ(u.ticks->get_ticks(), INT32_MIN + 1);
  u.reset();
  u.ticks->dir = -1;
  u.tick(3);
  EXPECT_EQ(u.ticks->get_ticks(), -3);
  EXPECT_LT(u.ticks->time, 0);
}

// A ticker's direction turned after the plan was made counts from the next
// tick on, single ticks and pairs alike, with the same sums in the same order.
TEST_F(Run, TickerDirectionTurnedAfterATickCountsFromTheNextTick)
{
  cl_uc &u = uc();
  const double p = u.xtal_period;
  u.tick(5);
  u.ticks->dir = -1;
  u.tick(2);
  // Counts as two ticks of 1 and 4, each added to the time on its own, not as one tick of 5.
  u.tick_twice(1, 4);
  u.ticks->dir = 1;
  u.tick_twice(3, 6);
  u.tick(7);
  // Repeats the additions one by one in the same order. Floating-point sums depend on their order,
  // and the comparison below is exact.
  double t = 0;
  t += 5 * p;
  t -= 2 * p;
  t -= 1 * p;
  t -= 4 * p;
  t += 3 * p;
  t += 6 * p;
  t += 7 * p;
  EXPECT_EQ(u.ticks->get_ticks(), 5 - 2 - 1 - 4 + 3 + 6 + 7);
  EXPECT_EQ(u.ticks->time, t);
}

TEST_F(Run, TickerSlotsAndReset)
{
  cl_uc &u = uc();
  auto *user = new cl_ticker(+1, 0, "mine");
  user->user = true;
  // Slots 0 to 4 are taken, so the first free one is 5.
  EXPECT_EQ(u.add_ticker(user, "mine"), 5);
  u.delete_ticker(2);
  EXPECT_EQ(u.ticker_at(2), nullptr);
  EXPECT_EQ(u.find_ticker("isr"), nullptr);
  // Deleting a ticker leaves an empty slot and the others keep their numbers; the next one added
  // fills the gap.
  EXPECT_EQ(u.add_ticker(new cl_ticker(+1, 1, "isr2"), "isr2"), 2);
  u.tick(7);
  u.reset();
  // A ticker marked as the user's keeps its count over a reset, while the built-in ones start
  // again from zero.
  EXPECT_EQ(u.find_ticker("mine")->get_ticks(), 7);
  EXPECT_EQ(u.ticks->get_ticks(), 0);
  u.delete_ticker(9);
  u.delete_ticker_by_name("mine");
  EXPECT_EQ(u.ticker_at(5), nullptr);
}

// Every change that decides which tickers count is seen by the next tick,
// whichever way it was made: a ticker's run flag or kind assigned directly, a
// slot of "counters" changed through the list itself.
TEST_F(Run, TickSeesTickerChangesMadeBetweenTicks)
{
  cl_uc &u = uc();
  cl_ticker *mine = new cl_ticker(+1, 0, "mine");
  const struct
  {
    const char *change;
    void (*apply)(cl_uc &, cl_ticker *);
    int32_t counted;   // by "mine" in the tick after the change
  } steps[] = {
    { "added through the list", [](cl_uc &c, cl_ticker *t) { c.counters->add(t); }, 2 },
    { "stopped", [](cl_uc &, cl_ticker *t) { t->run = false; }, 0 },
    { "started", [](cl_uc &, cl_ticker *t) { t->run = true; }, 2 },
    { "kind idle while running", [](cl_uc &, cl_ticker *t) { t->type = 2; }, 0 },
    { "controller idle", [](cl_uc &c, cl_ticker *) { c.state = stIDLE; }, 2 },
    { "kind outside 0-3", [](cl_uc &, cl_ticker *t) { t->type = 7; }, 0 },
    { "kind always", [](cl_uc &, cl_ticker *t) { t->type = 0; }, 2 },
    { "slot emptied through the list", [](cl_uc &c, cl_ticker *t) { c.counters->remove_item(t); }, 0 },
  };
  // Each change builds on the ones before it: the ticker set to kind idle counts nothing until the
  // next row makes the controller idle.
  for (const auto &s : steps) {
    s.apply(u, mine);
    const int32_t before = mine->get_ticks();
    u.tick(2);
    EXPECT_EQ(mine->get_ticks() - before, s.counted) << s.change;
  }
  // The last change took the ticker off the list, so the test owns it again.
  delete mine;
}

// The plan's key holds the state and the list changes in one number: a
// change of either half alone, a state back to an earlier value while the
// list changed, and power-down, each decide the next tick.
TEST_F(Run, TickPlanKeySeesTheStateAndTheListApart)
{
  cl_uc &u = uc();
  cl_ticker *idle = new cl_ticker(+1, 2, "idle");
  cl_ticker *pd = new cl_ticker(+1, 3, "pd");
  const struct
  {
    const char *change;
    void (*apply)(cl_uc &, cl_ticker *, cl_ticker *);
    int32_t idle_counted, pd_counted;
  } steps[] = {
    { "idle added while running", [](cl_uc &c, cl_ticker *i, cl_ticker *) { c.counters->add(i); }, 0, 0 },
    { "controller idle", [](cl_uc &c, cl_ticker *, cl_ticker *) { c.state = stIDLE; }, 3, 0 },
    { "power-down added while idle", [](cl_uc &c, cl_ticker *, cl_ticker *p) { c.counters->add(p); }, 3, 0 },
    { "controller power-down", [](cl_uc &c, cl_ticker *, cl_ticker *) { c.state = stPD; }, 0, 3 },
    { "back to idle", [](cl_uc &c, cl_ticker *, cl_ticker *) { c.state = stIDLE; }, 3, 0 },
    { "idle removed", [](cl_uc &c, cl_ticker *i, cl_ticker *) { c.counters->remove_item(i); }, 0, 0 },
    { "running again", [](cl_uc &c, cl_ticker *, cl_ticker *) { c.state = stGO; }, 0, 0 },
    { "idle added back, then idle", [](cl_uc &c, cl_ticker *i, cl_ticker *) { c.counters->add(i); c.state = stIDLE; }, 3, 0 },
    { "power-down removed", [](cl_uc &c, cl_ticker *, cl_ticker *p) { c.counters->remove_item(p); }, 3, 0 },
  };
  // The rows run in order on one controller. The eighth brings the state back to idle, as in
  // earlier rows, but with a changed list, so a plan remembered by state alone would be wrong.
  for (const auto &s : steps) {
    s.apply(u, idle, pd);
    const int32_t idle_before = idle->get_ticks();
    const int32_t pd_before = pd->get_ticks();
    u.tick(3);
    EXPECT_EQ(idle->get_ticks() - idle_before, s.idle_counted) << s.change;
    EXPECT_EQ(pd->get_ticks() - pd_before, s.pd_counted) << s.change;
  }
  // The last row took the power-down ticker off the list but left the idle one there, so it is
  // removed before both are deleted.
  u.counters->remove_item(idle);
  u.state = stGO;
  delete idle;
  delete pd;
}

TEST_F(Run, ZeroCycleOpcodeAdvancesNothing)
{
  struct zero_table : toy::controller
  {
    using toy::controller::controller;
    // Opcode 0 takes no cycles and opcode 1 takes two, so the main ticker stays at 0 after the
    // first step and stands at 2 after the second.
    const int8_t *cycle_table() override
    {
      static const int8_t t[256] = { 0, 2 };
      return t;
    }
  } z(nullptr);
  z.init();
  z.reset();
  z.do_instruction();
  EXPECT_EQ(z.ticks->get_ticks(), 0);
  z.PC = 0;
  z.rom()->set(0, 1);
  z.do_instruction();
  EXPECT_EQ(z.ticks->get_ticks(), 2);
}

// --------------------------------------------------------------- history

TEST_F(Run, HistoryKeepsTheLast10000Addresses)
{
  cl_exec_hist *h = uc().hist;
  for (int i = 0; i < 5000; i++)
    h->record();
  // Recording the same address again raises the count of the newest entry instead of adding
  // another, so 5000 records take one place.
  EXPECT_EQ(h->used(), 1);
  EXPECT_EQ(h->instructions(), 5000u);
  h->clear();
  for (t_addr a = 1; a <= 10001; a++) {
    uc().PC = a;
    h->record();
  }
  EXPECT_EQ(h->used(), 10000);
  EXPECT_EQ(h->capacity(), 10000);
  EXPECT_EQ(h->instructions(), 10000u);
  // One address more than the capacity pushes out the oldest, 1, and its execution leaves the
  // total as well. Index 0 is the oldest entry kept.
  EXPECT_EQ(h->addr_at(0), 2u);
  EXPECT_EQ(h->addr_at(9999), 10001u);
  // Keeps the newest two entries, so 10000 moves to index 0.
  h->keep(2);
  EXPECT_EQ(h->addr_at(0), 10000u);
}

TEST_F(Run, HistoryPrintsRepeatCounts)
{
  uc().load({ 1 });
  run(4);
  // Notes what the run itself printed, so that the history text can be cut out from behind it.
  std::string before = app.text();
  uc().hist->print(&app.out.console, true, 3);
  std::string t = app.text().substr(before.size());
  // 38 characters of disassembly, padded to the next multiple of 8.
  EXPECT_EQ(t, "0x00    01 uc::disass() unimplemented\n  (4 times)\n");
}

// A controller whose disassembly is the address alone.
struct short_dis : toy::controller
{
  short_dis() : toy::controller(nullptr) {}
  int print_disassembly(t_addr a, cl_console_base *con, bool) override
  {
    return con->printf("at %x", unsigned(a));
  }
};

// Records address 1 once, 2 three times and 0x13 ten times. Disassembly is padded to eight columns
// before a count, hence four spaces after "at 2" and three after "at 13"; a single execution gets
// no count.
TEST(History, ForwardTakesTheNewestCountBackwardPrintsAll)
{
  test_app app;
  short_dis uc;
  uc.init();
  for (auto [addr, times] : { std::pair{ 1, 1 }, { 2, 3 }, { 0x13, 10 } })
    for (int i = 0; i < times; i++) {
      uc.PC = addr;
      uc.hist->record();
    }
  const struct
  {
    bool forward;
    int count;
    const char *text;
  } cases[] = {
    { true, 2, "at 2    (3 times)\n{=answer}at 13   (10 times)\n" },
    { true, 5, "at 1\n{=answer}at 2    (3 times)\n{=answer}at 13   (10 times)\n" },
    { false, 2, "at 13   (10 times)\n{=answer}at 2    (3 times)\n{=answer}at 1\n" },
    { false, 1, "at 13   (10 times)\n{=answer}at 2    (3 times)\n{=answer}at 1\n" },
    { false, 0, "" },
    { true, 0, "" },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.forward * 100 + c.count);
    tagged_console con;
    uc.hist->print(&con, c.forward, c.count);
    EXPECT_EQ(con.text, c.text);
  }
}

// Displays print on the console given, else on the frozen one, else on
// the one executing a command; each value in its display's format.
TEST(Displays, ValuesPrintInTheirFormatOnTheChosenConsole)
{
  test_app app;
  app.value = 7;
  cl_display_list l;
  l.add(new cl_display("x", ""));
  l.add(new cl_display("y", "/x"));
  const std::string shown = "{=answer}1: x = [7|]2:/x y = [7|/x]";
  tagged_console given, frozen, executing;
  const struct
  {
    cl_console_base *arg, *frozen, *executing;
    tagged_console *expect;   // null: printed nowhere
  } cases[] = {
    { &given, &frozen, &executing, &given },
    { nullptr, &frozen, &executing, &frozen },
    { nullptr, nullptr, &executing, &executing },
    { nullptr, nullptr, nullptr, nullptr },
  };
  // The last row leaves the commander without any console, so it holds no pointer to these local
  // consoles when they are destroyed.
  for (const auto &c : cases) {
    for (tagged_console *t : { &given, &frozen, &executing })
      t->text.clear();
    app.commander->set_frozen_console(c.frozen);
    app.commander->actual_console = c.executing;
    l.print_values(c.arg);
    for (tagged_console *t : { &given, &frozen, &executing })
      EXPECT_EQ(t->text, t == c.expect ? shown : "");
  }
  l.free_all();
}

// ------------------------------------------------------------ controller

TEST(Controller, BareControllerLivesAndDies)
{
  test_app app;
  cl_sim sim(&app);
  ASSERT_EQ(sim.init(), 0);
  cl_uc *uc = sim.uc();
  EXPECT_STREQ(uc->get_name(), "controller");
  // No crystal frequency was given through the option, so the default applies.
  EXPECT_EQ(uc->xtal, 11059200.0);
  for (const char *n : { "PC", "cperiod", "ccyc", "simif0_on", "vcd0_on" })
    EXPECT_NE(uc->var_by_name(n), nullptr) << n;
  uc->var_by_name("PC")->write(0x1234);
  EXPECT_EQ(uc->PC, 0x1234u);
  app.cyc = 77;
  EXPECT_EQ(uc->var_by_name("ccyc")->read(), 77u);

  // The size comes from the var_size option of the test application. Spaces are found by name
  // whatever the case of the letters.
  EXPECT_EQ(uc->address_space("VARIABLES")->get_size(), 256u);
  EXPECT_EQ(uc->read_mem("variables", 255), 0u);
  EXPECT_EQ(uc->find_memory("variable_storage")->get_width(), 32);
  EXPECT_EQ(uc->hw8msg->get_size(), 1024u);

  cl_hw *simif = uc->find_hw_by_name("simif", nullptr);
  ASSERT_EQ(simif, sim.simif);
  EXPECT_EQ(simif->id, 128);
  EXPECT_EQ(simif->cfg_size(), 15);
  cl_hw *vcd = uc->find_hw_by_name("vcd", nullptr);
  ASSERT_NE(vcd, nullptr);
  EXPECT_EQ(vcd->id, 0);
  EXPECT_FALSE(vcd->on);
  EXPECT_EQ(uc->find_hw_by_name("cpu", nullptr), nullptr);
  EXPECT_EQ(uc->highest_hw_number(), 0);
  // Stop reasons refuse writes through the hooks.
  simif->cfg_set(5, 104);
  // cfg_set() above stores the value past the hooks, while cfg_put() goes through them and is
  // refused, so 104 remains.
  simif->cfg_put(5, 1);
  EXPECT_EQ(simif->cfg_peek(5), 104u);

  // A cell outside every space keeps an operator until the controller goes.
  uc->PC_cell.append_operator(new cl_memory_operator(&uc->PC_cell));
  uc->reset();
  EXPECT_EQ(uc->PC, 0u);
  EXPECT_EQ(uc->fetch(), 0u);   // no rom: nothing fetched
  EXPECT_EQ(uc->instruction_length(0), 0);
}

TEST(Controller, CrystalOption)
{
  test_app app;
  app.option("xtal")->set_double(16e6);
  cl_uc uc(nullptr);
  uc.init();
  EXPECT_EQ(uc.xtal, 16e6);
  // Taken as it stands, a frequency of 0 would make the period infinite, which the check on
  // xtal_period rules out.
  app.option("xtal")->set_double(0);   // 0 means the default, also at run time
  EXPECT_EQ(uc.xtal, 11059200.0);
  EXPECT_TRUE(std::isfinite(uc.xtal_period));
  app.option("xtal")->set_double(4e6);
  EXPECT_EQ(uc.xtal_period, 1 / 4e6);
  // Half a second at 4 MHz is 2,000,000 clocks. Negative times and NaN give 0, and a result too
  // large for 64 bits is held at the maximum.
  EXPECT_EQ(uc.time_to_clocks(0.5), 2000000u);
  EXPECT_EQ(uc.time_to_clocks(-1), 0u);
  EXPECT_EQ(uc.time_to_clocks(std::nan("")), 0u);
  EXPECT_EQ(uc.time_to_clocks(1e300), UINT64_MAX);
}

TEST(Controller, VariableSpaceFollowsItsOption)
{
  test_app app;
  // A size of 0 means that no variable space is made at all, rather than an empty one.
  app.option("var_size")->set_int(0);
  cl_uc uc(nullptr);
  uc.init();
  EXPECT_EQ(uc.address_space("variables"), nullptr);
}

// A core whose register cell is its own member registers it and drops its
// operators itself.
TEST(Controller, RegisterCellOperatorsGoWithTheController)
{
  struct core : cl_uc
  {
    core() : cl_uc(nullptr) {}
    // The members of core are destroyed before the base destructor runs, so the operators must go
    // here while the cell still exists.
    ~core() override { drop_register_cell_operators(); }
    int init() override
    {
      cl_uc::init();
      register_cell_var(&cc, &cc_value, "CC", "Condition codes");
      cc.append_operator(new cl_memory_operator(&cc));
      return 0;
    }
    cl_cell8 cc;
    uint8_t cc_value = 0;
  };
  test_app app;
  core c;
  c.init();
  // The variable leads to the registered cell, and the cell writes through to the byte it was tied
  // to.
  c.var_by_name("CC")->write(0x12);
  EXPECT_EQ(c.cc_value, 0x12);
}

TEST(Controller, BreakpointNumbersAndEvents)
{
  test_app app;
  toy::controller uc(nullptr);
  uc.init();
  EXPECT_EQ(uc.next_brk_number(), 1);
  // Asking for a number does not reserve it; the answer changes once a breakpoint with that number
  // is added.
  EXPECT_EQ(uc.next_brk_number(), 1);   // nothing set yet
  cl_ev_brk *r = uc.make_event_brk_at(brk_permanent, uc.rom(), 'r', 0x10, 1);
  uc.ebrk->add_bp(r);
  cl_ev_brk *x = uc.make_event_brk_at(brk_permanent, uc.rom(), 'x', 0x11, 1);
  uc.ebrk->add_bp(x);
  EXPECT_EQ(r->event, brk_read);
  EXPECT_EQ(x->nr, 2);
  EXPECT_STREQ(x->id, "access");
  uc.rom()->read(0x11);
  uc.rom()->write(0x11, 1);
  EXPECT_EQ(uc.events->count, 0);   // an access breakpoint installs nothing
  uc.rom()->read(0x10);
  EXPECT_EQ(uc.events->count, 1);
  EXPECT_EQ(uc.find_event_brk(0x10, "read"), r);
  EXPECT_EQ(uc.find_brk_by_number(2), x);
  EXPECT_TRUE(uc.remove_brk(1));
  // A new number follows the highest one in use and does not fill the gap left by 1. Once all
  // breakpoints are gone, numbering starts again at 1.
  EXPECT_EQ(uc.next_brk_number(), 3);
  uc.remove_all_brk();
  EXPECT_EQ(uc.next_brk_number(), 1);
  EXPECT_FALSE(uc.remove_brk(7));
}

TEST(Controller, DisplaysNumberOnward)
{
  cl_display_list l;
  l.add(new cl_display("a", ""));
  l.add(new cl_display("b", ""));
  l.remove_by_number(2);
  l.add(new cl_display("c", "/x"));
  // Display numbers are not reused: after 2 is removed the new display gets 3, although it stands
  // second in the list.
  EXPECT_EQ(static_cast<cl_display *>(l.at(1))->nr, 3);
  l.free_all();
}

TEST(Simulator, ControllerTypeTable)
{
  test_app app;
  cl_sim sim(&app);
  chars name;
  EXPECT_EQ(sim.controller_type(name), nullptr);   // no table installed
  controller_type_table = test_controller_types;
  // With neither a name nor the cpu_type option given, the first row of the table is the default
  // and its name is handed back.
  EXPECT_EQ(sim.controller_type(name), &test_controller_types[0]);
  EXPECT_STREQ(name.c_str(), "HC12");
  name = "hc12";
  EXPECT_EQ(sim.controller_type(name)->type, 0x20);
  name = "z80";
  EXPECT_EQ(sim.controller_type(name), nullptr);
  app.option("cpu_type")->set_value_text("Hc12");
  name = "";
  // A missing name is taken from the cpu_type option. The match ignores case, and the name keeps
  // the spelling the option had.
  EXPECT_STREQ(sim.controller_type(name)->family, "hc12");
  EXPECT_STREQ(name.c_str(), "Hc12");
  // The table pointer is global, so it is cleared again for whatever runs after this test.
  controller_type_table = nullptr;
}

}  // namespace
