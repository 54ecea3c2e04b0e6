// Key cycles, image selection, the controls and their refusals.
#include <gtest/gtest.h>

#include <functional>

#include "engine/tests/registry_cockpit.h"
#include "firmware/constants.h"

namespace {

using namespace cockpit_test;
using nlohmann::json;

// The origin an engine reports when key-on wrote back storage kept from before instead of writing
// defaults.
const char retained_origin[] = "Retained external storage fixture";

TEST(KeyCycle, PowerOnTwiceAndOffTwice)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2c1-10"));
  cockpit.power(true);
  const NativeEngine* engine = cockpit.engine.get();
  const std::size_t exchanges = cockpit.engine->serial_log.size();
  // A real key-on replaces this text, so its survival shows that authentication did not run a
  // second time. The third argument below would otherwise put the meter into its menu hold, yet
  // the mode stays normal.
  cockpit.authentication = "marker";
  cockpit.power(true, true, true);  // key already on: nothing at all
  EXPECT_EQ(cockpit.engine.get(), engine);
  EXPECT_EQ(cockpit.authentication, "marker");
  EXPECT_EQ(cockpit.engine->serial_log.size(), exchanges);
  EXPECT_EQ(cockpit.meter.mode, "normal");

  cockpit.power(false);
  EXPECT_EQ(cockpit.engine, nullptr);
  EXPECT_EQ(cockpit.authentication, "Key off");
  // Copied after the first key-off. At the second one there is no engine left to read storage
  // from, so the fixture must stay as it is.
  const std::vector<std::uint8_t> kept = cockpit.storage_fixture;
  // Off again: meter and plant reset once more, the fixture untouched.
  cockpit.meter.mode = "diagnostic";
  // These fields are set by hand to values a reset cockpit does not have, so that the second
  // key-off has something visible to undo.
  cockpit.meter.frames = 9;
  cockpit.plant.throttle = 40;
  cockpit.plant.run = false;
  cockpit.rotating = cockpit.starting = cockpit.crank_fixture_running = true;
  cockpit.authentication = "marker";
  cockpit.power(false);
  EXPECT_EQ(cockpit.meter.mode, "normal");
  EXPECT_EQ(cockpit.meter.frames, 0u);
  EXPECT_EQ(cockpit.plant.throttle, 0.0);
  EXPECT_TRUE(cockpit.plant.run);
  EXPECT_FALSE(cockpit.rotating || cockpit.starting || cockpit.crank_fixture_running);
  EXPECT_EQ(cockpit.authentication, "Key off");
  EXPECT_EQ(cockpit.storage_fixture, kept);

  // The third argument brings the meter up in its menu hold, counted from cycle 0.
  cockpit.power(true, false, true);
  EXPECT_EQ(cockpit.meter.mode, "hold-menu");
  EXPECT_EQ(cockpit.meter.hold_start_cycle, 0u);
  EXPECT_EQ(cockpit.meter.frames, 0u);  // the wake-up is not decoded
  EXPECT_EQ(logged_requests(*cockpit.engine).back(), "FE");
}

