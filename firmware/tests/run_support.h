// What the firmware run tests share: the registered images with their layout
// and RAM facts, each keyed on by a cockpit on the built registry, every
// event of that cockpit's engine, and RAM and storage as the firmware left
// them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cockpit.h"
#include "engine/tests/registry_cockpit.h"
#include "firmware/tests/test_support.h"
#include "firmware/tools/image.h"
#include "framework/memory.h"
#include "mcu/controller.h"
#include "mcu/event_trace.h"
#include "mcu/peripheral_block.h"
#include "vehicle/firmware_ram.h"

namespace firmware_run {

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

// One image of each layout, optionally only among those with or without
// the immobiliser.
enum class immobiliser { any, on, off };
inline std::vector<image_case> one_image_per_layout(immobiliser wanted = immobiliser::any) {
  std::vector<image_case> picked;
  for (const auto& c : images())
    if ((wanted == immobiliser::any || c.immobiliser == (wanted == immobiliser::on)) &&
        std::none_of(picked.begin(), picked.end(), [&](const image_case& p) { return p.layout == c.layout; }))
      picked.push_back(c);
  return picked;
}

inline image_case image_named(const std::string& id) {
  for (const auto& c : images())
    if (c.id == id) return c;
  throw std::runtime_error("no image " + id);
}

// A cockpit on the built registry (the build folder its root) with the
// image selected.
inline std::unique_ptr<NativeCockpit> cockpit_for(const image_case& c) {
  auto cockpit = std::make_unique<NativeCockpit>(cockpit_test::build_root());
  cockpit->select_image(cockpit_test::registry_entry(c.id));
  return cockpit;
}

// Every event of one engine from a start on: from its key-on's reset (what
// its trace holds, which must not have dropped any yet) or from now, then
// each later one as it comes. Lives within one key-on period.
enum class since { key_on, now };
class event_record {
 public:
  explicit event_record(NativeEngine& engine, since start = since::key_on) : engine_(engine) {
    if (start == since::key_on) {
      if (engine.event_count != engine.trace.size()) throw std::runtime_error("the engine's trace dropped events");
      events.assign(engine.trace.begin(), engine.trace.end());
    }
    passed_on_ = engine.hw->event_sink;
    engine.hw->event_sink = [this](const char* kind, unsigned channel, unsigned value, unsigned long long cycle,
                                   unsigned pc) {
      events.push_back({kind, channel, value, cycle, pc});
      passed_on_(kind, channel, value, cycle, pc);
    };
  }
  ~event_record() { engine_.hw->event_sink = passed_on_; }
  event_record(const event_record&) = delete;
  event_record& operator=(const event_record&) = delete;

  std::vector<EngineEvent> of(const std::string& kind) const {
    std::vector<EngineEvent> found;
    for (const EngineEvent& e : events)
      if (e.kind == kind) found.push_back(e);
    return found;
  }

 private:
  NativeEngine& engine_;
  xt_event_sink passed_on_;

 public:
  std::vector<EngineEvent> events;
};

inline bool same_events(const std::vector<EngineEvent>& a, const std::vector<EngineEvent>& b, std::string* first_difference) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); i++) {
    if (i >= a.size() || i >= b.size() || a[i].kind != b[i].kind || a[i].channel != b[i].channel ||
        a[i].value != b[i].value || a[i].cycle != b[i].cycle) {
      *first_difference = "event " + std::to_string(i) + ": " +
                          (i < a.size() ? a[i].kind + " " + std::to_string(a[i].cycle) : "none") + " / " +
                          (i < b.size() ? b[i].kind + " " + std::to_string(b[i].cycle) : "none");
      return false;
    }
  }
  return true;
}

inline uint8_t memory(const NativeEngine& engine, uint32_t address) { return uint8_t(engine.cpu->rom()->get(address)); }

inline unsigned ram_word(const NativeEngine& engine, uint32_t address) {
  return unsigned(memory(engine, address)) << 8 | memory(engine, address + 1);
}

inline uint64_t bus_cycles(const NativeEngine& engine) { return engine.hw->bus_cycles; }

// Runs at least `cycles` bus cycles in slices of 5000 instructions.
inline void run_cycles(NativeEngine& engine, uint64_t cycles) {
  const uint64_t end = bus_cycles(engine) + cycles;
  while (bus_cycles(engine) < end) engine.run_instructions(5000);
}

inline std::vector<int> frame_of(const std::array<uint8_t, 5>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::vector<int> frame_of(const std::vector<std::int32_t>& reply) { return {reply.begin(), reply.end()}; }

}  // namespace firmware_run
