#include "vehicle/helpers.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

void require(bool condition, std::string_view message)
{
  if (!condition)
    throw std::invalid_argument(std::string(message));
}

namespace {

[[noreturn]] void cannot_read(const std::filesystem::path& path)
{
  throw std::runtime_error("Cannot read " + utf8_text(path.native()));
}

}  // namespace

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    cannot_read(path);
  std::vector<std::uint8_t> bytes;
  std::array<char, 65536> chunk;
  while (in) {
    in.read(chunk.data(), chunk.size());
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + in.gcount());
  }
  // The end of the file sets eof and fail; a read error (a directory gives EISDIR)
  // sets bad.
  if (in.bad() || !in.eof())
    cannot_read(path);
  return bytes;
}

std::string hex_text(std::int32_t value)
{
  char text[16];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return text;
}

std::string sha256_text(const std::uint8_t* begin, const std::uint8_t* end)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const auto size = static_cast<std::size_t>(end - begin);
  if (EVP_Digest(begin, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (unsigned i = 0; i < length; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 0x0F];
  }
  return text;
}

std::string utf8_text(std::string_view bytes)
{
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Length of the sequence and the range its second byte must fall in; the
    // narrowed ranges exclude overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) { length = 3; low = 0xA0; }
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) { length = 3; high = 0x9F; }
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) { length = 4; low = 0x90; }
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) { length = 4; high = 0x8F; }
    // Take the longest valid prefix; an incomplete one is replaced as a whole
    // and decoding resumes at the byte that broke it.
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      if (next < low || next > high)
        break;
      low = 0x80;
      high = 0xBF;
      ++taken;
    }
    if (length != 0 && taken == length)
      text.append(bytes.substr(i, length));
    else
      text.append(replacement);
    i += taken;
  }
  return text;
}
