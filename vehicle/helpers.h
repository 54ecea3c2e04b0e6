// Small helpers shared by the engine, the cockpit, the runtime and validate:
// argument checks, whole-file reads, hexadecimal and digest text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Returns when the condition holds; otherwise throws std::invalid_argument whose
// text is the message unchanged.
void require(bool condition, std::string_view message);

// The whole file as bytes. A file that cannot be opened, or that opens but cannot
// be read to its end (a directory, an I/O error), throws std::runtime_error
// "Cannot read " + the path, with invalid UTF-8 in the path replaced by U+FFFD.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// Upper-case hexadecimal, at least two digits; a negative value gives the eight
// digits of its 32-bit two's complement.
std::string hex_text(std::int32_t value);

// SHA-256 of [begin, end) as 64 lower-case hexadecimal digits; throws
// std::runtime_error "SHA-256 failed" when the digest cannot be computed.
std::string sha256_text(const std::uint8_t* begin, const std::uint8_t* end);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, so that it can
// always be serialised as JSON.
std::string utf8_text(std::string_view bytes);