// The storage outlives the engine: kept at key off, written back at the
// next key-on with the identification pattern renewed; reselecting the
// image keeps it, another image discards it.
TEST(KeyCycle, StorageKeptBetweenKeyOnPeriods)
{
  NativeCockpit cockpit(build_root());
  const json entry = registry_entry("da660-2004-2006-companion");
  cockpit.select_image(entry);
  cockpit.power(true);
  cockpit.power(false);
  // Key-off copied the chip's 512 bytes into the fixture.
  ASSERT_EQ(cockpit.storage_fixture.size(), 512u);
  EXPECT_EQ(digest_of(cockpit.storage_fixture), expected_storage_digest);

  std::vector<std::uint8_t> kept = cockpit.storage_fixture;
  // Bytes 80 to 90 lie where the identification pattern is checked below. Zeroing them shows that
  // key-on renews the pattern, while the 0x77 at 200, outside that range, shows that other bytes
  // come back unchanged.
  for (std::size_t i = 80; i <= 90; i++)
    kept[i] = 0;
  kept[200] = 0x77;
  cockpit.storage_fixture = kept;
  cockpit.power(true);
  EXPECT_EQ(cockpit.engine->storage_description, json({{"origin", retained_origin}}));
  EXPECT_EQ(cockpit.storage_fixture, kept);  // key-on works on a copy
  // The chip now differs from the fixture: it has the pattern at 80, where the fixture still has
  // zeros.
  const std::vector<std::uint8_t> chip = storage_of(*cockpit.engine);
  EXPECT_TRUE(std::equal(storage_identification_pattern.begin(), storage_identification_pattern.end(),
                         chip.begin() + 80));
  EXPECT_EQ(chip[200], 0x77);

  // Selecting an image turns the key off even when the id is unchanged. That key-off saves the
  // chip, so the fixture now equals it, renewed pattern included.
  cockpit.select_image(entry);  // the same id again
  EXPECT_EQ(cockpit.engine, nullptr);
  EXPECT_EQ(cockpit.storage_fixture, chip);
  // A different id empties the fixture, so the next key-on has nothing to write back and the
  // origin names the default-writing routine instead.
  cockpit.select_image(registry_entry("da660-5vk-1x-2008"));
  EXPECT_TRUE(cockpit.storage_fixture.empty());
  cockpit.power(true);
  EXPECT_EQ(cockpit.engine->storage_description.at("origin"),
            "Firmware default-writing routine; not a physical ECU EEPROM dump");
}

// Selection clears gear, throttle and the sensor fault but leaves coolant and the run switch
// alone. All five are moved off their initial values first, so both halves of the rule show.
TEST(Selection, ResetsPresetGearAndThrottleAndPicksTheModel)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-5vk-1x-2008"));
  EXPECT_FALSE(cockpit.model_da660r);
  cockpit.set_control("gear", 3);
  cockpit.set_control("throttle", 40);
  cockpit.set_control("coolant", 700);
  cockpit.set_control("fault", "air");
  cockpit.set_control("run", false);
  cockpit.select_image(registry_entry("da660-5vk-11"));
  EXPECT_EQ(cockpit.gear, 0);
  EXPECT_EQ(cockpit.throttle, 0);
  EXPECT_EQ(cockpit.sensor_fault, "none");
  EXPECT_EQ(cockpit.coolant, 700);
  EXPECT_FALSE(cockpit.run);
  EXPECT_TRUE(cockpit.model_da660r);

  // The entries built here hold nothing but an id, so the model follows from the id alone; an id
  // that is not known, such as "other", gives false.
  for (const auto& [id, da660r] : std::vector<std::pair<std::string, bool>>{
         {"da660-2c1-10", true}, {"da660-2c1-10-immo-off", true}, {"da660-5vk-11", true},
         {"da660-2004-2006-companion", false}, {"da660-5vk-1x-2008", false}, {"other", false}}) {
    cockpit.select_image({{"id", id}});
    EXPECT_EQ(cockpit.model_da660r, da660r) << id;
  }
  // A JSON number cannot be indexed by key, and the library's own exception comes through with its
  // text unchanged.
  EXPECT_EQ(error_of([&] { cockpit.select_image(3); }),
            "[json.exception.type_error.305] cannot use operator[] with a string argument with number");
}

// The key stays off throughout: controls reach the plant without an engine. Throttle 100 and gear
// 5 are the highest values accepted, as the refusals of 101 and 6 further down show.
TEST(Controls, AcceptedValuesReachThePlant)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2004-2006-companion"));
  cockpit.set_control("throttle", 100);
  cockpit.set_control("gear", 5);
  EXPECT_EQ(cockpit.plant.throttle, 100.0);
  EXPECT_EQ(cockpit.plant.gear, 5);
  // This image accepts either model, unlike da660-2c1-10, which refuses da660x.
  cockpit.set_control("model", "da660x");
  EXPECT_FALSE(cockpit.model_da660r);
  cockpit.set_control("model", "da660r");
  EXPECT_TRUE(cockpit.model_da660r);
  cockpit.set_control("run", false);
  EXPECT_FALSE(cockpit.plant.run);
  // The library stores 0u as an unsigned number and a plain 0 as a signed one; both kinds must
  // pass as integers.
  cockpit.set_control("coolant", 0u);
  EXPECT_EQ(cockpit.coolant, 0);
  for (const json& fault : {"none", "coolant", "throttle", "pressure", "air", "combined"}) {
    cockpit.set_control("fault", fault);
    EXPECT_EQ(json(cockpit.sensor_fault), fault);
  }
  // "da660r" for every image.
  for (const json& entry : registry()) {
    cockpit.select_image(entry);
    EXPECT_NO_THROW(cockpit.set_control("model", "da660r"));
  }
}

