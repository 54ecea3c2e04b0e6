/*
 * Checks the JSON built from a cockpit and its engine, without a worker thread or a key-on.
 * `engine_status_json` reports the engine, `bike_state_json` the cockpit, and `state_snapshot`
 * joins them with the image list, the error text and the runtime figures in one object. The
 * fixture puts a bare engine into a cockpit, and the tests write values straight into its fields
 * and memory before reading the status. Key names are compared as whole sorted lists, so an added
 * or renamed key fails here.
 */
#include <gtest/gtest.h>

#include <memory>

#include "emulator/snapshot.h"
#include "engine/cockpit.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

using nlohmann::json;

namespace {

// The names come out in ascending order, because the JSON object is kept in a sorted map. Expected
// lists must therefore be sorted too.
std::vector<std::string> keys(const json& object)
{
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items())
    names.push_back(key);
  return names;
}

// Goes through `rom()` for RAM addresses as well, so the value is placed directly and no
// instruction has to run.
void poke(NativeEngine& engine, std::uint32_t address, std::uint8_t value) { engine.cpu->rom()->set(address, value); }

// A cockpit whose engine exists without a key-on: the status reads what the
// test puts into it.
struct PoweredCockpit : ::testing::Test
{
  NativeCockpit cockpit{"/"};
  // Borrowed from the cockpit, which owns the engine; valid as long as the cockpit keeps it.
  NativeEngine* engine = nullptr;
  void SetUp() override
  {
    cockpit.engine = std::make_unique<NativeEngine>();
    engine = cockpit.engine.get();
    // The id is what the status shows as "image", and the same entry serves below as the cockpit's
    // selection.
    engine->registry_entry = {{"id", "crafted"}, {"file", "x.bin"}};
    engine->storage_description = {{"origin", "Retained external storage fixture"}};
    cockpit.selected_image = engine->registry_entry;
  }
};

// In ascending order, to match what `keys` returns; a new name belongs at its sorted place.
const std::vector<std::string> engine_keys = {
    "adc", "authentication_complete", "authentication_inhibit", "authentication_required", "counts", "crank_pitch",
    "faults", "image", "lean_sensor_fault", "output_transitions", "pitch_ticks", "sidestand_inhibit", "storage",
    "synchronized", "trace", "transcript"};

// The same status values sit at different addresses in the two layouts. Each row gives the
// addresses of one, and the test shows that the flag picks the right set; 0x088C is shared by
// both.
TEST_F(PoweredCockpit, RamStateBitsComeFromTheColumnOfTheEntryVariant)
{
  struct Case {
    bool entry_variant;
    std::uint32_t s, p, i, c, l, f;
  };
  const Case cases[] = {
      {true, 0x0BFE, 0x0A2E, 0x0D08, 0x0D06, 0x08B1, 0x08AF},
      {false, 0x0C20, 0x0A38, 0x0D21, 0x0D1F, 0x08B3, 0x08B1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry_variant);
    // Clears a range that holds the addresses of both rows. They overlap: 0x08B1 is used in either
    // layout, so values left from the first row would disturb the second.
    for (std::uint32_t a = 0x0880; a < 0x0E00; ++a)
      poke(*engine, a, 0);
    engine->entry_variant = k.entry_variant;
    const json quiet = engine_status_json(*engine);
    EXPECT_FALSE(quiet["synchronized"]);
    EXPECT_EQ(quiet["pitch_ticks"], 0);
    EXPECT_EQ(quiet["faults"], json({0, 0, 0, 0}));

    // The lean-sensor byte is the third fault byte in both layouts.
    for (std::uint32_t n = 0; n < 4; ++n)
      poke(*engine, k.f + n, static_cast<std::uint8_t>(0xA0 + n));
    poke(*engine, k.s, 0x80);
    // High byte first: 0x12 and 0x34 read as 0x1234, which is 4660.
    poke(*engine, k.p, 0x12);
    poke(*engine, k.p + 1, 0x34);
    poke(*engine, k.i, 0x01);
    poke(*engine, k.c, 0x80);
    // Overwrites the 0xA2 just written: 0x08AF + 2 is 0x08B1 in one layout, 0x08B1 + 2 is 0x08B3
    // in the other. Hence the 0x10 in third place of the expected faults.
    poke(*engine, k.l, 0x10);
    poke(*engine, 0x088C, 0x80);
    const json status = engine_status_json(*engine);
    EXPECT_EQ(keys(status), engine_keys);
    EXPECT_TRUE(status["synchronized"]);
    EXPECT_EQ(status["pitch_ticks"], 4660);
    EXPECT_TRUE(status["authentication_inhibit"]);
    EXPECT_TRUE(status["authentication_complete"]);
    EXPECT_TRUE(status["lean_sensor_fault"]);
    EXPECT_TRUE(status["sidestand_inhibit"]);
    EXPECT_EQ(status["faults"], json({0xA0, 0xA1, 0x10, 0xA3}));

    // Only the named bit counts.
    poke(*engine, k.s, 0x7F);
    poke(*engine, k.i, 0xFE);
    poke(*engine, k.c, 0x7F);
    poke(*engine, k.l, 0xEF);
    poke(*engine, 0x088C, 0x7F);
    const json other_bits = engine_status_json(*engine);
    for (const char* key :
         {"synchronized", "authentication_inhibit", "authentication_complete", "lean_sensor_fault", "sidestand_inhibit"})
      EXPECT_FALSE(other_bits[key]) << key;
  }
}

