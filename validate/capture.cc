/*
 * Turns the state of a powered engine into one JSON record: memory areas become SHA-256 text,
 * while counters, outputs and flags go in as they stand. capture_engine copies RAM and registers
 * first, lets verify_flash throw next, and builds the record only after that. The helpers serve
 * the scenarios as well: engine_of turns a missing engine into an exception, whereas
 * capture_engine relies on its caller to have the key on.
 */
#include "validate/capture.h"

#include <array>
#include <cstdint>

#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "vehicle/firmware_ram.h"
#include "vehicle/helpers.h"

using nlohmann::json;

namespace {

// Start and size give 0x0800-0x0FFF for RAM and 0x0000-0x01FF for the registers.
constexpr std::uint32_t ram_start = 0x0800;
constexpr std::size_t ram_size = 0x0800;
constexpr std::uint32_t register_start = 0x0000;
constexpr std::size_t register_size = 0x0200;

template <std::size_t N>
std::array<std::uint8_t, N> bytes_of(cl_memory* memory, std::uint32_t start)
{
  std::array<std::uint8_t, N> bytes;
  for (std::size_t i = 0; i < N; i++)
    bytes[i] = std::uint8_t(memory->get(start + i));
  return bytes;
}

template <std::size_t N>
std::string digest_of(const std::array<std::uint8_t, N>& bytes)
{
  return sha256_text(bytes.data(), bytes.data() + N);
}

}  // namespace

NativeEngine& engine_of(NativeCockpit& cockpit)
{
  require(cockpit.engine != nullptr, "Key is off");
  return *cockpit.engine;
}

void run_steps(NativeCockpit& cockpit, int count)
{
  for (int i = 0; i < count; i++)
    cockpit.step();
}

bool meter_fault_clear(const MeterLink& meter)
{
  const json state = meter.meter_json(0);
  const auto fault = state.find("fault");
  // A missing fault, or one that is not a number, counts as not clear, so a caller waiting on this
  // keeps stepping.
  return fault != state.end() && fault->is_number() && *fault == 0;
}

json meter_frame_json(const MeterFrame& frame)
{
  // Created as an array so that an empty frame would still give [] and not null.
  json bytes = json::array();
  for (const std::int32_t byte : frame)
    bytes.push_back(std::uint32_t(byte));
  return bytes;
}

json capture_engine(const NativeCockpit& cockpit)
{
  NativeEngine& engine = *cockpit.engine;
  cl_address_space* memory = engine.cpu->rom();
  const auto ram = bytes_of<ram_size>(memory, ram_start);
  const auto registers = bytes_of<register_size>(memory, register_start);
  engine.verify_flash();

  // The flag's RAM address depends on the firmware's entry variant, so it is looked up for each
  // capture.
  const std::uint32_t sync_address = firmware_ram_addresses(engine.entry_variant).synchronized;

  json capture = json::object();
  capture["cycles"] = std::uint64_t(engine.hw->bus_cycles);
  capture["pc"] = std::uint32_t(engine.cpu->PC);
  capture["ram"] = digest_of(ram);
  capture["registers"] = digest_of(registers);
  capture["storage"] = digest_of(bytes_of<xt_storage_size>(engine.hw->eeprom, 0));
  capture["event_signature"] = engine.event_digest;
  capture["event_count"] = engine.event_count;
  capture["outputs"] = engine.output_transitions;
  capture["meter"] = meter_frame_json(cockpit.meter.last_frame);
  capture["auth"] = cockpit.authentication;
  capture["rotating"] = cockpit.rotating;
  capture["starting"] = cockpit.starting;
  capture["synchronized"] = (memory->get(sync_address) & synchronized_bit) != 0;
  return capture;
}
