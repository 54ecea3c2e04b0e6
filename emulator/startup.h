// Start-up of the emulator program: its command line, the session token, the
// loopback address texts and the banner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The usage line; also the message of a command line that cannot be read.
extern const char corvala_usage[];

// What the command line settles.
struct CorvalaSettings
{
  std::filesystem::path root;  // absolute: the folder of the registry and the dashboard files
  std::int32_t port = 8766;
  bool open_browser = true;
  std::string image;         // registry id of the initial image; empty: none
  std::string storage_file;  // storage fixture file as given; empty: none
};

// Reads the arguments after the program name. program_folder is the folder of
// the executable, the root's default; empty when it is unknown, which only
// "--root" can make up for. Throws std::invalid_argument with the usage text, the
// port's "stoi" error (std::invalid_argument or std::out_of_range),
// "Cannot find the program's folder; use --root" or "Port must be 1024..65535".
CorvalaSettings parse_corvala_arguments(const std::vector<std::string>& arguments,
                                        const std::filesystem::path& program_folder);

// The folder of the running executable; empty when its path cannot be read.
std::filesystem::path program_folder();

// The token as text: each byte as two upper-case hexadecimal digits, in order.
std::string session_token_text(const std::vector<std::uint8_t>& bytes);
// A fresh token of 32 random bytes (64 characters); throws std::runtime_error
// "Session token generation failed" when the random generator fails.
std::string make_session_token();

// "127.0.0.1:" and the port; the origin is "http://" and that host.
std::string loopback_host(std::int32_t port);
std::string loopback_origin(std::int32_t port);

// The three lines printed once the port is bound.
std::string corvala_banner(const std::string& origin);
