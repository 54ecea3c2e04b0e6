// Processor time of the emulator's runtime: the engine idling in real time
// (throttle 0, neutral), the runtime paused with the key off, and the engine
// running unpaced, steps back to back. A benchmark, not a test.
//
//   corvala_bench [image] [seconds]
//
// The registry is the one beside the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "emulator/runtime.h"

using nlohmann::json;

namespace {

double cpu_seconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall_seconds()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double simulated_seconds(NativeRuntime& runtime)
{
  const json state = runtime.state();
  return state.contains("counts") ? state["counts"]["bus_cycles"].get<double>() / bus_clock_hz : 0.0;
}

void start_idling(NativeRuntime& runtime)
{
  runtime.submit({{"action", "key"}, {"enabled", true}});
  runtime.submit({{"action", "start"}});
  for (int n = 0; n < 200 && !runtime.state().at("bike").at("rotating").get<bool>(); ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!runtime.state().at("bike").at("rotating").get<bool>())
    throw std::runtime_error("the engine did not start");
}

// Simulated seconds and processor seconds over the given wall time.
struct Span {
  double simulated, cpu, wall;
};

Span measure(NativeRuntime& runtime, double seconds)
{
  const double sim0 = simulated_seconds(runtime), cpu0 = cpu_seconds(), wall0 = wall_seconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return {simulated_seconds(runtime) - sim0, cpu_seconds() - cpu0, wall_seconds() - wall0};
}

int run(int argc, char** argv)
{
  const std::string image = argc > 1 ? argv[1] : "da660-2c1-10";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  if (seconds <= 0)
    throw std::runtime_error("seconds must be positive");
  const std::filesystem::path root = std::filesystem::read_symlink("/proc/self/exe").parent_path();

  {
    NativeRuntime runtime(root, image, {});
    const Span idle = measure(runtime, seconds);
    std::printf("paused, key off: %.4f CPU s per wall s\n", idle.cpu / idle.wall);
    start_idling(runtime);
    const Span paced = measure(runtime, seconds);
    std::printf("idling in real time: %.4f CPU s per simulated s, realtime_ratio %.4f\n",
                paced.cpu / paced.simulated, runtime.state().at("runtime").at("realtime_ratio").get<double>());
  }
  RuntimeSeams seams;
  seams.unpaced = true;
  NativeRuntime runtime(root, image, {}, seams);
  start_idling(runtime);
  const Span unpaced = measure(runtime, seconds);
  std::printf("unpaced: %.3f simulated s per wall s (paced CPU target about %.4f)\n",
              unpaced.simulated / unpaced.wall, unpaced.wall / unpaced.simulated);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "corvala_bench: %s\n", failure.what());
    return 1;
  }
}
