// Readiness of descriptors without waiting: poll with a zero time-out and
// the count of bytes waiting.
#ifndef PLATFORM_READINESS_H
#define PLATFORM_READINESS_H

// What one poll reported.
struct readiness
{
  bool readable;  // data waiting or a connection to accept
  bool hangup;    // the peer or writer has gone
  bool error;     // an error is pending on the descriptor
  bool writable;
};

// One poll for input (and output when asked), waiting at most timeout_ms
// (0: not at all, -1: for ever). 1 when something was reported, 0 when
// nothing, -1 on an error (errno set); interruptions are retried.
int poll_descriptor(int fd, int timeout_ms, bool want_output, readiness *r);

// Bytes that can be read now (FIONREAD); -1 when the descriptor cannot say.
int bytes_waiting(int fd);

// Bytes a terminal's driver still holds for output (TIOCOUTQ); -1 when the
// descriptor cannot say.
int output_queued(int fd);

// Waits until input, a hang-up or an error shows or the time-out passes;
// true when something showed.
bool wait_for_input(int fd, int timeout_ms);

#endif
