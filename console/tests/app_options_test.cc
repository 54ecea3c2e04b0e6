/*
 * Checks the option registry that make_options fills: the default, help and visibility of each
 * option, how NO_COLOR and -A settle the use of colors, and how text becomes a floating point
 * value. The expected rows sit in one table, which the first test walks, finding each option by
 * name and reading it with the getter of its type. Where NO_COLOR matters, a guard object sets or
 * removes it before the application is built and restores it at the end of the scope, so the
 * result does not depend on the caller's shell.
 */
#include <cstdlib>
#include <string>

#include "console/tests/app_support.h"

namespace {

using app_test::parsed_app;

// One expected option. The type text also selects the getter and the way the value text is
// decoded, so it must be one of the four names used in the table.
struct option_case
{
  const char *type;   // type name of the option class
  const char *name;
  const char *help;
  const char *value;  // default: "0"/"1" for booleans, digits, or the text; null for no text
  bool hidden;
};

// A new option needs a row here, and the literal totals in the test below (54 options, 13 of them
// hidden) must follow. The order of rows is free, because lookup goes by name.
const option_case table[] = {
  { "boolean", "writable_flash", "Use writable flash chip (-w)", "0", false },
  { "boolean", "force_colors", "Force use colored output (-A)", "0", false },
  { "boolean", "black_and_white", "Non-color console (-b)", "0", false },
  { "boolean", "null_prompt", "Use \\0 as prompt (-P)", "0", false },
  { "string", "serial0_in_file", "Input file for serial line uart0 (-S)", nullptr, true },
  { "string", "serial0_out_file", "Output file for serial line uart0 (-S)", nullptr, true },
  { "string", "prompt", "String of prompt (-p)", nullptr, false },
  { "boolean", "debug", "Print debug messages (-V)", "0", false },
  { "string", "console_on", "Open console on this file (-c)", nullptr, true },
  { "string", "config_file", "Execute this file at startup (-C)", nullptr, true },
  { "float", "xtal", "Frequency of XTAL in Hz", "0", false },
  { "string", "cpu_type", "Type of controller (-t)", nullptr, true },
  { "boolean", "go", "Go on start (-g)", "0", true },
  { "boolean", "quit", "Quit on stop (-G)", "0", true },
  { "boolean", "emulation", "Emulate on start (-E)", "0", true },
  { "integer", "var_size", "Size of variable space (-a)", "256", true },
  { "string", "simif_memory", "Memory for simulator interface (-I)", nullptr, true },
  { "integer", "simif_address", "Address for simulator interface (-I)", "0", true },
  { "string", "simif_infile", "Name of input file for simulator interface (-I)", nullptr, true },
  { "string", "simif_outfile", "Name of output file for simulator interface (-I)", nullptr, true },
  { "boolean", "echo_script", "Print breakpoint script before execute", "0", false },
  { "boolean", "beep_break", "Beep at breakpoint hit (-B)", "0", false },
  { "string", "expression_format", "Format specifier to print expression result", "d", false },
  { "string", "color_prompt", "Prompt color", "bwhite:black", false },
  { "string", "color_bg", "Default background color", "black", false },
  { "string", "color_fg", "Default foreground color", "white", false },
  { "string", "color_prompt_console", "Color of console number in prompt", "yellow:black", false },
  { "string", "color_command", "Color of entered command", "green:black", false },
  { "string", "color_answer", "Answer color", "bwhite:black", false },
  { "string", "color_gray_answer", "Gray answer color", "white:black", false },
  { "string", "color_result", "Result of expression", "byellow:black", false },
  { "string", "color_dump_address", "Address color in dump", "byellow:black", false },
  { "string", "color_dump_label", "Label color in dump", "bgreen:black", false },
  { "string", "color_dump_number", "Value color in dump", "white:black", false },
  { "string", "color_dump_char", "Text color in dump", "green:black", false },
  { "string", "color_comment", "Comment color in disassembly", "magenta:black", false },
  { "string", "color_error", "Text color in error messages", "red:black", false },
  { "string", "color_debug", "Color of debug messages", "magenta:black", false },
  { "string", "color_ui_mkey", "Menu-key color on UI display", "b:yellow:black", false },
  { "string", "color_ui_mitem", "Menu-item color on UI display", "bwhite:black", false },
  { "string", "color_ui_label", "Label color on UI display", "white:black", false },
  { "string", "color_ui_time", "Color of time-value on UI display", "bblue:black", false },
  { "string", "color_ui_title", "Title color on UI display", "bmagenta:black", false },
  { "string", "color_ui_run", "Run state color on UI display", "black:green", false },
  { "string", "color_ui_bit0", "Bit 0 color on UI display", "white:black", false },
  { "string", "color_ui_bit1", "Bit 1 color on UI display", "bred:black", false },
  { "string", "color_ui_stop", "Stop state color on UI display", "white:red", false },
  { "string", "color_led_on", "ON LED color on FPGA display", "b:green:black", false },
  { "string", "color_led_off", "OFF LED color on FPGA display", "white:black", false },
  { "string", "color_btn_on", "ON button color on FPGA display", "bcyan:black", false },
  { "string", "color_btn_off", "OFF button color on FPGA display", "white:black", false },
  { "string", "color_sw_on", "ON switch color on FPGA display", "bcyan:black", false },
  { "string", "color_sw_off", "OFF switch color on FPGA display", "white:black", false },
  { "integer", "label_width", "Space to allow for labels in dumps and disassembly (-1 for auto)",
    "-1", false },
};

// The environment variable set (or removed) for the lifetime of the object.
struct environment
{
  environment(const char *aname, const char *value) : name(aname)
  {
    // The old value is copied into a string before the variable changes, since the text getenv
    // returns may be overwritten by setenv or unsetenv.
    if (const char *old = getenv(name))
      saved = old, had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores by the flag rather than by the text: a variable that was set but empty comes back
  // empty, and one that was absent is removed again.
  ~environment()
  {
    if (had)
      setenv(name, saved.c_str(), 1);
    else
      unsetenv(name);
  }
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object; a string literal does.
  const char *name;
  std::string saved;
  bool had = false;
};

TEST(OptionTable, EveryRowWithClassHelpDefaultAndHiddenFlag)
{
  // Declared before the application, so it is in force while the options are made and is undone
  // after the application is gone.
  environment no_color("NO_COLOR", nullptr);
  xt_app app;
  app.make_options();
  // Catches an option that has no row, which the loop over the table could not notice.
  ASSERT_EQ(app.options->count, 54);
  int hidden = 0;
  for (const option_case &c : table) {
    SCOPED_TRACE(c.name);
    // Exactly one match rules out duplicates and also guards the lookup below, whose result is
    // used without a null check.
    ASSERT_EQ(app.options->count_named(c.name), 1);
    cl_option *o = app.options->get_option(c.name);
    EXPECT_STREQ(o->get_type_name(), c.type);
    EXPECT_STREQ(o->get_help(), c.help);
    EXPECT_EQ(o->get_creator(), &app);
    EXPECT_EQ(o->is_hidden(), c.hidden);
    hidden += o->is_hidden();
    std::string type = c.type;
    if (type == "boolean") {
      // Starts as the opposite of the default, which is "0" in every boolean row, so a getter that
      // writes nothing fails the test.
      bool v = true;
      o->get_bool(&v);
      EXPECT_EQ(v, c.value[0] == '1');
    } else if (type == "integer") {
      int v = 0;
      o->get_int(&v);
      EXPECT_EQ(v, atoi(c.value));
    } else if (type == "float") {
      // Compared with a literal zero and not with the row's text; the start value 1 shows that the
      // getter really wrote.
      double v = 1;
      o->get_double(&v);
      EXPECT_EQ(v, 0.0);
    } else {
      char *v = nullptr;
      o->get_string(&v);
      if (c.value)
        EXPECT_STREQ(v, c.value);
      else
        EXPECT_EQ(v, nullptr);
    }
  }
  EXPECT_EQ(hidden, 13);
  // The registry is sorted by name.
  for (int i = 1; i < app.options->count; i++)
    EXPECT_LT(std::string(app.options->option_at(i - 1)->get_name()),
              std::string(app.options->option_at(i)->get_name()));
}

// Any non-empty NO_COLOR turns black_and_white on, whatever the text says: "no" counts like "1",
// while an empty value counts like an unset one. With -A the option stays off in all four cases.
TEST(OptionTable, NoColorDecidesBlackAndWhite)
{
  struct row
  {
    const char *value;
    bool black_and_white;
  };
  for (row r : { row{ nullptr, false }, { "", false }, { "1", true }, { "no", true } }) {
    environment no_color("NO_COLOR", r.value);
    parsed_app p({ "app" });
    EXPECT_EQ(p.flag("black_and_white"), r.black_and_white) << (r.value ? r.value : "(unset)");
    parsed_app forced({ "app", "-A" });
    EXPECT_FALSE(forced.flag("black_and_white"));
    EXPECT_TRUE(forced.flag("force_colors"));
  }
}

// Conversion takes the longest numeric start of the text: "8e6x" gives 8000000 and the x is
// dropped, while text with no number at its start gives 0.
TEST(OptionTable, CrystalFromText)
{
  xt_app app;
  app.make_options();
  cl_option *x = app.options->get_option("xtal");
  struct row
  {
    const char *text;
    double value;
  };
  // A non-zero start value, and the order of the rows, make the empty text visible: it has to
  // replace the 8e6 left by the row before it with 0.
  x->set_double(5);
  for (row r : { row{ "8e6x", 8e6 }, { "", 0.0 }, { "abc", 0.0 }, { "16000000", 16e6 } }) {
    x->set_value_text(r.text);
    double v = -1;
    x->get_double(&v);
    EXPECT_EQ(v, r.value) << r.text;
  }
  x->set_value_text(nullptr);   // no text: unchanged
  // The sentinel -1 is neither the old nor a converted value, so a getter that leaves it untouched
  // cannot pass for success.
  double v = -1;
  x->get_double(&v);
  EXPECT_EQ(v, 16e6);
}

}  // namespace
