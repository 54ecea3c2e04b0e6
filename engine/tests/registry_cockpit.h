// Cockpits on the built firmware registry: the build folder is their root,
// firmware/registry.json lists the images. Crafted images go into a
// temporary root of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cockpit.h"
#include "framework/memory.h"
#include "mcu/peripheral_block.h"
#include "vehicle/helpers.h"

namespace cockpit_test {

inline std::filesystem::path build_root()
{
  const char* dir = std::getenv("DA660_BINARY_DIR");
  if (dir == nullptr)
    throw std::runtime_error("DA660_BINARY_DIR is not set");
  return dir;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path)
{
  return read_file_bytes(path);
}

inline nlohmann::json registry()
{
  const auto bytes = file_bytes(build_root() / "firmware/registry.json");
  return nlohmann::json::parse(bytes.begin(), bytes.end()).at("images");
}

inline nlohmann::json registry_entry(const std::string& id)
{
  for (const auto& entry : registry())
    if (entry.at("id") == id)
      return entry;
  throw std::runtime_error("no registered image " + id);
}

inline std::vector<std::uint8_t> registered_image(const std::string& id)
{
  return file_bytes(build_root() / registry_entry(id).at("file").get<std::string>());
}

// The requests of the engine's serial log, in order.
inline std::vector<std::string> logged_requests(const NativeEngine& engine)
{
  std::vector<std::string> requests;
  for (const auto& exchange : engine.serial_log)
    requests.push_back(exchange.at("request").get<std::string>());
  return requests;
}

inline std::vector<std::uint8_t> storage_of(const NativeEngine& engine)
{
  std::vector<std::uint8_t> bytes(512);
  for (std::uint32_t cell = 0; cell < bytes.size(); cell++)
    bytes[cell] = std::uint8_t(engine.hw->eeprom->get(cell));
  return bytes;
}

inline std::string digest_of(const std::vector<std::uint8_t>& bytes)
{
  return sha256_text(bytes.data(), bytes.data() + bytes.size());
}

// A temporary folder for crafted images, removed at the end.
class crafted_root {
 public:
  crafted_root()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "cockpit-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~crafted_root() { std::filesystem::remove_all(path_); }
  crafted_root(const crafted_root&) = delete;
  crafted_root& operator=(const crafted_root&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the bytes as `name` and returns a registry entry for them with
  // their own digest.
  nlohmann::json entry(const std::string& id, const std::string& name, const std::vector<std::uint8_t>& bytes,
                       nlohmann::json base_address = 0) const
  {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return {{"id", id}, {"file", name}, {"base_address", base_address}, {"sha256", digest_of(bytes)}};
  }

 private:
  std::filesystem::path path_;
};

// The exception text of what throws, "" when it does not throw.
template <class F>
std::string error_of(F&& f)
{
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace cockpit_test
