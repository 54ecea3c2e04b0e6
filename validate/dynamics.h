// Engine dynamics in neutral and in first gear: a steady idle with ripple, a
// rev limiter that cuts spark and fuel again and again at wide-open
// throttle, inertia on release, deceleration with the throttle closed and a
// crank at rest after the run switch. A probe wraps the plant's periodic
// callback for the wide-open-throttle run and watches the cut flags.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/cockpit.h"
#include "validate/totals.h"

// The firmware's cut flags: bits 1 and 3 of this RAM byte, both set while a
// cut is active.
inline constexpr std::uint32_t cut_flags_address = 0x088C;
inline constexpr std::uint32_t cut_flags_mask = 0x0A;

// What the probe has seen of one wide-open-throttle run. All zero but the
// saved callback at the start.
struct DynamicsProbeState {
  std::function<void(std::uint64_t)> saved_callback;  // the plant's periodic update
  double peak_rpm = 0;
  std::uint32_t last_cut_flags = 0;
  std::uint32_t cut_entries = 0;
  std::uint64_t first_cut_cycle = 0;  // 0 = no cut yet
  std::uint64_t cut_start_cycle = 0;
  double rpm_at_cut_entry = 0;
  std::uint64_t longest_spark_gap = 0;
  std::uint64_t longest_injection_gap = 0;
  std::uint32_t cut_resumes = 0;
  std::uint64_t longest_cut = 0;
  bool coasts_during_cut = false;
};

// One probe call's observations, after the saved callback ran.
struct DynamicsSample {
  std::uint32_t cut_flags;  // the RAM byte AND the mask
  double rpm;
  std::uint64_t cycle;
  std::uint64_t spark_cycle;          // the plant's last spark
  std::uint64_t injection_end_cycle;  // the plant's last completed injection
};

// The probe's bookkeeping for one call; allocates nothing. A cut begins on
// the move to both flags and ends only on the move from both flags straight
// to none.
void dynamics_probe_update(DynamicsProbeState& state, const DynamicsSample& sample);

// The probe as the engine calls it: the saved callback (std::bad_function_call
// when empty), then the cockpit's rpm, the cut flags read without side effects
// and the plant's spark and injection cycles into the update.
void dynamics_probe(DynamicsProbeState& state, NativeCockpit& cockpit, std::uint64_t cycle);

// The checks of one run, each throwing std::invalid_argument with its message.
void check_idle_ripple(double min_rpm, double max_rpm);
void check_limiter(const DynamicsProbeState& state);
void check_throttle_release(double before_rpm, double after_rpm);
void check_closed_throttle(double release_rpm, double now_rpm);
void check_run_switch_turning(double rpm);
void check_engine_stopped(double rpm, bool rotating);
void check_stopped_supply(std::uint32_t supply_adc);
// Gear 1's first cut must come later than neutral's.
void check_load_slowed(const nlohmann::json& dynamics);

// The run's 12-key record.
nlohmann::json dynamics_record(std::int32_t gear, double idle_min_rpm, double idle_max_rpm,
                               const DynamicsProbeState& state, std::uint64_t wot_start_cycle);

// Both runs, gear 0 first; starts and ends with the key off. The engines'
// cycles go into the totals when given.
nlohmann::json check_dynamics(NativeCockpit& cockpit, ScenarioTotals* totals = nullptr);
