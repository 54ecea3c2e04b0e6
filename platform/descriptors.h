// Descriptors of the host: opening by mode text, kinds, reading and writing.
// The lowest layer: plain descriptors and C types only.
#ifndef PLATFORM_DESCRIPTORS_H
#define PLATFORM_DESCRIPTORS_H

#include <sys/types.h>

// What a descriptor refers to.
enum descriptor_kind
{
  DESC_NONE = 0,      // not open (or fstat failed)
  DESC_REGULAR,       // regular file
  DESC_BLOCK,         // block device
  DESC_DIRECTORY,
  DESC_TERMINAL,      // a character device that is a terminal
  DESC_CHAR,          // any other character device (the null device among them)
  DESC_FIFO,          // pipe or named pipe
  DESC_SOCKET,
  DESC_OTHER,
};

// open(2) flags of a mode text ("r", "r+", "w", "w+", "a", "a+"; anything
// else, the empty text and null included, is read-write), without the flags
// every open adds (close-on-exec, no controlling terminal).
int open_flags_of_mode(const char *mode);

// Opens the named file with the flags of the mode and permission 0644.
// Never waits: a FIFO without a peer, a device without carrier. The
// descriptor is close-on-exec, never becomes the controlling terminal and is
// blocking again once open. A directory does not open (EISDIR). Returns the
// descriptor, or -1 with errno set.
int open_descriptor(const char *name, const char *mode);

descriptor_kind kind_of_descriptor(int fd);
bool descriptor_is_terminal(int fd);
// A character device with the device number of /dev/null.
bool descriptor_is_null_device(int fd);
// Whether two descriptors refer to the same open file object or device.
bool descriptors_same_file(int a, int b);

int close_descriptor(int fd);

// One read(2), repeated while interrupted: the count, 0 at the end, -1 on
// an error (errno set).
ssize_t read_descriptor(int fd, void *buf, size_t count);
// Writes all bytes, repeated on interruption and short writes: the count,
// or -1 when the first write fails (errno set); a later failure returns
// what was written. A gone reader fails, never ends the process, once
// ignore_broken_pipes has run.
ssize_t write_descriptor(int fd, const void *buf, size_t count);

// Total size in bytes of the file system holding the path; -1 on failure.
long long file_system_size(const char *path);

// Once per process: SIGPIPE is ignored when its action is still the default,
// so that a write to a gone peer fails with EPIPE.
void ignore_broken_pipes();

#endif