// The status carries at most 600 events and 30 exchanges, taken from the end of the engine's
// records. Shorter records are passed on whole, and empty ones give empty arrays.
TEST_F(PoweredCockpit, TraceAndTranscriptKeepTheNewestOldestFirst)
{
  struct Case {
    std::size_t events, exchanges, trace, transcript;
  };
  for (const Case k : {Case{1000, 45, 600, 30}, Case{10, 3, 10, 3}, Case{0, 0, 0, 0}}) {
    engine->trace.clear();
    engine->serial_log = json::array();
    for (std::size_t n = 0; n < k.events; ++n)
      engine->trace.push_back({"output", 3, static_cast<std::uint32_t>(n % 2), 100 + n, 0xF800});
    for (std::size_t n = 0; n < k.exchanges; ++n)
      engine->serial_log.push_back({{"channel", 1}, {"request", n}, {"reply", json::array()}});
    const json status = engine_status_json(*engine);
    ASSERT_EQ(status["trace"].size(), k.trace);
    ASSERT_EQ(status["transcript"].size(), k.transcript);
    // `back` and `front` need a non-empty array, and k.events - 1 would wrap around for zero.
    if (k.events) {
      EXPECT_EQ(status["trace"].back(),
                json({{"kind", "output"}, {"channel", 3}, {"value", (k.events - 1) % 2}, {"cycle", 99 + k.events},
                      {"pc", 0xF800}}));
      // With 1000 events the cycles run from 100 to 1099, and the newest 600 begin at 500.
      EXPECT_EQ(status["trace"].front()["cycle"], 100 + k.events - k.trace);
      EXPECT_EQ(status["transcript"].back()["request"], k.exchanges - 1);
      // With 45 exchanges numbered from 0, the newest 30 are 15 to 44.
      EXPECT_EQ(status["transcript"].front()["request"], k.exchanges - k.transcript);
    }
  }
}

// Asks for the status twice: equal results and an unchanged cycle count show that reading has no
// side effect on the engine.
TEST_F(PoweredCockpit, StatusCopiesTheEngineRecordsAndChangesNothing)
{
  engine->adc = {1, 2, 3, 4, 5, 6, 7, 1023};
  engine->crank_pitch = 2500;
  engine->authentication_required = false;
  engine->output_transitions[3] = 11;
  engine->output_transitions[6] = 12;
  engine->output_transitions[7] = 13;
  // Channel 2 is set but must not appear; the status reports channels 3, 6 and 7.
  engine->output_transitions[2] = 99;
  // Needs more than 32 bits: a narrowed count would come out as 0x23456789.
  engine->hw->bus_cycles = 0x123456789;
  const std::uint64_t cycles = engine->hw->bus_cycles;
  const json first = engine_status_json(*engine);
  const json second = engine_status_json(*engine);
  EXPECT_EQ(first, second);
  EXPECT_EQ(engine->hw->bus_cycles, cycles);
  EXPECT_EQ(first["image"], "crafted");
  EXPECT_EQ(first["adc"], json({1, 2, 3, 4, 5, 6, 7, 1023}));
  EXPECT_EQ(first["crank_pitch"], 2500);
  EXPECT_FALSE(first["authentication_required"]);
  EXPECT_EQ(first["output_transitions"], json({{"3", 11}, {"6", 12}, {"7", 13}}));
  EXPECT_EQ(first["storage"], json({{"origin", "Retained external storage fixture"}}));
  EXPECT_EQ(keys(first["counts"]), (std::vector<std::string>{"adc_conversions", "bus_cycles", "cop_services", "fault",
                                                               "irq_count", "timer_edges", "timer_matches"}));
  EXPECT_EQ(first["counts"]["bus_cycles"], cycles);
  EXPECT_EQ(first["counts"]["fault"], engine->hw->model_fault);
}

// The engine's keys stand at the top level and not in an object of their own, so none of them may
// share a name with the five general keys.
TEST_F(PoweredCockpit, KeyOnSnapshotHasTheEngineKeysBesideTheFive)
{
  const json state = state_snapshot(cockpit, json::array(), "", {false, 0.98, 2.5});
  std::vector<std::string> expected = engine_keys;
  for (const char* key : {"bike", "error", "images", "loaded", "runtime"})
    expected.push_back(key);
  // The five names fall between the engine's, "bike" before "counts" for example, so appending
  // them is not enough.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys(state), expected);
  EXPECT_TRUE(state["loaded"]);
  EXPECT_TRUE(state["bike"]["powered"]);
  EXPECT_EQ(state["bike"]["selected"], "crafted");
  // With an engine present a single model is offered; with the key off both are.
  EXPECT_EQ(state["bike"]["models"], json({"da660r"}));
  EXPECT_EQ(state["bike"]["meter"].size(), 12u);
  EXPECT_FALSE(state["runtime"]["paused"]);
  EXPECT_EQ(state["runtime"]["realtime_ratio"], 0.98);
  EXPECT_EQ(state["runtime"]["behind_ms"], 2.5);
}

