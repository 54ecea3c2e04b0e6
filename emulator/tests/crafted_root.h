// Crafted root folders for the registry and start-up tests: images with and
// without boot code, a registry text, entries written member by member.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "vehicle/helpers.h"

namespace crafted {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// The whole file as text; empty when it cannot be read.
inline std::string file_text(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Boot code and reset vector placed for an image loaded at base.
inline Bytes bootable(std::size_t size, std::uint32_t base)
{
  Bytes bytes(size, 0x00);
  bytes[0xF7A0 - base] = 0x06;
  bytes[size - 2] = 0xF8;
  bytes[size - 1] = 0x00;
  return bytes;
}

inline std::string digest(const Bytes& bytes) { return sha256_text(bytes.data(), bytes.data() + bytes.size()); }

inline std::string upper(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The images every crafted root holds.
struct Images
{
  Bytes full = bootable(0x10000, 0);       // complete at base 0
  Bytes half = bootable(0x8000, 0x8000);   // complete at base 0x8000
  Bytes top = Bytes(0x800, 0x00);          // ends with the reset vector, loaded at 0xF800
  Bytes no_boot = bootable(0x10000, 0);
  Bytes no_vector = bootable(0x10000, 0);
  Images()
  {
    top[0x7FE] = 0xF8;
    no_boot[0xF7A0] = 0x07;
    no_vector[0xFFFE] = 0xF9;
  }
};

inline const Images images;

// A root folder of its own with the images and a registry text.
struct CraftedRoot
{
  fs::path path;
  explicit CraftedRoot(const std::string* registry)
  {
    std::string t = (fs::temp_directory_path() / "registryXXXXXX").string();
    if (mkdtemp(t.data()))
      path = t;
    fs::create_directories(path / "firmware");
    write("full.bin", images.full);
    write("half.bin", images.half);
    write("top.bin", images.top);
    write("no_boot.bin", images.no_boot);
    write("no_vector.bin", images.no_vector);
    if (registry)
      write("firmware/registry.json", Bytes(registry->begin(), registry->end()));
  }
  ~CraftedRoot()
  {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  void write(const std::string& name, const Bytes& bytes) const
  {
    std::ofstream out(path / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// One registry entry as JSON text; members given as raw JSON, "" leaves one out.
inline std::string entry(const std::string& id, const std::string& file, const std::string& base, const std::string& sha,
                  const std::string& label = "\"L\"", const std::string& variant = "\"V\"")
{
  std::string text = "{";
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty())
      return;
    if (text.size() > 1)
      text += ",";
    text += std::string("\"") + key + "\":" + value;
  };
  add("id", id.empty() ? "" : "\"" + id + "\"");
  add("label", label);
  add("variant", variant);
  add("file", file.empty() ? "" : "\"" + file + "\"");
  add("base_address", base);
  add("sha256", sha.empty() ? "" : "\"" + sha + "\"");
  return text + "}";
}

inline std::string registry_of(const std::vector<std::string>& entries)
{
  std::string text = "{\"images\":[";
  for (std::size_t i = 0; i < entries.size(); ++i)
    text += (i ? "," : "") + entries[i];
  return text + "]}";
}

inline const std::string full_sha = digest(images.full);
inline const std::string half_sha = digest(images.half);
inline const std::string wrong_sha = std::string(64, '0');

}  // namespace crafted
