// Instructions per second of the HC12 core through the path hc12run runs:
// do_instruction on the controller without hardware, over an assembled loop
// of NOPs, a counted loop primitive and a branch.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/hc12run/run.h"

// Arguments: the loop image (default: the one the build assembles) and the
// number of instructions (default 50000000).
int main(int argc, char **argv)
{
  const char *loop = argc > 1 ? argv[1] : DA660_BENCH_LOOP;
  const uint64_t count = argc > 2 ? strtoull(argv[2], nullptr, 0) : 50000000;
  hc12run_controller uc;
  hc12run_options options;
  std::string error;
  if (!hc12run_setup(uc, { "--load", std::string(loop) + "@0x4000", "--pc", "0x4000" }, options, error)) {
    fprintf(stderr, "hc12_bench: %s\n", error.c_str());
    return 2;
  }
  options.limits.max_instructions = count;
  auto start = std::chrono::steady_clock::now();
  hc12run_result r = hc12run_execute(uc, options.limits);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (r.end != hc12run_end::limit) {
    fprintf(stderr, "hc12_bench: the loop ended early (stop %d at 0x%04x)\n", r.stop, unsigned(uc.PC));
    return 1;
  }
  printf("hc12 do_instruction: %.1f million instructions per second (%llu instructions, %llu cycles)\n",
         double(r.instructions) / took.count() / 1e6, (unsigned long long)r.instructions,
         (unsigned long long)r.cycles);
  return 0;
}
