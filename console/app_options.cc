// The application's option table.
#include <cstdlib>

#include "console/app.h"
#include "framework/options.h"

namespace {

// Each kind selects both the option class and the default setter in cl_app::make_options. A new
// kind needs a case in both switches there: without one in the first, o would still be null when
// it is added and initialised.
enum row_type { B, N, F, S };

// Rows are filled by position, so the field order must match the columns of option_rows. text is
// read for S rows and number for N rows; B and F rows get their defaults from make_options itself,
// whatever those two columns hold.
struct option_row
{
  row_type type;
  const char *name;
  const char *help;
  const char *text;   // default of a text option; null for none
  int number;         // default of a number option
  // A hidden option is still created, added and given its default; make_options then calls hide()
  // on it.
  bool hidden;
};

constexpr bool H = true;

// Options are added in row order. The name "black_and_white" is also compared as a literal in
// make_options, so renaming that row alone would cut it off from NO_COLOR.
const option_row option_rows[] = {
  { B, "writable_flash", "Use writable flash chip (-w)", nullptr, 0, false },
  { B, "force_colors", "Force use colored output (-A)", nullptr, 0, false },
  { B, "black_and_white", "Non-color console (-b)", nullptr, 0, false },
  { B, "null_prompt", "Use \\0 as prompt (-P)", nullptr, 0, false },
  { S, "serial0_in_file", "Input file for serial line uart0 (-S)", nullptr, 0, H },
  { S, "serial0_out_file", "Output file for serial line uart0 (-S)", nullptr, 0, H },
  { S, "prompt", "String of prompt (-p)", nullptr, 0, false },
  { B, "debug", "Print debug messages (-V)", nullptr, 0, false },
  { S, "console_on", "Open console on this file (-c)", nullptr, 0, H },
  { S, "config_file", "Execute this file at startup (-C)", nullptr, 0, H },
  { F, "xtal", "Frequency of XTAL in Hz", nullptr, 0, false },
  { S, "cpu_type", "Type of controller (-t)", nullptr, 0, H },
  { B, "go", "Go on start (-g)", nullptr, 0, H },
  { B, "quit", "Quit on stop (-G)", nullptr, 0, H },
  { B, "emulation", "Emulate on start (-E)", nullptr, 0, H },
  { N, "var_size", "Size of variable space (-a)", nullptr, 256, H },
  { S, "simif_memory", "Memory for simulator interface (-I)", nullptr, 0, H },
  { N, "simif_address", "Address for simulator interface (-I)", nullptr, 0, H },
  { S, "simif_infile", "Name of input file for simulator interface (-I)", nullptr, 0, H },
  { S, "simif_outfile", "Name of output file for simulator interface (-I)", nullptr, 0, H },
  { B, "echo_script", "Print breakpoint script before execute", nullptr, 0, false },
  { B, "beep_break", "Beep at breakpoint hit (-B)", nullptr, 0, false },
  { S, "expression_format", "Format specifier to print expression result", "d", 0, false },
  { S, "color_prompt", "Prompt color", "bwhite:black", 0, false },
  { S, "color_bg", "Default background color", "black", 0, false },
  { S, "color_fg", "Default foreground color", "white", 0, false },
  { S, "color_prompt_console", "Color of console number in prompt", "yellow:black", 0, false },
  { S, "color_command", "Color of entered command", "green:black", 0, false },
  { S, "color_answer", "Answer color", "bwhite:black", 0, false },
  { S, "color_gray_answer", "Gray answer color", "white:black", 0, false },
  { S, "color_result", "Result of expression", "byellow:black", 0, false },
  { S, "color_dump_address", "Address color in dump", "byellow:black", 0, false },
  { S, "color_dump_label", "Label color in dump", "bgreen:black", 0, false },
  { S, "color_dump_number", "Value color in dump", "white:black", 0, false },
  { S, "color_dump_char", "Text color in dump", "green:black", 0, false },
  { S, "color_comment", "Comment color in disassembly", "magenta:black", 0, false },
  { S, "color_error", "Text color in error messages", "red:black", 0, false },
  { S, "color_debug", "Color of debug messages", "magenta:black", 0, false },
  { S, "color_ui_mkey", "Menu-key color on UI display", "b:yellow:black", 0, false },
  { S, "color_ui_mitem", "Menu-item color on UI display", "bwhite:black", 0, false },
  { S, "color_ui_label", "Label color on UI display", "white:black", 0, false },
  { S, "color_ui_time", "Color of time-value on UI display", "bblue:black", 0, false },
  { S, "color_ui_title", "Title color on UI display", "bmagenta:black", 0, false },
  { S, "color_ui_run", "Run state color on UI display", "black:green", 0, false },
  { S, "color_ui_bit0", "Bit 0 color on UI display", "white:black", 0, false },
  { S, "color_ui_bit1", "Bit 1 color on UI display", "bred:black", 0, false },
  { S, "color_ui_stop", "Stop state color on UI display", "white:red", 0, false },
  { S, "color_led_on", "ON LED color on FPGA display", "b:green:black", 0, false },
  { S, "color_led_off", "OFF LED color on FPGA display", "white:black", 0, false },
  { S, "color_btn_on", "ON button color on FPGA display", "bcyan:black", 0, false },
  { S, "color_btn_off", "OFF button color on FPGA display", "white:black", 0, false },
  { S, "color_sw_on", "ON switch color on FPGA display", "bcyan:black", 0, false },
  { S, "color_sw_off", "OFF switch color on FPGA display", "white:black", 0, false },
  { N, "label_width", "Space to allow for labels in dumps and disassembly (-1 for auto)", nullptr,
    -1, false },
};

// Colours are off by default when NO_COLOR holds a value.
bool no_color_asked()
{
  // getenv gives null for an unset variable, hence the test before the first character is read. An
  // empty value counts as unset, while NO_COLOR=0 counts as set, because the character '0' is not
  // a zero byte.
  const char *v = getenv("NO_COLOR");
  return v && *v;
}

}  // namespace

// Goes by the row's kind twice: first to build the option and then, once it is added and
// initialised, to set its default. The result is 0 for every table.
int cl_app::make_options()
{
  for (const option_row &r : option_rows) {
    cl_option *o = nullptr;
    switch (r.type) {
    case B: o = new cl_bool_option(this, r.name, r.help); break;
    case N: o = new cl_number_option(this, r.name, r.help); break;
    case F: o = new cl_float_option(this, r.name, r.help); break;
    case S: o = new cl_string_option(this, r.name, r.help); break;
    }
    options->add_option(o);
    o->init();
    // The default goes in after init(), so that nothing init() does to the value can replace it.
    switch (r.type) {
    // Bool options start false, except that black_and_white starts true when no_color_asked()
    // does. The name test comes first, so the environment is read for that row alone.
    case B: o->set_bool(o->name_is("black_and_white") && no_color_asked()); break;
    // For example, var_size starts at 256 and label_width at -1.
    case N: o->set_int(r.number); break;
    case F: o->set_double(0.0); break;
    // With a null text the setter is skipped and the option keeps what init() left: prompt takes
    // this path, while expression_format is set to "d".
    case S:
      if (r.text)
        o->set_value_text(r.text);
      break;
    }
    if (r.hidden)
      o->hide();
  }
  return 0;
}
