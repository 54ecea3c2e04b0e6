/*
 * Runs the whole validation and turns its outcome into an exit code. The model self-tests come
 * first, then each complete registry image goes through the scenario passed in, and the report is
 * written last. Every failure travels as an exception to the single handler in validate_main.
 */
#include "validate/entry.h"

#include <ostream>
#include <stdexcept>

#include "validate/report.h"
#include "validate/self_tests.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr std::size_t expected_images = 5;

}  // namespace

json registry_images(const json& registry)
{
  // A null result iterates as empty, so the caller then fails on the image count.
  if (registry.is_null() || (registry.is_object() && !registry.contains("images")))
    return nullptr;
  return registry.at("images");
}

bool image_ends_with_reset_vector(const std::vector<std::uint8_t>& bytes)
{
  const std::size_t n = bytes.size();
  // The length test comes first, so short files never index below zero.
  return n >= 2 && bytes[n - 2] == 0xF8 && bytes[n - 1] == 0x00;
}

int validate_main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  const ImageScenario& scenario)
{
  try {
    check_meter_speed();
    check_plant_combustion();
    check_gear_table();
    check_plant_shifts();

    // Checked after the self-tests, so a failing model is reported even without arguments, and
    // before either argument is indexed.
    require(arguments.size() >= 2, validate_usage);
    const std::filesystem::path root = arguments[0];
    const std::filesystem::path report_path = arguments[1];
    const bool reference = arguments.size() >= 3 && arguments[2] == "reference";
    const bool full = arguments.size() >= 4;

    const json registry = json::parse(read_file_bytes(root / "firmware" / "registry.json"));
    json images = json::array();
    // A primitive "images" is visited as one entry, which then fails as one.
    for (const json& entry : registry_images(registry)) {
      const std::string file = entry.at("file").get<std::string>();
      if (!image_ends_with_reset_vector(read_file_bytes(root / file)))
        continue;
      images.push_back(scenario(root, entry, reference, full));
      // dump keeps JSON quoting, so a string id prints with its quotes.
      const std::string id = entry.at("id").dump();
      out << "PASS " << id << "\n" << std::flush;
    }
    require(images.size() == expected_images, "Expected five complete images");

    const json report = {{"reference", reference}, {"full", full}, {"images", std::move(images)}};
    write_report(report_path, report_text(report));
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << "\n" << std::flush;
    return 1;
  }
}
