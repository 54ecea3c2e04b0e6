/*
 * Drives one cockpit through a fixed sequence and collects what it reads into a JSON report. Ride
 * wraps the cockpit, so engine reads go through one key check and key_off adds the engine's cycles
 * to the totals before the engine goes. The stages depend on their order: each starts from the
 * key, gear and throttle state the one before it left. Expectations are compared on both sides,
 * the value put on the converter and the value the firmware made of it. A failed check throws, so
 * no partial report is returned.
 */
#include "validate/scenario.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>

#include "engine/cockpit.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "validate/capture.h"
#include "validate/combined.h"
#include "validate/dynamics.h"
#include "validate/gearing.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned supply_channel = 4;
constexpr unsigned throttle_channel = 0;
// Both supply readings lie on one scale of about 51.2 counts per volt: 12 V gives 614 and 14.4 V
// gives 737.
constexpr std::uint32_t supply_stopped = 614;
constexpr std::uint32_t supply_running = 737;
constexpr std::uint32_t supply_byte_stopped = 153;   // 614 / 4
constexpr std::uint32_t supply_byte_running = 184;   // 737 / 4
// An upper limit, not a fixed length: the run-up loop ends at the first step that finds the engine
// rotating.
constexpr int run_up_steps = 100;
constexpr int pass_steps = 40;
constexpr int diagnostic_entry_steps = 240;
constexpr int sweep_steps = 3;
constexpr std::int32_t tps_closed_reply = 16;
// Turns bus cycles into simulated seconds: 800000 cycles are 0.05 s.
constexpr double bus_hz = 1.6e7;

// The firmware's copy of the supply's high eight bits.
constexpr std::uint32_t supply_byte_entry_5000 = 0x0BCE;
constexpr std::uint32_t supply_byte_entry_4800 = 0x0BF0;

struct SweepRow {
  std::int32_t travel;
  std::uint32_t adc;
  std::int32_t reply;
};
// The input rises by 3.36 counts per unit of travel from 64, and the reply is a quarter of it:
// travel 25 gives 64 + 84 = 148, and 148 / 4 = 37. The way back down repeats 50 and 0, so a reply
// that sticks at its highest value fails.
constexpr std::array<SweepRow, 7> tps_sweep = {{
  {0, 64, 16}, {25, 148, 37}, {50, 232, 58}, {75, 316, 79}, {100, 400, 100}, {50, 232, 58}, {0, 64, 16},
}};

// Uses the steady clock, so a change of the system time cannot distort a measurement.
double seconds_since(Clock::time_point start)
{
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / 1e9;
}

// The scenario's view of one cockpit.
class Ride {
 public:
  Ride(const std::filesystem::path& root, bool reference, ScenarioTotals& totals) : cockpit(root), totals_(totals)
  {
    cockpit.reference_stepping = reference;
  }

  // Throws while the key is off instead of following a null pointer. Don't keep the reference
  // across key_off, since the next key-on needs a fresh lookup.
  NativeEngine& engine()
  {
    require(cockpit.engine != nullptr, "Key is off");
    return *cockpit.engine;
  }
  std::uint32_t adc(unsigned channel) { return engine().adc[channel]; }
  std::uint64_t bus_cycles() { return engine().hw->bus_cycles; }
  std::uint32_t supply_byte()
  {
    // The firmware keeps this byte at a different address in each entry variant, so the engine has
    // to be asked which one it runs.
    const std::uint32_t address = engine().entry_variant ? supply_byte_entry_5000 : supply_byte_entry_4800;
    return std::uint32_t(engine().cpu->rom()->get(address));
  }
  void steps(int count)
  {
    for (int i = 0; i < count; i++)
      cockpit.step();
  }
  void control(const std::string& name, const json& value) { cockpit.set_control(name, value); }
  void key_on(bool wrong_key) { cockpit.power(true, wrong_key, false); }
  // The engine's bus cycles counted before it goes.
  void key_off()
  {
    count_engine(cockpit, &totals_);
    cockpit.power(false, false, false);
  }
  json capture() { return capture_engine(cockpit); }
  ScenarioTotals* totals() { return &totals_; }

  NativeCockpit cockpit;

 private:
  ScenarioTotals& totals_;
};

// The three images that run the workshop scenario in full mode.
bool is_workshop_image(const json& id)
{
  return id == "da660-2004-2006-companion" || id == "da660-2c1-10" || id == "da660-2c1-10-immo-off";
}

}  // namespace

json image_scenario(const std::filesystem::path& root, const json& entry, bool reference, bool full)
{
  ScenarioTotals totals;
  // The totals are filled as usual and dropped on return.
  return image_scenario_counted(root, entry, reference, full, totals);
}