// Without an engine the status keys are absent rather than null or zero, so a reader has to test
// `loaded` before using them.
TEST(Snapshot, KeyOffHasExactlyTheFiveKeys)
{
  NativeCockpit cockpit("/");
  const json images = json::array({{{"id", "a"}, {"label", "A \u00B7 1"}}});
  const json state = state_snapshot(cockpit, images, "Flash differs from registered BIN", {});
  EXPECT_EQ(keys(state), (std::vector<std::string>{"bike", "error", "images", "loaded", "runtime"}));
  EXPECT_FALSE(state["loaded"]);
  EXPECT_EQ(state["images"], images);
  EXPECT_EQ(state["error"], "Flash differs from registered BIN");

  const json& bike = state["bike"];
  EXPECT_EQ(keys(bike),
            (std::vector<std::string>{"authentication", "coolant", "fault", "faults", "gear", "meter", "model", "models",
                                      "plant", "powered", "rotating", "run", "selected", "starting", "throttle"}));
  EXPECT_FALSE(bike["powered"]);
  // No selection is reported as null, not as an empty string.
  EXPECT_TRUE(bike["selected"].is_null());
  EXPECT_EQ(bike["models"], json({"da660x", "da660r"}));
  EXPECT_EQ(bike["model"], "da660x");
  EXPECT_EQ(bike["authentication"], "Key off");
  EXPECT_EQ(bike["fault"], "none");
  EXPECT_EQ(bike["faults"].size(), 6u);
  EXPECT_EQ(bike["coolant"], 512);
  EXPECT_EQ(bike["meter"].size(), 12u);
  EXPECT_FALSE(bike["meter"]["connected"]);
  EXPECT_EQ(bike["plant"].size(), 12u);
  EXPECT_EQ(bike["plant"]["vss_pulses_per_shaft_turn"], 20.0);
  EXPECT_TRUE(bike["plant"]["fixture"]);

  // The last argument was left at its defaults, which mean paused with both figures at zero.
  EXPECT_EQ(state["runtime"],
            json({{"native", true},
                  {"paused", true},
                  {"clock_hz", 16000000},
                  {"realtime_ratio", 0.0},
                  {"behind_ms", 0.0},
                  {"timing_profile", "Nominal 16 MHz; physical oscillator unconfirmed"},
                  {"independent", true}}));
  // Keys in ascending byte order, whatever the order of building.
  EXPECT_EQ(state.dump().rfind("{\"bike\":", 0), 0u);
}

// Sets the plant's speeds by hand and recomputes the reported values from them. Gear 0 has the
// fixed inertia 0.1 for both models; in the other gears it depends on gear and model.
TEST(Snapshot, PlantInertiaRoadSpeedAndPulsesFollowGearAndWheel)
{
  struct Case {
    bool da660r;
    std::int32_t gear;
    double inertia;
  };
  const Case cases[] = {{true, 0, 0.1}, {false, 0, 0.1}, {true, 1, 0.20898}, {false, 1, 0.20360},
                        {true, 5, 1.25115}, {false, 5, 1.19426}};
  for (const Case& k : cases) {
    NativeCockpit cockpit("/");
    cockpit.model_da660r = k.da660r;
    // The model flag exists in the cockpit and in its plant, and the test sets both to the same
    // value.
    cockpit.plant.model_da660r = k.da660r;
    cockpit.plant.gear = k.gear;
    cockpit.plant.wheel_speed = 10.0;
    cockpit.plant.crank_speed = 100.0;
    const json plant = bike_state_json(cockpit)["plant"];
    const double cp = k.da660r ? 2010.0 : 1959.7;
    if (k.gear == 0)
      EXPECT_EQ(plant["inertia_kg_m2"], 0.1);
    else
      EXPECT_NEAR(plant["inertia_kg_m2"].get<double>(), k.inertia, 5e-5) << k.gear << " " << k.da660r;
    EXPECT_EQ(plant["tyre_circumference_mm"], cp);
    // Millimetres to metres, divided by one turn in radians, times the wheel speed in radians per
    // second, then to km/h. For 2010 mm and 10 rad/s that is about 11.52 km/h.
    EXPECT_DOUBLE_EQ(plant["road_kmh"].get<double>(), cp / 1000 / 6.283185307179586 * 10.0 * 3.6);
    EXPECT_DOUBLE_EQ(plant["vss_pulses_hz"].get<double>(), 60 * (10.0 / 6.283185307179586));
    // Radians per second to turns per minute: 100 rad/s is about 954.9 rpm.
    EXPECT_DOUBLE_EQ(plant["rpm"].get<double>(), 60 * 100.0 / 6.283185307179586);
  }
}

}  // namespace
