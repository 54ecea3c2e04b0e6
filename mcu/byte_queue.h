// A fixed ring of bytes: the peer's bytes waiting on a serial line. It never
// allocates, so the time engine can take bytes from it on its hot path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

template <std::size_t capacity> class xt_byte_queue
{
public:
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  bool full() const { return count == capacity; }

  // False, and nothing stored, when the ring is full.
  bool push(uint8_t byte)
  {
    if (full())
      return false;
    bytes[(head + count) % capacity] = byte;
    count++;
    return true;
  }
  // The oldest byte; the queue must not be empty.
  uint8_t front() const { return bytes[head]; }
  // Drops the oldest byte; an empty queue stays empty.
  void pop()
  {
    if (count == 0)
      return;
    head = (head + 1) % capacity;
    count--;
  }
  void clear() { head = count = 0; }

private:
  std::array<uint8_t, capacity> bytes{};
  std::size_t head = 0;
  std::size_t count = 0;
};
