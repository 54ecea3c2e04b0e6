// The built images and their registry, as the programs will find them in the
// build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "firmware/constants.h"
#include "firmware/tests/test_support.h"
#include "firmware/tools/image.h"

namespace {

const std::vector<std::string> registered_ids = {
    "da660-2004-2006-companion", "da660-5vk-1x-2008", "da660-5vk-11", "da660-2c1-10",
    "da660-2c1-10-immo-off"};

TEST(FirmwareRegistry, ListsFiveCompleteImagesWhoseDigestsMatchTheFiles) {
  const auto registry = read_json_file(binary_dir() / "firmware/registry.json");
  const auto& images = registry.at("images");
  ASSERT_EQ(images.size(), registered_ids.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto& entry = images[i];
    const std::string id = entry.at("id").get<std::string>();
    EXPECT_EQ(id, registered_ids[i]);
    EXPECT_TRUE(entry.at("label").is_string() && entry.at("variant").is_string()) << id;
    EXPECT_EQ(entry.at("file"), "firmware/" + id + ".bin");
    EXPECT_EQ(entry.at("base_address"), 0);

    const auto bytes = read_file(binary_dir() / entry.at("file").get<std::string>());
    ASSERT_EQ(bytes.size(), 0x10000u) << id;
    // Complete: ends at 0xFFFF with the reset vector 0xF800 and the boot jump at 0xF7A0.
    EXPECT_EQ(bytes[0xFFFE], 0xF8);
    EXPECT_EQ(bytes[0xFFFF], 0x00);
    EXPECT_EQ(bytes[0xF7A0], 0x06);

    const std::string digest = entry.at("sha256").get<std::string>();
    EXPECT_EQ(digest, sha256_hex(bytes)) << id;
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  }
}

TEST(FirmwareImages, CarryTheirLayoutAndOptionAtTheFixedAddresses) {
  struct expected {
    std::uint8_t entry_high;
    std::uint32_t option_address;
    std::uint8_t option;
  };
  const std::map<std::string, expected> cases = {
      {"da660-2004-2006-companion", {0x48, 0x4619, 0x00}},
      {"da660-5vk-1x-2008", {0x48, 0x4619, 0x80}},
      {"da660-5vk-11", {0x50, 0x4E7D, 0x00}},
      {"da660-2c1-10", {0x50, 0x4E7D, 0x00}},
      {"da660-2c1-10-immo-off", {0x50, 0x4E7D, 0x80}},
  };
  const std::vector<std::uint8_t> init_5000 = {0x16, 0x58, 0x57, 0x16, 0x5A, 0x13, 0x16, 0x5C, 0x05, 0x16,
                                               0x5D, 0x4D, 0x16, 0x5D, 0x77, 0x14, 0x10, 0x06, 0x58, 0x54};
  const std::vector<std::uint8_t> init_4800 = {0x16, 0x50, 0x2D, 0x16, 0x51, 0x14, 0x16, 0x53, 0x09, 0x16,
                                               0x54, 0x54, 0x16, 0x54, 0x81, 0x14, 0x10, 0x06, 0x50, 0x2A};
  for (const auto& [id, e] : cases) {
    const auto image = built_image(id);
    EXPECT_EQ(image[0xF7A1], e.entry_high) << id;
    EXPECT_EQ(image[0xF7A2], 0x00) << id;
    EXPECT_EQ(image[e.option_address], e.option) << id;
    const bool entry_5000 = e.entry_high == 0x50;
    const auto& code = entry_5000 ? init_5000 : init_4800;
    const std::uint32_t at = entry_5000 ? 0x5843 : 0x5019;
    EXPECT_TRUE(std::equal(code.begin(), code.end(), image.begin() + at)) << id << ": storage initializer";
  }
}

// The immobiliser-off image is the same program with the other option byte.
TEST(FirmwareImages, ImmobiliserOffImageDiffersOnlyInItsOptionByte) {
  const auto on = built_image("da660-2c1-10");
  const auto off = built_image("da660-2c1-10-immo-off");
  std::vector<std::size_t> differences;
  for (std::size_t i = 0; i < on.size(); ++i)
    if (on[i] != off[i]) differences.push_back(i);
  EXPECT_EQ(differences, std::vector<std::size_t>{0x4E7D});
}

// The initializer's source table is the shared default content in every image.
TEST(FirmwareImages, EmbedTheSharedDefaultStorageContent) {
  for (const auto& id : registered_ids) {
    const auto image = built_image(id);
    const auto found = std::search(image.begin() + 0x1800, image.end(), default_storage_content.begin(),
                                   default_storage_content.end());
    EXPECT_NE(found, image.end()) << id;
  }
}

// Building every image again from the sources gives the same bytes.
TEST(FirmwareImages, RebuildIsByteIdentical) {
  // A folder of its own: another build's run of this test may share the temporary folder.
  std::string pattern = (std::filesystem::path(testing::TempDir()) / "firmware_rebuild.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  for (const auto& entry : image_list()) {
    const std::string id = entry.at("id").get<std::string>();
    const std::filesystem::path out = dir / (id + ".bin");
    const std::string command =
        std::string(DA660_CMAKE_COMMAND) + " -DAS=" + DA660_HC12_AS + " -DLD=" + DA660_HC12_LD +
        " -DOBJCOPY=" + DA660_HC12_OBJCOPY + " -DTOOL=" + DA660_FIRMWARE_TOOL +
        " -DSOURCE=" + quoted(source_dir() / "firmware/ecu.s") +
        " -DINCLUDE_DIR=" + quoted(binary_dir() / "generated/firmware") +
        " -DLINKER_DIR=" + quoted(source_dir() / "firmware") + " -DENTRY=" + entry.at("entry").get<std::string>() +
        " -DOPTION=" + entry.at("option").get<std::string>() + " -DPCN=" + std::to_string(entry.at("pcn").get<int>()) +
        " -DWORK=" + quoted(dir / "obj" / id) + " -DOUTPUT=" + quoted(out) + " -P " +
        quoted(source_dir() / "firmware/build_image.cmake");
    ASSERT_EQ(run_command(command), 0) << command;
    EXPECT_EQ(read_file(out), built_image(id)) << id;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
