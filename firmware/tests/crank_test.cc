// The firmware on a crank wheel turning at a fixed pitch, with the fixture
// cells written as the plant writes them but no plant behind them: the
// synchronisation on the missing tooth, one spark and one injection per
// revolution at fixed teeth, the crank lost when the wheel stops, and the
// immobiliser holding both outputs until the right key.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "firmware/tests/run_support.h"
#include "mcu/event_trace.h"
#include "mcu/fixture_cells.h"

namespace {

using namespace firmware_run;

constexpr unsigned teeth = 11;               // falling edges per revolution
constexpr uint64_t cycles_per_tick = 32;     // bus cycles per timer tick at the firmware's prescaler
constexpr uint64_t cycles_per_ms = 16000;
constexpr unsigned coil = 3;
constexpr unsigned injector = 6;

// A keyed-on image with its plant disconnected: the fixture cells are the
// test's alone. Every event from the key-on's reset on is recorded.
struct bare_engine {
  explicit bare_engine(const image_case& c, bool wrong_key = false, bool reference = false) : cockpit(cockpit_for(c)) {
    cockpit->reference_stepping = reference;
    cockpit->power(true, wrong_key);
    engine = cockpit->engine.get();
    engine->on_output = nullptr;
    engine->on_cycles = nullptr;
    record.emplace(*engine);
  }
  ~bare_engine() { record.reset(); }
  void fixture(unsigned cell, uint32_t value) { engine->put_fixture(cell, value); }

