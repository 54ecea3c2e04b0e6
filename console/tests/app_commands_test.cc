/*
 * Sends command lines and expressions through an application that is joined to a fixture
 * controller and to a console whose output can be read back. ThroughApp wires the parts together,
 * and the tests compare the printed text with the cells of rom. The breakpoint tests go further:
 * their conditions and commands are expressions evaluated while a run or another evaluation is in
 * progress.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/app.h"
#include "console/commander.h"
#include "console/tests/fixture_uc.h"
#include "console/tests/test_cmds.h"
#include "console/tests/test_console.h"
#include "framework/brk.h"
#include "framework/memory.h"
#include "framework/options.h"

namespace {

struct ThroughApp : ::testing::Test
{
  ThroughApp()
  {
    current_application = &app;
    app.quiet = 1;
    app.commander = new cl_commander(&app, set.get());
    app.commander->init();
    app.commander->actual_console = out.console;
    sim.init();
  }
  ~ThroughApp() override
  {
    // The console is declared after app and dies before it, so the commander must let go of it
    // here.
    app.commander->actual_console = nullptr;
    app.commander->set_frozen_console(nullptr);
    current_application = nullptr;
  }
  fixture::controller &uc() { return *sim.fix(); }
  cl_address_space *rom() { return uc().rom(); }
  std::string run_text(const char *text)
  {
    app.exec_command_on(chars(text), out.console);
    return out.text();
  }
  // Runs the controller from address 0 until it stops.
  void run(uint32_t limit)
  {
    uc().PC = 0;
    sim.start(out.console, limit);
    // The bound of 1000 steps ends a run that meets neither its limit nor a breakpoint.
    for (int n = 0; sim.running() && n < 1000; n++)
      sim.step();
  }
  // Declared before app and so destroyed after it, because the commander is given a bare pointer
  // to the set.
  std::unique_ptr<cl_cmdset> set{ test_cmds::make_set() };
  cl_app app;
  file_console out{ &app };
  fixture::simulator sim{ &app };
  fixture::attached attach{ &app, &sim };
};

TEST_F(ThroughApp, LinesRunCommandsOrPrintExpressions)
{
  EXPECT_EQ(run_text(""), "");
  EXPECT_EQ(run_text("1+2"), "3\n");
  EXPECT_EQ(run_text("app; any"), "app:app\nany:any\n");
  EXPECT_EQ(run_text("app ;1 + 2; ; any # not this"), "app:app\n3\nany:any\n");
  EXPECT_EQ(run_text("2 foo 3"), "2\n");
  // A failed expression prints its error and then 0, and the rest of the line still runs.
  EXPECT_EQ(run_text("1+"), "Parser error: syntax error\n0\n");
  EXPECT_EQ(run_text("1/0;5"), "Parser error: Division by zero.\n0\n5\n");
  EXPECT_EQ(run_text("rom[3] = 9, rom[3] + 1"), "10\n");
  EXPECT_EQ(rom()->get(3), 9u);
  EXPECT_EQ(run_text("show w; conf"), "warranty:app\n_no_parameters_:app\n");
  app.exec_command_on(chars("1"), nullptr);
  EXPECT_EQ(app.exec_command(chars("7")), 0);
  // Only the 7 arrives: the line run with a null console printed nothing here.
  EXPECT_EQ(out.text(), "7\n");
}

TEST_F(ThroughApp, ResultsUseTheDisplayFormatAndTheResultColour)
{
  app.make_options();
  app.set_option_text("expression_format", "dx");
  // Each format letter prints the value once: d gives 255 and x gives ff.
  EXPECT_EQ(run_text("255"), "255\nff\n");
  app.set_option_text("force_colors", "1");
  const chars result = out.console->color_escape("result", true);
  ASSERT_GT(result.len(), 4);   // the reset and the colour of option "color_result"
  EXPECT_EQ(run_text("1+2"), result.c_str() + std::string("3\n3\n"));
}

TEST_F(ThroughApp, ConditionalFetchBreakpointRunsItsCommands)
{
  cl_fetch_brk *b = new cl_fetch_brk(rom(), uc().next_brk_number(), 4, brk_permanent, 1);
  b->cond = "rom[0x40] == 1";
  b->commands = "rom[0x30] = 7; rom[0x31]++";
  uc().fbrk->add_bp(b);
  uc().displays->add(new cl_display("rom[0x30] + 1", "x"));
  // rom[0x40] is still 0, so the run passes address 4 and goes on to its limit.
  run(10);
  EXPECT_EQ(rom()->get(0x30), 0u);
  EXPECT_EQ(uc().PC, 10u);
  out.text();
  rom()->set(0x40, 1);
  run(10);
  EXPECT_EQ(uc().PC, 4u);
  EXPECT_EQ(rom()->get(0x30), 7u);
  EXPECT_EQ(rom()->get(0x31), 1u);
  const std::string report = out.text();
  EXPECT_NE(report.find("Breakpoint"), std::string::npos) << report;
  // The display shows 7 + 1, so it was evaluated after the breakpoint's commands.
  EXPECT_NE(report.find("1:x rom[0x30] + 1 = 8\n"), std::string::npos) << report;
}

TEST_F(ThroughApp, AnEvaluationInsideAnotherKeepsTheOuterOne)
{
  cl_ev_brk *w = uc().make_event_brk_at(brk_permanent, rom(), 'w', 16, 2);
  // The first part counts evaluations in rom[17]; the last part, 1, makes the condition hold.
  w->cond = "rom[17] = rom[17] + 1, 1";
  uc().ebrk->add_bp(w);
  const char *outer = "rom[16] = 5, rom[18] = rom[16] + 4, rom[16] = 6, 42";
  EXPECT_EQ(app.eval_expression(chars(outer)), 42u);
  EXPECT_EQ(app.expression_result, 42u);
  EXPECT_EQ(rom()->get(16), 6u);
  EXPECT_EQ(rom()->get(18), 9u);
  EXPECT_EQ(rom()->get(17), 1u);   // the second write: the countdown of 2 ran out once
  EXPECT_EQ(uc().events->count, 1);
  // A failing outer text still yields 0, not the inner result.
  EXPECT_EQ(app.eval_expression(chars("rom[16] = 1, rom[16] = 2, )")), 0u);
  // Both writes ran before the stray parenthesis was met, so the countdown ran out a second time.
  EXPECT_EQ(rom()->get(17), 2u);
}

TEST_F(ThroughApp, AReadBreakpointIsNotCountedInsideItsOwnCondition)
{
  cl_ev_brk *r = uc().make_event_brk_at(brk_permanent, rom(), 'r', 20, 1);
  r->cond = "rom[21]++, rom[20] == 3";
  uc().ebrk->add_bp(r);
  rom()->set(20, 2);
  EXPECT_EQ(app.eval_expression(chars("rom[20]")), 2u);
  // The condition reads rom[20] itself, yet it ran just once.
  EXPECT_EQ(rom()->get(21), 1u);
  EXPECT_EQ(uc().events->count, 0);
  rom()->set(20, 3);
  EXPECT_EQ(app.eval_expression(chars("rom[20] + 1")), 4u);
  EXPECT_EQ(rom()->get(21), 2u);
  EXPECT_EQ(uc().events->count, 1);
}

}  // namespace
