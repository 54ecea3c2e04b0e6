/*
 * Runs the engine through idle, full throttle, release, closed throttle and run-switch-off, once
 * per gear, and checks its behaviour after each phase. dynamics_run drives the cockpit and times
 * phases by bus cycles, not by step counts. During full throttle a probe replaces the engine's
 * cycle callback, calls the saved one, and folds each sample into a DynamicsProbeState. That state
 * feeds check_limiter and then the JSON record, so the checks must pass before the record is
 * built. check_dynamics finally compares the two gears.
 */
#include "validate/dynamics.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "validate/capture.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

constexpr double bus_hz = 16000000.0;
constexpr double bus_per_ms = 16000.0;
constexpr int start_wait_steps = 100;
constexpr std::uint64_t idle_settle_cycles = 47999999;   // more than this: 3 s
constexpr int idle_samples = 12;
constexpr std::uint64_t wot_cycles = 127999999;          // 8 s
constexpr std::uint64_t closed_throttle_cycles = 31999999;  // 2 s
constexpr std::uint64_t stop_wait_cycles = 479999999;    // 30 s
constexpr unsigned supply_channel = 4;
constexpr std::uint32_t supply_stopped = 614;
constexpr char limiter_message[] = "Original ECU did not govern the limiter cycle";

// Looks the engine up on each call, so it stays right across a key cycle and throws when the key
// is off.
std::uint64_t bus_cycles(NativeCockpit& cockpit) { return engine_of(cockpit).hw->bus_cycles; }

// Puts the saved callback back into the engine on every way out of the
// wide-open-throttle run.
class ProbeGuard {
 public:
  // Keeps references only, so the engine and the state must both outlive the guard.
  ProbeGuard(NativeEngine& engine, DynamicsProbeState& state) : engine_(engine), state_(state) {}
  ProbeGuard(const ProbeGuard&) = delete;
  ProbeGuard& operator=(const ProbeGuard&) = delete;
  ~ProbeGuard() { engine_.on_cycles = state_.saved_callback; }

 private:
  NativeEngine& engine_;
  DynamicsProbeState& state_;
};

json dynamics_run(NativeCockpit& cockpit, std::int32_t gear, ScenarioTotals* totals)
{
  // Key cycle and start.
  count_engine(cockpit, totals);
  // The previous gear's run leaves its engine powered, so that engine's cycles are counted just
  // above, before the key goes off.
  cockpit.power(false, false, false);
  cockpit.set_control("run", true);
  cockpit.set_control("gear", 0);
  cockpit.set_control("throttle", 0);
  cockpit.power(true, false, false);
  cockpit.start();
  for (int i = 0; i < start_wait_steps && !cockpit.rotating; i++)
    cockpit.step();
  require(cockpit.rotating, "Firmware condition not reached");

  // Idle: settle, then sample.
  const std::uint64_t settle_start = bus_cycles(cockpit);
  // At least one step is taken, and the loop ends at the first step that reaches 48000000 cycles
  // (3 s) or more.
  do
    cockpit.step();
  while (bus_cycles(cockpit) - settle_start <= idle_settle_cycles);
  // The start values lie outside any plausible idle speed, so the first sample replaces both.
  double idle_min = 1e9;
  double idle_max = 0;
  for (int i = 0; i < idle_samples; i++) {
    cockpit.step();
    idle_min = std::min(idle_min, cockpit.plant.rpm());
    idle_max = std::max(idle_max, cockpit.plant.rpm());
  }
  check_idle_ripple(idle_min, idle_max);

  // Wide-open throttle under the probe.
  cockpit.set_control("gear", gear);
  cockpit.set_control("throttle", 100);
  const std::uint64_t wot_start = bus_cycles(cockpit);
  // Declared outside the block because the limiter check and the record read it after the guard
  // has gone.
  DynamicsProbeState state;
  {
    NativeEngine& engine = engine_of(cockpit);
    // The callback has to be saved before the probe is installed. Saved afterwards, the probe
    // would call itself without end, and the guard would put the probe back.
    state.saved_callback = engine.on_cycles;
    ProbeGuard guard(engine, state);
    // The lambda refers to locals of this function, so it must not stay in the engine after the
    // run; the guard removes it at the end of the block, also when the check in the loop throws.
    engine.on_cycles = [&state, &cockpit](std::uint64_t cycle) { dynamics_probe(state, cockpit, cycle); };
    while (bus_cycles(cockpit) - wot_start <= wot_cycles) {
      cockpit.step();
      require(cockpit.rotating && meter_fault_clear(cockpit.meter), "WOT engine stopped or faulted");
    }
  }
  check_limiter(state);

  // Release, closed throttle.
  const double release_rpm = cockpit.plant.rpm();
  cockpit.set_control("throttle", 0);
  const std::uint64_t release_start = bus_cycles(cockpit);
  cockpit.step();
  check_throttle_release(release_rpm, cockpit.plant.rpm());
  while (bus_cycles(cockpit) - release_start <= closed_throttle_cycles)
    cockpit.step();
  check_closed_throttle(release_rpm, cockpit.plant.rpm());

  // Run switch off until the crank stands.
  cockpit.set_control("run", false);
  // One step shows that the crank is still turning, then the loop waits for exactly 0 rpm. Running
  // out the 30 s is not reported here but by check_engine_stopped.
  const std::uint64_t off_start = bus_cycles(cockpit);
  cockpit.step();
  check_run_switch_turning(cockpit.plant.rpm());
  while (bus_cycles(cockpit) - off_start <= stop_wait_cycles && cockpit.plant.rpm() > 0)
    cockpit.step();
  check_engine_stopped(cockpit.plant.rpm(), cockpit.rotating);

  // Throws when the flash has changed, which is what entitles the record to say flash_unchanged.
  engine_of(cockpit).verify_flash();
  check_stopped_supply(engine_of(cockpit).adc[supply_channel]);
  return dynamics_record(gear, idle_min, idle_max, state, wot_start);
}

}  // namespace

