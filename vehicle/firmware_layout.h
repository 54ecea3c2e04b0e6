// The fixed facts of the two firmware layouts (application entry 0x5000 or
// 0x4800) that key-on checks and the firmware build satisfies, and the
// reviewed storage initializer's 20 code bytes.
#pragma once

#include <array>
#include <cstdint>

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

// The initializer's closing loop (a jump to itself) lies this far in.
inline constexpr std::uint16_t initializer_closing_loop_offset = 17;

// Five extended calls of the routines, "set interrupt mask", then a jump to the
// jump itself (the closing loop at initializer + 17).
std::array<std::uint8_t, 20> initializer_bytes(const firmware_layout& layout);
