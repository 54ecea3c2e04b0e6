/*
 * Loads the list of firmware images, decides which of them can be run and checks what was asked
 * for at start-up. For each entry, read_firmware_registry reads the file, resolves its address and
 * tests completeness, and only then compares the digest. The result feeds initial_image_entry,
 * which checks the chosen image together with the bytes from read_storage_fixture. Nothing is kept
 * between calls.
 */
#include "emulator/registry.h"

#include <cmath>
#include <stdexcept>

#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr std::uint64_t image_end = 0x10000;
constexpr std::uint64_t boot_code = 0xF7A0;
constexpr std::uint64_t highest_address = 0xFFFFFFFF;

}  // namespace

bool image_is_complete(const std::vector<std::uint8_t>& bytes, std::uint64_t base)
{
  // This test must come first: it guarantees at least 0x10000 - 0xF7A0 = 2144 bytes, which keeps
  // the indexes below in range. An image at 0x8000 must have 32768 bytes, and its boot code is at
  // index 0x77A0.
  if (base > boot_code || base + bytes.size() != image_end)
    return false;
  const std::size_t n = bytes.size();
  return bytes[n - 2] == 0xF8 && bytes[n - 1] == 0x00 && bytes[boot_code - base] == 0x06;
}

std::optional<std::uint32_t> registry_base_address(const json& entry)
{
  const json& value = entry.at("base_address");
  // Asked before is_number_integer, which is also true for unsigned values; reading a very large
  // one as signed would turn it negative.
  if (value.is_number_unsigned()) {
    const auto base = value.get<std::uint64_t>();
    if (base > highest_address)
      return std::nullopt;
    return static_cast<std::uint32_t>(base);
  }
  if (value.is_number_integer()) {
    const auto base = value.get<std::int64_t>();
    if (base < 0 || static_cast<std::uint64_t>(base) > highest_address)
      return std::nullopt;
    return static_cast<std::uint32_t>(base);
  }
  if (value.is_number_float()) {
    const double base = std::trunc(value.get<double>());
    // Written as a negated range so that NaN fails as well. 65535.9 passes as 65535, and -0.5
    // truncates to zero and passes as 0.
    if (!(base >= 0.0 && base <= static_cast<double>(highest_address)))
      return std::nullopt;
    return static_cast<std::uint32_t>(base);
  }
  // A boolean reads as 0 or 1; anything else throws the library's type error.
  return value.get<std::uint32_t>();
}

FirmwareRegistry read_firmware_registry(const std::filesystem::path& root)
{
  // Not const, because operator[] must be able to add a null member when "images" is absent.
  json document = json::parse(read_file_bytes(root / "firmware" / "registry.json"));
  // Absent or null: no images; an object's member values count as entries.
  const json images = document["images"];
  FirmwareRegistry result;
  for (const json& entry : images) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(root / entry.at("file").get<std::string>());
    const std::optional<std::uint32_t> base = registry_base_address(entry);
    // Skipped before the digest is looked at, so a wrong hash on an incomplete image does not stop
    // start-up, while on a complete one it does.
    if (!base || !image_is_complete(bytes, *base))
      continue;
    const auto digest = entry.find("sha256");
    if (digest == entry.end() || !digest->is_string() ||
        digest->get_ref<const std::string&>() != sha256_text(bytes.data(), bytes.data() + bytes.size()))
      throw std::runtime_error("Registered BIN hash mismatch");
    const std::string id = entry.at("id").get<std::string>();
    std::string label = entry.at("label").get<std::string>() + " \u00B7 " + entry.at("variant").get<std::string>();
    result.registry[id] = entry;
    result.image_list.push_back({{"id", entry.at("id")}, {"label", std::move(label)}});
  }
  return result;
}

std::vector<std::uint8_t> read_storage_fixture(const std::string& file)
{
  if (file.empty())
    return {};
  return read_file_bytes(file);
}

// The returned pointer refers into the given registry, so the caller must use it before moving or
// changing that registry.
const json* initial_image_entry(const FirmwareRegistry& registry, const std::string& image,
                                const std::vector<std::uint8_t>& storage)
{
  if (image.empty()) {
    require(storage.empty(), "Choose --image with --storage");
    return nullptr;
  }
  require(registry.registry.contains(image), "Initial image must have complete boot code");
  require(storage.empty() || storage.size() == storage_fixture_size, "Storage fixture must contain 512 bytes");
  return &registry.registry.at(image);
}
