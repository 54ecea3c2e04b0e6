/*
 * Starts and ends the engine's application several times in one process and checks that each
 * power-on looks the same, prints nothing and leaves no application behind. A start publishes the
 * application through the global current_application. The tests inspect it and its simulator,
 * consoles and options, then end it and expect the global to be null again. To compare power-ons,
 * option_listing prints every option into a console that only gathers text, and the resulting
 * strings are compared. Each test needs the global to be null again before the next one begins.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/app.h"
#include "engine/application.h"
#include "framework/console_base.h"
#include "framework/options.h"
#include "framework/sim.h"
#include "framework/tests/test_support.h"
#include "framework/uc.h"
#include "mcu/controller.h"
#include "platform/descriptors.h"
#include "framework/stream.h"
#include "framework/commander_base.h"

namespace {

// Every option's name, type and printed value, one line each.
struct listing_console : cl_console_base
{
  listing_console() : cl_console_base(nullptr) {}
  // With no streams behind this console, whatever an option prints can only arrive through
  // vprintf.
  cl_f *output() override { return nullptr; }
  cl_f *input() override { return nullptr; }
  // One call adds at most 1023 characters to the text, while the return value is the full
  // formatted length, as vsnprintf reports it.
  int vprintf(const char *format, va_list ap) override
  {
    char b[1024];
    int n = vsnprintf(b, sizeof b, format, ap);
    text += b;
    return n;
  }
  std::string text;
};

std::string option_listing(cl_options *o)
{
  listing_console con;
  for (int i = 0; i < o->count; i++) {
    cl_option *opt = o->option_at(i);
    con.text += std::string(opt->get_name()) + " " + opt->get_type_name() + " ";
    opt->print(&con);
    con.text += "\n";
  }
  return con.text;
}

TEST(EngineApplication, ThreePowerOnsInOneProcessAreAlikeAndSilent)
{
  std::string first_options;
  // Capturing begins before the first start and is read after the last end, so output from any of
  // the three rounds fails the test.
  captured_fd out(STDOUT_FILENO), err(STDERR_FILENO);
  for (int power_on = 0; power_on < 3; power_on++) {
    xt_app *app = engine_application_start();
    // An assertion, because the lines below dereference the pointer.
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(current_application, app);
    EXPECT_STREQ(app->get_name(), "Corvala");
    EXPECT_EQ(controller_type_table, hc12_controller_types);
    EXPECT_GT(framework_start_time, 0);
    EXPECT_TRUE(app->is_quiet());
    EXPECT_TRUE(app->black_and_white());
    EXPECT_STREQ(app->option_text("console_on").c_str(), "/dev/null");
    EXPECT_EQ(app->in_files->count, 0);
    EXPECT_EQ(app->in_specs->count, 0);
    ASSERT_NE(app->sim, nullptr);
    EXPECT_NE(dynamic_cast<xt_sim *>(app->sim), nullptr);
    EXPECT_NE(dynamic_cast<cl_gui *>(app->sim->gui), nullptr);
    ASSERT_NE(dynamic_cast<xt_cpu *>(app->sim->uc()), nullptr);
    EXPECT_EQ(app->sim->state, 0u);
    // One console, on the null device both ways; no standard console.
    ASSERT_EQ(app->commander->cons->count, 1);
    auto *con = static_cast<cl_console_base *>(app->commander->cons->at(0));
    ASSERT_NE(con->input(), nullptr);
    ASSERT_NE(con->output(), nullptr);
    EXPECT_TRUE(descriptor_is_null_device(con->input()->file_id));
    EXPECT_TRUE(descriptor_is_null_device(con->output()->file_id));
    EXPECT_EQ(app->commander->standard_console, nullptr);
    std::string listing = option_listing(app->options);
    // Round 0 has nothing to compare with and supplies the reference; rounds 1 and 2 must match
    // it.
    if (power_on == 0)
      first_options = listing;
    else
      EXPECT_EQ(listing, first_options) << "power-on " << power_on;
    engine_application_end();
    EXPECT_EQ(current_application, nullptr);
  }
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
  // Three empty listings would also be equal, so one known line shows that the listing has real
  // content.
  EXPECT_NE(first_options.find("console_on string \"/dev/null\""), std::string::npos) << first_options;
}

TEST(EngineApplication, TheFixedVectorInitialisesWithResultZero)
{
  // Six arguments occupy indexes 0 to 5, and index 6 holds the null that ends the vector, as in
  // argv.
  ASSERT_EQ(engine_argument_count, 6);
  EXPECT_STREQ(engine_arguments[5], "/dev/null");
  EXPECT_EQ(engine_arguments[6], nullptr);
  captured_fd out(STDOUT_FILENO), err(STDERR_FILENO);
  {
    xt_app app;
    // Set by hand because this test does without engine_application_start; the inner block ends
    // the object's life before the global is checked.
    current_application = &app;
    app.set_name("Corvala");
    EXPECT_EQ(app.init(engine_argument_count, engine_arguments), 0);
    EXPECT_EQ(app.process_arguments(engine_argument_count, engine_arguments), 0);
  }
  EXPECT_EQ(current_application, nullptr);   // the destructor cleared it
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

TEST(EngineApplication, EndWithoutAnApplicationDoesNothing)
{
  // Holds only if every earlier test in this process ended its application.
  ASSERT_EQ(current_application, nullptr);
  engine_application_end();
  EXPECT_EQ(current_application, nullptr);
}

}  // namespace
