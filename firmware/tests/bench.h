// A small test bench that runs a firmware image on the DA660 controller in
// process, the way the emulator will: the image written into 0x0200-0xFFFF,
// resets, the storage-initializer run and the key-on context, instruction
// runs with the stop rule, and the meter line's request/reply exchange.
// Test code only: the emulator's own loops come with its engine.
//
//   firmware_bench bench(built_image("da660-2c1-10"));
//   bench.key_on(bench.run_storage_initializer(layout));
//   bench.run_to(layout.reviewed_entry, 1000, 2000000);
//   const auto reply = bench.exchange(1);   // five bytes, checksum checked
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/tools/image.h"
#include "mcu/controller.h"
#include "mcu/peripheral_block.h"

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
  // acknowledgement on, the healthy sensor inputs of a stopped engine in
  // neutral with the relay fixture, then 200,000 instructions.
  void connect_vehicle();

  // Runs instructions; throws std::runtime_error "MCU stopped at <pc>,
  // result <r>" when the controller stops or the model faults.
  void run(uint64_t instructions);

  // Runs until PC has reached address `arrivals` times (stopping before
  // that instruction); returns the instructions executed. Throws when
  // `max_checks` instructions pass first.
  uint64_t run_to(uint32_t address, uint64_t arrivals, uint64_t max_checks);

  // One request on the meter line: 10,000 instructions, what was sent so far
  // dropped, the request queued, then slices of 25,000 instructions until
  // five bytes have come (at most 20 slices). Throws "Serial reply length
  // mismatch" or "Serial reply checksum mismatch".
  std::vector<int> exchange(int request);

  void fixture(unsigned cell, uint32_t value) { hw->cfg_put(cell, value); }
  uint8_t memory(uint32_t address) { return uint8_t(uc->rom()->get(address)); }
  std::array<uint8_t, xt_storage_size> storage();
  std::vector<event> events_of(const std::string& kind) const;

  xt_sim sim{nullptr};
  xt_cpu* uc = nullptr;
  xt_boot_hw* hw = nullptr;
  std::vector<uint8_t> image;
  bool reference_stepping = false;  // the block's exact cycle-by-cycle path
  std::vector<event> events;        // since the last reset
  std::vector<int> sci1_sent;       // SCI1 bytes since the last reset or exchange
};
