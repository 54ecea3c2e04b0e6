// The report of a full-mode run (written by the CTest fixture before this
// test) against the report of a normal run: full mode only adds, and what it
// adds holds the measured dynamics, the gearing numbers and, for the three
// workshop images, the faults, menu, history and coil test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "firmware/constants.h"
#include "validate/gearing.h"
#include "validate/tests/scratch.h"

using namespace validate_test;
using nlohmann::json;

namespace {

using Keys = std::set<std::string>;

// Compared for equality with the keys of each record, so a field added to or dropped from the
// report needs the same change here.
const Keys dynamics_keys = {"coasts_during_cut", "cut_entries", "cut_resumes", "first_cut_seconds",
                            "flash_unchanged",   "gear",        "idle_max_rpm", "idle_min_rpm",
                            "longest_cut_ms",    "longest_injection_gap_ms", "longest_spark_gap_ms", "peak_rpm"};
const Keys gearing_keys = {"expected_kmh", "flash_unchanged", "gear", "last_frame", "model", "nominal_rpm",
                           "pulse_period_cycles", "received_kmh"};
// Used in two ways: normal_part takes these keys out before comparing, and the first test expects
// exactly them as additions for a workshop image. A new workshop result must be listed here or
// both checks fail.
const Keys workshop_keys = {"active_faults", "cleared_history", "coil_falls", "coil_rises", "coil_test",
                            "history", "holds", "menu", "normal_after_diag"};
const std::set<std::string> workshop_images = {"da660-2004-2006-companion", "da660-2c1-10", "da660-2c1-10-immo-off"};
// These images are measured as two models and so have ten gearing records, the others five.
const std::set<std::string> two_model_images = {"da660-2004-2006-companion", "da660-5vk-1x-2008"};

fs::path runs_dir() { return binary_dir() / "validate-runs"; }

json registered_images()
{
  // Returning by value copies the list out of the parsed document before that temporary is
  // destroyed.
  return json::parse(file_text(binary_dir() / "firmware" / "registry.json")).at("images");
}

Keys keys_of(const json& object)
{
  Keys keys;
  for (const auto& [key, value] : object.items())
    keys.insert(key);
  return keys;
}

// A run's report and what it printed.
struct ValidateRun {
  json report;
  std::string text, out, err;
};

// The three files share the run's name. The raw text is kept beside the parsed report because the
// first test also checks the exact formatting.
ValidateRun read_run(const std::string& name)
{
  ValidateRun run;
  run.text = file_text(runs_dir() / (name + ".json"));
  run.out = file_text(runs_dir() / (name + ".out"));
  run.err = file_text(runs_dir() / (name + ".err"));
  run.report = json::parse(run.text);
  return run;
}

// Built from the registry and not from the report, so an image missing from the run or run out of
// order shows up as a difference.
std::string pass_lines()
{
  std::string text;
  for (const json& image : registered_images())
    text += "PASS " + image.at("id").dump() + "\n";
  return text;
}

// An image's entry with only the normal-mode keys and without what depends
// on the host's speed.
json normal_part(json image)
{
  // The image is passed by value, so erasing leaves the shared report untouched. Erasing a key
  // that is absent does nothing, which lets the same function serve full and normal entries.
  for (const std::string& key : workshop_keys)
    image.erase(key);
  image.erase("dynamics");
  image.erase("gearing");
  image.erase("key_seconds");
  // Wall time and the ratio drawn from it differ from run to run even on one machine. The other
  // performance values stay in and must match exactly.
  for (json& pass : image["performance"]) {
    pass.erase("wall_seconds");
    pass.erase("unpaced_ratio");
  }
  return image;
}

// Reads both reports once for the whole suite and shares them through static pointers. The tests
// must treat them as read-only, since a change in one test would be seen by the next.
class FullRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    full = new ValidateRun(read_run("full"));
    normal = new ValidateRun(read_run("normal"));
  }
  static void TearDownTestSuite()
  {
    delete full;
    delete normal;
  }
  static ValidateRun* full;
  static ValidateRun* normal;
};
ValidateRun* FullRun::full = nullptr;
ValidateRun* FullRun::normal = nullptr;

