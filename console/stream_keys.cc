/*
 * Keeps open streams under random 64-bit keys until someone presents the key text: issue() files a
 * stream, take() hands it out and drops its entry, and the destructor deletes the rest. The serial
 * accept puts both streams of one connection into such a table.
 */
#include "console/stream_keys.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "console/stream.h"

cl_stream_keys::~cl_stream_keys()
{
  for (entry &e : entries)
    delete e.stream;
}

chars cl_stream_keys::issue(cl_f *stream)
{
  static std::random_device device;
  uint64_t key;
  bool fresh;
  do {
    // Two 32-bit draws fill the key. Zero and keys still waiting are drawn again, so a key matches
    // one entry at most.
    key = uint64_t(device()) << 32 | device();
    fresh = key != 0;
    for (const entry &e : entries)
      fresh = fresh && e.key != key;
  } while (!fresh);
  entries.push_back({ key, stream });
  chars text;
  text.format("\001" "0x%" PRIx64, key);
  return text;
}

bool cl_stream_keys::is_key_text(const char *text)
{
  if (!text || text[0] != 1 || text[1] != '0' || text[2] != 'x' || !text[3])
    return false;
  for (const char *p = text + 3; *p; p++)
    if (!strchr("0123456789abcdefABCDEF", *p))
      return false;
  // Sixteen hexadecimal digits fill 64 bits, so strtoull() in take() cannot overflow.
  return strlen(text + 3) <= 16;
}

cl_f *cl_stream_keys::take(const char *text)
{
  if (!is_key_text(text))
    return nullptr;
  uint64_t key = strtoull(text + 3, nullptr, 16);
  for (size_t i = 0; i < entries.size(); i++)
    if (entries[i].key == key) {
      cl_f *f = entries[i].stream;
      // Without the erase the destructor would delete a stream that the caller now owns.
      entries.erase(entries.begin() + long(i));
      return f;
    }
  return nullptr;
}

int accept_serial_connection(int port, bool again, cl_stream_keys &keys, chars *in_text, chars *out_text)
{
  if (again)
    fprintf(stderr, "Serial input specified more than once.\n");
  cl_f *listener = new_listener_io(port);
  fprintf(stderr, "Listening on port %d for a serial connection.\n", port);
  cl_f *in = nullptr, *out = nullptr;
  if (listener->opened())
    static_cast<cl_io *>(listener)->accept_connection(&in, &out);
  delete listener;
  if (!in || !out || !in->opened() || !out->opened()) {
    // The input stream owns the connection, so the output stream goes first.
    delete out;
    delete in;
    fprintf(stderr, "Error accepting connection on port %d\n", port);
    return 4;
  }
  fprintf(stderr, "Serial connection established.\n");
  chars i = keys.issue(in), o = keys.issue(out);
  if (in_text)
    *in_text = i;
  if (out_text)
    *out_text = o;
  return 0;
}
