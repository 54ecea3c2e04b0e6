// Key-on refused: crafted registry entries and patched copies of a
// registered image, each with its own digest. Every failure leaves the key
// off and the kept storage as it was.
#include <gtest/gtest.h>

#include <functional>

#include "engine/tests/registry_cockpit.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

const char source_id[] = "da660-2c1-10-immo-off";  // entry 0x5000, no immobiliser

struct patch {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> patched(std::vector<std::uint8_t> image, const std::vector<patch>& patches)
{
  for (const patch& p : patches)
    std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + p.address);
  return image;
}

enum class kind { invalid_argument, runtime_error, json_error };

struct refusal {
  std::string what;
  std::function<json(const crafted_root&)> entry;
  bool keep_storage;  // a kept 512-byte fixture, else the initializer runs
  kind type;
  std::string message;  // "" = any text (the JSON library's own)
};

void expect_refused(const refusal& row)
{
  SCOPED_TRACE(row.what);
  crafted_root root;
  NativeCockpit cockpit(root.path());
  cockpit.select_image(row.entry(root));
  std::vector<std::uint8_t> kept;
  if (row.keep_storage)
    kept.assign(512, 0x5A);
  cockpit.storage_fixture = kept;
  std::string text;
  bool right_type = false;
  try {
    cockpit.power(true);
  } catch (const json::exception& e) {
    text = e.what();
    right_type = row.type == kind::json_error;
  } catch (const std::invalid_argument& e) {
    text = e.what();
    right_type = row.type == kind::invalid_argument;
  } catch (const std::runtime_error& e) {
    text = e.what();
    right_type = row.type == kind::runtime_error;
  }
  EXPECT_TRUE(right_type) << text;
  if (!row.message.empty())
    EXPECT_EQ(text, row.message);
  EXPECT_EQ(cockpit.engine, nullptr);
  EXPECT_EQ(cockpit.storage_fixture, kept);
  EXPECT_EQ(cockpit.authentication, "Key off");
}

json image_entry(const crafted_root& root, const std::vector<patch>& patches = {})
{
  return root.entry("crafted", "crafted.bin", patched(registered_image(source_id), patches));
}

json with(json entry, const std::string& key, json value)
{
  entry[key] = std::move(value);
  return entry;
}

json without(json entry, const std::string& key)
{
  entry.erase(key);
  return entry;
}

TEST(KeyOnRefused, EveryFailureOfTheTable)
{
  const std::vector<refusal> rows = {
    {"no \"file\"", [](auto& r) { return without(image_entry(r), "file"); }, true, kind::json_error, ""},
    {"no \"sha256\"", [](auto& r) { return without(image_entry(r), "sha256"); }, true, kind::json_error, ""},
    {"no \"base_address\"", [](auto& r) { return without(image_entry(r), "base_address"); }, true,
     kind::json_error, ""},
    {"\"file\" a number", [](auto& r) { return with(image_entry(r), "file", 7); }, true, kind::json_error,
     "[json.exception.type_error.302] type must be string, but is number"},
    {"\"base_address\" text", [](auto& r) { return with(image_entry(r), "base_address", "0"); }, true,
     kind::json_error, "[json.exception.type_error.302] type must be number, but is string"},
    {"unreadable file", [](auto& r) { return with(image_entry(r), "file", "absent.bin"); }, true,
     kind::runtime_error, ""},
    {"digest of another file", [](auto& r) { return with(image_entry(r), "sha256", std::string(64, '0')); },
     true, kind::runtime_error, "BIN hash mismatch"},
    {"digest not text", [](auto& r) { return with(image_entry(r), "sha256", 0); }, true, kind::runtime_error,
     "BIN hash mismatch"},
    {"image ends before 0xFFFF", [](auto& r) { return with(image_entry(r), "base_address", 1); }, true,
     kind::runtime_error, "Invalid BIN extent"},
    {"reset vector", [](auto& r) { return image_entry(r, {{0xFFFE, {0xF9}}}); }, true, kind::runtime_error,
     "Missing or unreviewed boot code"},
    {"boot jump", [](auto& r) { return image_entry(r, {{0xF7A0, {0x05}}}); }, true, kind::runtime_error,
     "Missing or unreviewed boot code"},
    {"application entry", [](auto& r) { return image_entry(r, {{0xF7A1, {0x49}}}); }, true,
     kind::runtime_error, "Unreviewed application entry"},
    {"application entry low byte", [](auto& r) { return image_entry(r, {{0xF7A2, {0x01}}}); }, true,
     kind::runtime_error, "Unreviewed application entry"},
    {"option byte 0x01", [](auto& r) { return image_entry(r, {{0x4E7D, {0x01}}}); }, true,
     kind::runtime_error, "Unreviewed authentication option"},
    {"option byte 0x81", [](auto& r) { return image_entry(r, {{0x4E7D, {0x81}}}); }, true,
     kind::runtime_error, "Unreviewed authentication option"},
    {"initializer code", [](auto& r) { return image_entry(r, {{0x5844, {0x59}}}); }, false,
     kind::runtime_error, "Unreviewed storage initializer"},
    {"initializer never closes", [](auto& r) { return image_entry(r, {{0x5D77, {0x20, 0xFE}}}); }, false,
     kind::runtime_error, "Firmware did not reach reviewed entry"},
    {"initializer writes other contents", [](auto& r) { return image_entry(r, {{0x5A13, {0x3D}}}); }, false,
     kind::runtime_error, "Firmware storage initializer differs from reference"},
    {"application never reaches its entry", [](auto& r) { return image_entry(r, {{0x5000, {0x20, 0xFE}}}); },
     true, kind::runtime_error, "Firmware did not reach reviewed entry"},
  };
  for (const refusal& row : rows)
    expect_refused(row);
}

