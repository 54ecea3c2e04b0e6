/*
 * Settles everything the program needs before it serves. The parser lays the arguments over the
 * defaults in one pass and checks the folder and port only afterwards, so the values finally in
 * force are the ones tested. The address texts build on each other, from host to origin to banner.
 */
#include "emulator/startup.h"

#include <stdexcept>

#include "platform/host.h"
#include "vehicle/helpers.h"

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to this file.
const char corvala_usage[] =
    "Usage: Corvala.exe [--root folder] [--port 8766] [--no-browser] [--image ID --storage fixture.bin]";

CorvalaSettings parse_corvala_arguments(const std::vector<std::string>& arguments,
                                        const std::filesystem::path& program_folder)
{
  CorvalaSettings settings;
  settings.root = program_folder;
  bool root_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--no-browser") {
      settings.open_browser = false;
      continue;
    }
    const bool takes_value = name == "--root" || name == "--port" || name == "--image" || name == "--storage";
    // An unknown name and a last option without its value both end here.
    require(takes_value && i + 1 < arguments.size(), corvala_usage);
    // Advancing i here keeps the loop from reading the value as an option. For "--port 9000", i
    // goes from 0 to 1, and the loop then moves on to 2.
    const std::string& value = arguments[++i];
    if (name == "--root") {
      settings.root = std::filesystem::absolute(value);
      root_given = true;
    } else if (name == "--port") {
      settings.port = std::stoi(value);
    } else if (name == "--image") {
      settings.image = value;
    } else {
      settings.storage_file = value;
    }
  }
  require(root_given || !program_folder.empty(), "Cannot find the program's folder; use --root");
  require(settings.port >= 1024 && settings.port <= 65535, "Port must be 1024..65535");
  return settings;
}

std::filesystem::path program_folder()
{
  const std::string path = executable_path();
  if (path.empty())
    return {};
  return std::filesystem::path(path).parent_path();
}

// The bytes 0x0A and 0xFF give "0AFF"; leading zeros stay, so the length is twice the byte count.
std::string session_token_text(const std::vector<std::uint8_t>& bytes)
{
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes)
    text += hex_text(byte);
  return text;
}

std::string make_session_token()
{
  std::vector<std::uint8_t> bytes(32);
  // The vector starts zeroed, so a failed fill must throw rather than become a token.
  if (!random_bytes(bytes.data(), bytes.size()))
    throw std::runtime_error("Session token generation failed");
  return session_token_text(bytes);
}

std::string loopback_host(std::int32_t port) { return "127.0.0.1:" + std::to_string(port); }

std::string loopback_origin(std::int32_t port) { return "http://" + loopback_host(port); }

std::string corvala_banner(const std::string& origin)
{
  return "DA660 native emulator\n" + origin +
         "/\n"
         "The MCU runs independently of the browser. Close this process to stop it.\n";
}
