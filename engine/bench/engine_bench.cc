// Speed of the cockpit: the wall time of a key-on with the storage
// initializer run and of a diagnostic entry, then one engine idling on its
// plant for N simulated seconds on the fast path (or the reference path on
// request). A benchmark, not a test.
//
//   engine_bench [image] [seconds] [reference]
//
// image is a registered image id (from the build tree's firmware registry)
// or the path of a 64 KB image file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cockpit.h"
#include "mcu/peripheral_block.h"
#include "vehicle/helpers.h"

namespace {

using nlohmann::json;

constexpr double bus_hz = 16e6;
constexpr std::int32_t slice = 200000;  // one cockpit step
constexpr int start_steps = 100;
constexpr int entry_steps = 240;

std::filesystem::path build_root()
{
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The registry entry of an id, or an entry made for an image file.
json entry_of(const std::string& name)
{
  if (std::filesystem::exists(name)) {
    const auto bytes = read_file_bytes(name);
    return {{"id", name},
            {"file", std::filesystem::absolute(name).string()},
            {"base_address", 0},
            {"sha256", sha256_text(bytes.data(), bytes.data() + bytes.size())}};
  }
  const auto text = read_file_bytes(build_root() / "firmware/registry.json");
  const json registry = json::parse(text.begin(), text.end());
  for (const json& entry : registry.at("images"))
    if (entry.at("id") == name)
      return entry;
  throw std::runtime_error("no registered image " + name);
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int run(int argc, char** argv)
{
  const std::string name = argc > 1 ? argv[1] : "da660-5vk-1x-2008";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const bool reference = argc > 3 && std::string(argv[3]) == "reference";
  if (seconds <= 0)
    throw std::runtime_error("seconds must be positive");

  NativeCockpit cockpit(build_root());
  cockpit.reference_stepping = reference;
  cockpit.select_image(entry_of(name));

  auto t0 = std::chrono::steady_clock::now();
  cockpit.power(true);
  const double key_on_wall = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  cockpit.set_diagnostic_mode(true);
  int steps = 0;
  for (; steps < entry_steps && cockpit.meter.mode != "diagnostic"; steps++)
    cockpit.step();
  if (cockpit.meter.mode != "diagnostic")
    throw std::runtime_error("no diagnostic menu within 240 steps");
  const double entry_wall = seconds_since(t0);
  cockpit.set_diagnostic_mode(false);

  if (cockpit.authentication == "Key rejected")
    throw std::runtime_error("the key was rejected");
  cockpit.start();
  for (int i = 0; i < start_steps && !cockpit.rotating; i++)
    cockpit.step();
  if (!cockpit.rotating)
    throw std::runtime_error("the engine did not start");

  NativeEngine& engine = *cockpit.engine;
  const std::uint64_t cycles0 = engine.hw->bus_cycles;
  const std::uint64_t events0 = engine.event_count;
  const std::uint64_t target = cycles0 + std::uint64_t(seconds * bus_hz);
  std::uint64_t instructions = 0;
  t0 = std::chrono::steady_clock::now();
  while (engine.hw->bus_cycles < target) {
    engine.run_instructions(slice);
    instructions += slice;
  }
  const double wall = seconds_since(t0);
  const double cycles = double(engine.hw->bus_cycles - cycles0);
  const double events = double(engine.event_count - events0);

  std::printf("image %s, %s path\n", name.c_str(), reference ? "reference" : "fast");
  std::printf("key-on with the storage initializer:  %.3f s\n", key_on_wall);
  std::printf("diagnostic entry (%d steps):          %.3f s\n", steps, entry_wall);
  std::printf("%.2f simulated s idle at %.0f rpm in %.3f s\n", cycles / bus_hz, cockpit.plant.rpm(), wall);
  std::printf("simulated seconds per wall second: %.2f\n", cycles / bus_hz / wall);
  std::printf("bus cycles per second:             %.0f\n", cycles / wall);
  std::printf("instructions per second:           %.0f\n", double(instructions) / wall);
  std::printf("events per second (wall):          %.0f (%.0f per simulated second)\n", events / wall,
              events / (cycles / bus_hz));
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: %s\n", e.what());
    return 1;
  }
}
