// Bus cycles per second of the DA660 controller over the benchmark loop,
// run from the flash window so that every fetch passes the peripheral
// block's hook. Two drivers: the framework's step (do_instruction, as
// hc12run runs it) and the engine's bulk step (begin, run, finish, interrupt
// selection, called one by one); each with no fixture active and with the
// PT1 pulse train running continuously.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "tools/hc12run/run.h"

namespace {

// One step as the engine's execute loop makes it, on the DA660 controller
// itself, whose step operations are final.
int bulk_step(xt_cpu &uc)
{
  if (uc.state != stGO) {
    uc.finish_instruction();
    return uc.select_interrupt();
  }
  uc.begin_instruction();
  uc.instPC = uc.PC;
  int r = uc.run_instruction();
  if (r == resINV_INST)
    uc.PC = uc.instPC;
  uc.finish_instruction();
  if (r == resGO || r == resNOT_DONE)
    if (int i = uc.select_interrupt())
      r = i;
  return r;
}

// The timed loops, apart so that a profiler can count them alone.
__attribute__((noinline)) int run_loop_bulk(xt_cpu &uc, uint64_t count)
{
  int stop = resGO;
  for (uint64_t i = 0; i < count && (stop == resGO || stop == resNOT_DONE); i++)
    stop = bulk_step(uc);
  return stop;
}

__attribute__((noinline)) int run_loop_step(cl_m68hc12 &uc, uint64_t count)
{
  int stop = resGO;
  for (uint64_t i = 0; i < count && (stop == resGO || stop == resNOT_DONE); i++)
    stop = uc.do_instruction();
  return stop;
}

struct case_result
{
  double seconds;
  uint64_t cycles;
  int stop;
};

case_result run_case(bool bulk, bool pt1, const char *loop, uint64_t count)
{
  hc12run_machine m = hc12run_make_machine(hc12run_model::da660);
  cl_m68hc12 &uc = *m.uc;
  // COPCTL 0 before the run: the loop never services the watchdog.
  std::vector<std::string> args = { "--model", "da660", "--load", std::string(loop) + "@0x4000",
                                    "--pc",    "0x4000", "--write", "0x3C=0" };
  if (pt1)
    for (const char *f : { "37=1", "24=1" })
      args.insert(args.end(), { "--fixture", f });
  hc12run_options options;
  std::string error;
  if (!hc12run_setup(uc, args, options, error)) {
    fprintf(stderr, "da660_step_bench: %s\n", error.c_str());
    exit(2);
  }
  xt_boot_hw *block = static_cast<xt_cpu &>(uc).peripherals;
  const uint64_t before = block->bus_cycles;
  auto start = std::chrono::steady_clock::now();
  const int stop = bulk ? run_loop_bulk(static_cast<xt_cpu &>(uc), count) : run_loop_step(uc, count);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return { took.count(), block->bus_cycles - before, stop };
}

}  // namespace

// Arguments: the loop image (default: the one the build assembles), the
// number of instructions per case (default 50000000) and, to run one case
// only, its name: step, step-pt1, bulk or bulk-pt1.
int main(int argc, char **argv)
{
  const char *loop = argc > 1 ? argv[1] : DA660_BENCH_LOOP;
  const uint64_t count = argc > 2 ? strtoull(argv[2], nullptr, 0) : 50000000;
  const std::string only = argc > 3 ? argv[3] : "";
  int status = 0;
  for (bool bulk : { false, true })
    for (bool pt1 : { false, true }) {
      const std::string name = std::string(bulk ? "bulk" : "step") + (pt1 ? "-pt1" : "");
      if (!only.empty() && only != name)
        continue;
      const case_result r = run_case(bulk, pt1, loop, count);
      if (r.stop != resGO) {
        fprintf(stderr, "da660_step_bench: the loop stopped with %d\n", r.stop);
        status = 1;
      }
      printf("da660 %-14s %-11s %7.1f million bus cycles per second (%llu cycles)\n",
             bulk ? "bulk step" : "do_instruction", pt1 ? "PT1 running" : "no fixture",
             double(r.cycles) / r.seconds / 1e6, (unsigned long long)r.cycles);
    }
  return status;
}
