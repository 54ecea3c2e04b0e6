// Simulated bus cycles per wall-clock second of the DA660 controller on the
// assembled benchmark loop (da660_bench_loop.s, run from the flash window):
// without any fixture, and with the PT1 crank train running on the fast
// (batched) path and on the reference (cycle-by-cycle) path. Real time is
// 16,000,000 bus cycles per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "tools/hc12run/run.h"

namespace {

constexpr double real_time_cycles_per_second = 16e6;

struct bench_case
{
  const char *name;
  std::vector<std::string> args;  // after the loop's load and PC
  uint64_t instructions;
};

// Runs one case; false when the loop did not run its instructions.
bool run_case(const char *loop, const bench_case &c)
{
  hc12run_machine machine = hc12run_make_machine(hc12run_model::da660);
  std::vector<std::string> args = { "--model", "da660", "--load", std::string(loop) + "@0x4000", "--pc",
                                    "0x4000" };
  args.insert(args.end(), c.args.begin(), c.args.end());
  hc12run_options options;
  std::string error;
  if (!hc12run_setup(*machine.uc, args, options, error)) {
    fprintf(stderr, "da660_bench: %s\n", error.c_str());
    return false;
  }
  options.limits.max_instructions = c.instructions;
  xt_boot_hw &hw = *static_cast<xt_cpu *>(machine.uc)->peripherals;
  const uint64_t cycles_before = hw.bus_cycles;
  const auto start = std::chrono::steady_clock::now();
  const hc12run_result r = hc12run_execute(*machine.uc, options.limits);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (r.end != hc12run_end::limit) {
    fprintf(stderr, "da660_bench: %s: the loop ended early (stop %d at 0x%04x)\n", c.name, r.stop,
            unsigned(machine.uc->PC));
    return false;
  }
  const double cycles = double(hw.bus_cycles - cycles_before);
  const double per_second = cycles / took.count();
  printf("%-34s %8.1f million bus cycles/s  (%.1f x real time; %llu instructions, %.0f cycles, %llu PT1 "
         "pulses)\n",
         c.name, per_second / 1e6, per_second / real_time_cycles_per_second,
         (unsigned long long)r.instructions, cycles, (unsigned long long)hw.pt1_pulse_count);
  return true;
}

}  // namespace

// Arguments: the number of instructions of the fast runs (default 20000000;
// the reference run takes a tenth) and the loop image (default: the one the
// build assembles).
int main(int argc, char **argv)
{
  const uint64_t count = argc > 1 ? strtoull(argv[1], nullptr, 0) : 20000000;
  const char *loop = argc > 2 ? argv[2] : DA660_BENCH_LOOP;
  const std::vector<std::string> pt1_train = { "--fixture", "37=1", "--fixture", "24=1" };
  std::vector<std::string> pt1_reference = pt1_train;
  pt1_reference.insert(pt1_reference.begin(), "--reference");
  const bench_case cases[] = {
    { "no fixture, one advance per step", {}, count },
    { "PT1 train, fast path", pt1_train, count },
    { "PT1 train, reference path", pt1_reference, count / 10 },
  };
  for (const bench_case &c : cases)
    if (!run_case(loop, c))
      return 1;
  return 0;
}
