// Speed of one engine idling on its plant: an immobiliser-off image powered
// on as key-on does it, started, then N simulated seconds of idle on the
// fast path (or the reference path on request). A benchmark, not a test.
//
//   engine_bench [image] [seconds] [reference]
//
// image is a registered image id (found in the build tree's firmware folder)
// or the path of a 64 KB image file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "firmware/tests/bench.h"

namespace {

constexpr double bus_hz = 16e6;
constexpr std::int32_t slice = 200000;  // one cockpit step
constexpr int start_slices = 100;

std::filesystem::path image_path(const std::string& name)
{
  if (std::filesystem::exists(name))
    return name;
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return bin.parent_path() / "firmware" / (name + ".bin");
}

std::vector<std::uint8_t> read_image(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const firmware_layout& layout_of(const std::vector<std::uint8_t>& image)
{
  for (const firmware_layout& layout : firmware_layouts)
    if (image.at(0xF7A1) == layout.entry >> 8 && image.at(0xF7A2) == 0)
      return layout;
  throw std::runtime_error("not an image of either layout");
}

int run(int argc, char** argv)
{
  const std::string name = argc > 1 ? argv[1] : "da660-5vk-1x-2008";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const bool reference = argc > 3 && std::string(argv[3]) == "reference";
  if (seconds <= 0)
    throw std::runtime_error("seconds must be positive");

  firmware_bench bench(read_image(image_path(name)));
  const firmware_layout& layout = layout_of(bench.image);
  if (bench.image.at(layout.option_byte) != 0x80)
    throw std::runtime_error("an immobiliser-off image is needed");
  bench.reference_stepping = reference;
  bench.key_on(bench.run_storage_initializer(layout));
  bench.run_to(layout.reviewed_entry, 1000, 2000000);
  bench.connect_vehicle(true);
  // From here on the events go to the engine alone, as in the emulator.
  NativeEngine& engine = bench.engine;
  bench.hw->event_sink = [&engine](const char* kind, unsigned channel, unsigned value, unsigned long long cycle,
                                   unsigned pc) { engine_event_sink(engine, kind, channel, value, cycle, pc); };
  bench.start();
  for (int i = 0; i < start_slices && !bench.cockpit.rotating; i++)
    engine.run_instructions(slice);
  if (!bench.cockpit.rotating)
    throw std::runtime_error("the engine did not start");

  const std::uint64_t cycles0 = bench.hw->bus_cycles;
  const std::uint64_t events0 = engine.event_count;
  const std::uint64_t target = cycles0 + std::uint64_t(seconds * bus_hz);
  std::uint64_t instructions = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (bench.hw->bus_cycles < target) {
    engine.run_instructions(slice);
    instructions += slice;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cycles = double(bench.hw->bus_cycles - cycles0);
  const double events = double(engine.event_count - events0);

  std::printf("image %s, %s path, %.2f simulated s idle at %.0f rpm in %.3f s\n", name.c_str(),
              reference ? "reference" : "fast", cycles / bus_hz, bench.cockpit.plant.rpm(), wall);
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
