/*
 * Opens, classifies, reads and writes host descriptors, hiding interrupted calls and short writes
 * from the caller. open_descriptor gets its flags from open_flags_of_mode and hands back a
 * blocking descriptor that the caller owns until close_descriptor. The kind and identity tests ask
 * the kernel anew on each call, so nothing is cached that a reused number could make stale. The
 * one piece of state is the run-once flag in ignore_broken_pipes.
 */
#include "platform/descriptors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int open_flags_of_mode(const char *mode)
{
  if (!mode)
    return O_RDWR;
  struct row { const char *mode; int flags; };
  static const row rows[] = {
    { "r", O_RDONLY },
    { "r+", O_RDWR | O_CREAT },
    { "w", O_WRONLY | O_CREAT | O_TRUNC },
    { "w+", O_RDWR | O_CREAT },
    { "a", O_WRONLY | O_APPEND | O_CREAT },
    { "a+", O_RDWR | O_APPEND | O_CREAT },
  };
  // The whole text has to match: "rb" is in no row and falls to plain O_RDWR, which lacks O_CREAT,
  // so a missing file then fails to open.
  for (const row &r : rows)
    if (strcmp(mode, r.mode) == 0)
      return r.flags;
  return O_RDWR;
}

int open_descriptor(const char *name, const char *mode)
{
  if (!name || !*name) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do
    fd = ::open(name, open_flags_of_mode(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  struct stat st;
  // open(2) accepts a directory for reading, so mode "r" needs this check to refuse one.
  int e = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (e) {
    ::close(fd);
    // close may change errno; the caller must see the reason found above.
    errno = e;
    return -1;
  }
  // Not waiting was for the open only; readers ask poll before they read.
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0)
    fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

descriptor_kind kind_of_descriptor(int fd)
{
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    return DESC_NONE;
  if (S_ISREG(st.st_mode))
    return DESC_REGULAR;
  if (S_ISBLK(st.st_mode))
    return DESC_BLOCK;
  if (S_ISDIR(st.st_mode))
    return DESC_DIRECTORY;
  if (S_ISCHR(st.st_mode))
    return isatty(fd) ? DESC_TERMINAL : DESC_CHAR;
  if (S_ISFIFO(st.st_mode))
    return DESC_FIFO;
  if (S_ISSOCK(st.st_mode))
    return DESC_SOCKET;
  return DESC_OTHER;
}

bool descriptor_is_terminal(int fd) { return fd >= 0 && isatty(fd); }

bool descriptor_is_null_device(int fd)
{
  struct stat st, null_st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
    return false;
  if (stat("/dev/null", &null_st) != 0 || !S_ISCHR(null_st.st_mode))
    return false;
  // Comparing device numbers instead of names also recognises another node made for the same
  // device.
  return st.st_rdev == null_st.st_rdev;
}

bool descriptors_same_file(int a, int b)
{
  if (a < 0 || b < 0)
    return false;
  if (a == b)
    return true;
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0)
    return false;
  // Inode numbers are unique only within one device, so both fields must agree.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int close_descriptor(int fd)
{
  if (fd < 0)
    return -1;
  // Linux frees the descriptor even when close is interrupted: no retry.
  return ::close(fd);
}

ssize_t read_descriptor(int fd, void *buf, size_t count)
{
  ssize_t r;
  do
    r = ::read(fd, buf, count);
  while (r < 0 && errno == EINTR);
  return r;
}

ssize_t write_descriptor(int fd, const void *buf, size_t count)
{
  const char *p = static_cast<const char *>(buf);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // With 10 bytes asked, 4 written and then a failure, the result is 4; the error shows when
      // the caller tries the rest.
      return done ? ssize_t(done) : -1;
    }
    if (n == 0)
      break;
    done += size_t(n);
  }
  return ssize_t(done);
}

long long file_system_size(const char *path)
{
  struct statvfs s;
  if (!path || statvfs(path, &s) != 0)
    return -1;
  // f_blocks counts units of f_frsize, not of f_bsize: 1000 blocks of 4096 give 4096000.
  return (long long)s.f_blocks * (long long)s.f_frsize;
}

void ignore_broken_pipes()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  struct sigaction old;
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
      old.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);
}
