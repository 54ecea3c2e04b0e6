/*
 * Checks the descriptor, readiness, terminal and socket wrappers against real kernel objects:
 * pipes, FIFOs, socket pairs, socat ptys and loopback connections. The descriptor tests compare
 * kinds, open modes and errno values, and the readiness tests then poll such descriptors as data
 * arrives and peers close. Terminal tests judge by stty listings of the device taken around a
 * hold, not by what the wrappers report. ignore_broken_pipes() changes the signal disposition of
 * the whole process and nothing here sets it back, so tests run later in the same process inherit
 * it.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/descriptors.h"
#include "platform/readiness.h"
#include "platform/sockets.h"
#include "platform/terminal.h"
#include "platform/tests/peers.h"


TEST(Descriptors, KindsOfWhatOpens)
{
  temp_dir d;
  std::string reg = d.file("plain", "x");
  std::string fifo = d.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat is needed";

  struct row { std::string name; const char *mode; descriptor_kind kind; bool null_device; };
  const row rows[] = {
    { reg, "r", DESC_REGULAR, false },
    { "/dev/null", "r+", DESC_CHAR, true },
    { "/dev/zero", "r", DESC_CHAR, false },
    // No writer: the open does not wait.
    { fifo, "r", DESC_FIFO, false },
    { pty.near_path, "r+", DESC_TERMINAL, false },
  };
  for (const row &r : rows) {
    int fd = open_descriptor(r.name.c_str(), r.mode);
    ASSERT_GE(fd, 0) << r.name;
    EXPECT_EQ(kind_of_descriptor(fd), r.kind) << r.name;
    EXPECT_EQ(descriptor_is_null_device(fd), r.null_device) << r.name;
    // Derived from the kind, so /dev/null and /dev/zero, though character devices, must answer no.
    EXPECT_EQ(descriptor_is_terminal(fd), r.kind == DESC_TERMINAL) << r.name;
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << r.name;
    // The FIFO row opened without waiting for a writer, yet the descriptor handed back must be in
    // blocking mode.
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK) << r.name;
    close_descriptor(fd);
  }

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // An unnamed pipe counts as the same kind as a named FIFO.
  EXPECT_EQ(kind_of_descriptor(p[0]), DESC_FIFO);
  close(p[0]);
  close(p[1]);
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  EXPECT_EQ(kind_of_descriptor(s[0]), DESC_SOCKET);
  EXPECT_TRUE(descriptor_is_socket(s[0]));
  close(s[0]);
  close(s[1]);
  EXPECT_EQ(kind_of_descriptor(-1), DESC_NONE);

  // A directory does not open; a FIFO without a reader fails for writing
  // instead of waiting.
  errno = 0;
  // A plain read-only open() of a directory succeeds, so the wrapper itself has to refuse it and
  // set EISDIR.
  EXPECT_EQ(open_descriptor(d.path.c_str(), "r"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(open_descriptor(fifo.c_str(), "w"), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(open_descriptor("", "r"), -1);
}

TEST(Descriptors, OpenModes)
{
  struct row { const char *mode; bool creates, truncates, reads, writes, appends; };
  // These are not the stdio meanings: "r+" creates a missing file and "w+" keeps the old contents.
  // "rw" and "" open for both directions but never create.
  const row rows[] = {
    { "r", false, false, true, false, false },
    { "r+", true, false, true, true, false },
    { "w", true, true, false, true, false },
    { "w+", true, false, true, true, false },
    { "a", true, false, false, true, true },
    { "a+", true, false, true, true, true },
    { "rw", false, false, true, true, false },
    { "", false, false, true, true, false },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.mode);
    // A new directory for each mode keeps a file created by an earlier row from making "missing"
    // exist.
    temp_dir d;
    std::string missing = d.at("missing");
    int fd = open_descriptor(missing.c_str(), r.mode);
    EXPECT_EQ(fd >= 0, r.creates);
    if (fd >= 0)
      close_descriptor(fd);

    std::string existing = d.file("existing", "abc");
    fd = open_descriptor(existing.c_str(), r.mode);
    ASSERT_GE(fd, 0);
    char c;
    // A write-only descriptor gives -1 here, which compares unequal to 1 and so matches reads ==
    // false.
    EXPECT_EQ(read_descriptor(fd, &c, 1) == 1, r.reads);
    // A successful read moved the offset to 1. Going back to 0 makes "Z" replace the "a", except
    // in the append modes, where the write goes to the end wherever the offset is.
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(write_descriptor(fd, "Z", 1) == 1, r.writes);
    close_descriptor(fd);
    // Starting from "abc": "w" leaves "Z", "r" leaves "abc", "a" leaves "abcZ", and "r+" and "w+"
    // leave "Zbc". Truncation is tested first because it decides the result alone.
    std::string want = r.truncates ? "Z" : !r.writes ? "abc" : r.appends ? "abcZ" : "Zbc";
    EXPECT_EQ(contents(existing), want);
  }
  // Exact equality: a null mode adds no creating, truncating or appending flag.
  EXPECT_EQ(open_flags_of_mode(nullptr), O_RDWR);
}

TEST(Descriptors, GoneReadersFailWithoutEndingTheProcess)
{
  // Must come before the writes below: with the default action SIGPIPE would end the test program
  // instead of letting write return EPIPE.
  ignore_broken_pipes();
  struct sigaction sa;
  sigaction(SIGPIPE, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  errno = 0;
  EXPECT_EQ(write_descriptor(p[1], "abc", 3), -1);
  EXPECT_EQ(errno, EPIPE);
  close(p[1]);

  temp_dir d;
  std::string fifo = d.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader has to open first, since opening a FIFO for writing without one fails with ENXIO.
  int r = open_descriptor(fifo.c_str(), "r");
  int w = open_descriptor(fifo.c_str(), "w");
  ASSERT_GE(w, 0);
  close(r);
  EXPECT_EQ(write_descriptor(w, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(w);
}

TEST(Descriptors, FileSystemSize)
{
  EXPECT_GT(file_system_size("."), 1024);
  EXPECT_EQ(file_system_size("/no/such/place"), -1);
}

TEST(Readiness, PipesAndSockets)
{
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  readiness r;
  // With a zero timeout the call returns at once; 0 means nothing is ready, 1 ready and -1 an
  // error.
  EXPECT_EQ(poll_descriptor(p[0], 0, false, &r), 0);
  EXPECT_FALSE(r.readable);
  EXPECT_EQ(bytes_waiting(p[0]), 0);
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  EXPECT_EQ(poll_descriptor(p[0], 0, false, &r), 1);
  EXPECT_TRUE(r.readable);
  EXPECT_FALSE(r.hangup);
  EXPECT_EQ(bytes_waiting(p[0]), 3);
  close(p[1]);
  poll_descriptor(p[0], 0, false, &r);
  // Hangup shows up while three bytes are still unread, so a caller must drain the descriptor
  // before taking a hangup as the end.
  EXPECT_TRUE(r.hangup);
  EXPECT_EQ(bytes_waiting(p[0]), 3);
  char b[8];
  EXPECT_EQ(read_descriptor(p[0], b, sizeof b), 3);
  // Only after the buffered bytes are gone does a read return 0, the end of file.
  EXPECT_EQ(read_descriptor(p[0], b, sizeof b), 0);
  close(p[0]);

  // A closed descriptor is an error, not readiness.
  EXPECT_EQ(poll_descriptor(p[0], 0, false, &r), -1);
  EXPECT_EQ(bytes_waiting(-1), -1);

  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  // The third argument asks about writing as well: an empty socket pair can be written at once but
  // has nothing to read.
  EXPECT_EQ(poll_descriptor(s[0], 0, true, &r), 1);
  EXPECT_TRUE(r.writable);
  EXPECT_FALSE(r.readable);
  EXPECT_FALSE(wait_for_input(s[0], 20));
  ASSERT_EQ(send_socket(s[1], "hi", 2), 2);
  EXPECT_TRUE(wait_for_input(s[0], 1000));
  EXPECT_EQ(bytes_waiting(s[0]), 2);
  close(s[0]);
  close(s[1]);
}

TEST(Terminal, HoldsRestoreTheAttributes)
{
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat is needed";
  std::string before = stty_of(pty.near_path);
  ASSERT_FALSE(before.empty());
  // The pty must start in cooked mode, or the change and its restoration could not be seen.
  ASSERT_TRUE(stty_has(before, "icanon"));

  int a = open_descriptor(pty.near_path.c_str(), "r+");
  int b = open_descriptor(pty.near_path.c_str(), "r+");
  ASSERT_GE(b, 0);
  // The hold comes before any mode change, because the attributes to restore are those from before
  // it.
  EXPECT_TRUE(terminal_hold(a));
  EXPECT_EQ(terminal_set_console_raw(a), 0);
  std::string raw = stty_of(pty.near_path);
  // Console mode delivers keys one by one without echo or signals but leaves icrnl and opost on;
  // line mode below turns those two off as well.
  for (const char *w : { "-icanon", "-echo", "-isig", "-iexten", "-ixon", "icrnl", "opost" })
    EXPECT_TRUE(stty_has(raw, w)) << w << "\n" << raw;

  // A second descriptor on the same terminal shares the first one's saved
  // state: the last to let go puts it back.
  EXPECT_TRUE(terminal_hold(b));
  EXPECT_EQ(terminal_set_line_raw(b), 0);
  std::string line = stty_of(pty.near_path);
  for (const char *w : { "-icrnl", "-opost", "cs8", "clocal" })
    EXPECT_TRUE(stty_has(line, w)) << w << "\n" << line;
  EXPECT_TRUE(terminal_release(a));
  // Releasing a while b still holds must change nothing, not even back to the mode a had set.
  EXPECT_EQ(stty_of(pty.near_path), line);
  EXPECT_EQ(terminal_holds(b), 1);
  EXPECT_TRUE(terminal_release(b));
  // The count is already zero, so one release too many reports false.
  EXPECT_FALSE(terminal_release(b));
  EXPECT_EQ(stty_of(pty.near_path), before);

  // Not a terminal: nothing to hold.
  int n = open_descriptor("/dev/null", "r");
  EXPECT_FALSE(terminal_hold(n));
  close(n);
  close(a);
  close(b);
}

// A program holding its standard input puts the terminal back however it ends.
TEST(Terminal, RestoredAtExitAndOnSignals)
{
  const char *bin = getenv("DA660_BINARY_DIR");
  ASSERT_TRUE(bin);
  // 0 stands for a normal exit; the other values are the signals that must end the probe.
  for (int how : { 0, SIGTERM, SIGINT, SIGHUP }) {
    SCOPED_TRACE(how);
    probe_outcome o = probe_on_pty(std::string(bin) + "/tests/terminal_probe", how);
    ASSERT_TRUE(o.started) << "socat is needed";
    ASSERT_FALSE(o.before.empty());
    // A probe that exits does so right after reporting raw mode, so only the signal cases check
    // the listing taken during the hold.
    if (how) {
      EXPECT_TRUE(stty_has(o.during, "-icanon"));
      // Restoring the terminal must not swallow the signal: the parent still has to see a death by
      // that same signal.
      EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == how) << o.status;
    } else {
      EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
    }
    EXPECT_EQ(o.after, o.before);
  }
}

TEST(Sockets, LoopbackListener)
{
  // Port 0 lets the kernel pick a free port, which socket_port() reads back below.
  int l = listen_socket(0);
  ASSERT_GE(l, 0);
  EXPECT_EQ(socket_address(l), unsigned(INADDR_LOOPBACK));
  EXPECT_TRUE(fcntl(l, F_GETFD) & FD_CLOEXEC);
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(l, SOL_SOCKET, SO_REUSEPORT, &on, &len);
  // With SO_REUSEPORT on both sockets a second bind to the port could succeed, so it has to be
  // off.
  EXPECT_EQ(on, 0);
  ASSERT_EQ(listen_on(l, 50), 0);
  int port = socket_port(l);
  ASSERT_GT(port, 0);

  // A second on the port fails and says why.
  testing::internal::CaptureStderr();
  EXPECT_EQ(listen_socket(port), -1);
  char want[80];
  snprintf(want, sizeof want, "bind of port %d: %d %s\n", port, EADDRINUSE, strerror(EADDRINUSE));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  // The port is taken as 16 bits.
  testing::internal::CaptureStderr();
  // For example 40000 + 65536 = 105536, whose low 16 bits are 40000 again: the same taken port.
  EXPECT_EQ(listen_socket(port + 65536), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bind of port"), std::string::npos);

  readiness r;
  EXPECT_EQ(poll_descriptor(l, 0, false, &r), 0);
  int c = connect_to(port);
  ASSERT_GE(c, 0);
  // A listening socket becomes readable when a connection waits to be accepted.
  EXPECT_TRUE(wait_for_input(l, 1000));
  int a = accept_socket(l);
  ASSERT_GE(a, 0);
  // Linux does not pass close-on-exec from the listener to accepted sockets, so it has to be set
  // for each.
  EXPECT_TRUE(fcntl(a, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(send_socket(a, "ok", 2), 2);
  // Zero-filled and longer than the two bytes read, so the text is terminated for the string
  // comparison.
  char b[4] = {};
  EXPECT_EQ(read(c, b, 2), 2);
  EXPECT_STREQ(b, "ok");

  // A gone peer: sends fail (the first may still be taken), the process lives.
  close(c);
  ssize_t last = 0;
  // The kernel may take a send before it learns that the peer has gone, hence up to ten tries,
  // stopping at the first failure.
  for (int i = 0; i < 10 && last >= 0; i++)
    last = send_socket(a, "xxxx", 4);
  EXPECT_EQ(last, -1);
  EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
  shutdown_socket(a);
  close(a);
  close(l);
  EXPECT_EQ(accept_socket(-1), -1);
}
