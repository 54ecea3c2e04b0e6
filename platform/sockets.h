// Loopback TCP sockets: listening, accepting, sending without SIGPIPE.
#ifndef PLATFORM_SOCKETS_H
#define PLATFORM_SOCKETS_H

#include <sys/types.h>

// Once per process, before the first socket: broken pipes fail instead of
// ending the process.
void network_startup();

// A TCP socket bound to 127.0.0.1 on the port (taken as 16 bits), with
// SO_REUSEADDR only, not yet listening. On failure prints
// "bind of port %d: %d %s\n" (port, errno, its text) on standard error and
// returns -1.
int listen_socket(int port);
// listen(2); 0 or -1.
int listen_on(int fd, int backlog);
// Accepts one connection, waiting for it; the new socket is close-on-exec.
// -1 on failure (errno set).
int accept_socket(int listener);
// The local port of a bound socket; -1 on failure.
int socket_port(int fd);
// The local IPv4 address of a bound socket in host order; 0 on failure.
unsigned socket_address(int fd);

bool descriptor_is_socket(int fd);
// Sends all bytes with MSG_NOSIGNAL: the count, or -1 when the first send
// fails (errno set).
ssize_t send_socket(int fd, const void *buf, size_t count);
// Shuts both directions down.
int shutdown_socket(int fd);

#endif
