// The emulator's start-up around a stand-in runtime that reads the registry and
// checks the initial image and storage fixture as the runtime does, and shows
// them as its state. It notes when it is made and destroyed in the file named
// by CORVALA_PROBE_LOG.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "emulator/entry.h"
#include "emulator/registry.h"

using nlohmann::json;

namespace {

void note(const char* what)
{
  if (const char* log = std::getenv("CORVALA_PROBE_LOG"))
    std::ofstream(log, std::ios::app) << what << "\n";
}

struct ProbeRuntime : CorvalaRuntime
{
  json state;
  ProbeRuntime(const std::filesystem::path& root, const std::string& image, const std::vector<std::uint8_t>& storage)
  {
    const FirmwareRegistry registry = read_firmware_registry(root);
    const json* selected = initial_image_entry(registry, image, storage);
    state = {{"images", registry.image_list}, {"image", selected ? selected->at("id") : json()}, {"storage", storage.size()}};
    note("made");
  }
  ~ProbeRuntime() override { note("destroyed"); }
  RuntimeAccess access() override
  {
    return {[this] { return state; }, [](json) -> json { throw std::invalid_argument("Key is off"); }};
  }
};

}  // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int code = run_corvala(
      arguments,
      [](const std::filesystem::path& root, const std::string& image, std::vector<std::uint8_t> storage) {
        return std::make_unique<ProbeRuntime>(root, image, storage);
      },
      std::cout, std::cerr);
  note("returned");
  return code;
}
