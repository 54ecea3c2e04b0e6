// Build steps of the test firmware:
//   firmware_tool constants CONSTANTS.json OUT.inc OUT.h
//       the assembler include and the C++ header of the shared constants;
//   firmware_tool image RAW RAW_BASE ENTRY OPTION OUT.bin
//       the 64 KB image from the linker's raw output, written only when every
//       fixed byte of its layout is right;
//   firmware_tool hex IMAGE.bin OUT.hex
//       the image's 0x0200-0xFFFF (what a power-on loads) as Intel HEX;
//   firmware_tool registry IMAGES.json BIN_DIR OUT.json
//       the firmware registry of the built images, with their SHA-256.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "firmware/tools/constants.h"
#include "firmware/tools/image.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json read_json(const fs::path& path) {
  const auto bytes = read_bytes(path);
  return json::parse(bytes.begin(), bytes.end());
}

// Writes through a temporary file, so a failed step never leaves a partial output.
void write_file(const fs::path& path, const void* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

void write_text(const fs::path& path, const std::string& text) { write_file(path, text.data(), text.size()); }

unsigned long parse_number(const std::string& text) {
  std::size_t used = 0;
  const unsigned long n = std::stoul(text, &used, 0);
  if (used != text.size()) throw std::runtime_error("not a number: " + text);
  return n;
}

int constants(const std::vector<std::string>& args) {
  const shared_constants c = parse_shared_constants(read_json(args.at(0)));
  write_text(args.at(1), assembler_include_text(c));
  write_text(args.at(2), cpp_header_text(c));
  return 0;
}

int image(const std::vector<std::string>& args) {
  const auto raw = read_bytes(args.at(0));
  const unsigned long base = parse_number(args.at(1));
  const firmware_layout& layout = layout_for_entry(args.at(2));
  const unsigned long option = parse_number(args.at(3));
  if (option != 0x00 && option != 0x80) throw std::runtime_error("option byte must be 0x00 or 0x80");
  const fs::path out = args.at(4);

  const auto bytes = full_image(raw, base);
  const auto problems = check_fixed_bytes(bytes, layout, static_cast<std::uint8_t>(option));
  if (!problems.empty()) {
    std::error_code ignored;
    fs::remove(out, ignored);
    for (const auto& p : problems) std::cerr << out.string() << ": fixed byte wrong at " << p << "\n";
    return 1;
  }
  write_file(out, bytes.data(), bytes.size());
  return 0;
}

// The part of an image that a power-on loads into the controller.
constexpr std::uint32_t loaded_from = 0x0200;

int hex(const std::vector<std::string>& args) {
  const auto bytes = read_bytes(args.at(0));
  if (bytes.size() != image_size) throw std::runtime_error(args.at(0) + ": image is not 65536 bytes");
  write_text(args.at(1), intel_hex_text(bytes, loaded_from, image_size));
  return 0;
}

int registry(const std::vector<std::string>& args) {
  const json images = read_json(args.at(0)).at("images");
  const fs::path bin_dir = args.at(1);
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const json& entry : images) {
    const std::string id = entry.at("id").get<std::string>();
    const auto bytes = read_bytes(bin_dir / (id + ".bin"));
    if (bytes.size() != image_size) throw std::runtime_error(id + ": image is not 65536 bytes");
    entries.push_back({{"id", id},
                       {"label", entry.at("label")},
                       {"variant", entry.at("variant")},
                       {"file", "firmware/" + id + ".bin"},
                       {"base_address", 0},
                       {"sha256", sha256_hex(bytes)}});
  }
  write_text(args.at(2), nlohmann::ordered_json{{"images", entries}}.dump(2) + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: firmware_tool constants|image|hex|registry ARGS...");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "constants" && args.size() == 3) return constants(args);
    if (command == "image" && args.size() == 5) return image(args);
    if (command == "hex" && args.size() == 2) return hex(args);
    if (command == "registry" && args.size() == 3) return registry(args);
    throw std::runtime_error("unknown command or wrong arguments: " + command);
  } catch (const std::exception& e) {
    std::cerr << "firmware_tool: " << e.what() << "\n";
    return 1;
  }
}
