/*
 * Exercises the small helpers for hashing, hex output, argument checks, UTF-8 repair and
 * whole-file reading. The text helpers are compared with tables of expected results. The file
 * tests work in a temporary folder that the fixture creates before each test and removes
 * afterwards, and they turn the thrown exception into a string so that success and failure can
 * both be compared as text.
 */
#include "vehicle/helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string digest_of(const std::string& text)
{
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return sha256_text(bytes, bytes + text.size());
}

// The runtime_error text of read_file_bytes, or "" when it returned.
std::string read_error(const fs::path& path)
{
  try {
    read_file_bytes(path);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// The folder name joins the process id and the test name, so tests running in parallel processes
// don't delete each other's files.
class ReadFileBytes : public ::testing::Test {
 protected:
  void SetUp() override
  {
    folder = fs::temp_directory_path() /
             ("vehicle-helpers-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

}  // namespace

TEST(Sha256Text, PublishedVectorsInLowerCase)
{
  EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A null range has equal ends and must hash like the empty text, without its pointer being read.
  EXPECT_EQ(sha256_text(nullptr, nullptr), digest_of(""));
}

TEST(HexText, AtLeastTwoUpperCaseDigits)
{
  // Negative values print as their 32-bit two's complement pattern, so -1 gives eight F digits;
  // the two-digit minimum pads small values and never cuts longer ones.
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {
    {0, "00"}, {5, "05"}, {10, "0A"}, {202, "CA"}, {254, "FE"}, {255, "FF"},
    {256, "100"}, {499, "1F3"}, {-1, "FFFFFFFF"}, {INT32_MIN, "80000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex_text(c.value), c.text) << c.value;
}

TEST(Require, ThrowsTheMessageUnchangedOnlyWhenFalse)
{
  EXPECT_NO_THROW(require(true, "never shown"));
  try {
    require(false, "Expected five complete images");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Expected five complete images");
  }
}

TEST(Utf8Text, ReplacesEachInvalidSequence)
{
  // One replacement character stands for a truncated but otherwise valid prefix, while bytes that
  // can't begin or continue a sequence are replaced one by one. Literals are split after an escape
  // where the next letter would be read as another hex digit.
  const struct {
    std::string in, out;
  } cases[] = {
    {"plain/path.bin", "plain/path.bin"},
    {"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80"},
    {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong form
    {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    {"\xE2\x86" "x", "\xEF\xBF\xBD" "x"},              // truncated, resumes at x
    {"end\xF0\x9F", "end\xEF\xBF\xBD"},                // truncated at the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_text(c.in), c.out) << c.in;
}

TEST_F(ReadFileBytes, WholeFileExactly)
{
  // The explicit length of 9 is needed because the content starts with a zero byte, which would
  // otherwise end the string at once.
  const std::string content("\x00\x1A\r\n\xFF" "data", 9);
  const fs::path file = folder / "image.bin";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // read.
  std::ofstream(file, std::ios::binary) << content;
  const auto bytes = read_file_bytes(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

  const fs::path empty = folder / "empty.bin";
  std::ofstream(empty, std::ios::binary).flush();
  EXPECT_TRUE(read_file_bytes(empty).empty());
}

TEST_F(ReadFileBytes, FailuresNameThePath)
{
  const fs::path missing = folder / "missing.bin";
  EXPECT_EQ(read_error(missing), "Cannot read " + missing.string());
  EXPECT_EQ(read_error(fs::path()), "Cannot read ");
  // A directory opens on Linux but cannot be read; that is a failure too.
  EXPECT_EQ(read_error(folder), "Cannot read " + folder.string());
}

TEST_F(ReadFileBytes, InvalidUtf8InThePathStillSerialises)
{
  const fs::path missing = folder / "bad\xFFname.bin";
  const std::string message = read_error(missing);
  EXPECT_EQ(message, "Cannot read " + folder.string() + "/bad\xEF\xBF\xBDname.bin");
  // By default dump() throws on invalid UTF-8, so the path must already be repaired inside the
  // message.
  EXPECT_NO_THROW(nlohmann::json({{"error", message}}).dump());
}