// What a refusal must leave alone.
struct control_state {
  bool model_da660r;
  std::int32_t gear, throttle, coolant;
  bool run, starting;
  std::string sensor_fault, authentication, mode;
  double plant_throttle;
  std::int32_t plant_gear;
  bool plant_run, cranking;
  // Compares every member, so a field added here takes part in the check without further code.
  bool operator==(const control_state&) const = default;
};

control_state state_of(const NativeCockpit& c)
{
  // The values are matched to the members by position. Two neighbours of the same type, such as
  // gear and throttle, could be swapped without a compile error, so keep this list in declaration
  // order.
  return {c.model_da660r, c.gear,  c.throttle,       c.coolant,        c.run,
          c.starting,     c.sensor_fault, c.authentication, c.meter.mode, c.plant.throttle,
          c.plant.gear,   c.plant.run,    c.plant.cranking};
}

// One row of a refusal table: a label for the failure trace, the action to try and the exact
// message it must throw.
struct refusal {
  std::string what;
  std::function<void(NativeCockpit&)> act;
  std::string message;
};

// Runs each row on the same cockpit, one after another. Since a refusal must change nothing, every
// row starts from the state the caller set up, and the caller can pass the same table again in
// another state.
void expect_refusals(NativeCockpit& cockpit, const std::vector<refusal>& rows)
{
  for (const refusal& row : rows) {
    SCOPED_TRACE(row.what);
    const control_state before = state_of(cockpit);
    // A refused action must not talk to the ECU either. With the key off there is no log, so the
    // count is 0 and the later check is skipped.
    const std::size_t exchanges = cockpit.engine ? cockpit.engine->serial_log.size() : 0;
    std::string text;
    try {
      // An action that does not throw leaves the text empty, which then fails against the expected
      // message.
      row.act(cockpit);
    } catch (const std::invalid_argument& e) {
      // Two exception types count as refusals: invalid_argument and the JSON library's type_error.
      // Anything else gets a prefix, so it fails even if its wording matches.
      text = e.what();
    } catch (const json::type_error& e) {
      text = e.what();
    } catch (const std::exception& e) {
      text = std::string("not a refusal: ") + e.what();
    }
    EXPECT_EQ(text, row.message);
    EXPECT_TRUE(state_of(cockpit) == before);
    if (cockpit.engine)
      EXPECT_EQ(cockpit.engine->serial_log.size(), exchanges);
  }
}

