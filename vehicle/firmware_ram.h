// Where the firmware keeps the state bits the engine status shows. The two
// image layouts keep them apart; an engine's entry variant (application
// entry 0x5000 rather than 0x4800) picks the column.
#pragma once

#include <cstdint>

struct FirmwareRamAddresses {
  std::uint32_t synchronized;             // S: bit 7
  std::uint32_t pitch_ticks;              // P: high byte of the big-endian word P, P+1
  std::uint32_t authentication_inhibit;   // I: bit 0
  std::uint32_t authentication_complete;  // C: bit 7
  std::uint32_t lean_sensor_fault;        // L: bit 4
  std::uint32_t faults;                   // F: first of four bytes
  std::uint32_t sidestand_inhibit;        // bit 7
};

inline constexpr FirmwareRamAddresses firmware_ram_entry_5000 = {
  0x0BFE, 0x0A2E, 0x0D08, 0x0D06, 0x08B1, 0x08AF, 0x088C};
inline constexpr FirmwareRamAddresses firmware_ram_entry_4800 = {
  0x0C20, 0x0A38, 0x0D21, 0x0D1F, 0x08B3, 0x08B1, 0x088C};

constexpr const FirmwareRamAddresses& firmware_ram_addresses(bool entry_variant)
{
  return entry_variant ? firmware_ram_entry_5000 : firmware_ram_entry_4800;
}

// Bits of those bytes.
inline constexpr std::uint8_t synchronized_bit = 0x80;
inline constexpr std::uint8_t authentication_inhibit_bit = 0x01;
inline constexpr std::uint8_t authentication_complete_bit = 0x80;
inline constexpr std::uint8_t lean_sensor_fault_bit = 0x10;
inline constexpr std::uint8_t sidestand_inhibit_bit = 0x80;
