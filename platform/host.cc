/*
 * Asks the kernel for the program's path and for random bytes, and starts the desktop's URL
 * opener. The three services share no state. open_browser hands its child to a detached thread, so
 * the caller neither waits for the opener nor learns its exit status.
 */
#include "platform/host.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

std::string executable_path()
{
  // readlink does not say whether the path was cut: grow until it fits.
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0)
      return {};
    // A result that fills the buffer exactly may have been cut, so only a shorter one is accepted;
    // the buffer doubles from 4096 up to 1 MiB before giving up.
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() >= (1u << 20))
      return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool random_bytes(void *buffer, std::size_t count)
{
  auto *at = static_cast<unsigned char *>(buffer);
  while (count > 0) {
    // getrandom may deliver less than asked, hence the advance by n and another round.
    ssize_t n = getrandom(at, count, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

bool names_display(const char *variable)
{
  const char *value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool open_browser(const std::string &url)
{
  if (!names_display("DISPLAY") && !names_display("WAYLAND_DISPLAY"))
    return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return false;
  bool ready = true;
  for (int fd = 0; fd <= 2 && ready; ++fd)
    ready = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
  pid_t child = -1;
  if (ready) {
    std::string file = "xdg-open";
    std::string argument = url;
    // The URL is one argv element, so spaces, quotes or semicolons in it reach the opener
    // unchanged.
    char *argv[] = {file.data(), argument.data(), nullptr};
    ready = posix_spawnp(&child, "xdg-open", &actions, nullptr, argv, environ) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (!ready)
    return false;
  // The opener may stay until the browser ends: wait for it on a thread of its own.
  std::thread([child] {
    int status;
    // Until this wait succeeds the ended child stays a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
