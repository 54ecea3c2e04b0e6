/*
 * Sets up and uses TCP sockets reachable from this host only. The calls go in order: listen_socket
 * binds, listen_on starts the queue, accept_socket yields a connection, send_socket and
 * shutdown_socket work on it. Closing a returned socket is left to the caller.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptors.h"

void network_startup() { ignore_broken_pipes(); }

int listen_socket(int port)
{
  // Safe to repeat for each socket, because ignore_broken_pipes acts on its first call only.
  network_startup();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd >= 0) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free one, which socket_port then reports; 65536 is cut to 16
    // bits and so acts as 0.
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0)
      return fd;
  }
  // close and fprintf may both change errno, so it is kept for the message and for the caller.
  int e = errno;
  if (fd >= 0)
    ::close(fd);
  fprintf(stderr, "bind of port %d: %d %s\n", port, e, strerror(e));
  errno = e;
  return -1;
}

int listen_on(int fd, int backlog) { return fd < 0 ? -1 : listen(fd, backlog); }

int accept_socket(int listener)
{
  if (listener < 0) {
    errno = EBADF;
    return -1;
  }
  int fd;
  // ECONNABORTED means that one client left before it was accepted; the listener still works, so
  // the next is awaited.
  do
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
  return fd;
}

int socket_port(int fd)
{
  struct sockaddr_in a = {};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len) != 0 || a.sin_family != AF_INET)
    return -1;
  return ntohs(a.sin_port);
}

unsigned socket_address(int fd)
{
  struct sockaddr_in a = {};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&a), &len) != 0 || a.sin_family != AF_INET)
    return 0;
  return ntohl(a.sin_addr.s_addr);
}

bool descriptor_is_socket(int fd)
{
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

ssize_t send_socket(int fd, const void *buf, size_t count)
{
  const char *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < count) {
    // MSG_NOSIGNAL makes a gone peer an EPIPE error here, whatever the process does with SIGPIPE.
    ssize_t n = send(fd, p + done, count - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return done ? ssize_t(done) : -1;
    }
    done += size_t(n);
  }
  return ssize_t(done);
}

int shutdown_socket(int fd) { return fd < 0 ? -1 : shutdown(fd, SHUT_RDWR); }
