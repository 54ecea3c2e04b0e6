// Streams: every byte the framework writes to a user, a file or a peer
// passes through a cl_f.
#ifndef FRAMEWORK_STREAM_H
#define FRAMEWORK_STREAM_H

#include <cstdarg>

#include "framework/base.h"
#include "framework/chars.h"

// Stream types.
enum stream_type
{
  F_UNKNOWN = 0,
  F_FILE = 1,
  F_SOCKET = 3,
  F_LISTENER = 4,
  F_PIPE = 5,
  F_CONSOLE = 6,
  F_SERIAL = 7,
};

class cl_f : public cl_base
{
public:
  cl_f();
  cl_f(const char *fname, const char *fmode);
  virtual ~cl_f();

  int init() override;
  virtual int open_name_mode(const char *fname, const char *fmode);
  virtual int use_fd(int fd, const char *fmode);
  virtual int own_fd(int fd, const char *fmode);
  virtual int determine_type() = 0;
  virtual void close();
  virtual bool opened();
  virtual const char *get_file_name();

  // Whether the file name ends with the suffix, compared without regard to
  // case; the first occurrence of the suffix must end the name.
  virtual bool has_suffix(chars suffix);
  virtual bool is_ihex();
  virtual bool is_asc();
  virtual bool is_p2h();
  virtual bool is_omf();
  virtual bool is_cdb();
  virtual bool is_s19();
  virtual bool is_map();

  // Input: every byte read reaches the input ring first.
  virtual void put_input(int code);
  virtual int input_free();
  // One read of at most 99 bytes into the ring; a read of nothing, or one
  // that fails for good, marks the end of the input.
  virtual int fill_input();
  virtual bool input_ready();
  // The next code, waiting for one; 0 at the end of the input.
  virtual int read_char_wait();
  // The next line without its line end; empty only at the end of the input.
  virtual chars read_line();
  // Moves waiting input into the ring without blocking; non-zero when the
  // ring holds codes.
  virtual int check_input() { return input_count() > 0; }
  // 1 with a code from the ring, 0 at the end of the input, -1 when nothing
  // is buffered.
  virtual int read_char(int *code);

  virtual int write(const char *buf, int count);
  virtual int write_str(const char *text);
  virtual int vprintf(const char *format, va_list ap);
  virtual int printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual bool at_eof();

  int input_count() const { return (ring_write - ring_read + ring_size) % ring_size; }

  int file_id;
  bool terminal;
  int type;
  chars file_name;
  chars file_mode;
  bool own;

protected:
  static constexpr int ring_size = 1024;
  int take_input();

  int input_ring[ring_size];
  int ring_read;
  int ring_write;
  bool at_end;
};

#endif
