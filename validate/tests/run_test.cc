// Whole runs of the built program over the build's five images: the report
// of a normal run, value by value; a reference run that must agree with it;
// a failure after two images. Each runs the firmware for simulated minutes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "firmware/constants.h"
#include "validate/tests/scratch.h"

using namespace validate_test;
using nlohmann::json;

namespace {

using Keys = std::set<std::string>;

// Without the variable this is an empty path, so the image list would be looked up relative to the
// working directory.
fs::path source_dir()
{
  const char* source = std::getenv("DA660_SOURCE_DIR");
  return source ? fs::path(source) : fs::path();
}

// Read from the build folder on each call. A missing registry reads as empty text, which
// json::parse refuses by throwing, so a test cannot go on with an empty list.
json registered_images()
{
  return json::parse(file_text(binary_dir() / "firmware" / "registry.json")).at("images");
}

// The immobiliser option byte of each image, by id, from the firmware's list.
std::map<std::string, std::string> option_bytes()
{
  std::map<std::string, std::string> options;
  const json list = json::parse(file_text(source_dir() / "firmware" / "images.json"));
  for (const json& image : list.at("images"))
    options[image.at("id").get<std::string>()] = image.at("option").get<std::string>();
  return options;
}

// The keys come back as a sorted set, so comparisons ignore order and catch both missing and extra
// keys.
Keys keys_of(const json& object)
{
  Keys keys;
  for (const auto& [key, value] : object.items())
    keys.insert(key);
  return keys;
}

// dump() keeps the JSON quotes, so an id x gives the line PASS "x". The lines follow registry
// order, and the program's whole output must equal this text.
std::string pass_lines(const json& images)
{
  std::string text;
  for (const json& image : images)
    text += "PASS " + image.at("id").dump() + "\n";
  return text;
}

// Every number's type where it stands: floating point only under these keys.
void expect_number_types(const json& value, const std::string& key = "")
{
  static const Keys floating = {"key_seconds", "wall_seconds", "simulated_seconds", "unpaced_ratio"};
  // For arrays, items() yields the index as the key, so the array's own key is passed down
  // instead: the numbers in "adc": [1, 2] are judged under "adc", not under "0" and "1".
  if (value.is_structured()) {
    for (const auto& [k, v] : value.items())
      expect_number_types(v, value.is_object() ? k : key);
  } else if (value.is_number()) {
    EXPECT_EQ(value.is_number_float(), floating.count(key) == 1) << key << " " << value;
    // The parser stores a non-negative integer as unsigned and a negative one as signed, so this
    // also rejects any negative integer in the report.
    if (!value.is_number_float()) {
      EXPECT_TRUE(value.is_number_unsigned()) << key << " " << value;
    }
  }
}

const Keys capture_keys = {"auth",     "cycles",   "event_count", "event_signature", "meter",   "outputs",
                           "pc",       "ram",      "registers",   "rotating",        "starting", "storage",
                           "synchronized"};

void expect_capture(const json& capture, const std::string& where)
{
  EXPECT_EQ(keys_of(capture), capture_keys) << where;
  EXPECT_EQ(capture["storage"], std::string(expected_storage_digest)) << where;
  EXPECT_EQ(capture["outputs"].size(), 8u) << where;
}

struct TpsRow {
  int travel;
  unsigned adc;
};
// The expected count is 64 + 3.36 * travel: 25 gives 64 + 84 = 148 and 100 gives 400. The sweep
// comes back through 50 and 0, which must read the same as on the way up.
const TpsRow tps_rows[] = {{0, 64}, {25, 148}, {50, 232}, {75, 316}, {100, 400}, {50, 232}, {0, 64}};

// A run's report, or null when it did not pass.
json run_report(const Scratch& scratch, const std::string& name, std::vector<std::string> extra, std::string* text)
{
  const fs::path report = scratch / name;
  std::vector<std::string> arguments = {binary_dir().string(), report.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const ProgramRun run = run_program(validate_program(), arguments, scratch.folder);
  // These are EXPECT and not ASSERT because a fatal assertion can only be used in a function
  // returning void.
  EXPECT_EQ(run.exit_code, 0) << name;
  EXPECT_EQ(run.err, "") << name;
  EXPECT_EQ(run.out, pass_lines(registered_images())) << name;
  *text = file_text(report);
  // Parsing only after exit code 0 keeps a failed run from throwing here on a missing report;
  // callers check for null before they look inside.
  return run.exit_code == 0 ? json::parse(*text) : json();
}

// The report without what depends on the host's speed.
json without_timings(json report)
{
  // The report was taken by value, so erasing here leaves the caller's copy whole.
  // "simulated_seconds" stays in and is therefore compared between runs.
  for (json& image : report["images"]) {
    image.erase("key_seconds");
    for (json& pass : image["performance"]) {
      pass.erase("wall_seconds");
      pass.erase("unpaced_ratio");
    }
  }
  // This flag differs between the two modes by design, true against false.
  report.erase("reference");
  return report;
}

// A fatal assertion in here ends only this function, not the test that called it.
void expect_report(const json& report, const std::string& text, bool reference)
{
  // Dumping the parsed report must give back the exact file text, which fixes the two-space
  // indent, the sorted keys and the single closing newline.
  EXPECT_EQ(text, report.dump(2) + "\n");
  EXPECT_EQ(keys_of(report), (Keys{"full", "images", "reference"}));
  EXPECT_EQ(report["reference"], reference);
  EXPECT_EQ(report["full"], false);
  expect_number_types(report);
  const json registered = registered_images();
  const auto options = option_bytes();
  // Fatal, since the loop below indexes both lists with the same i.
  ASSERT_EQ(report["images"].size(), registered.size());
  for (std::size_t i = 0; i < registered.size(); i++) {
    const json& image = report["images"][i];
    const std::string id = registered[i].at("id").get<std::string>();
    // Option byte "0x00" marks an image whose immobiliser is active: it must report "Key accepted"
    // and carry a "bad_key" capture. Other images must say "Disabled in BIN" and have no such key.
    const bool immobiliser = options.at(id) == "0x00";
    Keys keys = {"checkpoints", "image", "key_seconds", "performance", "sha256", "supply", "tps", "tps_fault_reply"};
    if (immobiliser)
      keys.insert("bad_key");
    EXPECT_EQ(keys_of(image), keys) << id;
    EXPECT_EQ(image["image"], registered[i]["id"]);
    EXPECT_EQ(image["sha256"], registered[i]["sha256"]) << id;
    EXPECT_GT(image["key_seconds"].get<double>(), 0.0) << id;

    ASSERT_EQ(image["performance"].size(), 3u) << id;
    const int throttles[] = {0, 100, 0};
    for (int p = 0; p < 3; p++) {
      const json& pass = image["performance"][p];
      EXPECT_EQ(keys_of(pass), (Keys{"simulated_seconds", "throttle", "unpaced_ratio", "wall_seconds"})) << id;
      EXPECT_EQ(pass["throttle"], throttles[p]) << id;
      // The bound works out as 8,000,000 / 16,000,000 = 0.5 simulated seconds.
      EXPECT_GE(pass["simulated_seconds"].get<double>(), 40 * 200000 / 1.6e7) << id;  // at least a cycle each
      EXPECT_DOUBLE_EQ(pass["unpaced_ratio"].get<double>(),
                       pass["simulated_seconds"].get<double>() / pass["wall_seconds"].get<double>())
        << id;
    }

    // The firmware's high byte is the ten-bit reading without its low two bits: 614 / 4 gives 153
    // and 737 / 4 gives 184. After run-off the reading must be back at the stopped value.
    EXPECT_EQ(image["supply"], (json{{"stopped_adc10", 614},
                                     {"stopped_firmware_high", 153},
                                     {"running_adc10", 737},
                                     {"running_firmware_high", 184},
                                     {"run_off_adc10", 614}}))
      << id;

    ASSERT_EQ(image["tps"].size(), 7u) << id;
    for (int r = 0; r < 7; r++) {
      const json& row = image["tps"][r];
      EXPECT_EQ(keys_of(row), (Keys{"adc", "reply", "travel"})) << id;
      EXPECT_EQ(row["travel"], tps_rows[r].travel) << id;
      EXPECT_EQ(row["adc"], tps_rows[r].adc) << id;
      EXPECT_EQ(row["reply"].size(), 5u) << id;
    }
    EXPECT_EQ(image["tps_fault_reply"], 0) << id;

    const json& checkpoints = image["checkpoints"];
    ASSERT_EQ(checkpoints.size(), 6u) << id;
    // Checkpoints are numbered from one in messages, so index 0 prints as "checkpoint 1".
    for (std::size_t c = 0; c < checkpoints.size(); c++) {
      const std::string where = id + " checkpoint " + std::to_string(c + 1);
      expect_capture(checkpoints[c], where);
      EXPECT_EQ(checkpoints[c]["auth"], immobiliser ? "Key accepted" : "Disabled in BIN") << where;
      if (c > 0) {
        // Strictly greater: the bus cycle count must advance between neighbouring checkpoints.
        EXPECT_GT(checkpoints[c]["cycles"], checkpoints[c - 1]["cycles"]) << where;
      }
      // The first checkpoint must show the engine still, the next four turning and synchronized.
      // The sixth is left out of this check.
      if (c < 5) {
        EXPECT_EQ(checkpoints[c]["rotating"], c > 0) << where;
        EXPECT_EQ(checkpoints[c]["synchronized"], c > 0) << where;
      }
    }
    if (immobiliser) {
      expect_capture(image["bad_key"], id + " bad key");
      EXPECT_EQ(image["bad_key"]["auth"], "Key rejected") << id;
      EXPECT_EQ(image["bad_key"]["meter"], json::array()) << id;
    }
  }
}

}  // namespace

TEST(ValidateRun, BuildsTheReport)
{
  Scratch scratch;
  std::string text;
  const json report = run_report(scratch, "out.json", {}, &text);
  ASSERT_FALSE(report.is_null());
  expect_report(report, text, false);
}

// The exact path must give the same report, timings apart.
TEST(ValidateRun, ReferenceModeAgreesWithTheFastPath)
{
  Scratch scratch;
  std::string text, reference_text;
  const json report = run_report(scratch, "out.json", {}, &text);
  // Both runs can share the folder because they come one after the other and write reports of
  // different names.
  const json reference = run_report(scratch, "ref.json", {"reference"}, &reference_text);
  ASSERT_FALSE(report.is_null());
  ASSERT_FALSE(reference.is_null());
  expect_report(reference, reference_text, true);
  EXPECT_EQ(without_timings(reference), without_timings(report));
  // When the reports differ, the diff prints a JSON patch naming the paths that changed, easier to
  // read than two whole reports.
  EXPECT_EQ(json::diff(without_timings(reference), without_timings(report)), json::array());
}

TEST(ValidateRun, AWrongDigestOnTheThirdImageEndsTheRunAfterTwo)
{
  Scratch scratch;
  json images = registered_images();
  // The scratch folder stands in for the build folder in this run, so the image files, which stay
  // in the real one, need full paths.
  for (json& entry : images)
    entry["file"] = (binary_dir() / entry.at("file").get<std::string>()).string();
  // 64 hex digits have the right length for a SHA-256, so only the value is wrong. Images 0 and 1
  // keep their digests and must still pass.
  images[2]["sha256"] = std::string(64, 'a');
  write_file(scratch / "firmware" / "registry.json", json{{"images", images}}.dump());
  // A report from an earlier run must survive a failed one unchanged, so its text is compared
  // again at the end.
  const std::string old_report = "old\n";
  write_file(scratch / "report.json", old_report);
  const ProgramRun run = run_program(validate_program(), {scratch.folder.string(), (scratch / "report.json").string()},
                              scratch.folder);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "BIN hash mismatch\n");
  EXPECT_EQ(run.out, "PASS " + images[0]["id"].dump() + "\nPASS " + images[1]["id"].dump() + "\n");
  EXPECT_EQ(file_text(scratch / "report.json"), old_report);
}
