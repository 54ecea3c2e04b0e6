// Command-line arguments: options, sub-option lists and input files.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "console/app.h"
#include "framework/cells.h"
#include "framework/options.h"
#include "framework/sim.h"

namespace {

// A colon after a letter tells getopt that the option takes an argument. Each letter here has its
// own case in process_arguments; one added without a case would fall to the default branch and be
// reported as unknown.
const char option_letters[] = "a:AbBc:C:D:e:EgGhHi:I:Jlmo:p:PqR:s:S:t:u:U:vVwX:_d:k:r:z:Z:";

// This text is the format of a printf, with the application's name for its single %s, so a literal
// percent sign added here has to be doubled.
const char usage_text[] =
  "Usage: %s [-AbBEgGhHlmPqvVw] [-a nr] [-c file] [-C cfg_file] \n"
  "       [-e command] [-I if_optionlist] [-k portnum] [-o colorlist]\n"
  "       [-p prompt] [-R seed] [-s file] [-S optionlist]\n"
  "       [-t CPU] [-U uartnr] [-u hw] [-X freq[k|M]] [-z portnum] [-Z portnum]\n"
  "       [-i inspec[,...]]\n"
  "\n"
  "       [file[@memory][:offset][#range]...]\n";

// Written with fputs and not as a format, so percent signs in it need no doubling.
const char option_help[] =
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

// An integer in C notation (decimal, 0x hexadecimal, 0 octal), clamped to
// 32 bits; a text that is no number gives 0.
int number_base0(const char *text)
{
  // Parsing stops at the first character that does not fit: "12abc" gives 12, "0x10" gives 16 and
  // "010" gives 8. Going through long long lets the value be clamped, so "3000000000" becomes
  // 2147483647 and does not wrap to a negative number.
  if (!text)
    return 0;
  long long v = strtoll(text, nullptr, 0);
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return int(v);
}

// A decimal integer clamped to 32 bits; a text that is no number gives 0.
long long number_decimal(const char *text)
{
  // With base 10 there are no prefixes: "010" gives 10 and "0x10" gives 0. The -R option casts the
  // result to 32 unsigned bits, so a seed of -1 becomes 4294967295.
  if (!text)
    return 0;
  long long v = strtoll(text, nullptr, 10);
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return v;
}

// Writable copies of the argument texts and of the array that the parser
// permutes; freed on every way out of the parse but exit.
struct argument_copy
{
  argument_copy(int argc, const char *const *argv)
  {
    // Null entries become empty strings, so the string comparisons of the parse never meet a null
    // pointer.
    for (int i = 0; i < argc; i++)
      texts.push_back(strdup(argv && argv[i] ? argv[i] : ""));
    // Both vectors hold the same pointers. getopt may reorder array, while texts keeps one pointer
    // per allocation for the destructor. Copying this struct would free the texts twice.
    array = texts;
    array.push_back(nullptr);
  }
  ~argument_copy()
  {
    for (char *t : texts)
      free(t);
  }
  std::vector<char *> texts;
  std::vector<char *> array;
};

}  // namespace

void cl_app::set_bool(const char *name, bool v)
{
  // A false result only costs a warning on stderr; the parse goes on with the next argument. The
  // other three setters work the same way.
  if (!options->set_bool_of(name, this, v))
    fprintf(stderr, "Warning: option %s does not exist\n", name);
}

void cl_app::set_int(const char *name, int v)
{
  if (!options->set_int_of(name, this, v))
    fprintf(stderr, "Warning: option %s does not exist\n", name);
}

void cl_app::set_text(const char *name, const char *v)
{
  if (!options->set_text_of(name, this, v))
    fprintf(stderr, "Warning: option %s does not exist\n", name);
}

void cl_app::set_double(const char *name, double v)
{
  if (!options->set_double_of(name, this, v))
    fprintf(stderr, "Warning: option %s does not exist\n", name);
}

void cl_app::print_help()
{
  printf("%s: %s\n", get_name(), framework_version);
  printf(usage_text, get_name());
  fputs(option_help, stdout);
}

