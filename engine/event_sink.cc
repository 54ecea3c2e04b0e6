// Every hardware event of the peripheral block, while an engine exists.
// The digest is 64-bit FNV-1a over 64-bit words, each least significant
// byte first: one word per character of the kind, then channel, value,
// cycle and pc.
#include <cstring>

#include "engine/engine.h"
#include "mcu/event_trace.h"

namespace {

constexpr std::uint64_t fnv_prime = 0x100000001B3;
constexpr unsigned meter_line = 1;  // SCI1

std::uint64_t fold_word(std::uint64_t digest, std::uint64_t word)
{
  for (int i = 0; i < 8; i++) {
    digest = (digest ^ ((word >> (8 * i)) & 0xFF)) * fnv_prime;
  }
  return digest;
}

}  // namespace

void engine_event_sink(NativeEngine& engine, const char* kind, unsigned channel, unsigned value,
                       unsigned long long cycle, unsigned pc)
{
  std::uint64_t digest = engine.event_digest;
  for (const char* c = kind; *c != 0; c++)
    digest = fold_word(digest, static_cast<unsigned char>(*c));
  digest = fold_word(digest, channel);
  digest = fold_word(digest, value);
  digest = fold_word(digest, cycle);
  digest = fold_word(digest, pc);
  engine.event_digest = digest;
  engine.event_count++;

  if (std::strcmp(kind, xt_event_serial_tx) == 0 && channel == meter_line) {
    engine.serial_replies.push_back(value);
    if (engine.serial_replies.size() == 2)
      engine.reply_cycle = cycle;
  }
  if (std::strcmp(kind, xt_event_output) == 0) {
    engine.output_transitions.at(channel)++;
    if (engine.on_output)
      engine.on_output(channel, value, cycle);
  }
  engine.trace.push_back({kind, channel, value, cycle, pc});
  if (engine.trace.size() > engine_trace_limit)
    engine.trace.pop_front();
}
