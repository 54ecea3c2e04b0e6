#include "console/stream.h"

#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Files are read as they are; every other kind only when poll says that
// input is waiting.
int cl_io::check_input()
{
  if (file_id < 0 || type == F_LISTENER)
    return input_count() > 0;
  if (type != F_FILE) {
    struct pollfd p = { file_id, POLLIN, 0 };
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
      return input_count() > 0;
  }
  fill_input();
  return input_count() > 0;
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
