#include "firmware/tools/constants.h"

#include <cstdio>
#include <span>
#include <stdexcept>

#include "firmware/tools/image.h"

namespace {

using nlohmann::json;

// A number written as a JSON integer or as "0x.." text.
unsigned long number(const json& value, const std::string& what) {
  if (value.is_number_unsigned()) return value.get<unsigned long>();
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    std::size_t used = 0;
    unsigned long n = 0;
    try {
      n = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == text.size() && used != 0) return n;
  }
  throw std::runtime_error(what + ": not a number: " + value.dump());
}

std::uint8_t byte_value(const json& value, const std::string& what) {
  const unsigned long n = number(value, what);
  if (n > 0xFF) throw std::runtime_error(what + ": " + std::to_string(n) + " is not a byte");
  return static_cast<std::uint8_t>(n);
}

std::string hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

// Bytes as hexadecimal, per_line to a row; rows start with indent and are
// separated by row_end.
std::string byte_list(std::span<const std::uint8_t> bytes, const char* indent, std::size_t per_line,
                      const char* row_end = ",\n") {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % per_line == 0) text += indent;
    text += hex(bytes[i], 2);
    if (i + 1 < bytes.size()) text += (i % per_line == per_line - 1) ? row_end : ", ";
  }
  return text;
}

void fill_storage(shared_constants& c, const json& storage) {
  const unsigned long size = number(storage.at("size"), "storage.size");
  c.default_storage.assign(size, byte_value(storage.at("fill"), "storage.fill"));
  for (const json& segment : storage.at("default_content")) {
    if (segment.value("identification", false)) {
      std::copy(c.identification_pattern.begin(), c.identification_pattern.end(),
                c.default_storage.begin() + c.identification_offset);
      continue;
    }
    const unsigned long offset = number(segment.at("offset"), "storage segment offset");
    std::vector<std::uint8_t> bytes;
    if (segment.contains("bytes")) {
      for (const json& b : segment.at("bytes")) bytes.push_back(byte_value(b, "storage segment byte"));
    } else {
      bytes.assign(number(segment.at("count"), "storage segment count"),
                   byte_value(segment.at("repeat"), "storage segment repeat"));
    }
    if (offset + bytes.size() > size)
      throw std::runtime_error("storage segment at " + std::to_string(offset) + " ends beyond the storage");
    std::copy(bytes.begin(), bytes.end(), c.default_storage.begin() + offset);
  }
}

}  // namespace

shared_constants parse_shared_constants(const json& document) {
  shared_constants c;
  const json& immo = document.at("immobiliser");
  c.status_62 = byte_value(immo.at("status_62"), "status_62");
  c.status_61 = byte_value(immo.at("status_61"), "status_61");
  c.multiplier_base = number(immo.at("multiplier_base"), "multiplier_base");
  if (c.multiplier_base + 0xFF > 0xFFFF)
    throw std::runtime_error("multiplier_base plus a seed byte must fit in 16 bits");
  const json& positions = immo.at("challenge_positions");
  if (positions.size() != c.challenge_positions.size())
    throw std::runtime_error("challenge_positions must list three bit positions");
  bool covers_bit_0 = false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const unsigned long p = number(positions[i], "challenge position");
    if (p > 26) throw std::runtime_error("challenge position " + std::to_string(p) + " leaves no six bits");
    c.challenge_positions[i] = p;
    covers_bit_0 = covers_bit_0 || p == 0;
  }
  // A wrong key differs in bit 0 of the derived value only.
  if (!covers_bit_0) throw std::runtime_error("one challenge field must start at bit 0");
  c.ack = byte_value(immo.at("ack"), "ack");
  c.accept = byte_value(immo.at("accept"), "accept");
  c.refuse = byte_value(immo.at("refuse"), "refuse");
  // The firmware keeps the decided outcome as its frame byte, 0 meaning "open".
  if (c.accept == 0 || c.refuse == 0 || c.accept == c.refuse || c.ack == c.accept || c.ack == c.refuse)
    throw std::runtime_error("ack, accept and refuse must be distinct and accept/refuse non-zero");

  const json& storage = document.at("storage");
  c.identification_offset = number(storage.at("identification_offset"), "identification_offset");
  const std::string text = storage.at("identification_text").get<std::string>();
  if (text.size() != 9)
    throw std::runtime_error("identification_text must be nine capital letters");
  for (char ch : text) {
    if (ch < 'A' || ch > 'Z') throw std::runtime_error("identification_text must be nine capital letters");
    c.identification_pattern.push_back(static_cast<std::uint8_t>(ch));
  }
  const json& marks = storage.at("identification_marks");
  if (marks.size() != 2) throw std::runtime_error("identification_marks must be two bytes");
  for (const json& m : marks) c.identification_pattern.push_back(byte_value(m, "identification mark"));
  c.history_offset = number(storage.at("history_offset"), "history_offset");
  c.history_size = number(storage.at("history_size"), "history_size");

  const unsigned long size = number(storage.at("size"), "storage.size");
  if (size != 512) throw std::runtime_error("the storage chip holds 512 bytes");
  if (c.identification_offset + c.identification_pattern.size() > size ||
      c.history_offset + c.history_size > size)
    throw std::runtime_error("storage areas must lie within the storage");
  fill_storage(c, storage);
  return c;
}

