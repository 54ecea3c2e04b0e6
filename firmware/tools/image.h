// The fixed layout facts every image must satisfy, the 64 KB image built from
// the linker's raw output, and the SHA-256 text of a byte range.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t image_size = 0x10000;

struct firmware_layout {
  std::uint16_t entry;           // application entry, also the layout's name
  std::uint16_t option_byte;     // immobiliser option byte
  std::uint16_t reviewed_entry;  // head of the background loop
  std::uint16_t initializer;     // storage initializer (20 bytes)
  std::array<std::uint16_t, 5> routines;
};

inline constexpr std::array<firmware_layout, 2> firmware_layouts{{
    {0x5000, 0x4E7D, 0x538B, 0x5843, {0x5857, 0x5A13, 0x5C05, 0x5D4D, 0x5D77}},
    {0x4800, 0x4619, 0x4BC5, 0x5019, {0x502D, 0x5114, 0x5309, 0x5454, 0x5481}},
}};

// The layout whose entry is given as hexadecimal text ("5000", "4800"); throws
// std::runtime_error for any other.
const firmware_layout& layout_for_entry(std::string_view entry_hex);

// Five extended calls of the routines, "set interrupt mask", then a jump to the
// jump itself (the closing loop at initializer + 17).
std::array<std::uint8_t, 20> initializer_bytes(const firmware_layout& layout);

// Every fixed byte that differs, one text per byte; empty when all hold.
std::vector<std::string> check_fixed_bytes(std::span<const std::uint8_t> image,
                                           const firmware_layout& layout, std::uint8_t option);

// The 64 KB image: RAM and registers 0x0000-0x17FF zero, erased flash 0xFF,
// then the raw bytes at raw_base. The raw bytes must end at 0xFFFF.
std::vector<std::uint8_t> full_image(std::span<const std::uint8_t> raw, std::uint32_t raw_base);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
