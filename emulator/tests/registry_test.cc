/*
 * Reads firmware registries from small roots that the crafted-root helpers write to disk, and
 * compares the listed images, or the exact text of the exception, with a table. Completeness,
 * judged from the image bytes and the base address, comes first, and an incomplete image is
 * skipped in silence. The digest is compared next, before the label is looked up. Further tests
 * cover the choice of the initial image, the storage fixture and the edges of completeness. The
 * last test reads the project's own roots and needs two environment variables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include "emulator/registry.h"
#include "emulator/tests/crafted_root.h"
#include "vehicle/helpers.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace crafted;

// One row of the table: a registry text and the outcome of reading it. A row fills in `listed` or
// `error`; with neither it expects an empty list and no exception, which is how a skipped image is
// told apart from a rejected one.
struct RegistryCase
{
  // Shown by SCOPED_TRACE when a check fails, since the rows share the same assertions.
  std::string name;
  std::optional<std::string> registry;  // none: no registry file
  std::vector<std::string> listed;      // "id|label" per listed image
  std::string error;                    // expected message; "{root}" stands for the root folder
};

// Flattens the list to one line per image, so a single string comparison covers number, order and
// text. An entry without id or label makes `at` throw; the caller's catch then reports that
// message as a mismatch.
std::string listing(const json& image_list)
{
  std::string text;
  for (const json& image : image_list)
    text += image.at("id").get<std::string>() + "|" + image.at("label").get<std::string>() + "\n";
  return text;
}

// The rows fix the order of the checks as well as their messages. A wrong digest on an image
// without boot code or reset vector is no error, while the same digest on a complete image is. In
// the same way a missing id, or a label that is not text, counts only once the image is complete.
TEST(FirmwareRegistry, TableOfCraftedRoots)
{
  const std::string full = entry("a", "full.bin", "0", full_sha);
  // Digests are compared with regard to case: the right digest in upper case gives this message
  // too, as do an absent digest and one that is a number.
  const std::string mismatch = "Registered BIN hash mismatch";
  // The UTF-8 bytes of a middle dot with a space on either side. It joins label and variant, so an
  // entry with "L" and "V" is listed with both around the dot.
  const std::string dot = " \xC2\xB7 ";
  // Base addresses are cut towards zero before they are judged: 0.9 and -0.5 become 0, and
  // 32768.75 becomes 32768, where the half image fits. One less, 32767, and it is skipped. The
  // base 4294967296.5 must not become 0 through a 32-bit conversion, or the full image would be
  // listed.
  const std::vector<RegistryCase> cases = {
      {"complete at base 0", registry_of({full}), {"a|L" + dot + "V"}, ""},
      {"same bytes at base 1", registry_of({entry("a", "full.bin", "1", full_sha)}), {}, ""},
      {"half image at 0x8000", registry_of({entry("h", "half.bin", "32768", half_sha)}), {"h|L" + dot + "V"}, ""},
      {"half image at 0x7FFF", registry_of({entry("h", "half.bin", "32767", half_sha)}), {}, ""},
      {"base above the boot code", registry_of({entry("t", "top.bin", "63488", digest(images.top))}), {}, ""},
      {"no boot code, wrong digest", registry_of({entry("n", "no_boot.bin", "0", wrong_sha)}), {}, ""},
      {"no reset vector, wrong digest", registry_of({entry("n", "no_vector.bin", "0", wrong_sha)}), {}, ""},
      {"complete, wrong digest", registry_of({entry("a", "full.bin", "0", wrong_sha)}), {}, mismatch},
      {"complete, upper-case digest", registry_of({entry("a", "full.bin", "0", upper(full_sha))}), {}, mismatch},
      {"complete, no digest", registry_of({entry("a", "full.bin", "0", "")}), {}, mismatch},
      {"complete, digest not text", "{\"images\":[{\"id\":\"a\",\"file\":\"full.bin\",\"base_address\":0,\"sha256\":1}]}",
       {}, mismatch},
      {"empty image array", "{\"images\":[]}", {}, ""},
      {"no images member", "{\"other\":1}", {}, ""},
      {"images null", "{\"images\":null}", {}, ""},
      {"document null", "null", {}, ""},
      {"images as an object, in key order",
       "{\"images\":{\"z\":" + entry("second", "full.bin", "0", full_sha) + ",\"b\":" +
           entry("first", "half.bin", "32768", half_sha) + "}}",
       {"first|L" + dot + "V", "second|L" + dot + "V"}, ""},
      {"images as text", "{\"images\":\"full.bin\"}", {}, "[json.exception.type_error.304] cannot use at() with string"},
      {"images as number", "{\"images\":5}", {}, "[json.exception.type_error.304] cannot use at() with number"},
      {"top level array", "[]", {},
       "[json.exception.type_error.305] cannot use operator[] with a string argument with array"},
      {"entry not an object", "{\"images\":[true]}", {}, "[json.exception.type_error.304] cannot use at() with boolean"},
      {"not JSON", "{\"images\":[", {}, "[json.exception.parse_error.101] parse error at line 1, column 12: syntax error "
                                       "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"comment", "{\"images\":[]} // none", {}, "[json.exception.parse_error.101] parse error at line 1, column 15: "
                                                 "syntax error while parsing value - invalid literal; last read: "
                                                 "'\"images\":[]} /'; expected end of input"},
      {"no registry file", std::nullopt, {}, "Cannot read {root}/firmware/registry.json"},
      {"missing image file", registry_of({entry("a", "missing.bin", "0", full_sha)}), {}, "Cannot read {root}/missing.bin"},
      {"no file member", registry_of({entry("a", "", "0", full_sha)}), {},
       "[json.exception.out_of_range.403] key 'file' not found"},
      {"file not text", "{\"images\":[{\"file\":7}]}", {}, "[json.exception.type_error.302] type must be string, but is number"},
      {"no base address", registry_of({entry("a", "full.bin", "", full_sha)}), {},
       "[json.exception.out_of_range.403] key 'base_address' not found"},
      {"base address as text", registry_of({entry("a", "full.bin", "\"0\"", full_sha)}), {},
       "[json.exception.type_error.302] type must be number, but is string"},
      {"base address null", registry_of({entry("a", "full.bin", "null", full_sha)}), {},
       "[json.exception.type_error.302] type must be number, but is null"},
      {"base false reads as 0", registry_of({entry("a", "full.bin", "false", full_sha)}), {"a|L" + dot + "V"}, ""},
      {"base true reads as 1", registry_of({entry("a", "full.bin", "true", full_sha)}), {}, ""},
      {"fraction truncated", registry_of({entry("a", "full.bin", "0.9", full_sha)}), {"a|L" + dot + "V"}, ""},
      {"negative fraction truncated to 0", registry_of({entry("a", "full.bin", "-0.5", full_sha)}), {"a|L" + dot + "V"}, ""},
      {"half at 32768.75", registry_of({entry("h", "half.bin", "32768.75", half_sha)}), {"h|L" + dot + "V"}, ""},
      // Bases outside 32 bits never wrap onto an address that would fit.
      {"base -1", registry_of({entry("a", "full.bin", "-1", full_sha)}), {}, ""},
      {"base 2^32", registry_of({entry("a", "full.bin", "4294967296", full_sha)}), {}, ""},
      {"base -2^32", registry_of({entry("a", "full.bin", "-4294967296", full_sha)}), {}, ""},
      {"base 1e20", registry_of({entry("a", "full.bin", "1e20", full_sha)}), {}, ""},
      {"base 2^32 + 0.5", registry_of({entry("a", "full.bin", "4294967296.5", full_sha)}), {}, ""},
      {"base 2^64", registry_of({entry("a", "full.bin", "18446744073709551616", full_sha)}), {}, ""},
      {"complete without id", registry_of({entry("", "full.bin", "0", full_sha)}), {},
       "[json.exception.out_of_range.403] key 'id' not found"},
      {"incomplete without id", registry_of({entry("", "full.bin", "1", full_sha)}), {}, ""},
      {"id not text", "{\"images\":[{\"id\":1,\"file\":\"full.bin\",\"base_address\":0,\"sha256\":\"" + full_sha + "\"}]}",
       {}, "[json.exception.type_error.302] type must be string, but is number"},
      {"label not text", registry_of({entry("a", "full.bin", "0", full_sha, "3")}), {},
       "[json.exception.type_error.302] type must be string, but is number"},
      {"no variant", registry_of({entry("a", "full.bin", "0", full_sha, "\"L\"", "")}), {},
       "[json.exception.out_of_range.403] key 'variant' not found"},
      {"incomplete with bad label", registry_of({entry("a", "full.bin", "1", full_sha, "3", "")}), {}, ""},
      {"repeated id listed twice",
       registry_of({entry("a", "full.bin", "0", full_sha, "\"First\""), entry("a", "half.bin", "32768", half_sha, "\"Second\"")}),
       {"a|First" + dot + "V", "a|Second" + dot + "V"}, ""},
      {"skipped entries between listed ones",
       registry_of({entry("x", "no_boot.bin", "0", ""), full, entry("y", "full.bin", "1", ""), entry("h", "half.bin", "32768", half_sha)}),
       {"a|L" + dot + "V", "h|L" + dot + "V"}, ""},
  };
  for (const RegistryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer asks for a root without a registry file, which is a different case from a
    // file with bad contents.
    CraftedRoot root(c.registry ? &*c.registry : nullptr);
    std::string error = c.error;
    // The folder is known only once the root exists, so the table holds a placeholder of six
    // characters that is replaced here.
    if (auto at = error.find("{root}"); at != std::string::npos)
      error.replace(at, 6, root.path.string());
    // Both ways out end in a comparison. A read that succeeds although the row expects an error
    // fails on the first check, and an unexpected exception fails in the catch, where its message
    // is compared with the empty text.
    try {
      const FirmwareRegistry registry = read_firmware_registry(root.path);
      EXPECT_EQ(error, "") << "read without error";
      std::string expected;
      for (const std::string& line : c.listed)
        expected += line + "\n";
      EXPECT_EQ(listing(registry.image_list), expected);
      // Whatever is listed must also be found by its id. The reverse count need not match: an id
      // listed twice has a single entry to look up.
      for (const json& image : registry.image_list)
        EXPECT_TRUE(registry.registry.contains(image.at("id").get<std::string>()));
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), error);
    }
  }
}

// Two complete images share the id "a". The lookup keeps the later one, the list keeps both, and
// the unknown member "extra" survives because the entry is stored as it was read.
TEST(FirmwareRegistry, EntryIsKeptWholeAndALaterRepeatReplacesIt)
{
  const std::string text = registry_of(
      {entry("a", "full.bin", "0", full_sha), "{\"id\":\"a\",\"label\":\"L2\",\"variant\":\"V2\",\"file\":\"half.bin\","
                                              "\"base_address\":32768,\"sha256\":\"" + half_sha + "\",\"extra\":[1,2]}"});
  CraftedRoot root(&text);
  const FirmwareRegistry registry = read_firmware_registry(root.path);
  ASSERT_EQ(registry.registry.size(), 1u);
  // Compared as parsed JSON, so the order of members and the spacing of the text do not matter,
  // while a lost or altered member does.
  EXPECT_EQ(registry.registry.at("a"),
            json::parse("{\"id\":\"a\",\"label\":\"L2\",\"variant\":\"V2\",\"file\":\"half.bin\",\"base_address\":32768,"
                        "\"sha256\":\"" + half_sha + "\",\"extra\":[1,2]}"));
  EXPECT_EQ(registry.image_list.size(), 2u);
}

// The rows also show which complaint wins. Storage without an image is refused whatever its size,
// and an unknown image is reported before a wrong storage length: "b" with 511 bytes gives the
// boot code message.
TEST(FirmwareRegistry, InitialImageAndStorageFixtureChecks)
{
  // Filled by hand, without files: the selection looks only at the ids present here, and the entry
  // needs no digest or base address.
  FirmwareRegistry registry;
  registry.registry["a"] = {{"id", "a"}, {"file", "full.bin"}};
  // One byte either side of the accepted 512, plus the empty vector, which stands for no storage
  // given.
  const Bytes none, fixture(512, 0x5A), short_fixture(511, 0), long_fixture(513, 0);
  struct Case
  {
    std::string image;
    // Points at one of the vectors above, which outlive the table.
    const Bytes* storage;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"", &none, ""},
      {"", &fixture, "Choose --image with --storage"},
      {"", &short_fixture, "Choose --image with --storage"},
      {"a", &none, ""},
      {"a", &fixture, ""},
      {"a", &short_fixture, "Storage fixture must contain 512 bytes"},
      {"a", &long_fixture, "Storage fixture must contain 512 bytes"},
      {"b", &none, "Initial image must have complete boot code"},
      {"b", &short_fixture, "Initial image must have complete boot code"},
      {"A", &none, "Initial image must have complete boot code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + "/" + std::to_string(c.storage->size()));
    try {
      // The result is a pointer into the registry, not a copy, as the address comparison below
      // checks. It is therefore valid only while the registry and that entry exist. Without an
      // image name it is null.
      const json* selected = initial_image_entry(registry, c.image, *c.storage);
      EXPECT_EQ(c.error, "");
      if (c.image.empty())
        EXPECT_EQ(selected, nullptr);
      else
        EXPECT_EQ(selected, &registry.registry.at(c.image));
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

// An empty path and an empty file both give no bytes, but a path that does not exist throws. The
// length is not judged here; that is left to the selection of the initial image.
TEST(FirmwareRegistry, StorageFixtureFileIsReadWhole)
{
  CraftedRoot root(nullptr);
  EXPECT_TRUE(read_storage_fixture("").empty());
  Bytes bytes(512);
  // Neighbouring bytes differ, so a shifted or shortened read shows up. The product wraps at 256:
  // index 37 gives 259, stored as 3.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  root.write("fixture.bin", bytes);
  root.write("empty.bin", {});
  EXPECT_EQ(read_storage_fixture((root.path / "fixture.bin").string()), bytes);
  EXPECT_TRUE(read_storage_fixture((root.path / "empty.bin").string()).empty());
  const std::string missing = (root.path / "missing.bin").string();
  try {
    read_storage_fixture(missing);
    // Reached only when nothing was thrown; without it a silent success would pass the test.
    ADD_FAILURE() << "read a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot read " + missing);
  }
}

// A complete image has to end at the top of the 64 KB address space and reach down far enough to
// hold the boot code.
TEST(FirmwareRegistry, CompletenessAtTheEdges)
{
  EXPECT_TRUE(image_is_complete(images.full, 0));
  // This base is 2^32. Cut to 32 bits it would be 0, the very base accepted on the line before.
  EXPECT_FALSE(image_is_complete(images.full, 0x100000000ull));
  // The smallest complete image starts at the boot code itself.
  Bytes smallest = bootable(0x860, 0xF7A0);
  // 0xF7A0 + 0x860 = 0x10000, so the image ends exactly at the top.
  EXPECT_TRUE(image_is_complete(smallest, 0xF7A0));
  // Dropping the first byte and raising the base by one leaves the other bytes at their addresses.
  // The image still ends at 0x10000, but the first byte of the boot code is gone.
  smallest.erase(smallest.begin());
  EXPECT_FALSE(image_is_complete(smallest, 0xF7A1));
  // No bytes at 0x10000 also "end" at the top, and the next image holds just the two bytes at
  // 0xFFFE. A matching end address alone is not enough.
  EXPECT_FALSE(image_is_complete({}, 0x10000));
  EXPECT_FALSE(image_is_complete({0xF8, 0x00}, 0xFFFE));
}

}  // namespace

namespace {

// Checks the real images through both folders a program may start from. It stops at once when
// either environment variable is unset.
TEST(FirmwareRegistry, BuildAndProgramFoldersAreRootsOfTheProjectsImages)
{
  const char* source = std::getenv("DA660_SOURCE_DIR");
  const char* binary = std::getenv("DA660_BINARY_DIR");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(binary, nullptr);
  std::ifstream in(fs::path(source) / "firmware/images.json");
  // Held by value: the parsed document is a temporary, and a reference to its member would dangle
  // after this statement.
  const json registered = json::parse(in).at("images");
  const FirmwareRegistry build = read_firmware_registry(binary);
  const FirmwareRegistry program = read_firmware_registry(fs::path(binary) / "bin");
  // Incomplete images are left out in silence, so equal sizes mean that each registered image was
  // found complete. It also guards the indexing in the loop, which has no bounds check.
  ASSERT_EQ(build.image_list.size(), registered.size());
  for (std::size_t i = 0; i < registered.size(); ++i) {
    const json& image = build.image_list[i];
    EXPECT_EQ(image.at("id"), registered[i].at("id"));
    EXPECT_EQ(image.at("label"), registered[i].at("label").get<std::string>() + " \xC2\xB7 " +
                                     registered[i].at("variant").get<std::string>());
  }
  EXPECT_EQ(program.image_list, build.image_list);
  EXPECT_EQ(program.registry, build.registry);
}

}  // namespace
