// The host side of streams: kinds, readiness, terminal modes, listening and
// accepted sockets, and the factories.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "console/stream.h"
#include "platform/descriptors.h"
#include "platform/readiness.h"
#include "platform/sockets.h"
#include "platform/terminal.h"

cl_io::~cl_io() { close(); }

int cl_io::determine_type()
{
  switch (kind_of_descriptor(file_id)) {
  case DESC_REGULAR:
  case DESC_BLOCK:
  case DESC_CHAR:
    return F_FILE;
  // A terminal past the standard three is a serial line: reading it must
  // never wait.
  case DESC_TERMINAL:
    return file_id <= 2 ? F_CONSOLE : F_SERIAL;
  case DESC_FIFO:
    return F_PIPE;
  case DESC_SOCKET:
    return F_SOCKET;
  default:
    return F_UNKNOWN;
  }
}

void cl_io::descriptor_changed()
{
  if (file_id < 0) {
    handle = -1;
    type = F_UNKNOWN;
    return;
  }
  handle = file_id;
  if (server_port > 0) {
    type = F_SOCKET;
    terminal = true;
    return;
  }
  type = determine_type();
  if (type == F_SOCKET)
    terminal = true;
  // A communication line is raw both ways while a stream holds it.
  if (type == F_SERIAL) {
    save_attributes();
    terminal_set_line_raw(file_id);
  }
}

int cl_io::save_attributes()
{
  if (!attributes_held && file_id >= 0 && descriptor_is_terminal(file_id))
    attributes_held = terminal_hold(file_id);
  return 0;
}

int cl_io::restore_attributes()
{
  if (attributes_held)
    terminal_release(file_id);
  attributes_held = false;
  return 0;
}

int cl_io::set_raw()
{
  if (type == F_CONSOLE) {
    save_attributes();
    return terminal_set_console_raw(file_id);
  }
  if (type == F_SOCKET) {
    // IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, NUL
    static const char negotiation[] = { '\xff', '\xfb', '\x01', '\xff', '\xfb', '\x03', '\0' };
    return write(negotiation, 7) == 7 ? 0 : -1;
  }
  return 0;
}

int cl_io::check_input()
{
  readiness r;
  switch (type) {
  case F_FILE:
    fill_input();
    return input_count() > 0;
  case F_SOCKET:
  case F_LISTENER: {
    int n = poll_descriptor(file_id, 0, false, &r);
    if (n < 0) {
      fprintf(stderr, "Can't select: %d fid=%d handle=%p type=%d\n", errno, file_id,
              reinterpret_cast<void *>(intptr_t(handle)), type);
      return 0;
    }
    if (type == F_LISTENER)
      return n;
    if (n > 0)
      fill_input();
    return input_count() > 0;
  }
  case F_PIPE: {
    set_echo(nullptr);
    if (input_count() > 0)
      return 1;
    int waiting = bytes_waiting(file_id);
    if (waiting > 0) {
      fill_input();
      return input_count() > 0;
    }
    // Nothing waits: at the end once the writer has gone.
    if (waiting < 0 || (poll_descriptor(file_id, 0, false, &r) != 0 && (r.hangup || r.error)))
      at_end = 1;
    return 0;
  }
  case F_CONSOLE:
    if (poll_descriptor(file_id, 0, false, &r) > 0)
      fill_input();
    return input_count() > 0;
  case F_SERIAL: {
    int waiting = bytes_waiting(file_id);
    // Bounded by the room in the ring: what does not fit waits in the driver.
    while (waiting > 0 && input_free() > 4) {
      if (fill_input() <= 0)
        break;
      waiting = bytes_waiting(file_id);
    }
    // A line whose other end hung up (the count then fails) reads as an
    // error or the end.
    if (waiting <= 0 && poll_descriptor(file_id, 0, false, &r) > 0 &&
        (r.hangup || r.error || (waiting < 0 && r.readable)))
      fill_input();
    return input_count() > 0;
  }
  default:
    return 0;
  }
}

bool cl_io::writable()
{
  switch (type) {
  case F_FILE: {
    long long size = file_system_size(".");
    return size < 0 || size > 1024;
  }
  case F_SOCKET: {
    readiness r;
    return poll_descriptor(file_id, 0, true, &r) > 0 && r.writable;
  }
  case F_LISTENER:
    return false;
  case F_SERIAL:
    return output_queued(file_id) == 0;
  default:
    return true;
  }
}

void cl_io::poll_console_events()
{
  if (type == F_CONSOLE)
    input_ready();
}

int cl_io::accept_connection(cl_f **fin, cl_f **fout)
{
  int fd = accept_socket(file_id);
  if (fin) {
    cl_io *in = new cl_io();
    if (fd > 0) {
      in->server_port = server_port;
      in->own_fd(fd, "r");
    }
    *fin = in;
  }
  if (fout) {
    cl_io *out = new cl_io();
    if (fd > 0) {
      out->server_port = server_port;
      if (fin)
        out->use_fd(fd, "w");
      else
        out->own_fd(fd, "w");
    }
    *fout = out;
  }
  if (fd >= 0 && !fin && !fout)
    close_descriptor(fd);
  return 0;
}

// --------------------------------------------------------------- factories

cl_f *new_fd_io(int fd, const char *mode)
{
  cl_f *f = new cl_io();
  f->use_fd(fd, mode);
  return f;
}

cl_f *new_file_io(const char *name, const char *mode)
{
  if (name && strcmp(name, "-") == 0 && mode) {
    if (strcmp(mode, "r") == 0)
      return new_fd_io(STDIN_FILENO, mode);
    if (strcmp(mode, "w") == 0)
      return new_fd_io(STDOUT_FILENO, mode);
  }
  cl_f *f = new cl_io(name, mode);
  if (name && *name)
    f->init();
  return f;
}

cl_f *new_listener_io(int port)
{
  cl_f *f = new cl_io();
  f->server_port = port;
  f->init();
  f->type = F_LISTENER;
  return f;
}
