// A small test bench that runs a firmware image on a NativeEngine, the way
// key-on does: the image written into 0x0200-0xFFFF, resets, the
// storage-initializer run and the key-on context, instruction runs with the
// engine's stop rule, the meter line's request/reply exchange, and, as key-on
// and the starter do, the plant connected and the starter engaged. Test code
// only: the cockpit's own key-on and start come with the cockpit.
//
//   firmware_bench bench(built_image("da660-2c1-10"));
//   bench.key_on(bench.run_storage_initializer(layout));
//   bench.run_to(layout.reviewed_entry, 1000, 2000000);
//   bench.connect_vehicle(true);             // the plant on the engine's callbacks
//   bench.start();                           // the starter engaged
//   const auto reply = bench.exchange(1);   // five bytes, checksum checked
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "firmware/tools/image.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"
#include "vehicle/cockpit_vehicle.h"

// The motorcycle side of a cockpit around the bench's engine.
struct bench_cockpit final : CockpitVehicle {
  NativeEngine* engine = nullptr;
  EcuPort* ecu() override { return engine; }
};

class firmware_bench {
 public:
  // An event as the sink received it.
  struct event {
    std::string kind;
    unsigned channel;
    unsigned value;
    unsigned long long cycle;
  };

  explicit firmware_bench(std::vector<uint8_t> image);
  firmware_bench(const firmware_bench&) = delete;
  firmware_bench& operator=(const firmware_bench&) = delete;

  // The image into 0x0200-0xFFFF without side effects, then the controller
  // reset (PC from the reset vector) and the stepping path chosen.
  void reset();

  // The storage-initializer run from reset, with the storage chip holding
  // `chip` beforehand; returns the 512 bytes the chip holds afterwards.
  // Throws when the closing loop is not reached within 1,000,000 instructions.
  std::array<uint8_t, xt_storage_size> run_storage_initializer(const firmware_layout& layout, uint8_t chip = 0xFF);

  // Reset, then the key-on context: the storage on the SPI with the
  // identification pattern at 80-90, port A 0xE0, port S 0x10, port B 2,
  // supply 614.
  void key_on(const std::array<uint8_t, xt_storage_size>& storage);

  // What key-on does after the reviewed entry: event trace and coil
  // acknowledgement on, the recorded inputs and the serial log renewed, a
  // fresh meter, with `plant` the plant connected on the engine's
  // callbacks, the cockpit's sensor inputs (a stopped engine in neutral with
  // the relay fixture), then 200,000 instructions.
  void connect_vehicle(bool plant = false);

  // The starter engaged as the cockpit's start does it; the plant's start
  // supervision ends the start.
  void start();

  // Runs instructions; throws std::runtime_error "MCU stopped at <pc>,
  // result <r>" when the controller stops or the model faults.
  void run(uint64_t instructions);

  // Runs until PC has reached address `arrivals` times (stopping before
  // that instruction); returns the instructions executed. Throws when
  // `max_checks` instructions pass first.
  uint64_t run_to(uint32_t address, uint64_t arrivals, uint64_t max_checks);

  // One request on the meter line (the engine's serial exchange): 10,000
  // instructions, what was sent so far dropped, the request queued, then
  // slices of 25,000 instructions until five bytes have come (at most 20
  // slices). Throws "Serial reply length mismatch" or "Serial reply checksum
  // mismatch".
  std::vector<int> exchange(int request);

  void fixture(unsigned cell, uint32_t value) { hw->cfg_put(cell, value); }
  uint8_t memory(uint32_t address) { return uint8_t(uc->rom()->get(address)); }
  std::array<uint8_t, xt_storage_size> storage();
  std::vector<event> events_of(const std::string& kind) const;

  NativeEngine engine;
  bench_cockpit cockpit;
  xt_cpu* uc = nullptr;
  xt_boot_hw* hw = nullptr;
  std::vector<uint8_t> image;
  bool reference_stepping = false;  // the block's exact cycle-by-cycle path
  std::vector<event> events;        // since the last reset
  std::vector<int> sci1_sent;       // SCI1 bytes since the last reset or exchange
};
