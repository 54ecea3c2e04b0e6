// The constants that the test firmware and the C++ side must share, read from
// firmware/constants.json, and the two files generated from them: the
// assembler include of the firmware and the C++ header firmware/constants.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct shared_constants {
  // Immobiliser handshake.
  std::uint8_t status_62 = 0;
  std::uint8_t status_61 = 0;
  std::uint32_t multiplier_base = 0;
  std::array<unsigned, 3> challenge_positions{};
  std::uint8_t ack = 0;
  std::uint8_t accept = 0;
  std::uint8_t refuse = 0;

  // External storage.
  unsigned identification_offset = 0;
  std::vector<std::uint8_t> identification_pattern;
  unsigned history_offset = 0;
  unsigned history_size = 0;
  std::vector<std::uint8_t> default_storage;  // 512 bytes
};

// Reads and checks the constants; throws std::runtime_error naming what is wrong.
shared_constants parse_shared_constants(const nlohmann::json& document);

// A frame of four equal bytes and their checksum.
std::array<std::uint8_t, 5> repeated_frame(std::uint8_t byte);

std::string assembler_include_text(const shared_constants& c);
std::string cpp_header_text(const shared_constants& c);
