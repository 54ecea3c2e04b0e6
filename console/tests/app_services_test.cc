/*
 * Drives an application object through its life without its main loop: start-up, replacing the
 * simulator, finding interface objects, reaching options by name, printing and evaluating. Several
 * tests call a service both before and after the part it relies on exists, to show that the early
 * call does nothing and returns zero. The global current_application is shared by all of them, so
 * a test that sets it must leave it null, either by hand or by the end of the application.
 * Consoles on the stack have to be detached from the commander before they go.
 */
#include <string>

#include "console/commander.h"
#include "console/tests/app_support.h"
#include "framework/sim.h"

namespace {

using app_test::parsed_app;

// The inner scope ends the first application while it is still the current one, which is how the
// test sees that its destructor clears the global pointer. The second shows that a name given
// before init is kept instead of the default "application".
TEST(Application, NameAndInitialState)
{
  app_test::argv_holder v({ "x", "-q" });
  {
    cl_app unnamed;
    current_application = &unnamed;
    EXPECT_EQ(unnamed.display_number, -1);
    EXPECT_STREQ(unnamed.in_files->get_name(), "input files");
    EXPECT_STREQ(unnamed.in_specs->get_name(), "input specs");
    EXPECT_EQ(unnamed.init(v.argc(), v.argv()), 0);
    EXPECT_STREQ(unnamed.get_name(), "application");
    ASSERT_NE(unnamed.commander, nullptr);
    EXPECT_STREQ(unnamed.commander->get_name(), "Commander");
    EXPECT_EQ(unnamed.commander->cmdset, unnamed.cmdset);
    ASSERT_NE(unnamed.stdout_console, nullptr);
    EXPECT_TRUE(unnamed.stdout_console->get_flag(CONS_NOWELCOME));
    EXPECT_FALSE(unnamed.stdout_console->get_flag(CONS_INTERACTIVE));
    // The standard console alone: the standard output console is not added.
    EXPECT_EQ(unnamed.commander->count_consoles(), 1);
    EXPECT_EQ(unnamed.commander->standard_console, unnamed.commander->cons->at(0));
    EXPECT_EQ(unnamed.commander->output_console(), unnamed.stdout_console);
  }
  EXPECT_EQ(current_application, nullptr);
  xt_app named;
  named.set_name("Quillon");
  named.init(v.argc(), v.argv());
  EXPECT_STREQ(named.get_name(), "Quillon");
}

// The application owns its simulator: a different one deletes the old, setting the same one again
// deletes nothing, and remove_simulator deletes and leaves null.
TEST(Application, SetSimulatorDeletesTheOneBefore)
{
  xt_app app;
  current_application = &app;
  struct counted_sim : cl_sim
  {
    // The count lives outside the object, so it can still be read after the simulator is deleted.
    counted_sim(cl_app_base *a, int *d) : cl_sim(a), deleted(d) {}
    ~counted_sim() override { (*deleted)++; }
    int *deleted;
  };
  int deleted = 0;
  counted_sim *one = new counted_sim(&app, &deleted);
  EXPECT_EQ(app.sim, nullptr);   // a simulator does not attach itself
  app.set_simulator(one);
  EXPECT_EQ(app.sim, one);
  app.set_simulator(one);        // the same one stays
  EXPECT_EQ(deleted, 0);
  counted_sim *two = new counted_sim(&app, &deleted);
  two->gui = new cl_gui(two);
  app.set_simulator(two);
  EXPECT_EQ(deleted, 1);
  app.remove_simulator();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(app.sim, nullptr);
  app.set_simulator(new counted_sim(&app, &deleted));
  current_application = nullptr;
}

// Lookup compares the address of the object an interface stands for, so an unrelated address, a
// null one or an empty list gives null.
TEST(Application, GuiFindsItsInterfaces)
{
  cl_gui gui(nullptr);
  EXPECT_STREQ(gui.ifs->get_name(), "ifs of a gui");
  int a = 0, b = 0;
  EXPECT_EQ(gui.interface_of(&a), nullptr);
  cl_gui_if *e = new cl_gui_if();
  e->object = &a;
  gui.ifs->add(e);
  EXPECT_EQ(gui.interface_of(&a), e);
  EXPECT_EQ(gui.interface_of(&b), nullptr);
  EXPECT_EQ(gui.interface_of(nullptr), nullptr);
}

TEST(Services, OptionsByName)
{
  parsed_app p({ "app" });
  cl_app &app = p.app;
  EXPECT_STREQ(app.option_text("color_bg").c_str(), "black");
  // Empty text is the answer in three different cases: no such option, a text option without text,
  // and an option of another type. A caller cannot tell them apart from the result.
  EXPECT_TRUE(app.option_text("no_such_option").empty());
  EXPECT_TRUE(app.option_text("prompt").empty());    // no text
  EXPECT_TRUE(app.option_text("var_size").empty());  // not a text option
  // True and false alternate where possible, so an ignored call would leave the wrong value
  // behind.
  for (auto [text, value] : { std::pair{ "Yes", true }, { "0", false }, { "T", true }, { "1", true },
                              { "no", false } }) {
    app.set_option_text("go", text);
    EXPECT_EQ(p.flag("go"), value) << text;
  }
  app.set_option_text("no_such_option", "1");   // nothing happens
  EXPECT_EQ(app.options->count, 54);
  // The text is read with its base prefix: 0x40 is 4 * 16 = 64.
  app.set_option_text("var_size", "0x40");
  EXPECT_EQ(p.number("var_size"), 64);
  EXPECT_FALSE(app.force_colors());
  app.set_option_text("force_colors", "y");
  EXPECT_TRUE(app.force_colors());
  app.set_option_text("black_and_white", "1");
  EXPECT_TRUE(app.black_and_white());
  // With the option deleted the answer falls back to false although it was last set to true, so
  // the value comes from the registry at each call.
  app.options->del_option(app.options->get_option("black_and_white"));
  EXPECT_FALSE(app.black_and_white());
}

TEST(Services, PrintingWithoutAndWithConsoles)
{
  xt_app app;
  current_application = &app;
  EXPECT_EQ(app.console_printf("x"), 0);
  EXPECT_EQ(app.console_cprintf("answer", "x"), 0);
  EXPECT_EQ(app.debug_printf("x"), 0);
  app_test::argv_holder v({ "app", "-q" });
  app.init(v.argc(), v.argv());
  EXPECT_EQ(app.console_printf("x"), 0);   // no console executes or is frozen
  text_console frozen, executing, debug;
  app.commander->set_frozen_console(&frozen);
  // The result is the number of characters printed, here 2 for "12".
  EXPECT_EQ(app.console_printf("%d", 12), 2);
  // An executing console wins over the frozen one: "ab" goes to it alone and the frozen console
  // still holds just "12".
  app.commander->actual_console = &executing;
  app.console_cprintf("answer", "a%s", "b");
  EXPECT_STREQ(executing.get_text(), "ab");
  EXPECT_STREQ(frozen.get_text(), "12");
  debug.set_flag(CONS_DEBUG, true);
  app.commander->cons->add(&debug);
  EXPECT_EQ(app.debug_printf("d%d", 1), 2);
  EXPECT_STREQ(debug.get_text(), "d1");
  // These consoles are declared after the application and therefore destroyed before it, so the
  // commander must hold no pointer to them by then.
  app.commander->cons->remove_item(&debug);
  app.commander->actual_console = nullptr;
  app.commander->set_frozen_console(nullptr);
  current_application = nullptr;
}

TEST(Services, CommandsAndExpressionsWithoutConsoleOrSimulator)
{
  xt_app app;
  EXPECT_EQ(app.exec_command(chars("")), 0);
  EXPECT_EQ(app.exec_command(chars("1+2")), 0);
  // A value that no expression here yields, to prove that evaluation stores its result as well as
  // returning it.
  app.expression_result = 5;
  EXPECT_EQ(app.eval_expression(chars("1+2")), 3u);
  EXPECT_EQ(app.expression_result, 3u);
  EXPECT_EQ(app.eval_expression(chars("rom[1]")), 0u);   // no controller: names end the text
  EXPECT_EQ(app.expression_result, 0u);
  // A null console has to be accepted; returning at all is the whole check.
  app.exec_command_on(chars("x"), nullptr);
}

}  // namespace