std::array<std::uint8_t, 5> repeated_frame(std::uint8_t byte) {
  return {byte, byte, byte, byte, static_cast<std::uint8_t>(4 * byte)};
}

std::string assembler_include_text(const shared_constants& c) {
  std::string s = "; Generated from firmware/constants.json; do not edit.\n";
  auto equ = [&s](const char* name, const std::string& value) {
    s += "        .equ " + std::string(name) + ", " + value + "\n";
  };
  equ("AUTH_STATUS_62", hex(c.status_62, 2));
  equ("AUTH_STATUS_61", hex(c.status_61, 2));
  equ("AUTH_MULTIPLIER_BASE", hex(c.multiplier_base, 4));
  equ("AUTH_POSITION_0", std::to_string(c.challenge_positions[0]));
  equ("AUTH_POSITION_1", std::to_string(c.challenge_positions[1]));
  equ("AUTH_POSITION_2", std::to_string(c.challenge_positions[2]));
  equ("AUTH_ACK", hex(c.ack, 2));
  equ("AUTH_ACCEPT", hex(c.accept, 2));
  equ("AUTH_REFUSE", hex(c.refuse, 2));
  equ("STORAGE_SIZE", std::to_string(c.default_storage.size()));
  equ("STORAGE_HISTORY", std::to_string(c.history_offset));
  equ("STORAGE_HISTORY_SIZE", std::to_string(c.history_size));
  s += "\n; The storage initializer writes these bytes.\n";
  s += "        .macro STORAGE_DEFAULT_TABLE\n";
  s += byte_list(c.default_storage, "        .byte ", 16, "\n") + "\n        .endm\n";
  return s;
}

std::string cpp_header_text(const shared_constants& c) {
  const auto ack = repeated_frame(c.ack);
  const auto accept = repeated_frame(c.accept);
  const auto refuse = repeated_frame(c.refuse);
  std::string s =
      "// Generated from firmware/constants.json; do not edit.\n"
      "// Constants that the registered test firmware shares with the emulator.\n"
      "#pragma once\n\n"
      "#include <array>\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n"
      "// Immobiliser handshake.\n";
  s += "inline constexpr std::uint8_t authentication_status_62 = " + hex(c.status_62, 2) + ";\n";
  s += "inline constexpr std::uint8_t authentication_status_61 = " + hex(c.status_61, 2) + ";\n";
  s += "inline constexpr std::uint32_t authentication_multiplier_base = " + hex(c.multiplier_base, 4) + ";\n";
  s += "inline constexpr std::array<unsigned, 3> authentication_challenge_positions = {" +
       std::to_string(c.challenge_positions[0]) + ", " + std::to_string(c.challenge_positions[1]) +
       ", " + std::to_string(c.challenge_positions[2]) + "};\n";
  s += "inline constexpr std::array<std::uint8_t, 5> authentication_ack_frame = {" + byte_list(ack, "", 5) + "};\n";
  s += "inline constexpr std::array<std::uint8_t, 5> authentication_accept_frame = {" + byte_list(accept, "", 5) + "};\n";
  s += "inline constexpr std::array<std::uint8_t, 5> authentication_refuse_frame = {" + byte_list(refuse, "", 5) + "};\n\n";
  s += "// Challenge value from bytes 0, 1 and 3 of the reply to request 62.\n"
       "constexpr std::uint32_t authentication_challenge_value(std::uint8_t b0, std::uint8_t b1,\n"
       "                                                       std::uint8_t b3) {\n"
       "  return static_cast<std::uint32_t>(b0 * 256u + b1) * (authentication_multiplier_base + b3);\n"
       "}\n\n";
  s += "// External storage.\n";
  s += "inline constexpr std::size_t storage_identification_offset = " +
       std::to_string(c.identification_offset) + ";\n";
  s += "inline constexpr std::array<std::uint8_t, " + std::to_string(c.identification_pattern.size()) +
       "> storage_identification_pattern = {" + byte_list(c.identification_pattern, "", 16) + "};\n";
  s += "inline constexpr std::size_t storage_history_offset = " + std::to_string(c.history_offset) + ";\n";
  s += "inline constexpr std::size_t storage_history_size = " + std::to_string(c.history_size) + ";\n\n";
  s += "// What the storage initializer of every image writes into an erased chip.\n";
  s += "inline constexpr std::array<std::uint8_t, " + std::to_string(c.default_storage.size()) +
       "> default_storage_content = {\n" + byte_list(c.default_storage, "    ", 16) + "};\n\n";
  s += "// SHA-256 of default_storage_content.\n";
  s += "inline constexpr std::string_view expected_storage_digest = \"" + sha256_hex(c.default_storage) + "\";\n";
  return s;
}
