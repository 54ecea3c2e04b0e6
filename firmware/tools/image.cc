/*
 * Turns raw linker output into a full 64 KB image, checks the bytes that must be right, and
 * renders images as Intel HEX or SHA-256 text. A layout is picked by its application entry, and
 * the check then takes its addresses from that layout. The functions share no state: each works on
 * the bytes it is given and returns a new vector or string. Unusable input throws, while wrong
 * image bytes come back as a list of texts for the caller to report.
 */
#include "firmware/tools/image.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "vehicle/helpers.h"

namespace {

constexpr std::uint8_t opcode_jmp_extended = 0x06;
constexpr std::uint32_t flash_start = 0x1800;

struct fixed_byte {
  std::uint32_t address;
  std::uint8_t value;
  const char* what;
};

std::string hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
  return text;
}

std::string hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v & 0xFFFF);
  return text;
}

}  // namespace

// The match is on exact text, four upper-case digits without a prefix: "4800" is found, "0x4800"
// is not.
const firmware_layout& layout_for_entry(std::string_view entry_hex) {
  for (const auto& layout : firmware_layouts) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", layout.entry);
    if (entry_hex == text) return layout;
  }
  throw std::runtime_error("no layout with application entry " + std::string(entry_hex));
}

std::vector<std::string> check_fixed_bytes(std::span<const std::uint8_t> image,
                                           const firmware_layout& layout, std::uint8_t option) {
  std::vector<std::string> problems;
  // The loop below indexes the image unchecked, so a wrong size has to return here.
  if (image.size() != image_size) {
    problems.push_back("image has " + std::to_string(image.size()) + " bytes, expected 65536");
    return problems;
  }
  std::vector<fixed_byte> fixed = {
      {0xFFFE, 0xF8, "reset vector high"},
      {0xFFFF, 0x00, "reset vector low"},
      {0xF7A0, opcode_jmp_extended, "boot jump"},
      {0xF7A1, static_cast<std::uint8_t>(layout.entry >> 8), "application entry high"},
      {0xF7A2, static_cast<std::uint8_t>(layout.entry & 0xFF), "application entry low"},
      {layout.option_byte, option, "immobiliser option"},
      {0xFF0C, 0xFF, "flash protection, block 1"},
      {0xFF0D, 0xFF, "flash protection, block 0"},
      {0xFF0F, 0xFE, "flash security"},
  };
  const auto code = initializer_bytes(layout);
  for (std::size_t i = 0; i < code.size(); ++i)
    fixed.push_back({static_cast<std::uint32_t>(layout.initializer + i), code[i], "storage initializer"});

  for (const auto& f : fixed) {
    const std::uint8_t actual = image[f.address];
    if (actual != f.value)
      problems.push_back(hex4(f.address) + " (" + f.what + "): " + hex2(actual) + ", expected " +
                         hex2(f.value));
  }
  return problems;
}

std::vector<std::uint8_t> full_image(std::span<const std::uint8_t> raw, std::uint32_t raw_base) {
  // A base of 0x1800 needs exactly 0xE800 (59392) raw bytes. The equality also keeps the copy
  // below inside the image.
  if (raw_base + raw.size() != image_size)
    throw std::runtime_error("raw image from " + hex4(raw_base) + " with " +
                             std::to_string(raw.size()) + " bytes does not end at 0xFFFF");
  std::vector<std::uint8_t> image(image_size, 0xFF);
  std::fill(image.begin(), image.begin() + flash_start, std::uint8_t{0});
  // Copied last, so raw bytes win over both fills, even where raw_base lies below flash_start.
  std::copy(raw.begin(), raw.end(), image.begin() + raw_base);
  return image;
}

std::string intel_hex_text(std::span<const std::uint8_t> image, std::uint32_t first, std::uint32_t end) {
  if (end > image_size || end > image.size() || first > end)
    throw std::runtime_error("Intel HEX range " + hex4(first) + " to " + std::to_string(end) +
                             " is outside the image");
  std::string text;
  unsigned sum = 0;
  // Appends two digits and adds to the running sum, so the checksum covers what was written since
  // the last reset.
  const auto byte = [&](unsigned v) {
    char field[4];
    std::snprintf(field, sizeof field, "%02X", v & 0xFF);
    text += field;
    sum += v;
  };
  for (std::uint32_t at = first; at < end;) {
    const std::uint32_t n = std::min<std::uint32_t>(16, end - at);
    text += ':';
    sum = 0;
    byte(n);
    byte(at >> 8);
    byte(at & 0xFF);
    byte(0x00);  // data record
    for (std::uint32_t i = 0; i < n; ++i) byte(image[at + i]);
    // Two's complement of the sum: 16 zero bytes at 0x0200 sum to 0x10 + 0x02 = 0x12, giving EE. A
    // sum ending in 00 gives 0x100, which the mask prints as 00.
    byte(0x100 - (sum & 0xFF));
    text += '\n';
    at += n;
  }
  return text + ":00000001FF\n";
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  return sha256_text(bytes.data(), bytes.data() + bytes.size());
}
