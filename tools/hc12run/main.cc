// hc12run: loads raw binaries into the HC12 core, runs them and prints the
// registers and memory ranges. Test tooling; its output line and exit status
// are an interface that the tests rely on.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/hc12run/run.h"

namespace {

const char usage[] =
  "usage: hc12run [--load FILE@ADDR]... [--pc ADDR] [--reg NAME=VALUE]... [--max N]\n"
  "               [--until ADDR[:N]] [--dump ADDR:LEN]...\n"
  "Numbers in C notation (0x for hex). Registers: A B D X Y SP CC PC.\n"
  "Runs until an instruction jumps to itself, N instructions have run (default\n"
  "1000000), a stop code above 99 ends the run, or PC reaches ADDR for the Nth\n"
  "time (default 1). Exit status: 0 done, 1 stop code above 99, 2 bad arguments,\n"
  "3 --until address not reached.\n";

}  // namespace

int main(int argc, char **argv)
{
  hc12run_controller uc;
  hc12run_options options;
  std::string error;
  if (!hc12run_setup(uc, std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    fprintf(stderr, "hc12run: %s\n%s", error.c_str(), usage);
    return 2;
  }
  const hc12run_result result = hc12run_execute(uc, options.limits);
  fputs(hc12run_report(uc, result, options).c_str(), stdout);
  return hc12run_exit_status(result, options);
}
