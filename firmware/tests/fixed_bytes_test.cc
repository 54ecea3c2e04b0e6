// The fixed-byte checker, shown on a small fixture: an image that holds only the
// fixed bytes of one layout passes, and each one of them changed fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/tests/test_support.h"
#include "firmware/tools/image.h"

namespace {

struct layout_case {
  const char* entry;
  std::uint32_t option_address;
  std::uint32_t initializer;
  std::vector<std::uint8_t> initializer_code;
};

// Written out from the layout description, not from the checker's table.
const std::vector<layout_case> layout_cases = {
    {"5000", 0x4E7D, 0x5843, {0x16, 0x58, 0x57, 0x16, 0x5A, 0x13, 0x16, 0x5C, 0x05, 0x16,
                              0x5D, 0x4D, 0x16, 0x5D, 0x77, 0x14, 0x10, 0x06, 0x58, 0x54}},
    {"4800", 0x4619, 0x5019, {0x16, 0x50, 0x2D, 0x16, 0x51, 0x14, 0x16, 0x53, 0x09, 0x16,
                              0x54, 0x54, 0x16, 0x54, 0x81, 0x14, 0x10, 0x06, 0x50, 0x2A}},
};

// Every fixed byte of the layout with its value.
std::vector<std::pair<std::uint32_t, std::uint8_t>> fixed_bytes(const layout_case& c, std::uint8_t option) {
  const std::uint8_t entry_high = std::stoul(c.entry, nullptr, 16) >> 8;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes = {
      {0xFFFE, 0xF8}, {0xFFFF, 0x00}, {0xF7A0, 0x06}, {0xF7A1, entry_high}, {0xF7A2, 0x00},
      {c.option_address, option}, {0xFF0C, 0xFF}, {0xFF0D, 0xFF}, {0xFF0F, 0xFE}};
  for (std::size_t i = 0; i < c.initializer_code.size(); ++i)
    bytes.emplace_back(c.initializer + i, c.initializer_code[i]);
  return bytes;
}

std::vector<std::uint8_t> fixture(const layout_case& c, std::uint8_t option) {
  std::vector<std::uint8_t> image(image_size, 0x00);
  for (auto [address, value] : fixed_bytes(c, option)) image[address] = value;
  return image;
}

TEST(FixedByteChecker, FixtureWithTheFixedBytesPasses) {
  for (const auto& c : layout_cases)
    for (std::uint8_t option : {0x00, 0x80}) {
      const auto problems = check_fixed_bytes(fixture(c, option), layout_for_entry(c.entry), option);
      EXPECT_TRUE(problems.empty()) << c.entry << ": " << (problems.empty() ? "" : problems.front());
    }
}

TEST(FixedByteChecker, EachChangedFixedByteFailsAndIsNamed) {
  for (const auto& c : layout_cases)
    for (auto [address, value] : fixed_bytes(c, 0x00)) {
      auto image = fixture(c, 0x00);
      image[address] = value ^ 0x01;
      const auto problems = check_fixed_bytes(image, layout_for_entry(c.entry), 0x00);
      ASSERT_EQ(problems.size(), 1u) << c.entry << " " << address;
      char name[8];
      std::snprintf(name, sizeof name, "0x%04X", address);
      EXPECT_EQ(problems[0].rfind(name, 0), 0u) << problems[0];
    }
}

TEST(FixedByteChecker, OptionByteOfTheOtherSettingOrWrongLayoutFails) {
  const auto& a = layout_cases[0];
  const auto& b = layout_cases[1];
  EXPECT_FALSE(check_fixed_bytes(fixture(a, 0x80), layout_for_entry("5000"), 0x00).empty());
  EXPECT_FALSE(check_fixed_bytes(fixture(a, 0x00), layout_for_entry("4800"), 0x00).empty());
  EXPECT_FALSE(check_fixed_bytes(fixture(b, 0x00), layout_for_entry("5000"), 0x00).empty());
  EXPECT_FALSE(check_fixed_bytes(std::vector<std::uint8_t>(image_size - 1), layout_for_entry("5000"), 0).empty());
}

// The build step refuses an image with a wrong fixed byte and leaves no file.
TEST(FixedByteChecker, ImageStepFailsTheBuildOnAWrongByte) {
  const auto image = built_image("da660-2c1-10");
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "fixed_bytes_step";
  std::filesystem::create_directories(dir);
  const auto write_raw = [&](std::vector<std::uint8_t> raw) {
    std::ofstream(dir / "raw", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), raw.size());
  };
  const std::string command = std::string(DA660_FIRMWARE_TOOL) + " image " + quoted(dir / "raw") +
                              " 0x1800 5000 0x00 " + quoted(dir / "out.bin") + " 2>/dev/null";
  std::vector<std::uint8_t> raw(image.begin() + 0x1800, image.end());
  write_raw(raw);
  ASSERT_EQ(run_command(command), 0);
  EXPECT_EQ(read_file(dir / "out.bin"), image);

  raw[0xF7A1 - 0x1800] = 0x48;  // boot jump to the other layout's entry
  write_raw(raw);
  EXPECT_NE(run_command(command), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

}  // namespace
