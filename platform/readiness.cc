/*
 * Turns poll and two terminal or socket queries into plain results; wait_for_input is
 * poll_descriptor without output interest.
 */
#include "platform/readiness.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

int poll_descriptor(int fd, int timeout_ms, bool want_output, readiness *r)
{
  // POLLHUP, POLLERR and POLLNVAL are reported without being asked for.
  struct pollfd p = { fd, short(POLLIN | (want_output ? POLLOUT : 0)), 0 };
  int n;
  do
    n = poll(&p, 1, timeout_ms);
  while (n < 0 && errno == EINTR);
  if (r) {
    r->readable = n > 0 && (p.revents & POLLIN);
    r->hangup = n > 0 && (p.revents & POLLHUP);
    r->error = n > 0 && (p.revents & (POLLERR | POLLNVAL));
    r->writable = n > 0 && (p.revents & POLLOUT);
  }
  // For a descriptor that is not open poll returns 1, not -1; this turns that into a failure,
  // after r has been filled with error set.
  if (n > 0 && (p.revents & POLLNVAL)) {
    errno = EBADF;
    return -1;
  }
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

int bytes_waiting(int fd)
{
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0)
    return -1;
  return n;
}

int output_queued(int fd)
{
  int n = 0;
  if (ioctl(fd, TIOCOUTQ, &n) != 0)
    return -1;
  return n;
}

bool wait_for_input(int fd, int timeout_ms)
{
  readiness r;
  return poll_descriptor(fd, timeout_ms, false, &r) != 0;
}
