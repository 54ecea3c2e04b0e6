/*
 * Feeds argument vectors to the application and compares the options, fields and messages that
 * come out. Vectors that let the program go on sit in a table that run_case() plays in this
 * process through parsed_app; vectors that end it run in a child, where the exit code and both
 * outputs are compared. The global controller_type_table decides which CPU types a parse knows, so
 * it is set before the application is built. A further test alternates good and failing vectors to
 * show that one parse leaves nothing behind for the next.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/tests/app_support.h"
#include "framework/sim.h"

namespace {

using app_test::parsed_app;
using strings = std::vector<std::string>;

// One vector with its expectations. The program name is left out of args, because run_case() puts
// "app" in front.
struct arguments_case
{
  std::vector<const char *> args;
  std::function<void(parsed_app &)> check;
  const char *error;   // text standard error must hold; "" for nothing at all
};

// Builds the application from the case's vector and checks it.
void run_case(const arguments_case &c)
{
  // The joined arguments go into the trace, so that a failed check names the vector it belongs to.
  std::string line;
  for (const char *a : c.args)
    line += std::string(a) + " ";
  SCOPED_TRACE(line);
  // The capture has to start before parsed_app is built, since its constructor does the parsing
  // that may print messages.
  captured_fd err(STDERR_FILENO);
  std::vector<const char *> args{ "app" };
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::unique_ptr<parsed_app> p(new parsed_app(args));
  // Read before c.check() runs, so the comparison covers the messages of the parse and none from
  // the check.
  std::string e = err.text();
  EXPECT_EQ(p->result, 0);
  // An expected message may stand among other output, so it is searched for. An empty one demands
  // that nothing was printed.
  if (*c.error)
    EXPECT_NE(e.find(c.error), std::string::npos) << e;
  else
    EXPECT_EQ(e, "");
  c.check(*p);
}

TEST(Arguments, CasesThatGoOn)
{
  // The "-t hc12" row needs a table of types to choose from. The pointer is global and therefore
  // cleared again after the loop.
  controller_type_table = test_controller_types;
  const arguments_case cases[] = {
    { { "-q" }, [](parsed_app &p) {
        EXPECT_TRUE(p.app.is_quiet());
        // Quiet mode alone switches to black and white. The next two rows add -A before and after
        // it, and colour wins in both orders.
        EXPECT_TRUE(p.flag("black_and_white"));
      }, "" },
    { { "-q", "-A" }, [](parsed_app &p) {
        EXPECT_FALSE(p.flag("black_and_white"));
        EXPECT_TRUE(p.flag("force_colors"));
      }, "" },
    { { "-A", "-q" }, [](parsed_app &p) {
        EXPECT_FALSE(p.flag("black_and_white"));
        EXPECT_TRUE(p.app.is_quiet());
      }, "" },
    { { "-e", "break 0x100", "-e", "run" }, [](parsed_app &p) {
        // Each -e appends its command and a semicolon, so "break 0x100" and "run" become one line
        // that runs both in order.
        EXPECT_STREQ(p.app.startup_command.c_str(), "break 0x100;run;");
      }, "" },
    { { "-G" }, [](parsed_app &p) {
        EXPECT_TRUE(p.flag("go"));
        EXPECT_TRUE(p.flag("quit"));
      }, "" },
    { { "-g", "-E", "-B", "-P", "-V", "-w" }, [](parsed_app &p) {
        for (const char *n : { "go", "emulation", "beep_break", "null_prompt", "debug", "writable_flash" })
          EXPECT_TRUE(p.flag(n)) << n;
        // -g starts the simulation without asking to quit when it stops; the row above shows that
        // -G sets both flags.
        EXPECT_FALSE(p.flag("quit"));
      }, "" },
    { { "-X", "8m" }, [](parsed_app &p) {
        // The suffixes m and M both multiply by a million and k by a thousand, so 8m, 8M and 8000k
        // all give 8e6.
        double v = 0; p.option("xtal")->get_double(&v); EXPECT_EQ(v, 8e6); }, "" },
    { { "-X", "8M" }, [](parsed_app &p) {
        double v = 0; p.option("xtal")->get_double(&v); EXPECT_EQ(v, 8e6); }, "" },
    { { "-X", "8000k" }, [](parsed_app &p) {
        double v = 0; p.option("xtal")->get_double(&v); EXPECT_EQ(v, 8e6); }, "" },
    { { "-X", "1.5e6x" }, [](parsed_app &p) {
        // A suffix that is not a known multiplier is dropped without a message and the number
        // before it stands.
        double v = 0; p.option("xtal")->get_double(&v); EXPECT_EQ(v, 1.5e6); }, "" },
    { { "-t", "hc12" }, [](parsed_app &p) { EXPECT_EQ(p.text("cpu_type"), "HC12"); }, "" },
    { { "-S", "in=a.txt,out=b.txt" }, [](parsed_app &p) {
        EXPECT_EQ(p.text("serial0_in_file"), "a.txt");
        EXPECT_EQ(p.text("serial0_out_file"), "b.txt");
        // The flag records that in= came before out=. The next row gives them the other way round
        // and expects it to be false.
        EXPECT_TRUE(p.flag("serial0_ifirst"));
        EXPECT_FALSE(p.flag("serial0_raw"));
        // The raw option exists although the vector does not name it: giving the files creates it
        // as false, hidden from listings and with the application as its creator.
        EXPECT_TRUE(p.option("serial0_raw")->is_hidden());
        EXPECT_EQ(p.option("serial0_raw")->get_creator(), &p.app);
      }, "" },
    { { "-S", "out=b.txt,in=a.txt,raw" }, [](parsed_app &p) {
        EXPECT_FALSE(p.flag("serial0_ifirst"));
        EXPECT_TRUE(p.flag("serial0_raw"));
      }, "" },
    { { "-S", "in=a.txt,uart=1" }, [](parsed_app &p) {
        // A uart item discards the items before it. Nothing follows it here, so neither line gets
        // its options, and the message is the same as for "raw" alone further down.
        EXPECT_EQ(p.option("serial0_ifirst"), nullptr);
        EXPECT_EQ(p.option("serial1_ifirst"), nullptr);
        EXPECT_EQ(p.text("serial0_in_file"), "");
      }, "Suboption missing for -S\n" },
    { { "-S", "uart=1,in=a.txt" }, [](parsed_app &p) {
        cl_option *o = p.option("serial1_in_file");
        // ASSERT_NE returns from this lambda only, which is enough to keep the lines below from
        // using a null option.
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->get_type_name(), "pointer");
        EXPECT_STREQ(o->get_help(), "Input file for serial line uart1 (-S)");
        EXPECT_TRUE(o->is_hidden());
        EXPECT_EQ(p.text("serial1_in_file"), "a.txt");
        EXPECT_EQ(p.text("serial0_in_file"), "");
      }, "" },
    { { "-S", "port=0x100,uart=2,iport=7" }, [](parsed_app &p) {
        EXPECT_EQ(p.option("serial2_port"), nullptr);   // lost with the uart item
        EXPECT_EQ(p.number("serial2_iport"), 7);
        EXPECT_STREQ(p.option("serial2_iport")->get_help(),
                     "Use localhost:port for serial line uart2 input (-S)");
      }, "" },
    { { "-S", "raw" }, [](parsed_app &p) { EXPECT_EQ(p.option("serial0_raw"), nullptr); },
      "Suboption missing for -S\n" },
    { { "-S", "in=,bogus,out=o" }, [](parsed_app &p) {
        // The empty in= and the unknown name each print a message and are skipped; parsing goes
        // on, so the later out=o still takes effect.
        EXPECT_EQ(p.text("serial0_out_file"), "o");
        EXPECT_EQ(p.text("serial0_in_file"), "");
      }, "No value for -S suboption\nUnknown suboption `bogus' for -S\n" },
    { { "-I", "if=xram[0x100]" }, [](parsed_app &p) {
        // The text before the bracket is the memory name and the number inside it the address:
        // 0x100 is 256.
        EXPECT_EQ(p.text("simif_memory"), "xram");
        EXPECT_EQ(p.number("simif_address"), 256);
      }, "" },
    { { "-I", "if=xram[0xffff],in=in.txt,out=out.txt" }, [](parsed_app &p) {
        EXPECT_EQ(p.number("simif_address"), 0xFFFF);
        EXPECT_EQ(p.text("simif_infile"), "in.txt");
        EXPECT_EQ(p.text("simif_outfile"), "out.txt");
      }, "" },
    { { "-I", "in=x,in,nonsense" }, [](parsed_app &p) { EXPECT_EQ(p.text("simif_infile"), "x"); },
      "No value for -I in\n" },
    { { "-o", "prompt=red,foo=blue,answer" }, [](parsed_app &p) {
        // The unknown name foo is passed over in silence, and answer without a value leaves its
        // colour at "bwhite:black".
        EXPECT_EQ(p.text("color_prompt"), "red");
        EXPECT_EQ(p.text("color_answer"), "bwhite:black");
      }, "" },
    { { "-D", "nowelcome,bogus" }, [](parsed_app &p) {
        // The unknown item costs a message but does not undo nowelcome, which was taken before it.
        EXPECT_EQ(p.app.no_welcome, 1);
        EXPECT_EQ(p.app.hide_echo, 0);
      }, "Unknown suboption `bogus' for -D\n" },
    { { "-b", "-D", "wtml" }, [](parsed_app &p) {
        EXPECT_EQ(p.app.no_welcome, 0);
        // The sum is 3 when each of the three flags is 1. The vector also shows that wtml turns
        // colours back on after -b, while no_welcome stays 0.
        EXPECT_EQ(p.app.hide_echo + p.app.show_input + p.app.console_print, 3);
        EXPECT_TRUE(p.flag("force_colors"));
        EXPECT_FALSE(p.flag("black_and_white"));
      }, "" },
    { { "-D", "html,cpu_speed" }, [](parsed_app &p) {
        // Here html does set no_welcome, and with cpu_speed the sum is 2.
        EXPECT_EQ(p.app.no_welcome + p.app.cpu_speed, 2);
      }, "" },
    { { "-fullname", "-q", "-nx" }, [](parsed_app &p) {
        // The long words -fullname and -nx are accepted without a message. They must not end up as
        // input files, nor hide the -q between them.
        EXPECT_TRUE(p.app.is_quiet());
        EXPECT_EQ(p.app.in_files->count, 0);
      }, "" },
    { { "-q", "-c" }, [](parsed_app &p) { EXPECT_EQ(p.text("console_on"), ""); },
      "Unknown option `-c'.\n" },
    { { "-Y", "-q" }, [](parsed_app &p) { EXPECT_TRUE(p.app.is_quiet()); },
      "Unknown option `-Y'.\n" },
    { { "-c", "-", "-C", "cfg", "-p", "$ " }, [](parsed_app &p) {
        // A lone dash counts as the value of -c. When the value is missing, as in the "-q", "-c"
        // row, the option is reported as unknown instead.
        EXPECT_EQ(p.text("console_on"), "-");
        EXPECT_EQ(p.text("config_file"), "cfg");
        EXPECT_EQ(p.text("prompt"), "$ ");
      }, "" },
    { { "-a", "0x20", "-d", "010", "-U", "0x3" }, [](parsed_app &p) {
        // Numbers follow the C prefixes: 0x20 is 32 and 010 is octal 8. In the next row
        // 0x1FFFFFFFF does not fit an int and comes out as 2147483647, the largest one.
        EXPECT_EQ(p.number("var_size"), 32);
        EXPECT_EQ(p.app.debugger_port, 8);
        EXPECT_EQ(p.app.display_kind, 4);
        EXPECT_EQ(p.app.display_number, 3);
      }, "" },
    { { "-a", "0x1FFFFFFFF" }, [](parsed_app &p) { EXPECT_EQ(p.number("var_size"), 2147483647); }, "" },
    { { "-u", "uart[1]", "-m", "-J" }, [](parsed_app &p) {
        EXPECT_STREQ(p.app.display_text.c_str(), "uart[1]");
        // The hardware name is kept as text with its index still in it, so display_number holds -1
        // and not the 1 in brackets.
        EXPECT_EQ(p.app.display_number, -1);
        EXPECT_EQ(p.app.main_value, 1);
        EXPECT_TRUE(debug_trace);
        // -J sets a global that outlives the application, so it is cleared here before the next
        // row is parsed.
        debug_trace = false;
      }, "" },
    { { "-s", "tty" }, [](parsed_app &p) {
        EXPECT_EQ(p.text("serial0_in_file"), "tty");
        EXPECT_EQ(p.text("serial0_out_file"), "tty");
        EXPECT_EQ(p.app.serial_port, 0);
      }, "" },
    { { "-l" }, [](parsed_app &p) {
        EXPECT_EQ(p.text("color_dump_label"), "bgreen:black");
        // The light theme puts bwhite behind plain text and the prompt, while labels such as
        // color_dump_label get a black background of their own.
        EXPECT_EQ(p.text("color_bg"), "bwhite");
        EXPECT_EQ(p.text("color_fg"), "black");
        EXPECT_EQ(p.text("color_prompt"), "green:bwhite");
        EXPECT_EQ(p.text("color_ui_bit1"), "bred:black");
        EXPECT_EQ(p.text("color_sw_off"), "black:bwhite");
      }, "" },
    { { "-z", "0x1000", "-Z", "4000", "-r", "4001" }, [](parsed_app &p) {
        // 0x1000 is 4096.
        EXPECT_EQ(p.number("default_port"), 4096);
        EXPECT_STREQ(p.option("default_port")->get_help(), "Default port to listen on (-z)");
        EXPECT_TRUE(p.option("default_port")->is_hidden());
        // -Z creates port_number and -r then changes that same option: the count stays 1, the
        // value is 4001 and the help text is still that of -Z.
        EXPECT_EQ(p.app.options->count_named("port_number"), 1);
        EXPECT_EQ(p.number("port_number"), 4001);
        EXPECT_STREQ(p.option("port_number")->get_help(), "Listen on port (-Z)");
        // This is the size of the whole option table after the vector, so adding or removing an
        // option in the application changes the number.
        EXPECT_EQ(p.app.options->count, 56);
      }, "" },
    { { "a.hex", "-q", "b.s19@rom", "-i", ":0x10" }, [](parsed_app &p) {
        // Names are collected in order even with options between them. The "@rom" part is still
        // attached, as the parse does not split a file's specification.
        EXPECT_EQ(p.list(p.app.in_files), (strings{ "a.hex", "b.s19@rom" }));
        EXPECT_EQ(p.list(p.app.in_specs), (strings{ ":0x10" }));
        EXPECT_TRUE(p.app.is_quiet());
      }, "" },
  };
  for (const arguments_case &c : cases)
    run_case(c);
  controller_type_table = nullptr;
}

// One vector that the parser permutes and one that fails, in turn and
// again: each gives what it gives alone.
TEST(Arguments, TheParserStartsAfreshForEveryVector)
{
  // File names stand between the options here, so the parser has to move them aside and still keep
  // their order.
  auto permuting = [] {
    parsed_app p({ "app", "one", "-q", "two", "-V", "three" });
    EXPECT_EQ(p.list(p.app.in_files), (strings{ "one", "two", "three" }));
    EXPECT_TRUE(p.app.is_quiet());
    EXPECT_TRUE(p.flag("debug"));
  };
  // The value of -p is missing. The inner block destroys the application before the text is read,
  // so the capture spans its whole life.
  auto failing = [] {
    captured_fd err(STDERR_FILENO);
    {
      parsed_app p({ "app", "-p" });
      EXPECT_EQ(p.text("prompt"), "");
      EXPECT_EQ(p.app.in_files->count, 0);
    }
    EXPECT_NE(err.text().find("Unknown option `-p'.\n"), std::string::npos);
  };
  for (int i = 0; i < 2; i++) {
    permuting();
    failing();
  }
  // The loop ended with a failing vector, so this adds a failure right after a failure and then a
  // good vector once more.
  failing();
  permuting();
}

// Each request below ends the process; it runs in a child.
TEST(Arguments, RequestsThatEndTheProcess)
{
  // Compared character by character, so a change to an option's help must be made here too. The
  // first line is also what -v prints alone.
  const std::string help =
    "app: 0.9.12\n"
    "Usage: app [-AbBEgGhHlmPqvVw] [-a nr] [-c file] [-C cfg_file] \n"
    "       [-e command] [-I if_optionlist] [-k portnum] [-o colorlist]\n"
    "       [-p prompt] [-R seed] [-s file] [-S optionlist]\n"
    "       [-t CPU] [-U uartnr] [-u hw] [-X freq[k|M]] [-z portnum] [-Z portnum]\n"
    "       [-i inspec[,...]]\n"
    "\n"
    "       [file[@memory][:offset][#range]...]\n"
    "Options:\n"
    "  -a nr        Specify size of variable space (default=256)\n"
    "  -A           Force use colored output\n"
    "  -b           Black & white (non-color) theme\n"
    "  -B           Beep on breakpoints\n"
    "  -c file      Open command console on `file' (use `-' for std in/out)\n"
    "  -C cfg_file  Read initial commands from `cfg_file' and execute them\n"
    "  -e command   Execute command on startup\n"
    "  -E           Go, start simulation in emulation mode\n"
    "  -g           Go, start simulation\n"
    "  -G           Go, start simulation, quit on stop\n"
    "  -h           Print out this help and quit\n"
    "  -H           Print out types of known CPUs and quit\n"
    "  -i inspecs   Comma separated list of input specifiers: @mem:offset#range\n"
    "  -I options   `options' is a comma separated list of options according to\n"
    "               simulator interface. Known options are:\n"
    "                 if=memory[address]  turn on interface on given memory location\n"
    "                 in=file             specify input file for IO\n"
    "                 out=file            specify output file for IO\n"
    "  -k portnum   Listen portnum for serial I/O (obsolete, use -S)\n"
    "  -l           Use light theme (default is dark)\n"
    "  -m           Return value of simulated main()\n"
    "  -o colors    `colors' is a list of color specification: what=colspec,...\n"
    "               where colspec is : separated list of color options\n"
    "               e.g.: prompt=b:white:black (bold white on black)\n"
    "  -p prompt    Specify string for prompt\n"
    "  -P           Prompt is a null ('\\0') character\n"
    "  -q           Quiet mode (implies -b)\n"
    "  -R seed      Set the random number generator seed value\n"
    "  -s file      Connect serial interface uart0 to `file' (obsolete, use -S)\n"
    "  -S options   `options' is a comma separated list of options according to\n"
    "               serial interface. Know options are:\n"
    "                  uart=nr   number of uart (default=0)\n"
    "                  in=file   serial input will be read from file named `file'\n"
    "                  out=file  serial output will be written to `file'\n"
    "                  port=nr   use localhost:nr as server for serial line\n"
    "                  iport=nr  use localhost:nr as server for serial input\n"
    "                  oport=nr  use localhost:nr as server for serial output\n"
    "                  raw       perform non-interactive communication even on tty\n"
    "  -t CPU       Type of CPU: 51, C52, 251, etc.\n"
    "  -u hw        Use std console as display for hardware element\n"
    "  -U uartnr    Use std console as terminal for UART id=uartnr\n"
    "  -v           Print out version number and quit\n"
    "  -V           Verbose mode\n"
    "  -w           Writable flash\n"
    "  -X freq[k|M] XTAL frequency\n"
    "  -z portnum   Listen portnum for command console\n"
    "  -Z portnum   Listen portnum for command console (no console on stdio)\n";
  // The padding after each column, at the end of the line too, is part of the comparison.
  const std::string types = "Parameter           Family                        Subtype                       \n"
                            "HC12                hc12                          cmos                          \n";
  struct end_case
  {
    // Unlike in arguments_case, the program name is included, because these vectors go straight to
    // process_arguments().
    std::vector<const char *> args;
    bool with_table;
    int exit_code;
    std::string out;
    std::string err;
  };
  // Several rows join a help or version request with a value that would end the program with code
  // 1 by itself, such as "-X 0". The request wins whether it stands before or after that value.
  // Text such as "abc" is refused like zero and negative frequencies.
  const end_case cases[] = {
    { { "app", "-X", "0", "--help" }, false, 0, help, "" },
    { { "app", "-t", "8051", "-help", "-v" }, true, 0, help, "" },
    { { "app", "-q", "-h", "-X", "0" }, false, 0, help, "" },
    { { "prog/name", "-v", "-X", "0" }, false, 0, "prog/name: 0.9.12\n", "" },
    { { "app", "-H" }, true, 0, types, "" },
    { { "app", "-H" }, false, 0, "", "CPU type is not selectable\n" },
    { { "app", "-t", "8051" }, true, 1, "",
      "Unknown processor type. Use -H option to see known types.\n" },
    { { "app", "-X", "0" }, false, 1, "", "Xtal frequency must be greater than 0\n" },
    { { "app", "-X", "-5" }, false, 1, "", "Xtal frequency must be greater than 0\n" },
    { { "app", "-X", "abc" }, false, 1, "", "Xtal frequency must be greater than 0\n" },
  };
  for (const end_case &c : cases) {
    std::string line;
    for (const char *a : c.args)
      line += std::string(a) + " ";
    SCOPED_TRACE(line);
    // The request ends the child and not the test program, and the globals set inside the child do
    // not change here.
    app_test::child_result r = app_test::run_in_child([&] {
      controller_type_table = c.with_table ? test_controller_types : nullptr;
      xt_app app;
      current_application = &app;
      // The "prog/name" row expects its own name in the output, so the first argument takes the
      // place of this one.
      app.set_name("app");
      app.make_options();
      app.process_arguments(int(c.args.size()), c.args.data());
    });
    // Code and both streams are compared whole, so an extra message fails the row even when the
    // code is right.
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
