// Streams: every byte the framework writes to a user, a file or a peer
// passes through a cl_f.
#ifndef CONSOLE_STREAM_H
#define CONSOLE_STREAM_H

#include <cstdarg>

#include "framework/base.h"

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
  virtual int write(const char *buf, int count);
  virtual int write_str(const char *text);
  virtual int vprintf(const char *format, va_list ap);
  virtual int printf(const char *format, ...) __attribute__((format(printf, 2, 3)));

  int file_id;
  bool terminal;
  int type;
  chars file_name;
  chars file_mode;
  bool own;
};

class cl_io : public cl_f
{
public:
  using cl_f::cl_f;
  int determine_type() override;
};

// A stream on the named file; "-" with "r" or "w" is standard input or
// output. Always returns a stream; callers test opened().
cl_f *new_file_io(const char *name, const char *mode);
// A stream on an open descriptor, which it does not close.
cl_f *new_fd_io(int fd, const char *mode);

#endif