// Walks the cockpit through its states: no image, image selected, key on, run switch off,
// diagnostic hold. In each one it tries what that state must refuse.
TEST(Controls, RefusalsChangeNothing)
{
  NativeCockpit cockpit(build_root());
  expect_refusals(cockpit, {
    {"model without an image", [](auto& c) { c.set_control("model", "da660r"); }, "Select an ECU first"},
    {"start with the key off", [](auto& c) { c.start(); }, "Turn the key and run switch on first"},
    {"step with the key off", [](auto& c) { c.step(); }, "Key is off"},
    {"menu with the key off", [](auto& c) { c.step_diagnostic(1); }, "Enter diagnostics first"},
  });
  cockpit.select_image(registry_entry("da660-2c1-10"));
  // Gear and throttle are moved off 0 so that a refusal which wrongly reset them would be noticed.
  cockpit.set_control("gear", 2);
  cockpit.set_control("throttle", 30);
  // The model name is matched by case: "DA660R" is refused although "da660r" is accepted.
  expect_refusals(cockpit, {
    {"model of another name", [](auto& c) { c.set_control("model", "DA660R"); }, "Choose DA660X or DA660R"},
    {"model da660x for this image", [](auto& c) { c.set_control("model", "da660x"); },
     "This BIN is catalogued for DA660R"},
    {"model not text", [](auto& c) { c.set_control("model", 1); },
     "[json.exception.type_error.302] type must be string, but is number"},
  });
  // Numeric rows sit just outside the limits, such as gear -1 and 6 around 0 to 5. Types are not
  // converted: 2.0 is a floating-point number even though it is whole, true is no integer and 1 is
  // no boolean.
  const std::vector<refusal> controls = {
    {"unknown preset", [](auto& c) { c.set_control("fault", "oil"); }, "Unknown sensor fault"},
    {"preset not text", [](auto& c) { c.set_control("fault", true); },
     "[json.exception.type_error.302] type must be string, but is boolean"},
    {"unknown control", [](auto& c) { c.set_control("choke", 1); }, "Unknown control"},
    {"gear 6", [](auto& c) { c.set_control("gear", 6); }, "Value outside supported range"},
    {"gear -1", [](auto& c) { c.set_control("gear", -1); }, "Value outside supported range"},
    {"throttle -1", [](auto& c) { c.set_control("throttle", -1); }, "Value outside supported range"},
    {"throttle 101", [](auto& c) { c.set_control("throttle", 101); }, "Value outside supported range"},
    {"coolant 1024", [](auto& c) { c.set_control("coolant", 1024); }, "Value outside supported range"},
    {"coolant 2^64-1", [](auto& c) { c.set_control("coolant", std::uint64_t(-1)); },
     "Value outside supported range"},
    {"gear 2.0", [](auto& c) { c.set_control("gear", 2.0); }, "Expected an integer"},
    {"throttle as text", [](auto& c) { c.set_control("throttle", "30"); }, "Expected an integer"},
    {"coolant true", [](auto& c) { c.set_control("coolant", true); }, "Expected an integer"},
    {"run 1", [](auto& c) { c.set_control("run", 1); }, "Expected a boolean"},
    {"run null", [](auto& c) { c.set_control("run", nullptr); }, "Expected a boolean"},
  };
  // Tried here with the key off and again below with it on, where the serial log is compared as
  // well.
  expect_refusals(cockpit, controls);

  cockpit.power(true);
  ASSERT_EQ(cockpit.authentication, "Key accepted");
  expect_refusals(cockpit, controls);
  // This image would accept da660r with the key off, so the first row is refused for the key
  // alone.
  expect_refusals(cockpit, {
    {"model with the key on", [](auto& c) { c.set_control("model", "da660r"); },
     "Turn the key off before changing motorcycle"},
    {"menu in normal mode", [](auto& c) { c.step_diagnostic(1); }, "Enter diagnostics first"},
    {"item 60", [](auto& c) { c.select_diagnostic_item(60); }, "Choose history 61 or count 62"},
    {"item 61 in normal mode", [](auto& c) { c.select_diagnostic_item(61); }, "Wait for diagnostics"},
    {"actuator test in normal mode", [](auto& c) { c.diagnostic_test(true); }, "Select an actuator diagnostic"},
  });
  // The key is still on, so the run switch by itself causes this refusal, with the same message as
  // for a key that is off.
  cockpit.set_control("run", false);
  expect_refusals(cockpit, {
    {"start with the run switch off", [](auto& c) { c.start(); }, "Turn the key and run switch on first"},
  });
  cockpit.power(false);
  // Without this, start would be refused for the run switch and the row about the diagnostic hold
  // would see the wrong message.
  cockpit.set_control("run", true);
  cockpit.power(true, false, true);
  expect_refusals(cockpit, {
    {"start in the diagnostic hold", [](auto& c) { c.start(); }, "Leave diagnostics before starting"},
    {"item 62 in the hold", [](auto& c) { c.select_diagnostic_item(62); }, "Wait for diagnostics"},
    {"menu in the hold", [](auto& c) { c.step_diagnostic(-1); }, "Enter diagnostics first"},
  });
}

}  // namespace
