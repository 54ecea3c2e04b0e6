// One powered ECU: a complete framework instance (application, simulator,
// DA660 controller with its peripheral block) with the 64 KB firmware image
// and everything observed of the running firmware: the event digest and
// count, the newest events, the bytes sent to the meter on SCI1, the serial
// exchange log, the output edge counts and the converter inputs last
// written. Two callbacks connect it to the vehicle model.
//
// The framework's current application is one process-wide pointer, so at
// most one engine exists at a time: its owner destroys the old engine before
// it constructs the next. The engine is used by one thread at a time; the
// callbacks run synchronously inside its run loops.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/wait_loop.h"
#include "vehicle/ecu_port.h"

class xt_cpu;
class xt_boot_hw;

// A hardware event as the trace keeps it: the kind as owned text.
struct EngineEvent {
  std::string kind;
  std::uint32_t channel;
  std::uint32_t value;
  std::uint64_t cycle;  // bus cycle
  std::uint32_t pc;     // instruction address
};

inline constexpr std::uint64_t event_digest_basis = 0xCBF29CE484222325;  // FNV-1a 64-bit offset basis
inline constexpr std::size_t engine_trace_limit = 10000;
inline constexpr std::size_t serial_log_limit = 256;
inline constexpr std::uint64_t cycles_callback_interval = 4000;
inline constexpr std::size_t engine_image_size = 65536;

class NativeEngine final : public EcuPort {
 public:
  // Builds the framework instance; throws std::runtime_error "HC12
  // initialization failed" when the simulator makes no controller.
  NativeEngine();
  ~NativeEngine();
  NativeEngine(const NativeEngine&) = delete;
  NativeEngine& operator=(const NativeEngine&) = delete;

  // Executes count instruction steps (none for count <= 0), on the exact
  // path while the peripheral block's reference_stepping is set. A stop
  // throws std::runtime_error "MCU stopped at <pc>, result <r>"; the
  // callbacks' exceptions pass through.
  void run_instructions(std::int32_t count);
  // The image into MCU memory 0x0200-0xFFFF without side effects, the CPU
  // reset, the stepping path handed to the block, the event record cleared.
  void reset_machine();
  // Throws std::runtime_error "Flash differs from registered BIN" when MCU
  // memory 0x1800-0xFFFF differs from the image.
  void verify_flash();
  // One meter request on SCI1 and its five-byte reply, logged; throws
  // "Serial reply length mismatch" or "Serial reply checksum mismatch".
  std::vector<std::int32_t> serial_exchange(std::uint32_t request);
  // The key side of the immobiliser handshake: status 62 and 61, three
  // challenges derived from the first reply (its lowest bit flipped for a
  // wrong key), then the outcome 63, four times for the right key and once
  // for a wrong one. Throws std::runtime_error "Authentication is disabled in
  // this BIN" without running the firmware when authentication_required is
  // false, and "Authentication exchange differs", "... challenge rejected" or
  // "... response differs" when a reply is not the expected one.
  void check_authentication(bool wrong_key);

  // The vehicle side's view.
  void put_fixture(unsigned cell, std::uint32_t value) override;
  std::uint32_t crank_wheel_pulses() override;
  std::array<std::uint32_t, adc_channel_count>& adc_record() override { return adc; }
  std::uint32_t& crank_pitch_record() override { return crank_pitch; }
  std::uint32_t& speed_period_record() override { return speed_period; }

  xt_cpu* cpu = nullptr;     // owned by the simulator
  xt_boot_hw* hw = nullptr;  // the controller's peripheral block "xtboot"
  std::array<std::uint8_t, engine_image_size> image{};  // by MCU address
  std::array<std::uint32_t, adc_channel_count> adc{};   // converter inputs last written
  std::deque<EngineEvent> trace;             // newest events, oldest first, at most 10000
  std::deque<std::uint32_t> serial_replies;  // SCI1 bytes since last emptied
  std::array<std::uint64_t, 8> output_transitions{};  // "output" events per port T bit
  std::uint64_t event_digest = event_digest_basis;
  std::uint64_t event_count = 0;
  nlohmann::json registry_entry;       // null until key-on
  nlohmann::json storage_description;  // null until key-on
  nlohmann::json serial_log = nlohmann::json::array();  // newest 256 exchanges
  bool entry_variant = false;          // application entry 0x5000 rather than 0x4800
  bool authentication_required = true;
  bool reference_stepping = false;     // handed to the block by every reset
  std::uint32_t reviewed_entry = 0;
  std::uint32_t crank_pitch = 1600;
  std::function<void(std::uint64_t)> on_cycles;  // every 4000 bus cycles
  std::function<void(unsigned, unsigned, std::uint64_t)> on_output;  // every output edge
  std::uint64_t next_cycles_callback = 0;  // never reset
  std::uint64_t reply_cycle = 0;           // second byte of the current SCI1 reply; 0 = not yet
  std::uint32_t speed_period = 0;          // last value written to the PT2 period cell
  WaitLoop wait_loop;                      // forgotten by every reset
};

// The peripheral block's event sink, bound to an engine: the digest, the
// count, the SCI1 reply bytes, the output counts and callback, the trace.
void engine_event_sink(NativeEngine& engine, const char* kind, unsigned channel, unsigned value,
                       unsigned long long cycle, unsigned pc);