TEST_F(FullRun, PassesEveryImageAndOnlyAddsToTheNormalReport)
{
  EXPECT_EQ(full->err, "");
  EXPECT_EQ(full->out, pass_lines());
  EXPECT_EQ(full->text, full->report.dump(2) + "\n");
  EXPECT_EQ(full->report["full"], true);
  EXPECT_EQ(full->report["reference"], false);
  EXPECT_EQ(normal->report["full"], false);
  const json& images = full->report["images"];
  ASSERT_EQ(images.size(), 5u);
  ASSERT_EQ(normal->report["images"].size(), 5u);
  for (std::size_t i = 0; i < images.size(); i++) {
    const std::string id = images[i].at("image").get<std::string>();
    // Entries are paired by position, so both runs must list the images in the same order.
    EXPECT_EQ(normal_part(images[i]), normal_part(normal->report["images"][i])) << id;
    // What remains after removing the normal entry's keys is what full mode added. The value
    // comparison above ignores the full-mode keys, so this is the step that notices one turning up
    // in a normal report or missing from a full one.
    Keys added = keys_of(images[i]);
    for (const std::string& key : keys_of(normal->report["images"][i]))
      added.erase(key);
    Keys expected = {"dynamics", "gearing"};
    if (workshop_images.count(id))
      expected.insert(workshop_keys.begin(), workshop_keys.end());
    EXPECT_EQ(added, expected) << id;
  }
}

TEST_F(FullRun, DynamicsOfBothGears)
{
  for (const json& image : full->report["images"]) {
    const std::string id = image.at("image").get<std::string>();
    const json& dynamics = image.at("dynamics");
    ASSERT_EQ(dynamics.size(), 2u) << id;
    // The index doubles as the gear: record 0 is gear 0 and record 1 is gear 1.
    for (std::size_t gear = 0; gear < 2; gear++) {
      const json& record = dynamics[gear];
      EXPECT_EQ(keys_of(record), dynamics_keys) << id;
      EXPECT_EQ(record["gear"], gear) << id;
      // The same limits as check_limiter, here in report units: 160000 cycles are 10 ms and 480000
      // cycles are 30 ms.
      EXPECT_GE(record["cut_entries"].get<unsigned>(), 3u) << id;
      EXPECT_GE(record["cut_resumes"].get<unsigned>(), 3u) << id;
      EXPECT_EQ(record["coasts_during_cut"], true) << id;
      EXPECT_GT(record["peak_rpm"].get<double>(), 7000) << id;
      EXPECT_LT(record["peak_rpm"].get<double>(), 8500) << id;
      EXPECT_GT(record["longest_cut_ms"].get<double>(), 10) << id;
      EXPECT_GT(record["longest_spark_gap_ms"].get<double>(), 30) << id;
      EXPECT_GT(record["longest_injection_gap_ms"].get<double>(), 30) << id;
      EXPECT_LT(record["idle_min_rpm"].get<double>(), record["idle_max_rpm"].get<double>()) << id;
      EXPECT_EQ(record["flash_unchanged"], true) << id;
    }
    // The first cut must come later in gear 1, where the load slows the engine's climb.
    EXPECT_GT(dynamics[1]["first_cut_seconds"].get<double>(), dynamics[0]["first_cut_seconds"].get<double>()) << id;
  }
}