void cl_app::light_theme()
{
  // Pairs of option name and colour text. They are applied as soon as -l is met, so an -o after -l
  // can still change single colours, while an -o before it is overwritten for the names listed
  // here.
  static const char *const colors[][2] = {
    { "color_bg", "bwhite" },
    { "color_fg", "black" },
    { "color_prompt", "green:bwhite" },
    { "color_prompt_console", "blue:bwhite" },
    { "color_command", "blue:bwhite" },
    { "color_answer", "black:bwhite" },
    { "color_gray_answer", "black:white" },
    { "color_result", "bblue:bwhite" },
    { "color_dump_address", "blue:bwhite" },
    { "color_dump_number", "bblack:bwhite" },
    { "color_dump_char", "black:bwhite" },
    { "color_comment", "magenta:bwhite" },
    { "color_error", "red:bwhite" },
    { "color_ui_mkey", "green:bwhite" },
    { "color_ui_mitem", "bblack:bwhite" },
    { "color_ui_label", "black:bwhite" },
    { "color_ui_time", "blue:bwhite" },
    { "color_ui_title", "magenta:bwhite" },
    { "color_ui_run", "black:green" },
    { "color_ui_stop", "white:red" },
    { "color_ui_bit0", "white:black" },
    { "color_ui_bit1", "bred:black" },
    { "color_debug", "magenta:bwhite" },
    { "color_led_on", "green:bwhite" },
    { "color_led_off", "black:bwhite" },
    { "color_btn_on", "bcyan:bwhite" },
    { "color_btn_off", "black:bwhite" },
    { "color_sw_on", "bcyan:bwhite" },
    { "color_sw_off", "black:bwhite" },
  };
  for (const auto &c : colors)
    set_option_text(c[0], c[1]);
}

void cl_app::color_list(char *list)
{
  // The list is cut up in place. For "prompt=b:white:black,error=red" the first round sets
  // color_prompt to "b:white:black" and the second sets color_error to "red".
  for (char *save = nullptr, *item = strtok_r(list, ",", &save); item;
       item = strtok_r(nullptr, ",", &save)) {
    // Only the first '=' divides name and colours; an item without one is skipped with no message.
    char *spec = strchr(item, '=');
    if (!spec)
      continue;
    *spec++ = 0;
    chars name("", "color_%s", item);
    set_option_text(name.c_str(), spec);
  }
}

void cl_app::debug_suboptions(char *list, bool *colors_forced)
{
  // getsubopt returns the position in this array, so the case numbers below depend on its order.
  char *const tokens[] = { (char *)"cpu_speed", (char *)"nowelcome", (char *)"hideecho",
                           (char *)"showinput", (char *)"html", (char *)"wtml", nullptr };
  // getsubopt moves list past each item and overwrites the commas with zero bytes, which is why
  // the text must be writable. The loop ends when list reaches the closing zero.
  while (list && *list) {
    char *value = nullptr;
    switch (getsubopt(&list, tokens, &value)) {
    case 0: cpu_speed = 1; break;
    case 1: no_welcome = 1; break;
    case 2: hide_echo = 1; break;
    case 3: show_input = 1; break;
    case 4:
      // "html" does everything "wtml" does and also suppresses the welcome text.
      no_welcome = 1;
      [[fallthrough]];
    case 5:
      hide_echo = show_input = console_print = 1;
      // A -b or -q later on the command line could still choose black and white, so the caller is
      // told through colors_forced and settles it after the last option.
      set_bool("force_colors", true);
      *colors_forced = true;
      break;
    default: fprintf(stderr, "Unknown suboption `%s' for -D\n", value ? value : ""); break;
    }
  }
}

