// The console's streams: the stream kind that types itself from its
// descriptor, and the factories on file names and descriptors.
#ifndef CONSOLE_STREAM_H
#define CONSOLE_STREAM_H

#include "framework/stream.h"

class cl_io : public cl_f
{
public:
  using cl_f::cl_f;
  int determine_type() override;
  int check_input() override;
};

// A stream on the named file; "-" with "r" or "w" is standard input or
// output. Always returns a stream; callers test opened().
cl_f *new_file_io(const char *name, const char *mode);
// A stream on an open descriptor, which it does not close.
cl_f *new_fd_io(int fd, const char *mode);

#endif
