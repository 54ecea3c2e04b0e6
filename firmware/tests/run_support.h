// What the firmware run tests share: the registered images with their layout
// and RAM facts, power-on as key-on does it, and the key side of the
// immobiliser exchange.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "firmware/constants.h"
#include "firmware/tests/bench.h"
#include "firmware/tests/test_support.h"
#include "firmware/tools/image.h"
#include "vehicle/firmware_ram.h"

namespace firmware_run {

inline constexpr uint64_t reviewed_arrivals = 1000;
inline constexpr uint64_t reviewed_checks = 2000000;

// The firmware's RAM facts that tools read, by layout.
struct ram_facts {
  uint32_t supply_byte;  // high 8 bits of the sampled supply
  uint32_t sync;         // S: bit 7 synchronised on the crank wheel
  uint32_t pitch;        // P, P+1: tooth interval in timer ticks, big-endian
  uint32_t inhibit;      // I: bit 0 ignition and injection held by the immobiliser
  uint32_t complete;     // C: bit 7 the immobiliser accepted the key
  uint32_t faults;       // F..F+3: bitmap of the active faults
};

// S, P, I, C and F where the engine status reads them.
constexpr ram_facts ram_facts_of(uint32_t supply_byte, const FirmwareRamAddresses& ram) {
  return {supply_byte, ram.synchronized, ram.pitch_ticks, ram.authentication_inhibit,
          ram.authentication_complete, ram.faults};
}
inline constexpr ram_facts ram_5000 = ram_facts_of(0x0BCE, firmware_ram_entry_5000);
inline constexpr ram_facts ram_4800 = ram_facts_of(0x0BF0, firmware_ram_entry_4800);

struct image_case {
  std::string id;
  const firmware_layout* layout;
  bool immobiliser;
  uint32_t supply_byte;  // RAM address of the sampled supply's high 8 bits
  ram_facts ram;
};

inline std::vector<image_case> images() {
  std::vector<image_case> cases;
  for (const auto& entry : image_list()) {
    const auto& layout = layout_for_entry(entry.at("entry").get<std::string>());
    cases.push_back({entry.at("id").get<std::string>(), &layout, entry.at("option").get<std::string>() == "0x00",
                     layout.entry == 0x5000 ? ram_5000.supply_byte : ram_4800.supply_byte,
                     layout.entry == 0x5000 ? ram_5000 : ram_4800});
  }
  return cases;
}

// One image of each layout, optionally only among the immobiliser images.
inline std::vector<image_case> one_image_per_layout(bool immobiliser_only = false) {
  std::vector<image_case> picked;
  for (const auto& c : images())
    if ((c.immobiliser || !immobiliser_only) &&
        std::none_of(picked.begin(), picked.end(), [&](const image_case& p) { return p.layout == c.layout; }))
      picked.push_back(c);
  return picked;
}

// Power-on as key-on does it for a fresh engine: the storage initializer,
// then reset and the key-on context, the run to the reviewed entry, and the
// vehicle connected.
inline void power_on(firmware_bench& bench, const image_case& c) {
  bench.key_on(bench.run_storage_initializer(*c.layout));
  bench.run_to(c.layout->reviewed_entry, reviewed_arrivals, reviewed_checks);
  bench.connect_vehicle();
}

inline std::vector<int> frame_of(const std::array<uint8_t, 5>& bytes) { return {bytes.begin(), bytes.end()}; }

// The key side of the immobiliser handshake; returns the requests it made.
inline std::vector<int> present_key(firmware_bench& bench, bool wrong_key) {
  std::vector<int> requests;
  const auto exchange = [&](int request) {
    requests.push_back(request);
    return bench.exchange(request);
  };
  const auto status = exchange(62);
  if (status[2] != authentication_status_62) throw std::runtime_error("Authentication exchange differs");
  if (exchange(61)[2] != authentication_status_61) throw std::runtime_error("Authentication exchange differs");
  const uint32_t value = authentication_challenge_value(uint8_t(status[0]), uint8_t(status[1]), uint8_t(status[3])) ^
                         (wrong_key ? 1u : 0u);
  for (unsigned position : authentication_challenge_positions)
    if (exchange(0x80 | int((value >> position) & 0x3F)) != frame_of(authentication_ack_frame))
      throw std::runtime_error("Authentication challenge rejected");
  const auto outcome = frame_of(wrong_key ? authentication_refuse_frame : authentication_accept_frame);
  for (int i = 0; i < (wrong_key ? 1 : 4); i++)
    if (exchange(63) != outcome) throw std::runtime_error("Authentication response differs");
  return requests;
}

}  // namespace firmware_run