TEST(KeyOnRefused, NoImageSelected)
{
  NativeCockpit cockpit(build_root());
  EXPECT_EQ(error_of([&] { cockpit.power(true); }), "Select a BIN first");
  EXPECT_EQ(cockpit.engine, nullptr);
}

// A kept fixture of the wrong size is refused once the image has passed.
TEST(KeyOnRefused, KeptStorageOfTheWrongSize)
{
  for (const std::size_t size : {511, 513}) {
    NativeCockpit cockpit(build_root());
    cockpit.select_image(registry_entry(source_id));
    cockpit.storage_fixture.assign(size, 0);
    EXPECT_EQ(error_of([&] { cockpit.power(true); }), "Storage fixture must contain 512 bytes");
    EXPECT_EQ(cockpit.engine, nullptr);
    EXPECT_EQ(cockpit.storage_fixture.size(), size);
    // The image checks come first.
    crafted_root root;
    NativeCockpit other(root.path());
    other.select_image(image_entry(root, {{0xF7A1, {0x49}}}));
    other.storage_fixture.assign(size, 0);
    EXPECT_EQ(error_of([&] { other.power(true); }), "Unreviewed application entry");
  }
}

// The image must end exactly at 0xFFFF, decided without wrap-around: a base
// that no address can be has no extent, and a file longer than 64 KB none
// either. Half an image placed high passes the extent (and fails later, on
// its empty lower half).
TEST(KeyOnRefused, ImageExtent)
{
  const std::vector<std::uint8_t> full = registered_image(source_id);
  const std::vector<std::uint8_t> upper(full.begin() + 0x8000, full.end());
  std::vector<std::uint8_t> longer = full;
  longer.push_back(0);
  struct row {
    std::string what;
    const std::vector<std::uint8_t>* bytes;
    json base;
    std::string message;
  };
  const std::vector<row> rows = {
    {"half at 0x8000", &upper, 0x8000, "Unreviewed storage initializer"},
    {"half at 0x7FFF", &upper, 0x7FFF, "Invalid BIN extent"},
    {"half at 0x8000.9", &upper, 32768.9, "Unreviewed storage initializer"},
    {"whole at 0", &full, 0, ""},
    {"whole at false", &full, false, ""},
    {"whole at -0.5", &full, -0.5, ""},
    {"whole at true", &full, true, "Invalid BIN extent"},
    {"whole at 0x10000", &full, 0x10000, "Invalid BIN extent"},
    {"whole at -1", &full, -1, "Invalid BIN extent"},
    {"longer at -1", &longer, -1, "Invalid BIN extent"},
    {"longer at 0xFFFFFFFF", &longer, 0xFFFFFFFFu, "Invalid BIN extent"},
    {"longer at -1.0", &longer, -1.0, "Invalid BIN extent"},
    {"longer at 4294967295.0", &longer, 4294967295.0, "Invalid BIN extent"},
    {"longer at 2^64 - 1", &longer, std::uint64_t(-1), "Invalid BIN extent"},
    {"whole at 1e20", &full, 1e20, "Invalid BIN extent"},
    {"whole at -1e20", &full, -1e20, "Invalid BIN extent"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crafted_root root;
    NativeCockpit cockpit(root.path());
    cockpit.select_image(root.entry("crafted", "crafted.bin", *r.bytes, r.base));
    EXPECT_EQ(error_of([&] { cockpit.power(true); }), r.message);
    EXPECT_EQ(cockpit.engine != nullptr, r.message.empty());
  }
}

}  // namespace

