// The emulator program from its command line to the end of serving.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/http.h"

// What start-up needs of the runtime. It is made once the settings, the token
// and the storage fixture are known, before the port is bound; destroying it
// stops its worker.
struct CorvalaRuntime
{
  virtual ~CorvalaRuntime() = default;
  // The state and submission the handlers use; valid while the object lives.
  virtual RuntimeAccess access() = 0;
};

using RuntimeFactory = std::function<std::unique_ptr<CorvalaRuntime>(
    const std::filesystem::path& root, const std::string& image, std::vector<std::uint8_t> storage)>;

// Start-up, serving on the calling thread until the server stops, teardown.
// The banner goes to out; a start-up failure is one line on err, after
// everything already built was destroyed, and gives 1; otherwise 0.
int run_corvala(const std::vector<std::string>& arguments, const RuntimeFactory& make_runtime, std::ostream& out,
                std::ostream& err);
