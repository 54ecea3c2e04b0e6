// hc12run: loads raw binaries into the HC12 core, or into the DA660
// controller with its peripheral block, runs them and prints the registers
// and memory ranges. Test tooling; its output line and exit status are an
// interface that the tests rely on.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/hc12run/run.h"

namespace {

const char usage[] =
  "usage: hc12run [--model da660 [--reference]] [--load FILE@ADDR]... [--load eeprom:FILE]\n"
  "               [--pc ADDR] [--reg NAME=VALUE]... [--fixture N=V]... [--write ADDR=V]...\n"
  "               [--max N] [--until ADDR[:N]] [--dump ADDR:LEN]... [--dump eeprom:ADDR:LEN]...\n"
  "Numbers in C notation (0x for hex). Registers: A B D X Y SP CC PC.\n"
  "--model da660 runs the DA660 controller with its peripheral block instead of\n"
  "the bare core; it installs no event sink, so fixture cell 25 prints XT_EVENT\n"
  "lines before the result line. The block's options need it: --load eeprom:FILE\n"
  "puts up to 512 bytes into the external storage, --fixture writes a fixture\n"
  "cell through its checks after reset, --write stores a byte through the memory\n"
  "between instructions (after the fixtures), --dump eeprom: prints storage bytes\n"
  "as \"EEPROM ADDR: ...\". --reference steps the peripherals exactly, cycle by\n"
  "cycle, instead of in batches; the results stay the same.\n"
  "Runs until an instruction jumps to itself, N instructions have run (default\n"
  "1000000), a stop code above 99 ends the run, or PC reaches ADDR for the Nth\n"
  "time (default 1). Exit status: 0 done, 1 stop code above 99, 2 bad arguments,\n"
  "3 --until address not reached.\n";

}  // namespace

int main(int argc, char **argv)
{
  hc12run_options options;
  std::string error;
  if (!hc12run_parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    fprintf(stderr, "hc12run: %s\n%s", error.c_str(), usage);
    return 2;
  }
  hc12run_machine machine = hc12run_make_machine(options.model);
  cl_m68hc12 &uc = *machine.uc;
  uc.init();
  if (!hc12run_prepare(uc, options, error)) {
    fprintf(stderr, "hc12run: %s\n%s", error.c_str(), usage);
    return 2;
  }
  const hc12run_result result = hc12run_execute(uc, options.limits);
  fputs(hc12run_report(uc, result, options).c_str(), stdout);
  return hc12run_exit_status(result, options);
}
