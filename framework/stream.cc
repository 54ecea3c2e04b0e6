#include "framework/stream.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

cl_f::cl_f()
  : file_id(-1), terminal(false), type(F_UNKNOWN), file_mode("r+"), own(false), ring_read(0),
    ring_write(0), at_end(false)
{
}

cl_f::cl_f(const char *fname, const char *fmode) : cl_f()
{
  file_name = fname;
  if (fmode && *fmode)
    file_mode = fmode;
}

cl_f::~cl_f() { close(); }

static int open_flags(const char *mode)
{
  bool plus = strchr(mode, '+') != nullptr;
  switch (mode[0]) {
  case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  default: return plus ? O_RDWR : O_RDONLY;
  }
}

int cl_f::init()
{
  if (file_name.len() == 0)
    return 0;
  return open_name_mode(file_name.c_str(), file_mode.c_str());
}

int cl_f::open_name_mode(const char *fname, const char *fmode)
{
  close();
  file_name = fname;
  if (fmode && *fmode)
    file_mode = fmode;
  if (!fname || !*fname)
    return -1;
  int fd = ::open(fname, open_flags(file_mode.c_str()) | O_CLOEXEC, 0666);
  if (fd < 0)
    return -1;
  return own_fd(fd, nullptr);
}

int cl_f::use_fd(int fd, const char *fmode)
{
  close();
  if (fmode && *fmode)
    file_mode = fmode;
  file_id = fd;
  own = false;
  terminal = fd >= 0 && isatty(fd);
  determine_type();
  return fd;
}

int cl_f::own_fd(int fd, const char *fmode)
{
  use_fd(fd, fmode);
  own = true;
  return fd;
}

void cl_f::close()
{
  if (file_id >= 0 && own)
    ::close(file_id);
  file_id = -1;
  own = false;
  terminal = false;
  type = F_UNKNOWN;
  ring_read = ring_write = 0;
  at_end = false;
}

bool cl_f::opened() { return file_id >= 0; }

const char *cl_f::get_file_name() { return file_name.c_str(); }

bool cl_f::has_suffix(chars suffix)
{
  if (file_name.empty() || suffix.empty())
    return false;
  chars name(file_name);
  for (char *p : { name.buffer(), suffix.buffer() })
    for (; p && *p; p++)
      *p = char(tolower((unsigned char)*p));
  const char *found = strstr(name.c_str(), suffix.c_str());
  return found && found + suffix.len() == name.c_str() + name.len();
}

bool cl_f::is_ihex() { return has_suffix(".ihx") || has_suffix(".hex") || has_suffix(".ihex"); }
bool cl_f::is_asc() { return has_suffix(".asc"); }
bool cl_f::is_p2h() { return has_suffix(".p2h"); }
bool cl_f::is_omf() { return has_suffix(".omf"); }
bool cl_f::is_cdb() { return has_suffix(".cdb"); }
bool cl_f::is_s19() { return has_suffix(".s19"); }
bool cl_f::is_map() { return has_suffix(".map"); }

// ------------------------------------------------------------------- input

void cl_f::put_input(int code)
{
  int next = (ring_write + 1) % ring_size;
  if (next == ring_read)
    return;
  input_ring[ring_write] = code;
  ring_write = next;
}

int cl_f::input_free() { return ring_size - 1 - input_count(); }

int cl_f::take_input()
{
  int code = input_ring[ring_read];
  ring_read = (ring_read + 1) % ring_size;
  return code > 0 ? code & 0xFF : code;
}

int cl_f::fill_input()
{
  int free = input_free();
  if (free <= 4 || file_id < 0)
    return 0;
  unsigned char buf[99];
  size_t n = free < 102 ? size_t(free - 1) : sizeof buf;
  ssize_t r;
  do
    r = ::read(file_id, buf, n);
  while (r < 0 && errno == EINTR);
  for (ssize_t i = 0; i < r; i++)
    put_input(buf[i]);
  // A read error other than "try again" (a directory, a device gone) ends
  // the input as the end of a file does, so that no reader waits forever.
  if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
    at_end = true;
  return int(r);
}

bool cl_f::input_ready() { return check_input() || at_end; }

int cl_f::read_char_wait()
{
  if (input_count() == 0) {
    if (file_id < 0)
      return 0;
    while (!input_ready()) {
      struct pollfd p = { file_id, POLLIN, 0 };
      poll(&p, 1, 10);
    }
    if (input_count() == 0)
      return at_end ? 0 : -1;
  }
  return take_input();
}

chars cl_f::read_line()
{
  chars line;
  if (at_eof())
    return line;
  int c;
  do {
    c = read_char_wait();
    if (c <= 0 && at_eof())
      return line;
  } while (c == '\r' || c == '\n');
  if (c != 0)
    line.append_char(char(c));
  for (;;) {
    c = read_char_wait();
    if ((c <= 0 && at_eof()) || c == '\r' || c == '\n')
      return line;
    if (c != 0)
      line.append_char(char(c));
  }
}

int cl_f::read_char(int *code)
{
  if (input_count() > 0) {
    int c = take_input();
    if (code)
      *code = c;
    return 1;
  }
  return (at_end || file_id < 0) ? 0 : -1;
}

bool cl_f::at_eof() { return file_id < 0 || (at_end && input_count() == 0); }

int cl_f::write(const char *buf, int count)
{
  if (file_id < 0 || count <= 0)
    return 0;
  int done = 0;
  while (done < count) {
    ssize_t n = ::write(file_id, buf + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    done += int(n);
  }
  return done;
}

int cl_f::write_str(const char *text) { return text ? write(text, int(strlen(text))) : 0; }

int cl_f::vprintf(const char *format, va_list ap)
{
  char *text = alloc_vprintf(format, ap);
  if (!text)
    return 0;
  int n = write(text, int(strlen(text)));
  free(text);
  return n;
}

int cl_f::printf(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  int n = vprintf(format, ap);
  va_end(ap);
  return n;
}