TEST_F(FullRun, GearingOfEveryModelAgainstTheRatios)
{
  const std::uint32_t periods[] = {41700, 27105, 19182, 15164, 12831};
  const double da660r[] = {46.2734, 71.1898, 100.5943, 127.2518, 150.3885};
  const double other[] = {45.1154, 69.4083, 98.0769, 124.0673, 146.6250};
  for (const json& image : full->report["images"]) {
    const std::string id = image.at("image").get<std::string>();
    const json& gearing = image.at("gearing");
    // The order matters, because the records are matched by position: all five gears of da660x
    // first, then those of da660r.
    const std::vector<std::string> models =
      two_model_images.count(id) ? std::vector<std::string>{"da660x", "da660r"} : std::vector<std::string>{"da660r"};
    ASSERT_EQ(gearing.size(), 5 * models.size()) << id;
    for (std::size_t i = 0; i < gearing.size(); i++) {
      const json& record = gearing[i];
      // Record 7 of a two-model image is gear 7 % 5 + 1 = 3 of model 7 / 5 = 1, which is da660r.
      const int gear = int(i % 5) + 1;
      const bool r = models[i / 5] == "da660r";
      EXPECT_EQ(keys_of(record), gearing_keys) << id;
      EXPECT_EQ(record["model"], models[i / 5]) << id;
      EXPECT_EQ(record["gear"], gear) << id;
      EXPECT_EQ(record["nominal_rpm"], 5995.2038369304555) << id;
      EXPECT_EQ(record["pulse_period_cycles"], periods[gear - 1]) << id;
      EXPECT_EQ(record["pulse_period_cycles"], gearing_pulse_period(gear)) << id;
      EXPECT_NEAR(record["expected_kmh"].get<double>(), (r ? da660r : other)[gear - 1], 1e-4) << id;
      // Exact equality of doubles works after the trip through the file because the JSON library
      // writes enough digits to read the same value back. The table above is rounded and needs a
      // tolerance.
      EXPECT_EQ(record["expected_kmh"], gearing_expected_kmh(gear, r)) << id;
      EXPECT_LT(std::fabs(record["received_kmh"].get<double>() - record["expected_kmh"].get<double>()), 1) << id;
      ASSERT_EQ(record["last_frame"].size(), 5u) << id;
      EXPECT_EQ(record["flash_unchanged"], true) << id;
    }
  }
}

TEST_F(FullRun, WorkshopFaultsMenuHistoryAndCoilTest)
{
  // Counts the images that got past the filter, so that the test cannot succeed by skipping them
  // all.
  int workshops = 0;
  for (const json& image : full->report["images"]) {
    const std::string id = image.at("image").get<std::string>();
    if (!workshop_images.count(id))
      continue;
    workshops++;
    const json& faults = image["active_faults"];
    // Codes 15 and 21 must each be active exactly once, and other active faults are allowed. The
    // history below is stricter: it must be these two in this order and nothing else.
    EXPECT_EQ(std::count(faults.begin(), faults.end(), json(15)), 1) << id;
    EXPECT_EQ(std::count(faults.begin(), faults.end(), json(21)), 1) << id;
    EXPECT_EQ(image["history"], json({15, 21})) << id;
    EXPECT_EQ(image["menu"].size(), id == "da660-2004-2006-companion" ? 20u : 19u) << id;
    EXPECT_EQ(image["menu"].front(), 1) << id;
    EXPECT_EQ(image["menu"].back(), 70) << id;

    const json& holds = image["holds"];
    ASSERT_EQ(holds.size(), 2u) << id;
    EXPECT_EQ(keys_of(holds[0]), (Keys{"cycles", "stage"})) << id;
    EXPECT_EQ(holds[0]["stage"], "menu") << id;
    // At least 128000000 cycles, which is 8 seconds at 16000000 a second. The confirm hold below
    // needs 32000000, or 2 seconds.
    EXPECT_GT(holds[0]["cycles"].get<std::uint64_t>(), 127999999u) << id;
    EXPECT_EQ(holds[1]["stage"], "confirm") << id;
    EXPECT_GT(holds[1]["cycles"].get<std::uint64_t>(), 31999999u) << id;

    const json& rises = image["coil_rises"];
    const json& falls = image["coil_falls"];
    ASSERT_EQ(rises.size(), 5u) << id;
    ASSERT_EQ(falls.size(), 5u) << id;
    // Checks that the pulses do not overlap: rise 0, fall 0, rise 1 and so on up to fall 4 must be
    // strictly increasing in time.
    for (std::size_t i = 0; i < 5; i++) {
      EXPECT_LT(rises[i].get<std::uint64_t>(), falls[i].get<std::uint64_t>()) << id;
      if (i + 1 < 5) {
        EXPECT_LT(falls[i].get<std::uint64_t>(), rises[i + 1].get<std::uint64_t>()) << id;
      }
    }
    // Clearing the history, testing the coil and going back to normal must all end with the same
    // storage contents, so one digest serves for the three.
    for (const char* key : {"cleared_history", "coil_test", "normal_after_diag"})
      EXPECT_EQ(image[key]["storage"], std::string(expected_storage_digest)) << id << " " << key;
    EXPECT_LT(image["cleared_history"]["cycles"], image["coil_test"]["cycles"]) << id;
    EXPECT_EQ(image["normal_after_diag"]["meter"].size(), 5u) << id;
  }
  EXPECT_EQ(workshops, 3);
}

}  // namespace
