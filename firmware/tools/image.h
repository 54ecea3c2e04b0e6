// The fixed layout facts every image must satisfy, the 64 KB image built from
// the linker's raw output, and the SHA-256 text of a byte range.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vehicle/firmware_layout.h"

inline constexpr std::size_t image_size = 0x10000;

// The layout whose entry is given as hexadecimal text ("5000", "4800"); throws
// std::runtime_error for any other.
const firmware_layout& layout_for_entry(std::string_view entry_hex);

// Every fixed byte that differs, one text per byte; empty when all hold.
std::vector<std::string> check_fixed_bytes(std::span<const std::uint8_t> image,
                                           const firmware_layout& layout, std::uint8_t option);

// The 64 KB image: RAM and registers 0x0000-0x17FF zero, erased flash 0xFF,
// then the raw bytes at raw_base. The raw bytes must end at 0xFFFF.
std::vector<std::uint8_t> full_image(std::span<const std::uint8_t> raw, std::uint32_t raw_base);

// The bytes [first, end) of the image as Intel HEX: data records of 16 bytes
// (the last one shorter) with 16-bit addresses, no extended-address record,
// then the end record. end must not exceed 0x10000.
std::string intel_hex_text(std::span<const std::uint8_t> image, std::uint32_t first, std::uint32_t end);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
