/*
 * Runs a firmware image on the simulated controller with a cockpit attached, and records the
 * hardware's events as it goes. A vehicle session goes through key_on, connect_vehicle and start,
 * in that order, and then through run, run_to or exchange. key_on and start only set state;
 * connect_vehicle also executes instructions. The storage initializer is a separate path that
 * enters the firmware directly at one routine. Both paths begin with reset, which reloads the
 * image and empties the records.
 */
#include "firmware/tests/bench.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "firmware/constants.h"
#include "framework/memory.h"
#include "mcu/fixture_cells.h"
#include "mcu/register_map.h"

namespace {

constexpr uint32_t ram_start = 0x0800;
// Exclusive: the last byte cleared is 0x0FFF.
constexpr uint32_t ram_end = 0x1000;
constexpr uint32_t initializer_stack = 0x0FF0;
constexpr uint8_t masked_ccr = 0xD0;
constexpr uint8_t initializer_spi_baud = 3;
constexpr uint32_t closing_loop_offset = 17;
constexpr uint64_t initializer_checks = 1000000;

constexpr uint32_t storage_on_spi = 2;
constexpr uint32_t port_a_input = 0xE0;
constexpr uint32_t port_s_input = 0x10;
constexpr uint32_t port_b_neutral = 2;
constexpr uint32_t supply_stopped = 614;
constexpr uint32_t sensor_nominal = 512;
constexpr unsigned supply_channel = 4;
constexpr uint64_t start_run = 200000;

constexpr unsigned meter_line = 1;

}  // namespace

// The size check reads the member, since bytes has already been moved from. The event sink
// captures this and the cockpit holds the engine's address, so the bench must stay at one address
// while they are in use.
firmware_bench::firmware_bench(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
  if (image.size() != image_size) throw std::invalid_argument("a firmware image has 65536 bytes");
  uc = engine.cpu;
  hw = engine.hw;
  cockpit.engine = &engine;
  // Every event is recorded here first, then goes on to the engine.
  hw->event_sink = [this](const char* kind, unsigned channel, unsigned value, unsigned long long cycle,
                          unsigned pc) {
    events.push_back({kind, channel, value, cycle});
    if (events.back().kind == xt_event_serial_tx && channel == meter_line) sci1_sent.push_back(int(value));
    engine_event_sink(engine, kind, channel, value, cycle, pc);
  };
}

// The records are cleared last, so nothing reported during the reset itself stays in them.
void firmware_bench::reset() {
  std::copy(image.begin(), image.end(), engine.image.begin());
  engine.reference_stepping = reference_stepping;
  engine.reset_machine();
  events.clear();
  sci1_sent.clear();
}

// Fills the storage with the chip value, zeroes RAM and sets SP, CC and PC by hand, so no start-up
// code runs before the routine. Returns the storage as the routine left it.
std::array<uint8_t, xt_storage_size> firmware_bench::run_storage_initializer(const firmware_layout& layout,
                                                                             uint8_t chip) {
  reset();
  for (uint32_t a = 0; a < xt_storage_size; a++) hw->eeprom->set(a, chip);
  for (uint32_t a = ram_start; a < ram_end; a++) uc->rom()->set(a, 0);
  fixture(xt_cell::spi_mode, storage_on_spi);
  fixture(xt_cell::input_ps, port_s_input);
  uc->rom()->write(xt_reg::SPI0BR, initializer_spi_baud);
  uc->SP = initializer_stack;
  uc->CC = masked_ccr;
  uc->PC = layout.initializer;
  // Stops on the first arrival at the closing loop, before the instruction there executes; without
  // an arrival, run_to throws.
  run_to(layout.initializer + closing_loop_offset, 1, initializer_checks);
  return storage();
}

// The identification pattern overwrites its place in a copy, so the caller's array is unchanged,
// but the storage can differ from it there.
void firmware_bench::key_on(const std::array<uint8_t, xt_storage_size>& contents) {
  reset();
  fixture(xt_cell::spi_mode, storage_on_spi);
  std::array<uint8_t, xt_storage_size> working = contents;
  std::copy(storage_identification_pattern.begin(), storage_identification_pattern.end(),
            working.begin() + storage_identification_offset);
  for (uint32_t a = 0; a < xt_storage_size; a++) hw->eeprom->set(a, working[a]);
  fixture(xt_cell::input_pa, port_a_input);
  fixture(xt_cell::input_ps, port_s_input);
  fixture(xt_cell::input_pb, port_b_neutral);
  fixture(xt_cell::adc0 + supply_channel, supply_stopped);
}