json image_scenario_counted(const std::filesystem::path& root, const json& entry, bool reference, bool full,
                            ScenarioTotals& totals)
{
  // Set-up and key on.
  Ride ride(root, reference, totals);
  NativeCockpit& cockpit = ride.cockpit;
  cockpit.select_image(entry);
  const Clock::time_point key_start = Clock::now();
  ride.key_on(false);
  const double key_seconds = seconds_since(key_start);

  // Stopped supply.
  json supply = json::object();
  json checkpoints = json::array();
  require(ride.adc(supply_channel) == supply_stopped, "Key-on supply must be the 12 V fixture");
  require(ride.supply_byte() == supply_byte_stopped, "Firmware did not sample the stopped supply");
  supply["stopped_adc10"] = ride.adc(supply_channel);
  supply["stopped_firmware_high"] = ride.supply_byte();
  checkpoints.push_back(ride.capture());

  // Starter.
  const std::uint64_t before_start = ride.bus_cycles();
  cockpit.start();
  // The starter command may only set state; the processor moves on only in the steps that follow.
  require(ride.bus_cycles() == before_start, "Starter command advanced CPU");
  require(cockpit.starting && !cockpit.rotating && ride.adc(supply_channel) == supply_stopped,
          "Cranking must retain battery voltage");

  // Run-up.
  for (int i = 0; i < run_up_steps && !cockpit.rotating; i++)
    ride.steps(1);
  // Tells a successful run-up from a loop that merely used up its 100 steps.
  require(cockpit.rotating, "Firmware condition not reached");
  checkpoints.push_back(ride.capture());
  require(ride.adc(supply_channel) == supply_running, "Running supply must be the 14.4 V fixture");

  // Performance passes.
  json performance = json::array();
  // Idle in neutral, full throttle in first gear, then idle again, so the last pass also covers
  // the return from load.
  for (const std::int32_t throttle : {0, 100, 0}) {
    ride.control("throttle", throttle);
    ride.control("gear", throttle != 0 ? 1 : 0);
    const Clock::time_point wall_start = Clock::now();
    const std::uint64_t cycle_start = ride.bus_cycles();
    for (int i = 0; i < pass_steps; i++) {
      ride.steps(1);
      require(cockpit.rotating && cockpit.meter.meter_json(0)["fault"] == 0,
              "Healthy engine stopped or reported a fault");
    }
    // The firmware's byte must have followed the converter: 737 / 4 is 184 after dropping the
    // remainder.
    require(ride.adc(supply_channel) == supply_running && ride.supply_byte() == supply_byte_running,
            "Firmware did not sample charging voltage");
    const double wall_seconds = seconds_since(wall_start);
    // A ratio above 1 means the simulation ran faster than real time. The wall time is read before
    // the capture below, which therefore does not count.
    const double simulated_seconds = double(ride.bus_cycles() - cycle_start) / bus_hz;
    performance.push_back({{"throttle", throttle},
                           {"wall_seconds", wall_seconds},
                           {"simulated_seconds", simulated_seconds},
                           {"unpaced_ratio", simulated_seconds / wall_seconds}});
    checkpoints.push_back(ride.capture());
  }

  // Running supply, then the run switch off.
  supply["running_adc10"] = ride.adc(supply_channel);
  supply["running_firmware_high"] = ride.supply_byte();
  ride.control("run", false);
  ride.steps(1);
  checkpoints.push_back(ride.capture());
  require(ride.adc(supply_channel) == supply_stopped, "Run-off must restore battery voltage");
  supply["run_off_adc10"] = ride.adc(supply_channel);

  // Moves the three collections out, so anything meant for them has to be added before this point.
  json result = {{"image", entry.at("id")},
                 {"sha256", entry.at("sha256")},
                 {"key_seconds", key_seconds},
                 {"performance", std::move(performance)},
                 {"checkpoints", std::move(checkpoints)},
                 {"supply", std::move(supply)}};

  // A wrong key, where the image asks for the key.
  if (ride.engine().authentication_required) {
    // The wrong key needs a new key-on, so the first engine is counted and switched off here.
    ride.key_off();
    ride.key_on(true);
    require(cockpit.authentication == "Key rejected", "Bad key accepted");
    bool refused = false;
    try {
      cockpit.start();
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    // Only std::invalid_argument counts as a refusal; another exception type would leave the
    // scenario.
    require(refused, "Bad key permitted starter");
    result["bad_key"] = ride.capture();
  }
  // Ends whichever engine is still on, the wrong-key one or the first, so each is counted once.
  ride.key_off();

  // Full mode: engine dynamics and road-speed gearing, each from the key off.
  if (full) {
    result["dynamics"] = check_dynamics(cockpit, ride.totals());
    result["gearing"] = check_gearing(cockpit, ride.totals());
  }

  // Diagnostic mode.
  cockpit.set_diagnostic_mode(true);
  // No key_on precedes this: the sweep's engine reads rely on diagnostic mode having put the key
  // on.
  for (int i = 0; i < diagnostic_entry_steps && cockpit.meter.mode != "diagnostic"; i++)
    ride.steps(1);
  require(cockpit.meter.mode == "diagnostic", "Firmware condition not reached");
  require(cockpit.meter.diagnostic_id == 1, "TPS diagnostic item missing");

  // Throttle-position sweep.
  json tps = json::array();
  for (const SweepRow& row : tps_sweep) {
    ride.control("throttle", row.travel);
    ride.steps(sweep_steps);
    // Checks the converter input and the firmware's serial reply separately, so an error in either
    // one shows.
    require(ride.adc(throttle_channel) == row.adc && cockpit.meter.diagnostic_value == row.reply,
            "TPS input / serial diagnostic mismatch");
    tps.push_back({{"travel", row.travel},
                   {"adc", ride.adc(throttle_channel)},
                   {"reply", meter_frame_json(cockpit.meter.last_frame)}});
  }

  // The throttle sensor fault shows as a raw 0, and goes again.
  ride.control("fault", "throttle");
  ride.steps(sweep_steps);
  // A closed throttle replies 16, so 0 cannot be mistaken for a normal reading.
  require(cockpit.meter.diagnostic_value == 0, "TPS fault was hidden by nominal fixture scaling");
  ride.control("fault", "none");
  ride.steps(sweep_steps);
  require(cockpit.meter.diagnostic_value == tps_closed_reply, "TPS did not restore closed input after fault");

  // Has to come before key_off, after which engine() throws.
  ride.engine().verify_flash();
  result["tps"] = std::move(tps);
  result["tps_fault_reply"] = 0;
  ride.key_off();

  // Full mode: the workshop scenario for the images that carry it.
  if (full && is_workshop_image(entry.at("id")))
    combined_fault_scenario(cockpit, result, ride.totals());
  return result;
}
