#include "firmware/tests/bench.h"

#include <stdexcept>
#include <utility>

#include "firmware/constants.h"
#include "framework/memory.h"
#include "mcu/fixture_cells.h"
#include "mcu/register_map.h"

namespace {

constexpr uint32_t image_window_start = 0x0200;
constexpr uint32_t ram_start = 0x0800;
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
constexpr uint32_t throttle_closed = 64;
constexpr unsigned supply_channel = 4;
constexpr unsigned throttle_channel = 0;
constexpr uint64_t start_run = 200000;

constexpr uint64_t lead_in = 10000;
constexpr uint64_t slice = 25000;
constexpr unsigned max_slices = 20;
constexpr std::size_t frame_size = 5;
constexpr unsigned meter_line = 1;

}  // namespace

firmware_bench::firmware_bench(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
  if (image.size() != image_size) throw std::invalid_argument("a firmware image has 65536 bytes");
  uc = static_cast<xt_cpu*>(sim.create_controller());
  sim.controller = uc;
  uc->init();
  hw = uc->peripherals;
  hw->event_sink = [this](const char* kind, unsigned channel, unsigned value, unsigned long long cycle, unsigned) {
    events.push_back({kind, channel, value, cycle});
    if (events.back().kind == xt_event_serial_tx && channel == meter_line) sci1_sent.push_back(int(value));
  };
}

void firmware_bench::reset() {
  cl_address_space* rom = uc->rom();
  for (uint32_t a = image_window_start; a < image_size; a++) rom->set(a, image[a]);
  uc->reset();
  hw->reference_stepping = reference_stepping;
  events.clear();
  sci1_sent.clear();
}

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
  run_to(layout.initializer + closing_loop_offset, 1, initializer_checks);
  return storage();
}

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

void firmware_bench::connect_vehicle() {
  fixture(xt_cell::event_trace, 1);
  fixture(xt_cell::coil_ack, 1);
  fixture(xt_cell::input_pb, port_b_neutral);
  for (unsigned channel = 0; channel < 8; channel++) {
    const uint32_t value = channel == throttle_channel ? throttle_closed
                           : channel == supply_channel ? supply_stopped
                                                       : sensor_nominal;
    fixture(xt_cell::adc0 + channel, value);
  }
  fixture(xt_cell::intake_ripple, 0);
  fixture(xt_cell::relay_fixture, 1);
  run(start_run);
}

void firmware_bench::run(uint64_t instructions) {
  for (uint64_t i = 0; i < instructions; i++) {
    const int result = uc->do_instruction_fast();
    if (hw->model_fault || (result != resGO && result != resNOT_DONE))
      throw std::runtime_error("MCU stopped at " + std::to_string(unsigned(uc->PC & 0xFFFF)) + ", result " +
                               std::to_string(hw->model_fault ? int(resHALT) : result));
  }
}

uint64_t firmware_bench::run_to(uint32_t address, uint64_t arrivals, uint64_t max_checks) {
  uint64_t seen = 0;
  for (uint64_t checks = 0; checks < max_checks; checks++) {
    if (uc->PC == address && ++seen == arrivals) return checks;
    run(1);
  }
  throw std::runtime_error("PC did not reach " + std::to_string(address) + " " + std::to_string(arrivals) +
                           " times within " + std::to_string(max_checks) + " instructions");
}

std::vector<int> firmware_bench::exchange(int request) {
  run(lead_in);
  sci1_sent.clear();
  fixture(xt_cell::sci1_rx_byte, uint32_t(request));
  for (unsigned s = 0; s < max_slices && sci1_sent.size() < frame_size; s++) run(slice);
  std::vector<int> reply = std::move(sci1_sent);
  sci1_sent.clear();
  if (reply.size() != frame_size) throw std::runtime_error("Serial reply length mismatch");
  if ((reply[0] + reply[1] + reply[2] + reply[3]) % 256 != reply[4])
    throw std::runtime_error("Serial reply checksum mismatch");
  return reply;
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