void cl_app::interface_suboptions(char *list)
{
  char *const tokens[] = { (char *)"if", (char *)"in", (char *)"out", nullptr };
  // In the same order as tokens, since the index from getsubopt is used for names and given as
  // well.
  static const char *const names[] = { "if", "in", "out" };
  const char *given[3] = { nullptr, nullptr, nullptr };
  while (list && *list) {
    char *value = nullptr;
    int i = getsubopt(&list, tokens, &value);
    // An unknown sub-option is dropped here without a message, unlike in the -D and -S lists.
    if (i < 0)
      continue;
    if (!value)
      fprintf(stderr, "No value for -I %s\n", names[i]);
    else
      given[i] = value;
  }
  if (given[0]) {
    // Works on a copy, because strtok_r writes into its text. "if=xram[0x100]" gives the memory
    // "xram" and the address 256; with "if=xram" there is no second piece and simif_address keeps
    // its value.
    char *where = strdup(given[0]);
    char *save = nullptr;
    char *memory = strtok_r(where, "[]:.", &save);
    char *address = memory ? strtok_r(nullptr, "[]:.", &save) : nullptr;
    if (memory)
      set_text("simif_memory", memory);
    if (address)
      set_int("simif_address", number_base0(address));
    free(where);
  }
  if (given[1])
    set_text("simif_infile", given[1]);
  if (given[2])
    set_text("simif_outfile", given[2]);
}

void cl_app::serial_suboptions(char *list)
{
  char *const tokens[] = { (char *)"in",   (char *)"out",   (char *)"uart",  (char *)"usart",
                           (char *)"port", (char *)"iport", (char *)"oport", (char *)"raw",
                           nullptr };
  if (!list || !*list) {
    fprintf(stderr, "Suboption missing for -S\n");
    return;
  }
  // Everything is gathered first and stored after the loop, because the option names contain the
  // UART number, which may come late in the list.
  int uart = 0, port = 0, iport = 0, oport = 0;
  bool raw = false, ifirst = false;
  const char *in = nullptr, *out = nullptr;
  while (*list) {
    char *value = nullptr;
    int i = getsubopt(&list, tokens, &value);
    if (i < 0) {
      fprintf(stderr, "Unknown suboption `%s' for -S\n", value ? value : "");
      continue;
    }
    // Handled before the value test, because raw is the one sub-option that needs no value.
    if (i == 7) {
      raw = true;
      continue;
    }
    if (!value || !*value) {
      fprintf(stderr, "No value for -S suboption\n");
      continue;
    }
    switch (i) {
    case 0:
      in = value;
      // Records that the input was named before any output: "in=a,out=b" sets ifirst, "out=b,in=a"
      // leaves it false.
      if (!out)
        ifirst = true;
      break;
    case 1: out = value; break;
    case 2:
    case 3:
      // A UART number starts a new description and discards the files and ports given before it,
      // so "in=a,uart=1,out=b" keeps only the output file, for UART 1. The raw flag survives.
      uart = number_base0(value);
      in = out = nullptr;
      port = iport = oport = 0;
      ifirst = false;
      break;
    case 4: port = number_base0(value); break;
    case 5: iport = number_base0(value); break;
    case 6: oport = number_base0(value); break;
    }
  }
  // A list that names no file and no positive port is refused as a whole, so "raw" or "uart=1"
  // alone creates no options.
  if (!in && !out && port <= 0 && iport <= 0 && oport <= 0) {
    fprintf(stderr, "Suboption missing for -S\n");
    return;
  }
  // Each option is made, hidden and with the application as creator, when it
  // does not exist yet.
  auto option = [&](const char *name_format, const char *help_format, int kind) {
    // The UART number is put into both the name and the help text: for UART 1, "serial%d_raw"
    // becomes "serial1_raw".
    chars name("", name_format, uart);
    cl_option *o = options->get_option_of(name.c_str(), this);
    if (!o) {
      chars help("", help_format, uart);
      if (kind == 0)
        o = new cl_bool_option(this, name.c_str(), help.c_str());
      else if (kind == 1)
        o = new cl_pointer_option(this, name.c_str(), help.c_str());
      else
        o = new cl_number_option(this, name.c_str(), help.c_str());
      o->init();
      o->hide();
      options->add_option(o);
    }
    return o;
  };
  // These two are stored for each accepted list, even when false, so a second -S for the same UART
  // overrides the flags of the first. Files and ports are stored only when given, so earlier ones
  // remain.
  option("serial%d_raw", "Use raw communication on uart%d files", 0)->set_bool(raw);
  option("serial%d_ifirst", "Open input file for uart%d first", 0)->set_bool(ifirst);
  if (in)
    option("serial%d_in_file", "Input file for serial line uart%d (-S)", 1)->set_value_text(in);
  if (out)
    option("serial%d_out_file", "Output file for serial line uart%d (-S)", 1)->set_value_text(out);
  if (port > 0)
    option("serial%d_port", "Use localhost:port for serial line uart%d (-S)", 2)->set_int(port);
  if (iport > 0)
    option("serial%d_iport", "Use localhost:port for serial line uart%d input (-S)", 2)
      ->set_int(iport);
  if (oport > 0)
    option("serial%d_oport", "Use localhost:port for serial line uart%d output (-S)", 2)
      ->set_int(oport);
}