void dynamics_probe_update(DynamicsProbeState& state, const DynamicsSample& sample)
{
  state.peak_rpm = std::max(state.peak_rpm, sample.rpm);
  const std::uint32_t flags = sample.cut_flags & cut_flags_mask;
  // Only the move into both flags counts as an entry, so a cut lasting many calls is counted once.
  // Going from 0x0A to 0x02 and back to 0x0A counts as a second entry.
  if (flags == cut_flags_mask && state.last_cut_flags != cut_flags_mask) {
    state.cut_entries++;
    if (state.first_cut_cycle == 0)
      state.first_cut_cycle = sample.cycle;
    state.cut_start_cycle = sample.cycle;
    state.rpm_at_cut_entry = sample.rpm;
  }
  // Gaps are measured only from the first cut on, so long pauses before it do not count. A gap
  // runs from the plant's last pulse, which may lie before the cut: a spark at cycle 1000000
  // sampled at 1500000 gives 500000.
  if (state.first_cut_cycle != 0) {
    state.longest_spark_gap = std::max(state.longest_spark_gap, sample.cycle - sample.spark_cycle);
    state.longest_injection_gap = std::max(state.longest_injection_gap, sample.cycle - sample.injection_end_cycle);
  }
  // With 0x0A, 0x02, 0x00 in successive calls the previous value is 0x02 at the end, so neither a
  // resume nor a cut length is recorded.
  if (flags == 0 && state.last_cut_flags == cut_flags_mask) {
    state.cut_resumes++;
    state.longest_cut = std::max(state.longest_cut, sample.cycle - state.cut_start_cycle);
    // The speed must have dropped by more than 10 rpm between entry and resume: 7600 falling to
    // 7585 counts, 7600 to 7595 does not. One such cut is enough for the whole run.
    if (state.rpm_at_cut_entry - 10 > sample.rpm)
      state.coasts_during_cut = true;
  }
  // Must stay last, because both edge tests above compare with the previous call's flags.
  state.last_cut_flags = flags;
}

void dynamics_probe(DynamicsProbeState& state, NativeCockpit& cockpit, std::uint64_t cycle)
{
  // Runs first so that the sample below shows the plant after this update and not before it.
  state.saved_callback(cycle);
  NativeEngine& engine = *cockpit.engine;
  const DynamicsSample sample = {std::uint32_t(engine.cpu->rom()->get(cut_flags_address)) & cut_flags_mask,
                                 cockpit.plant.rpm(), cycle, cockpit.plant.spark_cycle,
                                 cockpit.plant.injection_end_cycle};
  dynamics_probe_update(state, sample);
}

