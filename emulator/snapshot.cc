/*
 * Turns the model into the JSON that clients read, in one pass and without changing it.
 * state_snapshot is the entry point: it takes the engine status as the base object when an engine
 * exists and lays the common keys over it. The cockpit part is built with or without an engine, so
 * readers of the engine's own keys have to check "loaded" first.
 */
#include "emulator/snapshot.h"

#include "engine/cockpit.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "vehicle/cockpit_lists.h"
#include "vehicle/firmware_ram.h"

using nlohmann::json;

namespace {

// Newest limit elements of a sequence, oldest first.
template <class Sequence>
auto newest(const Sequence& sequence, std::size_t limit)
{
  // The size is compared before subtracting because both are unsigned and a short sequence would
  // wrap round. With a limit of 600, 1000 elements start at offset 400 and 10 elements at offset
  // 0.
  return sequence.begin() + static_cast<std::ptrdiff_t>(sequence.size() > limit ? sequence.size() - limit : 0);
}

json counts_json(const xt_boot_hw& hw)
{
  return {
      {"bus_cycles", hw.bus_cycles},         {"fault", hw.model_fault},
      {"adc_conversions", hw.adc_conversions}, {"irq_count", hw.irq_count},
      {"timer_edges", hw.timer_edges},       {"timer_matches", hw.timer_matches},
      {"cop_services", hw.cop_services},
  };
}

}  // namespace

// Firmware state is not mirrored in the engine object; it is read byte by byte from the CPU's
// address space. The addresses depend on entry_variant, so a wrong variant would give plausible
// but meaningless flags.
json engine_status_json(const NativeEngine& engine)
{
  cl_address_space* memory = engine.cpu->rom();
  auto byte = [memory](std::uint32_t address) { return static_cast<std::uint8_t>(memory->get(address)); };
  const FirmwareRamAddresses& ram = firmware_ram_addresses(engine.entry_variant);

  json faults = json::array();
  // The fault bytes lie at four consecutive addresses, and the array keeps that order.
  for (std::uint32_t i = 0; i < 4; ++i)
    faults.push_back(byte(ram.faults + i));

  json trace = json::array();
  // The iterator walks the live container, so the trace must not grow during the loop.
  for (auto event = newest(engine.trace, status_trace_limit); event != engine.trace.end(); ++event)
    trace.push_back({{"kind", event->kind},
                     {"channel", event->channel},
                     {"value", event->value},
                     {"cycle", event->cycle},
                     {"pc", event->pc}});

  json transcript = json::array();
  for (auto entry = newest(engine.serial_log, status_transcript_limit); entry != engine.serial_log.end(); ++entry)
    transcript.push_back(*entry);

  // A braced list of pairs that each begin with a string becomes a JSON object, which is why
  // output_transitions has a second pair of braces. pitch_ticks is stored high byte first: 0x12
  // and 0x34 give 0x12 * 256 + 0x34 = 4660. The arrays are moved in and are not usable afterwards.
  return {
      {"image", engine.registry_entry.at("id")},
      {"adc", engine.adc},
      {"counts", counts_json(*engine.hw)},
      {"crank_pitch", engine.crank_pitch},
      {"authentication_required", engine.authentication_required},
      {"synchronized", (byte(ram.synchronized) & synchronized_bit) != 0},
      {"pitch_ticks", byte(ram.pitch_ticks) * 256u + byte(ram.pitch_ticks + 1)},
      {"authentication_inhibit", (byte(ram.authentication_inhibit) & authentication_inhibit_bit) != 0},
      {"authentication_complete", (byte(ram.authentication_complete) & authentication_complete_bit) != 0},
      {"lean_sensor_fault", (byte(ram.lean_sensor_fault) & lean_sensor_fault_bit) != 0},
      {"sidestand_inhibit", (byte(ram.sidestand_inhibit) & sidestand_inhibit_bit) != 0},
      {"faults", std::move(faults)},
      {"output_transitions",
       {{"3", engine.output_transitions[3]}, {"6", engine.output_transitions[6]}, {"7", engine.output_transitions[7]}}},
      {"trace", std::move(trace)},
      {"storage", engine.storage_description},
      {"transcript", std::move(transcript)},
  };
}

json bike_state_json(const NativeCockpit& cockpit)
{
  const PlantModel& plant = cockpit.plant;
  // The tyre circumference follows the model flag, and the pulses per turn are a literal. Neither
  // is read from the plant, so a change inside the plant model does not reach them.
  const json plant_json = {
      {"rpm", plant.rpm()},
      {"crank_revolutions", plant.crank_revolutions()},
      {"combustions", plant.combustions},
      {"sparks", plant.sparks},
      {"injections", plant.injections},
      {"injection_ms", plant.injection_ms},
      {"inertia_kg_m2", plant.inertia_kg_m2()},
      {"road_kmh", plant.road_kmh()},
      {"vss_pulses_hz", plant.speed_pulse_hz()},
      {"tyre_circumference_mm", cockpit.model_da660r ? 2010.0 : 1959.7},
      {"vss_pulses_per_shaft_turn", 20.0},
      {"fixture", true},
  };
  // Without an engine there is no cycle counter, so the meter is rendered for cycle 0.
  const std::uint64_t cycle = cockpit.engine ? cockpit.engine->hw->bus_cycles : 0;
  // "selected" is JSON null until an image is chosen; calling at("id") on the null value would
  // throw.
  return {
      {"selected", cockpit.selected_image.is_null() ? json() : cockpit.selected_image.at("id")},
      {"powered", cockpit.engine != nullptr},
      {"gear", cockpit.gear},
      {"throttle", cockpit.throttle},
      {"model", cockpit.model_da660r ? "da660r" : "da660x"},
      {"models", cockpit_models(cockpit.selected_image)},
      {"coolant", cockpit.coolant},
      {"run", cockpit.run},
      {"starting", cockpit.starting},
      {"rotating", cockpit.rotating},
      {"authentication", cockpit.authentication},
      {"fault", cockpit.sensor_fault},
      {"faults", sensor_fault_list()},
      {"plant", plant_json},
      {"meter", cockpit.meter.meter_json(cycle)},
  };
}

json runtime_state_json(const RuntimePacing& pacing)
{
  // clock_hz repeats the value of bus_clock_hz as an integer, so the two have to change together.
  return {
      {"native", true},
      {"paused", pacing.paused},
      {"clock_hz", 16000000},
      {"realtime_ratio", pacing.realtime_ratio},
      {"behind_ms", pacing.behind_ms},
      {"timing_profile", "Nominal 16 MHz; physical oscillator unconfirmed"},
      {"independent", true},
  };
}

json state_snapshot(const NativeCockpit& cockpit, const json& image_list, const std::string& last_error,
                    const RuntimePacing& pacing)
{
  // With the key off, engine keys such as "counts" are absent rather than null.
  json state = cockpit.engine ? engine_status_json(*cockpit.engine) : json::object();
  state["loaded"] = cockpit.engine != nullptr;
  state["images"] = image_list;
  state["error"] = last_error;
  state["bike"] = bike_state_json(cockpit);
  state["runtime"] = runtime_state_json(pacing);
  return state;
}
