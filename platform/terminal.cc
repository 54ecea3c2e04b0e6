/*
 * Keeps a table of holds, each with the terminal attributes to put back, and switches terminals to
 * raw modes. A caller takes terminal_hold before a terminal_set call, since the hold saves what is
 * set at that moment, and keeps the descriptor open until terminal_release, which restores through
 * it. Exit and signal paths walk the same table, so changes to it happen under signals_blocked.
 */
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct hold
{
  int fd;
  dev_t device;
  struct termios saved;
};

// Read by the signal handler: changed only with the three signals blocked.
constexpr int max_holds = 32;
hold holds[max_holds];
volatile sig_atomic_t hold_count = 0;

const int restoring_signals[] = { SIGINT, SIGTERM, SIGHUP };

// Blocks the restoring signals for the lifetime of the object and then puts the former mask back,
// so an early return unblocks them too.
struct signals_blocked
{
  sigset_t old;
  signals_blocked()
  {
    sigset_t set;
    sigemptyset(&set);
    for (int s : restoring_signals)
      sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~signals_blocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void restore_all_holds()
{
  for (int i = hold_count - 1; i >= 0; i--)
    tcsetattr(holds[i].fd, TCSANOW, &holds[i].saved);
}

void restore_and_die(int sig)
{
  int e = errno;
  restore_all_holds();
  signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs, so this raise stays pending and ends the process
  // by the default action once the handler returns; the parent then sees death by that signal.
  raise(sig);
  errno = e;
}

void install_restorers()
{
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  atexit(restore_all_holds);
  for (int s : restoring_signals) {
    struct sigaction old;
    // A signal the process ignores or handles itself is left alone.
    if (sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
      continue;
    struct sigaction sa = {};
    sa.sa_handler = restore_and_die;
    sigemptyset(&sa.sa_mask);
    // Masks the other two signals as well, so a second one cannot interrupt a restore in progress.
    for (int t : restoring_signals)
      sigaddset(&sa.sa_mask, t);
    sigaction(s, &sa, nullptr);
  }
}

int find_hold(int fd)
{
  for (int i = hold_count - 1; i >= 0; i--)
    if (holds[i].fd == fd)
      return i;
  return -1;
}

int set_attributes(int fd, void (*change)(struct termios &))
{
  struct termios t;
  if (tcgetattr(fd, &t) != 0)
    return -1;
  change(t);
  int r;
  do
    r = tcsetattr(fd, TCSANOW, &t);
  while (r != 0 && errno == EINTR);
  return r;
}

} // namespace

bool terminal_hold(int fd)
{
  struct stat st;
  if (fd < 0 || !isatty(fd) || fstat(fd, &st) != 0)
    return false;
  signals_blocked guard;
  if (hold_count >= max_holds)
    return false;
  hold h;
  h.fd = fd;
  h.device = st.st_rdev;
  bool found = false;
  for (int i = 0; i < hold_count && !found; i++)
    if (holds[i].device == h.device) {
      // The terminal may already be raw by now, so the attributes of the first hold are copied
      // instead of read. With descriptors 0 and 5 on one terminal, either may be released last and
      // the original state returns.
      h.saved = holds[i].saved;
      found = true;
    }
  if (!found && tcgetattr(fd, &h.saved) != 0)
    return false;
  install_restorers();
  // The entry is filled before the count grows, so an index below hold_count refers to a complete
  // entry.
  holds[hold_count] = h;
  hold_count = hold_count + 1;
  return true;
}

bool terminal_release(int fd)
{
  signals_blocked guard;
  int i = find_hold(fd);
  if (i < 0)
    return false;
  hold h = holds[i];
  for (int j = i; j + 1 < hold_count; j++)
    holds[j] = holds[j + 1];
  hold_count = hold_count - 1;
  // Another hold on the same device, even through a different descriptor, keeps the terminal as it
  // is.
  for (int j = 0; j < hold_count; j++)
    if (holds[j].device == h.device)
      return true;
  int r;
  do
    r = tcsetattr(h.fd, TCSANOW, &h.saved);
  while (r != 0 && errno == EINTR);
  return true;
}

int terminal_holds(int fd)
{
  int n = 0;
  for (int i = 0; i < hold_count; i++)
    n += holds[i].fd == fd;
  return n;
}

int terminal_set_console_raw(int fd)
{
  return set_attributes(fd, [](struct termios &t) {
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST;
    // A read returns as soon as one byte is there, with no timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  });
}

int terminal_set_line_raw(int fd)
{
  return set_attributes(fd, [](struct termios &t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  });
}

void terminal_restore_all()
{
  signals_blocked guard;
  restore_all_holds();
}
