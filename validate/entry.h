// The validate program: model self-tests, every complete image of the
// registry through its scenario, then the report.
//
//   validate ROOT report.json [reference] [full]
//
// Reference mode when the third argument is exactly "reference"; full mode
// when a fourth is present, whatever it says. A PASS line per image that
// passed; the report only when every check passed and exactly five images
// were complete. Any failure: its message on the error stream, exit code 1.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

inline constexpr char validate_usage[] = "Usage: validate.exe ROOT report.json [reference] [full]";

// One image's scenario: (root folder, registry entry, reference mode, full
// mode) to the image's report entry; throws the first failed check.
using ImageScenario =
  std::function<nlohmann::json(const std::filesystem::path& root, const nlohmann::json& entry, bool reference, bool full)>;

// The whole program over the arguments after the program name; returns the
// exit code.
int validate_main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  const ImageScenario& scenario);

// The registry's entries as they are visited: those of "images" in order (an
// object's member values in key order), none when the document is null or has
// no "images". Another top level throws the JSON library's type error.
nlohmann::json registry_images(const nlohmann::json& registry);

// The image runs only when its last two bytes are the reset vector 0xF800.
bool image_ends_with_reset_vector(const std::vector<std::uint8_t>& bytes);
