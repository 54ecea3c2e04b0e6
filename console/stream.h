// The console's streams: the stream kind that types itself from its
// descriptor and knows the host's files, terminals and sockets, and the
// factories on file names, descriptors and ports.
#ifndef CONSOLE_STREAM_H
#define CONSOLE_STREAM_H

#include "framework/stream.h"

class cl_io : public cl_f
{
public:
  using cl_f::cl_f;
  ~cl_io() override;

  int determine_type() override;
  void descriptor_changed() override;
  int check_input() override;
  bool writable() override;
  int set_raw() override;
  int save_attributes() override;
  int restore_attributes() override;
  void poll_console_events() override;

  // On a listening stream: accepts one connection, waiting for it. The
  // input stream owns the connection; with no input stream asked for, the
  // output stream does. Either pointer may be null. Returns 0; a failed
  // accept gives unopened streams.
  virtual int accept_connection(cl_f **fin, cl_f **fout);

protected:
  bool attributes_held = false;
};

// A stream on the named file; "-" with "r" or "w" is standard input or
// output. Always returns a stream; callers test opened().
cl_f *new_file_io(const char *name, const char *mode);
// A stream on an open descriptor, which it does not own.
cl_f *new_fd_io(int fd, const char *mode);
// A listening stream on the loopback port; type 4 also when binding failed.
cl_f *new_listener_io(int port);

#endif
