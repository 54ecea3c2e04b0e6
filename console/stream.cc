#include "console/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

cl_f::cl_f() : file_id(-1), terminal(false), type(F_UNKNOWN), file_mode("r+"), own(false) {}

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
}

bool cl_f::opened() { return file_id >= 0; }

const char *cl_f::get_file_name() { return file_name.c_str(); }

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

int cl_io::determine_type()
{
  struct stat st;
  if (file_id < 0 || fstat(file_id, &st) != 0)
    return type = F_UNKNOWN;
  if (S_ISREG(st.st_mode))
    return type = F_FILE;
  if (S_ISFIFO(st.st_mode))
    return type = F_PIPE;
  if (S_ISSOCK(st.st_mode))
    return type = F_SOCKET;
  if (S_ISCHR(st.st_mode))
    return type = (file_id <= 2 && terminal) ? F_CONSOLE : F_FILE;
  return type = F_UNKNOWN;
}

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
  f->init();
  return f;
}