namespace {

// The offset of the only occurrence of the bytes in the image.
std::uint32_t only_place_of(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& bytes)
{
  std::vector<std::uint32_t> found;
  for (auto at = image.begin(); (at = std::search(at, image.end(), bytes.begin(), bytes.end())) != image.end(); ++at)
    found.push_back(std::uint32_t(at - image.begin()));
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? 0 : found.front();
}

// A firmware that answers the key side otherwise: its status values,
// acknowledgement or acceptance changed in the code. Key-on ends with the
// key off, the immobiliser's outcome as far as it was known.
TEST(KeyOnRefused, ImmobiliserAnswersOtherwise)
{
  const std::vector<std::uint8_t> image = registered_image("da660-2c1-10");
  struct row {
    std::string what;
    std::vector<std::uint8_t> code;  // the instruction; its last byte is changed
    std::string message;
  };
  const std::vector<row> rows = {
    {"status to 62", {0x18, 0x0B, 0x4A}, "Authentication exchange differs"},  // movb #0x4A, ...
    {"status to 61", {0x18, 0x0B, 0x4B}, "Authentication exchange differs"},
    {"acknowledgement", {0x86, 0x6B}, "Authentication challenge rejected"},  // ldaa #0x6B
    {"acceptance", {0x86, 0x3C}, "Authentication response differs"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::uint32_t at = only_place_of(image, r.code) + std::uint32_t(r.code.size() - 1);
    crafted_root root;
    NativeCockpit cockpit(root.path());
    std::vector<std::uint8_t> crafted = image;
    crafted[at] ^= 0x01;
    cockpit.select_image(root.entry("crafted", "crafted.bin", crafted));
    EXPECT_EQ(error_of([&] { cockpit.power(true); }), r.message);
    EXPECT_EQ(cockpit.engine, nullptr);
    EXPECT_TRUE(cockpit.storage_fixture.empty());
    EXPECT_EQ(cockpit.authentication, "Disabled in BIN");
    // A later key-on starts from the beginning again, and fails alike.
    EXPECT_EQ(error_of([&] { cockpit.power(true); }), r.message);
  }
}

// The last step of key-on, the wake-up request after the immobiliser, gets
// no reply (its handler loops on itself): the engine is gone before the
// error reaches the caller, the key is off, the kept storage (none, or the
// 512 bytes) and the controls are as they were, and the immobiliser's
// outcome reads as far as key-on got. A later key-on fails alike.
TEST(KeyOnRefused, WakeUpRequestUnanswered)
{
  struct row {
    std::string id;
    bool keep_storage;
    std::string authentication;
  };
  const std::vector<row> rows = {
    {"da660-2c1-10-immo-off", false, "Disabled in BIN"},
    {"da660-2c1-10", true, "Key accepted"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    std::vector<std::uint8_t> image = registered_image(r.id);
    // The handler's start: jsr (the speed count), ldab #255, movb #0,...
    const std::uint32_t at = only_place_of(image, {0xC6, 0xFF, 0x18, 0x0B, 0x00}) - 3;
    ASSERT_EQ(image[at], 0x16);
    image[at] = 0x20;  // bra to itself
    image[at + 1] = 0xFE;
    crafted_root root;
    NativeCockpit cockpit(root.path());
    const json entry = root.entry("crafted", "crafted.bin", image);
    cockpit.select_image(entry);
    cockpit.set_control("gear", 2);
    cockpit.set_control("throttle", 30);
    cockpit.set_control("coolant", 700);
    std::vector<std::uint8_t> kept;
    if (r.keep_storage)
      kept.assign(512, 0x5A);
    cockpit.storage_fixture = kept;
    for (int attempt = 0; attempt < 2; attempt++) {
      bool engine_gone = false;
      std::string text;
      try {
        cockpit.power(true);
      } catch (const std::runtime_error& e) {
        engine_gone = cockpit.engine == nullptr;
        text = e.what();
      }
      EXPECT_EQ(text, "Serial reply length mismatch");
      EXPECT_TRUE(engine_gone);
      EXPECT_EQ(cockpit.authentication, r.authentication);
      EXPECT_EQ(cockpit.storage_fixture, kept);
      EXPECT_EQ(cockpit.selected_image, entry);
      EXPECT_EQ(cockpit.gear, 2);
      EXPECT_EQ(cockpit.throttle, 30);
      EXPECT_EQ(cockpit.coolant, 700);
      EXPECT_TRUE(cockpit.run);
      EXPECT_FALSE(cockpit.rotating || cockpit.starting);
      EXPECT_EQ(cockpit.meter.frames, 0u);
    }
    // The key goes on once the handler answers again.
    cockpit.select_image(registry_entry(r.id));
    cockpit.root = build_root();
    EXPECT_NO_THROW(cockpit.power(true));
  }
}

}  // namespace

namespace {

// The entry's "file" joins the root as it stands: an absolute path or one
// that climbs out of the root is followed.
TEST(KeyOn, FileResolvesAgainstTheRoot)
{
  crafted_root root;
  const json written = image_entry(root);
  std::filesystem::create_directory(root.path() / "inner");
  for (const std::string& file : {(root.path() / "crafted.bin").string(), std::string("../crafted.bin")}) {
    SCOPED_TRACE(file);
    NativeCockpit cockpit(root.path() / "inner");
    cockpit.select_image(with(written, "file", file));
    ASSERT_NO_THROW(cockpit.power(true));
    EXPECT_EQ(cockpit.authentication, "Disabled in BIN");
  }
}

}  // namespace
