// Streams handed over by text: the application issues a key for an open
// stream (the byte 1, "0x" and hexadecimal digits); whoever presents the
// key takes the stream, once. A forged or used key yields nothing.
#ifndef CONSOLE_STREAM_KEYS_H
#define CONSOLE_STREAM_KEYS_H

#include <cstdint>
#include <vector>

#include "framework/chars.h"

class cl_f;

class cl_stream_keys
{
public:
  cl_stream_keys() = default;
  cl_stream_keys(const cl_stream_keys &) = delete;
  cl_stream_keys &operator=(const cl_stream_keys &) = delete;
  // Streams nobody took die with the table.
  ~cl_stream_keys();

  // The table owns the stream until it is taken.
  chars issue(cl_f *stream);
  // The stream of an issued key, handed to the caller; null for anything else.
  cl_f *take(const char *text);
  // Whether the text has the form of a key (whether or not it was issued).
  static bool is_key_text(const char *text);
  int waiting() const { return int(entries.size()); }

private:
  struct entry
  {
    uint64_t key;
    cl_f *stream;
  };
  std::vector<entry> entries;
};

// Listens on the loopback port and waits for one connection, whose input
// and output streams get keys in the table; the listener closes after the
// accept. "Serial input specified more than once.\n" first when again is
// set. Returns 0, or 4 when no connection could be accepted. Messages go to
// standard error.
int accept_serial_connection(int port, bool again, cl_stream_keys &keys, chars *in_text, chars *out_text);

#endif
