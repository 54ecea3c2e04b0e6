// The engine's event sink: digest, count, SCI1 replies, output counts and
// callback, the bounded trace.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/tests/engine_fixture.h"

namespace {

using namespace engine_test;

// Hands one event straight to the sink, so these tests need no firmware and choose every field
// themselves.
void feed(NativeEngine& e, const char* kind, unsigned channel, unsigned value, unsigned long long cycle,
          unsigned pc = 0)
{
  engine_event_sink(e, kind, channel, value, cycle, pc);
}

TEST(EngineEventSink, OneOutputEventFromAFreshEngine)
{
  NativeEngine engine;
  feed(engine, "output", 3, 1, 0, 0);
  // A literal digest pins the hash itself; the other tests here compare digests only with one
  // another and would accept a changed formula.
  EXPECT_EQ(engine.event_digest, 0xD5562926C5005278u);
  EXPECT_EQ(engine.event_count, 1u);
  EXPECT_EQ(engine.output_transitions[3], 1u);
  ASSERT_EQ(engine.trace.size(), 1u);
  const EngineEvent& e = engine.trace.front();
  EXPECT_EQ(e.kind, "output");
  EXPECT_EQ(e.channel, 3u);
  EXPECT_EQ(e.value, 1u);
  EXPECT_EQ(e.cycle, 0u);
  EXPECT_EQ(e.pc, 0u);
}

// Every field reaches the digest, and so does the order of the events.
TEST(EngineEventSink, DigestDependsOnEveryFieldAndTheOrder)
{
  struct Ev {
    const char* kind;
    unsigned channel, value;
    unsigned long long cycle;
    unsigned pc;
  };
  // Every list gets a fresh engine, so each digest starts from the same value and differs only
  // through its events. The engine is gone on return, before the next one is built.
  const auto digest_of = [](std::vector<Ev> events) {
    NativeEngine engine;
    for (const Ev& e : events) feed(engine, e.kind, e.channel, e.value, e.cycle, e.pc);
    return engine.event_digest;
  };
  const Ev a = {"irq", 0xFFE6, 0x5123, 1ull << 40, 0x4800};
  const Ev b = {"serial_tx", 1, 0x39, 77, 0x5000};
  const std::uint64_t ab = digest_of({a, b});
  EXPECT_EQ(ab, digest_of({a, b}));
  EXPECT_NE(ab, digest_of({b, a}));
  // Each line from here changes a single field of b, so a field left out of the digest fails its
  // own line.
  EXPECT_NE(ab, digest_of({a, {"serial_rx", 1, 0x39, 77, 0x5000}}));
  EXPECT_NE(ab, digest_of({a, {"serial_tx", 0, 0x39, 77, 0x5000}}));
  EXPECT_NE(ab, digest_of({a, {"serial_tx", 1, 0x3A, 77, 0x5000}}));
  EXPECT_NE(ab, digest_of({a, {"serial_tx", 1, 0x39, 78, 0x5000}}));
  EXPECT_NE(ab, digest_of({a, {"serial_tx", 1, 0x39, 77, 0x5001}}));
  // The low 32 bits of both cycles are zero, so a digest over the lower half alone would find them
  // equal.
  EXPECT_NE(digest_of({{"irq", 0, 0, 1ull << 32, 0}}), digest_of({{"irq", 0, 0, 0, 0}}));
}

TEST(EngineEventSink, TraceKeepsTheNewest10000)
{
  NativeEngine engine;
  // The value equals the event's number, so the front of the trace tells which event is the oldest
  // kept.
  for (unsigned i = 1; i <= 10000; i++) feed(engine, "capture", 1, i, i);
  EXPECT_EQ(engine.trace.size(), 10000u);
  EXPECT_EQ(engine.trace.front().value, 1u);
  // Event 10001 pushes out event 1, moving the front to 2. The count is not bounded and reaches
  // 10001.
  feed(engine, "capture", 1, 10001, 10001);
  EXPECT_EQ(engine.trace.size(), 10000u);
  EXPECT_EQ(engine.trace.front().value, 2u);
  EXPECT_EQ(engine.trace.back().value, 10001u);
  EXPECT_EQ(engine.event_count, 10001u);
}

// SCI1 bytes are queued for the exchange, the second one timing the reply;
// SCI0 bytes only enter the digest and the trace.
TEST(EngineEventSink, MeterLineBytesQueuedAndTheSecondTimesTheReply)
{
  NativeEngine engine;
  feed(engine, "serial_tx", 0, 0x55, 10);
  EXPECT_TRUE(engine.serial_replies.empty());
  EXPECT_EQ(engine.trace.size(), 1u);
  EXPECT_EQ(engine.event_count, 1u);
  // A received byte is not queued and does not count towards the second byte: the reply is timed
  // by 0x3C at cycle 30, and the third byte at 40 leaves that time alone.
  feed(engine, "serial_rx", 1, 0x01, 15);
  feed(engine, "serial_tx", 1, 0x00, 20);
  EXPECT_EQ(engine.reply_cycle, 0u);
  feed(engine, "serial_tx", 1, 0x3C, 30);
  EXPECT_EQ(engine.reply_cycle, 30u);
  feed(engine, "serial_tx", 1, 0x40, 40);
  EXPECT_EQ(engine.reply_cycle, 30u);
  EXPECT_EQ(engine.serial_replies, (std::deque<std::uint32_t>{0x00, 0x3C, 0x40}));
}

TEST(EngineEventSink, OutputEdgesCountedAndPassedOnBeforeTheyAreTraced)
{
  NativeEngine engine;
  // No callback is set yet, so the event is just counted and traced. Even a first value of 0
  // counts, because the sink counts output events without comparing levels.
  feed(engine, "output", 6, 0, 5);
  EXPECT_EQ(engine.output_transitions[6], 1u);
  EXPECT_EQ(engine.trace.size(), 1u);

  std::vector<std::uint64_t> seen;
  // Called while the trace still holds just the previous event, which shows that the callback runs
  // before tracing.
  engine.on_output = [&](unsigned channel, unsigned value, std::uint64_t cycle) {
    EXPECT_EQ(engine.trace.size(), 1u) << "not yet traced";
    seen = {channel, value, cycle};
  };
  feed(engine, "output", 6, 1, 9);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{6, 1, 9}));
  EXPECT_EQ(engine.trace.size(), 2u);

  // The throw shows the order of work: digest, event count (2 + 1 = 3) and output count are
  // already updated when the callback runs, and the trace comes after it, so it stays at 2.
  engine.on_output = [](unsigned, unsigned, std::uint64_t) { throw std::runtime_error("plant"); };
  const std::uint64_t digest = engine.event_digest;
  EXPECT_THROW(feed(engine, "output", 3, 1, 12), std::runtime_error);
  EXPECT_EQ(engine.event_count, 3u);
  EXPECT_NE(engine.event_digest, digest);
  EXPECT_EQ(engine.output_transitions[3], 1u);
  EXPECT_EQ(engine.trace.size(), 2u) << "a throwing callback leaves the event untraced";
}

}  // namespace
