// The key switch: key off keeps the storage contents and resets the
// motorcycle side; key on proves the image, prepares the external storage
// (kept contents or the firmware's own initializer), runs the firmware to
// its reviewed entry, connects the plant, answers the immobiliser and makes
// the first meter exchange.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/cockpit.h"
#include "firmware/constants.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/fixture_cells.h"
#include "mcu/peripheral_block.h"
#include "mcu/register_map.h"
#include "mcu/spi_storage.h"
#include "vehicle/firmware_layout.h"
#include "vehicle/helpers.h"

namespace {

using nlohmann::json;

constexpr std::uint32_t storage_on_spi = 2;
constexpr std::uint32_t port_a_input = 0xE0;  // bits 5, 6, 7 high
constexpr std::uint32_t port_s_input = 0x10;  // bit 4 high
constexpr std::uint32_t port_b_in_gear = 18;
constexpr std::uint32_t port_b_neutral = 2;
constexpr unsigned supply_channel = 4;
constexpr std::uint32_t sensor_nominal = 512;

constexpr std::uint64_t reviewed_arrivals = 1000;
constexpr std::uint64_t reviewed_checks = 2000000;
constexpr std::uint64_t initializer_checks = 1000000;
constexpr std::int32_t start_run = 200000;
constexpr std::uint32_t request_wake = 254;

constexpr std::uint32_t ram_start = 0x0800;
constexpr std::uint32_t ram_end = 0x1000;
constexpr std::uint32_t initializer_stack = 0x0FF0;
constexpr std::uint32_t masked_ccr = 0xD0;
constexpr std::uint32_t initializer_spi_baud = 3;

constexpr std::uint32_t boot_vector_high = 0xFFFE;
constexpr std::uint32_t boot_vector_low = 0xFFFF;
constexpr std::uint32_t boot_jump = 0xF7A0;
constexpr std::uint32_t entry_high = 0xF7A1;
constexpr std::uint32_t entry_low = 0xF7A2;
constexpr std::uint8_t option_immobiliser_off = 0x80;

const char retained_origin[] = "Retained external storage fixture";
const char initializer_origin[] = "Firmware default-writing routine; not a physical ECU EEPROM dump";

// The image's load address as an unsigned number: integers as they are, a
// floating value truncated toward zero, a boolean 0 or 1. A value that no
// address can be (negative, beyond 32 bits, not a number) has no extent.
bool base_address_of(const json& value, std::uint64_t& base)
{
  if (value.is_number_unsigned()) {
    base = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const std::int64_t signed_base = value.get<std::int64_t>();
    if (signed_base < 0)
      return false;
    base = std::uint64_t(signed_base);
  } else if (value.is_number_float()) {
    const double truncated = std::trunc(value.get<double>());
    if (!(truncated >= 0.0 && truncated <= 4294967295.0))
      return false;
    base = std::uint64_t(truncated);
  } else if (value.is_boolean()) {
    base = value.get<bool>() ? 1 : 0;
  } else {
    base = value.get<std::uint64_t>();  // throws the library's type error
  }
  return base <= 0xFFFFFFFFu;
}

std::vector<std::uint8_t> eeprom_contents(NativeEngine& engine)
{
  std::vector<std::uint8_t> bytes(xt_storage_size);
  for (std::uint32_t cell = 0; cell < xt_storage_size; cell++)
    bytes[cell] = std::uint8_t(engine.hw->eeprom->get(cell));
  return bytes;
}

// Runs one instruction per check until PC has been at address `arrivals`
// times, stopping before that instruction.
void run_to(NativeEngine& engine, std::uint32_t address, std::uint64_t arrivals, std::uint64_t checks)
{
  std::uint64_t arrived = 0;
  for (std::uint64_t check = 0; check < checks; check++) {
    if (engine.cpu->PC == address && ++arrived == arrivals)
      return;
    engine.run_instructions(1);
  }
  throw std::runtime_error("Firmware did not reach reviewed entry");
}

// The reviewed initializer run from reset into a chip cleared by the reset;
// returns what it wrote.
std::vector<std::uint8_t> run_storage_initializer(NativeEngine& engine, const firmware_layout& layout)
{
  const auto code = initializer_bytes(layout);
  if (!std::equal(code.begin(), code.end(), engine.image.begin() + layout.initializer))
    throw std::runtime_error("Unreviewed storage initializer");
  engine.reset_machine();
  cl_address_space* memory = engine.cpu->rom();
  for (std::uint32_t address = ram_start; address < ram_end; address++)
    memory->set(address, 0);
  engine.hw->cfg_put(xt_cell::spi_mode, storage_on_spi);
  engine.hw->cfg_put(xt_cell::input_ps, port_s_input);
  memory->write(xt_reg::SPI0BR, initializer_spi_baud);
  engine.cpu->SP = initializer_stack;
  engine.cpu->CC = masked_ccr;
  engine.cpu->PC = layout.initializer;
  run_to(engine, layout.initializer + initializer_closing_loop_offset, 1, initializer_checks);
  std::vector<std::uint8_t> produced = eeprom_contents(engine);
  if (sha256_text(produced.data(), produced.data() + produced.size()) != expected_storage_digest)
    throw std::runtime_error("Firmware storage initializer differs from reference");
  return produced;
}

}  // namespace

void NativeCockpit::power(bool on, bool wrong_key, bool diagnostic)
{
  if (!on)
    key_off();
  else if (!engine)
    key_on(wrong_key, diagnostic);
}