// A listening-port option of the commander; a second request sets the one
// already made.
void cl_app::port_option(const char *name, const char *help, int port)
{
  // Looks the option up first, so that repeating -z or -Z changes the value and adds no second
  // option of the same name.
  cl_option *o = options->get_option_of(name, this);
  if (!o) {
    o = new cl_number_option(this, name, help);
    o->init();
    o->hide();
    options->add_option(o);
  }
  o->set_int(port);
}

int cl_app::process_arguments(int argc, const char *const *argv)
{
  // From here on the parse works on these copies. optarg points into them, which is what allows
  // the sub-option parsers and the -X case to write into their text.
  argument_copy args(argc, argv);
  char **v = args.array.data();
  // Counted from texts, because array has one more element, the closing null.
  int n = int(args.texts.size());

  for (int i = 0; i < n; i++) {
    const char *a = v[i];
    // These words are replaced by the do-nothing option "-_" before getopt sees them; otherwise
    // "-quiet" would be read as -q followed by -u with the argument "iet". The replacement fits,
    // since the shortest of them, "-nx", is three characters long.
    if (!strcmp(a, "-fullname") || !strcmp(a, "-quiet") || !strcmp(a, "-args") || !strcmp(a, "-nx"))
      strcpy(v[i], "-_");
    else if (!strcmp(a, "-help") || !strcmp(a, "--help")) {
      print_help();
      exit(0);
    }
  }

  bool colors_forced = false;
  // Zero makes the GNU getopt start afresh, so a second parse in the same process does not
  // continue where the first one ended.
  optind = 0;
  int c;
  while (n > 0 && (c = getopt(n, v, option_letters)) != -1) {
    switch (c) {
    case 'a': set_int("var_size", number_base0(optarg)); break;
    case 'A':
      set_bool("force_colors", true);
      // Remembered for the step after the loop, so that -A prevails over -b and -q in whatever
      // order they are given.
      colors_forced = true;
      break;
    case 'b': set_bool("black_and_white", true); break;
    case 'B': set_bool("beep_break", true); break;
    case 'c': set_text("console_on", optarg); break;
    case 'C': set_text("config_file", optarg); break;
    case 'd': debugger_port = number_base0(optarg); break;
    case 'D': debug_suboptions(optarg, &colors_forced); break;
    case 'e':
      // Repeated -e options add up: "-e run -e state" gives "run;state;", which
      // run_startup_command later executes as one text.
      startup_command.append(optarg);
      startup_command.append(";");
      break;
    case 'E': set_bool("emulation", true); break;
    case 'g': set_bool("go", true); break;
    case 'G':
      set_bool("go", true);
      set_bool("quit", true);
      break;
    case 'h':
      print_help();
      exit(0);
    case 'H':
      if (!controller_type_table)
        fprintf(stderr, "CPU type is not selectable\n");
      else {
        printf("%-20s%-30s%-30s\n", "Parameter", "Family", "Subtype");
        for (const controller_type_entry *t = controller_type_table; t->type_name; t++)
          printf("%-20s%-30s%-30s\n", t->type_name, t->family ? t->family : "",
                 t->subtype_text ? t->subtype_text : "");
      }
      exit(0);
    // Each -i adds one entry holding its whole comma-separated list. Entries are matched to files
    // by position: the second -i belongs to the second input file.
    case 'i': in_specs->add_copy(chars(optarg)); break;
    case 'I': interface_suboptions(optarg); break;
    case 'J': debug_trace = true; break;
    case 'k': {
      // Waits for one connection; the serial element takes its streams by
      // the keys the options hold.
      bool again = serial_port_seen;
      // again was read before the flag is set here, so it is false for the first -k and true for a
      // repeated one.
      serial_port = number_base0(optarg);
      serial_port_seen = true;
      chars in_key, out_key;
      // A failure leaves the parse at once: later options are not read and no input file is
      // recorded.
      if (accept_serial_connection(serial_port, again, stream_keys, &in_key, &out_key) != 0)
        return 4;
      set_text("serial0_in_file", in_key.c_str());
      set_text("serial0_out_file", out_key.c_str());
      break;
    }
    case 'l': light_theme(); break;
    case 'm': main_value = 1; break;
    case 'o': color_list(optarg); break;
    case 'p': set_text("prompt", optarg); break;
    case 'P': set_bool("null_prompt", true); break;
    case 'q':
      quiet = 1;
      set_bool("black_and_white", true);
      break;
    case 'R': seed_random_words(uint32_t(number_decimal(optarg))); break;
    case 's':
      // One name serves both directions, always for UART 0; -S can name them separately.
      set_text("serial0_in_file", optarg);
      set_text("serial0_out_file", optarg);
      break;
    case 'S': serial_suboptions(optarg); break;
    case 't': {
      // The type is stored in capitals, so "c52" becomes "C52". The option is set before the check
      // below, but an unknown type ends the process with status 1.
      chars type(optarg);
      for (char *p = type.buffer(); p && *p; p++)
        *p = char(toupper((unsigned char)*p));
      set_text("cpu_type", type.c_str());
      // Without a table there is nothing to compare with, and whatever type is given is accepted.
      if (controller_type_table) {
        bool known = false;
        for (const controller_type_entry *t = controller_type_table; t->type_name && !known; t++)
          known = strcasecmp(t->type_name, type.c_str()) == 0;
        if (!known) {
          fprintf(stderr, "Unknown processor type. Use -H option to see known types.\n");
          exit(1);
        }
      }
      break;
    }
    case 'u': display_text = optarg; break;
    case 'U':
      display_kind = 4;
      display_number = number_base0(optarg);
      break;
    case 'v':
      printf("%s: %s\n", v[0] ? v[0] : "", framework_version);
      exit(0);
    case 'V': set_bool("debug", true); break;
    case 'w': set_bool("writable_flash", true); break;
    case 'X': {
      // Capitals let one comparison cover both "k" and "K": "12k" gives 12000 and "11.0592M" gives
      // 11059200.
      for (char *p = optarg; *p; p++)
        *p = char(toupper((unsigned char)*p));
      char *end = nullptr;
      double f = strtod(optarg, &end);
      if (end && *end == 'K')
        f *= 1000;
      else if (end && *end == 'M')
        f *= 1000000;
      // Written as a negated comparison so that a NaN, which strtod accepts as text, is refused
      // along with zero, negative numbers and texts that are no number.
      if (!(f > 0)) {
        fprintf(stderr, "Xtal frequency must be greater than 0\n");
        exit(1);
      }
      set_double("xtal", f);
      break;
    }
    case 'z': port_option("default_port", "Default port to listen on (-z)", number_base0(optarg)); break;
    // -Z and -r set the same option, so the later of the two decides.
    case 'Z':
    case 'r': port_option("port_number", "Listen on port (-Z)", number_base0(optarg)); break;
    case '_': break;
    default:
      // getopt returns '?' both for an unknown letter and for a missing argument, with the letter
      // in optopt. An unprintable one is shown in hexadecimal, and the parse continues.
      if (isprint(optopt))
        fprintf(stderr, "Unknown option `-%c'.\n", optopt);
      else
        fprintf(stderr, "Unknown option character `\\x%x'.\n", unsigned(optopt));
      break;
    }
  }
  // Has to come after the loop, when no later option can switch black and white on again.
  if (colors_forced)
    set_bool("black_and_white", false);
  // The GNU getopt moves the arguments that are no options behind the others, so files are found
  // here even when they stood between options.
  for (int i = optind; i < n; i++)
    in_files->add_copy(chars(v[i]));
  return 0;
}
