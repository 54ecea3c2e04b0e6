// Speed of the validation scenarios: the five built images run in this
// process as validate runs them (without the self-tests and the report), on
// the fast path or, with the argument reference, the exact one; with the
// argument full in full mode. A benchmark, not a test.
//
//   validate_bench [reference] [full]
//
// Prints the wall-clock seconds of the whole run, the simulated seconds of
// every engine it powered (their bus cycles / 1.6e7, counted as the engines
// go), the ratio of the two, and the pooled ratio of the fifteen throttle
// passes (their simulated seconds over their wall seconds).
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/host.h"
#include "validate/entry.h"
#include "validate/scenario.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr double bus_hz = 1.6e7;

int run(int argc, char** argv)
{
  bool reference = false;
  bool full = false;
  for (int i = 1; i < argc; i++) {
    reference = reference || std::string(argv[i]) == "reference";
    full = full || std::string(argv[i]) == "full";
  }
  // The build tree: the programs' folder is its bin/.
  const std::filesystem::path root = std::filesystem::path(executable_path()).parent_path().parent_path();
  const json registry = json::parse(read_file_bytes(root / "firmware" / "registry.json"));

  ScenarioTotals totals;
  int images = 0;
  double pass_simulated = 0.0;
  double pass_wall = 0.0;
  int passes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const json& entry : registry_images(registry)) {
    if (!image_ends_with_reset_vector(read_file_bytes(root / entry.at("file").get<std::string>())))
      continue;
    const json result = image_scenario_counted(root, entry, reference, full, totals);
    for (const json& pass : result.at("performance")) {
      pass_simulated += pass.at("simulated_seconds").get<double>();
      pass_wall += pass.at("wall_seconds").get<double>();
      passes++;
    }
    images++;
  }
  const double wall =
    double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
    1e9;
  const double simulated = double(totals.bus_cycles) / bus_hz;

  std::printf("validate scenarios, %s path%s: %d images\n", reference ? "reference" : "fast", full ? ", full mode" : "",
              images);
  std::printf("  wall seconds       %.3f\n", wall);
  std::printf("  simulated seconds  %.3f\n", simulated);
  std::printf("  ratio              %.3f\n", wall > 0 ? simulated / wall : 0.0);
  std::printf("  pooled ratio of %d throttle passes  %.3f\n", passes, pass_wall > 0 ? pass_simulated / pass_wall : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "validate_bench: %s\n", e.what());
    return 1;
  }
}