void NativeCockpit::key_off()
{
  if (engine) {
    storage_fixture = eeprom_contents(*engine);
    engine.reset();
  }
  meter = MeterLink();
  plant = PlantModel();
  crank_fixture_running = false;
  rotating = false;
  starting = false;
  authentication = "Key off";
}

void NativeCockpit::key_on(bool wrong_key, bool diagnostic)
{
  require(!selected_image.is_null(), "Select a BIN first");
  try {
    engine = std::make_unique<NativeEngine>();
    prepare_engine(wrong_key, diagnostic);
  } catch (...) {
    engine.reset();
    throw;
  }
}

void NativeCockpit::prepare_engine(bool wrong_key, bool diagnostic)
{
  NativeEngine& e = *engine;
  e.reference_stepping = reference_stepping;
  const std::uint32_t port_b = gear != 0 ? port_b_in_gear : port_b_neutral;
  e.registry_entry = selected_image;

  // The image file, its digest and its extent.
  const std::string file = selected_image.at("file").get<std::string>();
  const std::u8string file_utf8(file.begin(), file.end());
  const std::vector<std::uint8_t> bytes = read_file_bytes(root / std::filesystem::path(file_utf8));
  if (json(sha256_text(bytes.data(), bytes.data() + bytes.size())) != selected_image.at("sha256"))
    throw std::runtime_error("BIN hash mismatch");
  std::uint64_t base = 0;
  if (!base_address_of(selected_image.at("base_address"), base) || bytes.size() > engine_image_size ||
      base != engine_image_size - bytes.size())
    throw std::runtime_error("Invalid BIN extent");
  e.image.fill(0);
  std::copy(bytes.begin(), bytes.end(), e.image.begin() + base);

  // The reviewed boot code, entry and option.
  if (e.image[boot_vector_high] != 0xF8 || e.image[boot_vector_low] != 0x00 || e.image[boot_jump] != 0x06)
    throw std::runtime_error("Missing or unreviewed boot code");
  const auto layout =
    std::find_if(firmware_layouts.begin(), firmware_layouts.end(), [&](const firmware_layout& l) {
      return e.image[entry_high] == (l.entry >> 8) && e.image[entry_low] == (l.entry & 0xFF);
    });
  if (layout == firmware_layouts.end())
    throw std::runtime_error("Unreviewed application entry");
  e.entry_variant = layout->entry == 0x5000;
  e.reviewed_entry = layout->reviewed_entry;
  const std::uint8_t option = e.image[layout->option_byte];
  if ((option & ~option_immobiliser_off) != 0)
    throw std::runtime_error("Unreviewed authentication option");
  e.authentication_required = option == 0x00;

  // The storage contents: the kept fixture, or what the initializer writes.
  std::vector<std::uint8_t> storage;
  if (!storage_fixture.empty()) {
    storage = storage_fixture;
    e.storage_description = {{"origin", retained_origin}};
  } else {
    storage = run_storage_initializer(e, *layout);
    e.storage_description = {{"origin", initializer_origin},
                             {"sha256", sha256_text(storage.data(), storage.data() + storage.size())}};
  }
  if (storage.size() != xt_storage_size)
    throw std::runtime_error("Storage fixture must contain 512 bytes");

  // The machine from reset with the storage and the key-on inputs.
  e.reset_machine();
  e.hw->cfg_put(xt_cell::spi_mode, storage_on_spi);
  std::copy(storage_identification_pattern.begin(), storage_identification_pattern.end(),
            storage.begin() + storage_identification_offset);
  for (std::uint32_t cell = 0; cell < xt_storage_size; cell++)
    e.hw->eeprom->set(cell, storage[cell]);
  e.hw->cfg_put(xt_cell::input_pa, port_a_input);
  e.hw->cfg_put(xt_cell::input_ps, port_s_input);
  e.hw->cfg_put(xt_cell::input_pb, port_b);
  e.hw->cfg_put(xt_cell::adc0 + supply_channel, std::uint32_t(supply_stopped_counts));
  e.adc[supply_channel] = std::uint32_t(supply_stopped_counts);
  run_to(e, e.reviewed_entry, reviewed_arrivals, reviewed_checks);

  e.hw->cfg_put(xt_cell::event_trace, 1);
  e.adc.fill(sensor_nominal);
  e.adc[supply_channel] = std::uint32_t(supply_stopped_counts);
  e.serial_log = json::array();
  meter = MeterLink();
  e.hw->cfg_put(xt_cell::coil_ack, 1);

  // The plant on the engine.
  meter.da660r_tyre = model_da660r;
  plant.model_da660r = model_da660r;
  plant.throttle = throttle;
  plant.last_cycle = e.hw->bus_cycles;
  plant.run = run;
  plant.select_gear(gear);
  e.on_output = [this](unsigned channel, unsigned value, std::uint64_t cycle) {
    plant_on_output(*this, channel, value, cycle);
  };
  e.on_cycles = [this](std::uint64_t cycle) { plant_on_cycles(*this, cycle); };
  apply_sensor_inputs();
  e.run_instructions(start_run);

  // The key, then the meter.
  authentication = "Disabled in BIN";
  if (e.authentication_required) {
    e.check_authentication(wrong_key);
    authentication = wrong_key ? "Key rejected" : "Key accepted";
  }
  if (authentication == "Key rejected")
    return;
  e.serial_exchange(request_wake);
  if (diagnostic) {
    meter.mode = "hold-menu";
    meter.hold_start_cycle = 0;
  } else {
    meter.diagnostic_menu_step(e);
  }
}