  std::unique_ptr<NativeCockpit> cockpit;
  NativeEngine* engine = nullptr;
  std::optional<event_record> record;
};

// The crank fixture started at a fixed pitch and stopped, as the plant does it.
void start_crank(bare_engine& ecu, uint32_t pitch) { start_crank_fixture(*ecu.engine, pitch); }
void stop_crank(bare_engine& ecu) { stop_crank_fixture(*ecu.engine); }

// An output edge with the crank-wheel pulse count at its time (revolution k
// starts at pulse 11k) and the bus cycles since that pulse's falling edge.
struct output_edge {
  unsigned channel;
  unsigned value;
  unsigned long long cycle;
  unsigned pulses;
  unsigned long long after_tooth;
};

// The output edges from event index `from` on, where the crank fixture was
// started (its pulse count begins at 0 there).
std::vector<output_edge> output_edges(const bare_engine& ecu, std::size_t from) {
  std::vector<output_edge> edges;
  unsigned pulses = 0;
  unsigned long long last_fall = 0;
  const auto& events = ecu.record->events;
  for (std::size_t i = from; i < events.size(); i++) {
    const auto& e = events[i];
    if (e.kind == xt_event_input && e.channel == 1 && e.value == 0) {
      pulses++;
      last_fall = e.cycle;
    } else if (e.kind == xt_event_output && (e.channel == coil || e.channel == injector)) {
      edges.push_back({e.channel, e.value, e.cycle, pulses, e.cycle - last_fall});
    }
  }
  return edges;
}

std::vector<image_case> immobiliser_off_per_layout() { return one_image_per_layout(immobiliser::off); }

// From the first revolution after the gap on, every revolution has one dwell
// and one spark, one injector opening and closing; the spark and the opening
// always come at the same tooth, right at its falling edge, and no edge falls
// inside the gap. The firmware's pitch is the fixture's.
TEST(FirmwareCrank, FixedPitchGivesOneSparkAndOneInjectionPerRevolutionAtFixedTeeth) {
  struct pitch_case {
    uint32_t pitch;
    unsigned revolutions;
  };
  const std::vector<pitch_case> pitches = {{2500, 8}, {417, 30}, {31250, 4}};
  for (const auto& c : immobiliser_off_per_layout()) {
    for (const auto& p : pitches) {
      const std::string what = c.id + " pitch " + std::to_string(p.pitch);
      bare_engine ecu(c);
      EXPECT_EQ(memory(*ecu.engine, c.ram.sync) & 0x80, 0) << what;
      const std::size_t from = ecu.record->events.size();
      start_crank(ecu, p.pitch);
      const uint64_t revolution_cycles = 12ull * p.pitch * cycles_per_tick;
      ASSERT_NO_THROW(run_cycles(*ecu.engine, revolution_cycles * (p.revolutions + 1))) << what;

      EXPECT_EQ(memory(*ecu.engine, c.ram.sync) & 0x80, 0x80) << what;
      EXPECT_EQ(ram_word(*ecu.engine, c.ram.pitch), p.pitch) << what;

      const auto edges = output_edges(ecu, from);
      ASSERT_FALSE(edges.empty()) << what;
      const unsigned first = edges.front().pulses / teeth;
      const unsigned last = edges.back().pulses / teeth;  // may be incomplete
      EXPECT_EQ(first, 1u) << what << ": the first revolution after the gap fires";
      ASSERT_GE(last, first + p.revolutions - 1) << what;
      std::map<unsigned, std::map<std::pair<unsigned, unsigned>, unsigned>> per_revolution;
      std::set<unsigned> spark_teeth, injection_teeth;
      for (const auto& e : edges) {
        per_revolution[e.pulses / teeth][{e.channel, e.value}]++;
        EXPECT_NE(e.pulses % teeth, teeth - 1) << what << ": edge inside the gap at cycle " << e.cycle;
        if (e.value == 0) {
          (e.channel == coil ? spark_teeth : injection_teeth).insert(e.pulses % teeth);
          EXPECT_LT(e.after_tooth, 400u) << what << ": edge " << e.channel << " not at its tooth";
        }
      }
      for (unsigned r = first; r < last; r++)
        for (auto edge : {std::pair{coil, 1u}, {coil, 0u}, {injector, 0u}, {injector, 1u}})
          EXPECT_EQ(per_revolution[r][edge], 1u)
              << what << " revolution " << r << " output " << edge.first << " to " << edge.second;
      EXPECT_EQ(spark_teeth.size(), 1u) << what;
      EXPECT_EQ(injection_teeth.size(), 1u) << what;
      EXPECT_FALSE(ecu.engine->hw->model_fault) << what;
    }
  }
}

// The wheel stops in the middle of a dwell: the coil is released, and from
// 150 ms after the last tooth nothing moves on either output, the firmware is
// no longer synchronised and has no pitch. A restarted wheel is found again.
TEST(FirmwareCrank, StoppedWheelSilencesBothOutputsWithin150Ms) {
  constexpr uint32_t pitch = 2500;
  for (const auto& c : immobiliser_off_per_layout()) {
    bare_engine ecu(c);
    const std::size_t from = ecu.record->events.size();
    start_crank(ecu, pitch);
    ASSERT_NO_THROW(run_cycles(*ecu.engine, 4 * 12ull * pitch * cycles_per_tick)) << c.id;
    // Into the next dwell.
    const auto in_dwell = [&] {
      const auto edges = output_edges(ecu, from);
      return !edges.empty() && edges.back().channel == coil && edges.back().value == 1;
    };
    for (int guard = 0; guard < 1000 && !in_dwell(); guard++) ecu.engine->run_instructions(200);
    ASSERT_TRUE(in_dwell()) << c.id;
    stop_crank(ecu);
    const unsigned long long stop = ecu.engine->hw->bus_cycles;

    ASSERT_NO_THROW(run_cycles(*ecu.engine, 150 * cycles_per_ms)) << c.id;
    EXPECT_EQ(memory(*ecu.engine, c.ram.sync) & 0x80, 0) << c.id;
    EXPECT_EQ(ram_word(*ecu.engine, c.ram.pitch), 0u) << c.id;
    ASSERT_NO_THROW(run_cycles(*ecu.engine, 500 * cycles_per_ms)) << c.id;
    const auto after = output_edges(ecu, from);
    std::vector<output_edge> late;
    for (const auto& e : after)
      if (e.cycle > stop) late.push_back(e);
    ASSERT_EQ(late.size(), 1u) << c.id << ": only the coil's release";
    EXPECT_EQ(late[0].channel, coil) << c.id;
    EXPECT_EQ(late[0].value, 0u) << c.id;
    EXPECT_LT(late[0].cycle, stop + 150 * cycles_per_ms) << c.id;

    const std::size_t again = ecu.record->events.size();
    start_crank(ecu, pitch);
    ASSERT_NO_THROW(run_cycles(*ecu.engine, 3 * 12ull * pitch * cycles_per_tick)) << c.id;
    EXPECT_EQ(memory(*ecu.engine, c.ram.sync) & 0x80, 0x80) << c.id;
    EXPECT_FALSE(output_edges(ecu, again).empty()) << c.id;
  }
}

// An immobiliser image synchronises but fires nothing until the key side
// completes a right-key exchange; after a wrong one it stays silent. Key-on
// presents a wrong key first, so the wheel turns before any right key; the
// firmware takes a new exchange from its next 62 on.
TEST(FirmwareCrank, ImmobiliserHoldsBothOutputsUntilTheRightKey) {
  constexpr uint32_t pitch = 2500;
  constexpr uint64_t revolution_cycles = 12ull * pitch * cycles_per_tick;
  for (const auto& c : one_image_per_layout(immobiliser::on)) {
    for (bool wrong_key : {false, true}) {
      const std::string what = c.id + (wrong_key ? ", wrong key" : ", right key");
      bare_engine ecu(c, true);
      ASSERT_EQ(ecu.cockpit->authentication, "Key rejected") << what;
      EXPECT_EQ(memory(*ecu.engine, c.ram.inhibit) & 0x01, 0x01) << what;
      EXPECT_EQ(memory(*ecu.engine, c.ram.complete) & 0x80, 0) << what;
      const std::size_t from = ecu.record->events.size();
      start_crank(ecu, pitch);
      ASSERT_NO_THROW(run_cycles(*ecu.engine, 3 * revolution_cycles)) << what;
      EXPECT_EQ(memory(*ecu.engine, c.ram.sync) & 0x80, 0x80) << what;
      EXPECT_TRUE(output_edges(ecu, from).empty()) << what << ": fired before the key";

      ASSERT_NO_THROW(ecu.engine->check_authentication(wrong_key)) << what;
      ASSERT_NO_THROW(run_cycles(*ecu.engine, 3 * revolution_cycles)) << what;
      const auto edges = output_edges(ecu, from);
      if (wrong_key) {
        EXPECT_TRUE(edges.empty()) << what;
        EXPECT_EQ(memory(*ecu.engine, c.ram.inhibit) & 0x01, 0x01) << what;
        EXPECT_EQ(memory(*ecu.engine, c.ram.complete) & 0x80, 0) << what;
      } else {
        ASSERT_FALSE(edges.empty()) << what;
        EXPECT_EQ(memory(*ecu.engine, c.ram.inhibit) & 0x01, 0) << what;
        EXPECT_EQ(memory(*ecu.engine, c.ram.complete) & 0x80, 0x80) << what;
        std::map<unsigned, unsigned> sparks;
        for (const auto& e : edges)
          if (e.channel == coil && e.value == 0) sparks[e.pulses / teeth]++;
        EXPECT_GE(sparks.size(), 2u) << what;
        for (auto [revolution, n] : sparks) EXPECT_EQ(n, 1u) << what << " revolution " << revolution;
      }
    }
  }
}

// The validation's reference mode steps cycle by cycle: the firmware on a
// turning wheel gives the very same events at the very same bus cycles.
TEST(FirmwareCrank, ReferencePathFiresAlike) {
  for (const auto& c : immobiliser_off_per_layout()) {
    std::vector<std::vector<EngineEvent>> runs;
    for (bool reference : {false, true}) {
      bare_engine ecu(c, false, reference);
      const std::size_t from = ecu.record->events.size();
      start_crank(ecu, 1800);
      ASSERT_NO_THROW(run_cycles(*ecu.engine, 16000000 / 2)) << c.id;
      ecu.fixture(xt_cell::pt1_pending_interval, 700 * 32);
      ASSERT_NO_THROW(run_cycles(*ecu.engine, 16000000 / 4)) << c.id;
      EXPECT_FALSE(output_edges(ecu, from).empty()) << c.id;
      runs.push_back(ecu.record->events);
    }
    std::string difference;
    EXPECT_TRUE(same_events(runs[0], runs[1], &difference)) << c.id << " " << difference;
  }
}

// Rev limiter at a frozen pitch: 320 ticks cuts (both bits of the flag byte
// set together), 330 keeps whatever holds, 340 resumes (both cleared
// together); while cut no dwell and no injection starts.
TEST(FirmwareCrank, RevLimiterCutsBelow325TicksAndResumesAbove338) {
  constexpr uint32_t cut_flags = 0x088C;
  for (const auto& c : immobiliser_off_per_layout()) {
    bare_engine ecu(c);
    const std::size_t from = ecu.record->events.size();
    start_crank(ecu, 340);
    std::vector<std::pair<unsigned long long, uint8_t>> flag_changes;  // cycle, new value
    uint8_t flags = memory(*ecu.engine, cut_flags);
    const auto run_revolutions = [&](uint32_t pitch, unsigned revolutions) {
      ecu.fixture(xt_cell::pt1_pending_interval, pitch * 32);
      const uint64_t end = ecu.engine->hw->bus_cycles + revolutions * 12ull * pitch * cycles_per_tick;
      while (ecu.engine->hw->bus_cycles < end) {
        ecu.engine->run_instructions(200);
        if (const uint8_t now = memory(*ecu.engine, cut_flags); now != flags) {
          flags = now;
          flag_changes.push_back({ecu.engine->hw->bus_cycles, now});
        }
      }
    };
    struct phase {
      uint32_t pitch;
      uint8_t flags;  // at its end
    };
    const std::vector<phase> phases = {{340, 0x00}, {320, 0x0A}, {330, 0x0A}, {340, 0x00}, {330, 0x00}};
    for (const auto& p : phases) {
      ASSERT_NO_THROW(run_revolutions(p.pitch, 6)) << c.id;
      EXPECT_EQ(memory(*ecu.engine, cut_flags), p.flags) << c.id << " pitch " << p.pitch;
      EXPECT_EQ(ram_word(*ecu.engine, c.ram.pitch), p.pitch) << c.id;
    }
    ASSERT_EQ(flag_changes.size(), 2u) << c.id << ": one cut, one resume";
    EXPECT_EQ(flag_changes[0].second, 0x0A) << c.id;
    EXPECT_EQ(flag_changes[1].second, 0x00) << c.id;

    const auto edges = output_edges(ecu, from);
    std::size_t starts_during_cut = 0, starts_after = 0, sparks_during_cut = 0;
    for (const auto& e : edges) {
      const bool starts = (e.channel == coil && e.value == 1) || (e.channel == injector && e.value == 0);
      const bool in_cut = e.cycle > flag_changes[0].first - 400 && e.cycle < flag_changes[1].first;
      if (in_cut && starts) starts_during_cut++;
      if (in_cut && e.channel == coil && e.value == 0) sparks_during_cut++;
      if (e.cycle > flag_changes[1].first && starts) starts_after++;
    }
    EXPECT_EQ(starts_during_cut, 0u) << c.id;
    EXPECT_EQ(sparks_during_cut, 0u) << c.id;
    EXPECT_GE(starts_after, 2u * 10) << c.id << ": firing again for the last twelve revolutions";
  }
}

// Road-speed pulses: each normal reply carries the PT2 falling edges since
// the previous one, in neutral and in gear, so that the counts of
// consecutive replies add up to the edges between their reply cycles (the
// cycle at which a reply's second byte is sent); 0, never 255, once the
// pulses stop.
TEST(FirmwareCrank, NormalRepliesCountTheRoadSpeedPulsesSinceThePreviousReply) {
  for (const auto& c : images()) {
    if (c.immobiliser) continue;
    bare_engine ecu(c);
    start_crank(ecu, 417);
    ecu.fixture(xt_cell::pt2_period, 20000);
    std::vector<unsigned long long> reply_cycles;
    std::vector<int> counts;
    const auto reply = [&] {
      ecu.engine->run_instructions(200000);
      const std::size_t mark = ecu.record->events.size();
      const auto frame = ecu.engine->serial_exchange(1);
      const auto& events = ecu.record->events;
      std::vector<unsigned long long> sent;
      for (std::size_t i = mark; i < events.size(); i++)
        if (events[i].kind == xt_event_serial_tx && events[i].channel == 1) sent.push_back(events[i].cycle);
      ASSERT_EQ(sent.size(), 5u);
      reply_cycles.push_back(sent[1]);
      counts.push_back(frame[1]);
    };
    for (uint32_t port_b : {2u, 18u}) {  // neutral, in gear
      ecu.fixture(xt_cell::input_pb, port_b);
      for (int i = 0; i < 12; i++) ASSERT_NO_FATAL_FAILURE(reply()) << c.id;
    }
    const auto edges_between = [&](unsigned long long from, unsigned long long to) {
      int n = 0;
      for (const auto& e : ecu.record->events)
        n += e.kind == xt_event_input && e.channel == 2 && e.value == 0 && e.cycle > from && e.cycle <= to;
      return n;
    };
    int total = 0;
    for (std::size_t i = 1; i < counts.size(); i++) {
      EXPECT_NEAR(counts[i], edges_between(reply_cycles[i - 1], reply_cycles[i]), 1) << c.id << " reply " << i;
      EXPECT_GT(counts[i], 20) << c.id;
      total += counts[i];
    }
    EXPECT_NEAR(total, edges_between(reply_cycles.front(), reply_cycles.back()), 2) << c.id;

    const unsigned long long last_reply = reply_cycles.back(), stop = ecu.engine->hw->bus_cycles;
    ecu.fixture(xt_cell::pt2_period, 0);
    counts.clear();
    for (int i = 0; i < 4; i++) ASSERT_NO_FATAL_FAILURE(reply()) << c.id;
    EXPECT_NEAR(counts[0], edges_between(last_reply, stop), 1) << c.id;
    for (std::size_t i = 1; i < counts.size(); i++) EXPECT_EQ(counts[i], 0) << c.id;
    EXPECT_FALSE(ecu.engine->hw->model_fault) << c.id;
  }
}

}  // namespace