void check_idle_ripple(double min_rpm, double max_rpm)
{
  // The lower limit on the spread rejects a perfectly smooth idle: 900 to 940 rpm passes, a
  // constant 900 does not.
  require(min_rpm > 700 && max_rpm < 2200 && max_rpm - min_rpm > 1, "Idle must retain power-stroke ripple");
}

void check_limiter(const DynamicsProbeState& state)
{
  require(state.cut_entries >= 3 && state.cut_resumes >= 3 && state.coasts_during_cut && state.peak_rpm > 7000 &&
            state.peak_rpm < 8500,
          limiter_message);
  // At 16000 cycles per millisecond, the longest cut must exceed 10 ms and both pulse gaps below
  // must exceed 30 ms. The gaps show that the pulses really stopped and that the flags were not
  // merely set.
  require(state.longest_cut > 160000, "Cut did not persist across combustion opportunities");
  require(state.longest_spark_gap > 480000 && state.longest_injection_gap > 480000,
          "Cut flags did not interrupt actual spark and injector pulses");
}

void check_throttle_release(double before_rpm, double after_rpm)
{
  const double change = after_rpm - before_rpm;
  // The change may go either way but must stay under 500 rpm: from 7600, a first step to 7400
  // passes and one to 7000 fails.
  require(after_rpm > 500 && (change < 0 ? -change : change) < 500, "Throttle release must preserve crank inertia");
}

void check_closed_throttle(double release_rpm, double now_rpm)
{
  require(release_rpm - 500 > now_rpm, "Closed throttle did not decelerate");
}

void check_run_switch_turning(double rpm) { require(rpm > 0, "Run switch froze the crank"); }

void check_engine_stopped(double rpm, bool rotating)
{
  // Both signs of standstill are required, so 0 rpm with the rotating flag still set fails too.
  if (rpm == 0 && !rotating)
    return;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", rpm);
  require(false, std::string("Stopped engine kept turning: ") + text);
}

void check_stopped_supply(std::uint32_t supply_adc)
{
  require(supply_adc == supply_stopped, "Stopped engine retained charging voltage");
}

void check_load_slowed(const json& dynamics)
{
  // The index is the position in the array, which equals the gear only because check_dynamics runs
  // gear 0 first. Equal times fail.
  require(dynamics.at(1).at("first_cut_seconds").get<double>() > dynamics.at(0).at("first_cut_seconds").get<double>(),
          "Load did not slow acceleration");
}

json dynamics_record(std::int32_t gear, double idle_min_rpm, double idle_max_rpm, const DynamicsProbeState& state,
                     std::uint64_t wot_start_cycle)
{
  json record = json::object();
  record["gear"] = gear;
  record["idle_min_rpm"] = idle_min_rpm;
  record["idle_max_rpm"] = idle_max_rpm;
  record["peak_rpm"] = state.peak_rpm;
  // Relies on check_limiter having required at least three cuts. With first_cut_cycle still 0 the
  // unsigned difference would wrap to a huge number. A cut 40000000 cycles after the start gives
  // 2.5 s.
  record["first_cut_seconds"] = double(std::uint64_t(state.first_cut_cycle - wot_start_cycle)) / bus_hz;
  record["cut_entries"] = state.cut_entries;
  record["cut_resumes"] = state.cut_resumes;
  record["longest_cut_ms"] = double(state.longest_cut) / bus_per_ms;
  record["longest_spark_gap_ms"] = double(state.longest_spark_gap) / bus_per_ms;
  record["longest_injection_gap_ms"] = double(state.longest_injection_gap) / bus_per_ms;
  record["coasts_during_cut"] = state.coasts_during_cut;
  record["flash_unchanged"] = true;
  return record;
}

json check_dynamics(NativeCockpit& cockpit, ScenarioTotals* totals)
{
  json dynamics = json::array();
  // The order matters twice: the load check compares by position, and each run begins by shutting
  // down the engine left by the one before.
  for (const std::int32_t gear : {0, 1})
    dynamics.push_back(dynamics_run(cockpit, gear, totals));
  check_load_slowed(dynamics);
  count_engine(cockpit, totals);
  cockpit.power(false, false, false);
  return dynamics;
}