void firmware_bench::connect_vehicle(bool plant) {
  fixture(xt_cell::event_trace, 1);
  engine.adc.fill(sensor_nominal);
  // Must follow the fill, which would otherwise put 512 on the supply channel too.
  engine.adc[supply_channel] = supply_stopped;
  engine.serial_log = nlohmann::json::array();
  cockpit.meter = MeterLink();
  fixture(xt_cell::coil_ack, 1);
  if (plant) {
    // Set after the meter was replaced above; the new MeterLink would discard it.
    cockpit.meter.da660r_tyre = cockpit.model_da660r;
    cockpit.plant.model_da660r = cockpit.model_da660r;
    cockpit.plant.throttle = cockpit.throttle;
    // The plant's time starts at the present bus cycle, not at zero.
    cockpit.plant.last_cycle = hw->bus_cycles;
    cockpit.plant.run = cockpit.run;
    cockpit.plant.select_gear(cockpit.gear);
    engine.on_output = [this](unsigned channel, unsigned value, uint64_t cycle) {
      plant_on_output(cockpit, channel, value, cycle);
    };
    engine.on_cycles = [this](uint64_t cycle) { plant_on_cycles(cockpit, cycle); };
  }
  cockpit.apply_sensor_inputs();
  run(start_run);
}

// Executes nothing: the caller must run the engine afterwards. The cycle and combustion count are
// kept as the baseline of this start.
void firmware_bench::start() {
  cockpit.starting = true;
  cockpit.plant.cranking = true;
  cockpit.plant.run = cockpit.run;
  cockpit.plant.throttle = cockpit.throttle;
  cockpit.plant.select_gear(cockpit.gear);
  cockpit.apply_sensor_inputs();
  cockpit.start_cycle = hw->bus_cycles;
  cockpit.start_combustions = cockpit.plant.combustions;
}

// run_instructions takes a signed 32-bit count, so long runs are split. For 2^31 + 5 the loop runs
// 2^30 twice and the last call runs 5.
void firmware_bench::run(uint64_t instructions) {
  constexpr uint64_t chunk = 1u << 30;
  for (; instructions > chunk; instructions -= chunk) engine.run_instructions(int32_t(chunk));
  engine.run_instructions(int32_t(instructions));
}

// Returns the instructions executed before the wanted arrival. PC is tested before each step, so
// already standing at the address counts as the first arrival and returns 0. An instruction that
// branches to itself arrives again at every step.
uint64_t firmware_bench::run_to(uint32_t address, uint64_t arrivals, uint64_t max_checks) {
  uint64_t seen = 0;
  for (uint64_t checks = 0; checks < max_checks; checks++) {
    if (uc->PC == address && ++seen == arrivals) return checks;
    engine.run_instructions(1);
  }
  throw std::runtime_error("PC did not reach " + std::to_string(address) + " " + std::to_string(arrivals) +
                           " times within " + std::to_string(max_checks) + " instructions");
}

// Bytes sent during an exchange are dropped from sci1_sent whether it succeeds or throws, along
// with any collected earlier, so afterwards the list holds only what is sent outside exchanges.
std::vector<int> firmware_bench::exchange(int request) {
  std::vector<std::int32_t> reply;
  try {
    reply = engine.serial_exchange(uint32_t(request));
  } catch (...) {
    sci1_sent.clear();
    throw;
  }
  sci1_sent.clear();
  return {reply.begin(), reply.end()};
}

std::array<uint8_t, xt_storage_size> firmware_bench::storage() {
  std::array<uint8_t, xt_storage_size> bytes{};
  for (uint32_t a = 0; a < xt_storage_size; a++) bytes[a] = uint8_t(hw->eeprom->get(a));
  return bytes;
}

std::vector<firmware_bench::event> firmware_bench::events_of(const std::string& kind) const {
  std::vector<event> found;
  for (const event& e : events)
    if (e.kind == kind) found.push_back(e);
  return found;
}
