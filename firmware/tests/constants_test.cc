// The shared constants as the C++ side sees them in the generated header.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "firmware/constants.h"
#include "firmware/tests/test_support.h"
#include "firmware/tools/constants.h"
#include "firmware/tools/image.h"

namespace {

// Recomputes the digest from the generated content, so a change to the default bytes without a
// matching digest fails here.
TEST(SharedConstants, DigestIsTheSha256OfTheDefaultContent) {
  // Known digests first, so the comparison below rests on a checked function.
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(sha256_hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(expected_storage_digest, sha256_hex(default_storage_content));
}

TEST(SharedConstants, DefaultContentHoldsTheIdentificationPatternAndNoHistory) {
  // The size is asserted first because the next check advances an iterator by nine. Only those
  // nine bytes must be capitals; the remaining two are compared with the content alone.
  ASSERT_EQ(storage_identification_pattern.size(), 11u);
  EXPECT_TRUE(std::all_of(storage_identification_pattern.begin(), storage_identification_pattern.begin() + 9,
                          [](std::uint8_t c) { return c >= 'A' && c <= 'Z'; }));
  EXPECT_TRUE(std::equal(storage_identification_pattern.begin(), storage_identification_pattern.end(),
                         default_storage_content.begin() + storage_identification_offset));
  EXPECT_EQ(storage_identification_offset, 80u);
  EXPECT_TRUE(std::all_of(default_storage_content.begin() + storage_history_offset,
                          default_storage_content.begin() + storage_history_offset + storage_history_size,
                          [](std::uint8_t b) { return b == 0; }));
}

// Worked example of the handshake: seed bytes 0x12, 0x34 and 0x56.
TEST(SharedConstants, ChallengeDerivationMatchesTheWorkedExample) {
  const std::uint32_t v = authentication_challenge_value(0x12, 0x34, 0x56);
  EXPECT_EQ(v, 0x0B423578u);
  // Each challenge is six bits of the value with bit 7 set, so it lies between 0x80 and 0xBF. The
  // first comes from position 0: 0x78 & 0x3F is 0x38, giving 0xB8.
  const auto challenges = [](std::uint32_t value) {
    std::vector<int> c;
    for (unsigned p : authentication_challenge_positions) c.push_back(0x80 | ((value >> p) & 0x3F));
    return c;
  };
  EXPECT_EQ(challenges(v), (std::vector<int>{0xB8, 0x8D, 0xB4}));
  // Flipping bit 0 turns 0x78 into 0x79 and changes only the first challenge. A value wrong in
  // that bit alone is therefore still told apart.
  EXPECT_EQ(challenges(v ^ 1), (std::vector<int>{0xB9, 0x8D, 0xB4}));
}

TEST(SharedConstants, HandshakeFramesCarryValidChecksums) {
  for (const auto& frame : {authentication_ack_frame, authentication_accept_frame, authentication_refuse_frame}) {
    EXPECT_EQ(frame[0], frame[3]);
    // The operands are promoted to int, so the cast is needed to keep the sum modulo 256: a sum of
    // 0x1A5 must match a checksum of 0xA5.
    EXPECT_EQ(static_cast<std::uint8_t>(frame[0] + frame[1] + frame[2] + frame[3]), frame[4]);
  }
  EXPECT_NE(authentication_accept_frame, authentication_refuse_frame);
  EXPECT_NE(authentication_ack_frame, authentication_accept_frame);
}

TEST(SharedConstants, GeneratorRefusesUnusableConstants) {
  const auto valid = read_json_file(source_dir() / "firmware/constants.json");
  // The unmodified document must parse first; otherwise every case below would throw whatever its
  // change.
  ASSERT_NO_THROW(parse_shared_constants(valid));
  struct bad_case {
    const char* what;
    nlohmann::json::json_pointer where;
    nlohmann::json value;
  };
  // Six bits from position 27 reach bit 32, one past the top of the value. 0x14A is 330, above the
  // byte limit of 255.
  const std::vector<bad_case> cases = {
      {"no field covers bit 0, so a wrong key would pass", "/immobiliser/challenge_positions"_json_pointer,
       {1, 10, 20}},
      {"field beyond 32 bits", "/immobiliser/challenge_positions"_json_pointer, {0, 10, 27}},
      {"accept equals refuse", "/immobiliser/accept"_json_pointer, "0xC3"},
      {"eight letters", "/storage/identification_text"_json_pointer, "DASTORAG"},
      {"not capitals", "/storage/identification_text"_json_pointer, "DAstorage"},
      {"not a byte", "/immobiliser/status_62"_json_pointer, "0x14A"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so the exception can come only from its single changed
    // value.
    auto document = valid;
    document[c.where] = c.value;
    EXPECT_THROW(parse_shared_constants(document), std::runtime_error) << c.what;
  }
}

}  // namespace
