// Corvala: the real-time emulator behind its loopback HTTP server.
#include <iostream>

#include "emulator/entry.h"
#include "emulator/runtime.h"

namespace {

// Holds the runtime by value, so destroying this object runs the NativeRuntime destructor, which
// stops and joins the worker.
struct CorvalaNativeRuntime final : CorvalaRuntime
{
  NativeRuntime runtime;
  CorvalaNativeRuntime(const std::filesystem::path& root, const std::string& image, std::vector<std::uint8_t> storage)
      : runtime(root, image, std::move(storage))
  {
  }
  RuntimeAccess access() override
  {
    // Both functions capture this object's address, so copies of them must not be called once it
    // is destroyed.
    return {[this] { return runtime.state(); },
            [this](nlohmann::json request) { return runtime.submit(std::move(request)); }};
  }
};

}  // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The factory only builds the runtime; run_corvala decides when to call it and owns the result.
  return run_corvala(
      arguments,
      [](const std::filesystem::path& root, const std::string& image, std::vector<std::uint8_t> storage) {
        return std::make_unique<CorvalaNativeRuntime>(root, image, std::move(storage));
      },
      std::cout, std::cerr);
}
