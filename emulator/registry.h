// The firmware registry under the root folder, the admission of its images and
// the storage fixture.
//
// "firmware/registry.json" holds {"images": [entry, ...]}; an entry names an
// image file relative to the root, the MCU address of its first byte, its
// SHA-256 and its display texts. An image is admitted when it is complete: it
// ends at 0xFFFF, its reset vector is 0xF800 and its boot code starts with 0x06
// at 0xF7A0. Incomplete entries are skipped without a word.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Size of a storage fixture: the cells of the external serial storage.
inline constexpr std::size_t storage_fixture_size = 512;

struct FirmwareRegistry
{
  nlohmann::json registry = nlohmann::json::object();  // admitted id -> copy of its whole entry
  nlohmann::json image_list = nlohmann::json::array(); // {"id", "label"} per admitted entry, in order
};

// An image of these bytes loaded at base is complete.
bool image_is_complete(const std::vector<std::uint8_t>& bytes, std::uint64_t base);

// The entry's "base_address" as an unsigned 32-bit address: integers as they are,
// a fraction truncated toward zero, a boolean as 0 or 1. Empty when the value is
// negative or above 0xFFFFFFFF after truncation (such an entry is incomplete).
// Another type throws the JSON library's type error, a missing key its
// out-of-range error.
std::optional<std::uint32_t> registry_base_address(const nlohmann::json& entry);

// Reads root/firmware/registry.json and every image it names, and admits the
// complete ones. Throws the error of read_file_bytes, the JSON library's errors,
// or std::runtime_error "Registered BIN hash mismatch" for a complete image whose
// "sha256" is not the digest of its bytes.
FirmwareRegistry read_firmware_registry(const std::filesystem::path& root);

// The storage fixture file's whole content; empty when no file is named. Throws
// the error of read_file_bytes.
std::vector<std::uint8_t> read_storage_fixture(const std::string& file);

// The registry entry the runtime selects at start, or null when no initial image
// was asked for, after the checks of the initial image and the fixture:
// std::invalid_argument "Initial image must have complete boot code",
// "Storage fixture must contain 512 bytes" or "Choose --image with --storage".
const nlohmann::json* initial_image_entry(const FirmwareRegistry& registry, const std::string& image,
                                          const std::vector<std::uint8_t>& storage);
