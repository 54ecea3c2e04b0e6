// Streams with real peers: pipes, FIFOs, ptys and loopback sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/stream.h"
#include "framework/loaders.h"
#include "platform/readiness.h"
#include "platform/sockets.h"
#include "platform/tests/peers.h"

namespace {

// What arrives at a descriptor within a short while.
std::string receive(int fd, size_t want)
{
  // Each wait lasts at most two seconds. A read may bring more than was asked for, and the surplus
  // is kept, so unexpected extra bytes make the comparison fail.
  std::string got;
  char buf[256];
  while (got.size() < want && wait_for_input(fd, 2000)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      break;
    got.append(buf, size_t(n));
  }
  return got;
}

// Polls the stream until its ring holds codes or its input ended.
bool until_ready(cl_f *f)
{
  // 200 rounds of at most 10 ms make about two seconds. Ended input counts as ready too, so
  // callers that need the end check at_eof() as well.
  for (int i = 0; i < 200; i++) {
    if (f->input_ready())
      return true;
    wait_for_input(f->file_id, 10);
  }
  return false;
}

// Takes codes until read_char has none to give. Callers first bring the input in with until_ready
// or check_input.
std::string drain(cl_f *f)
{
  std::string s;
  int c;
  while (f->read_char(&c) == 1)
    s += char(c);
  return s;
}

// A connected trio on loopback: listener, accepted streams and the peer's plain descriptor. One
// thread can do both sides because the system completes the connection while it waits in the
// listener's queue. A test that deletes a stream or closes the peer early must set the member to
// null or -1, or the destructor would release it twice.
struct connection
{
  cl_f *listener = nullptr, *in = nullptr, *out = nullptr;
  int peer = -1, port = 0;
  connection()
  {
    port = free_port();
    listener = new_listener_io(port);
    peer = connect_to(port);
    static_cast<cl_io *>(listener)->accept_connection(&in, &out);
  }
  ~connection()
  {
    delete in;
    delete out;
    delete listener;
    if (peer >= 0)
      close(peer);
  }
};

TEST(StreamSocket, ListenerOnLoopback)
{
  int port = free_port();
  cl_f *l = new_listener_io(port);
  ASSERT_TRUE(l->opened());
  EXPECT_EQ(l->type, F_LISTENER);
  EXPECT_EQ(l->server_port, port);
  EXPECT_TRUE(l->own);
  EXPECT_EQ(socket_address(l->file_id), unsigned(INADDR_LOOPBACK));
  EXPECT_EQ(socket_port(l->file_id), port);
  EXPECT_FALSE(l->writable());

  // A second on the port: the message, type 4, never writable.
  testing::internal::CaptureStderr();
  cl_f *second = new_listener_io(port);
  char want[100];
  snprintf(want, sizeof want, "bind of port %d: %d %s\n", port, EADDRINUSE, strerror(EADDRINUSE));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  EXPECT_FALSE(second->opened());
  EXPECT_EQ(second->type, F_LISTENER);
  EXPECT_FALSE(second->writable());
  EXPECT_FALSE(second->check_input());
  delete second;

  // A waiting connection is seen without reading it.
  EXPECT_EQ(l->check_input(), 0);
  int peer = connect_to(port);
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(wait_for_input(l->file_id, 2000));
  EXPECT_EQ(l->check_input(), 1);
  // Asking twice gives the same answer, since the test does not take the connection from the
  // queue, and nothing enters the ring.
  EXPECT_EQ(l->check_input(), 1);
  EXPECT_EQ(l->input_count(), 0);

  cl_f *in = nullptr, *out = nullptr;
  EXPECT_EQ(static_cast<cl_io *>(l)->accept_connection(&in, &out), 0);
  ASSERT_TRUE(in && out);
  EXPECT_EQ(in->type, F_SOCKET);
  EXPECT_EQ(out->type, F_SOCKET);
  EXPECT_TRUE(in->own);
  // Both streams share one descriptor, so just one of them may own it; when both are asked for, it
  // is the input.
  EXPECT_FALSE(out->own);
  EXPECT_EQ(in->file_id, out->file_id);
  EXPECT_EQ(in->server_port, port);
  EXPECT_EQ(out->server_port, port);
  EXPECT_TRUE(in->terminal);
  // The descriptor must not be inherited by programs this process starts, or the connection could
  // outlive the stream.
  EXPECT_TRUE(fcntl(in->file_id, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(l->check_input(), 0);
  delete in;
  delete out;
  close(peer);

  // Only an output stream asked for: it owns the connection.
  peer = connect_to(port);
  out = nullptr;
  static_cast<cl_io *>(l)->accept_connection(nullptr, &out);
  EXPECT_TRUE(out->own);
  delete out;
  // Deleting the owner closed the connection, so the peer's read returns 0 and the result is
  // empty.
  EXPECT_EQ(receive(peer, 1), "");
  close(peer);
  delete l;
}

TEST(StreamSocket, LineEndsRawOutputAndNegotiation)
{
  connection c;
  ASSERT_TRUE(c.out->opened());
  // Without raw output, the carriage return and the newline each become "\r\n", so four bytes
  // arrive as six. The result still counts the caller's bytes: 4, not 6.
  EXPECT_EQ(c.out->write("a\r\nb", 4), 4);
  EXPECT_EQ(receive(c.peer, 6), "a\r\n\r\nb");
  EXPECT_EQ(c.out->printf("%s", "x\n"), 2);
  EXPECT_EQ(receive(c.peer, 3), "x\r\n");
  c.out->set_raw_output(true);
  EXPECT_TRUE(c.out->get_raw_output());
  EXPECT_EQ(c.out->write("a\r\nb", 4), 4);
  EXPECT_EQ(receive(c.peer, 4), "a\r\nb");
  EXPECT_EQ(c.in->set_raw(), 0);
  // The length is given because the last of the seven bytes is zero, which a plain C string would
  // lose.
  EXPECT_EQ(receive(c.peer, 7), std::string("\xff\xfb\x01\xff\xfb\x03\x00", 7));
  EXPECT_TRUE(c.out->writable());

  // An interactive socket stream edits lines; telnet from the peer is removed.
  c.in->interactive(c.out);
  EXPECT_TRUE(c.in->get_line_editing());
  // Takes up to seven more bytes off the peer's side, which the following checks do not need.
  receive(c.peer, 7);
  // Of these seven bytes, the first three are the telnet request and vanish, and the "\r\n"
  // becomes a single newline, which leaves "hi\n".
  ASSERT_EQ(write(c.peer, "\xff\xfd\x01hi\r\n", 7), 7);
  ASSERT_TRUE(until_ready(c.in));
  EXPECT_EQ(drain(c.in), "hi\n");
}

TEST(StreamSocket, OnlyTheInputStreamEndsTheConnection)
{
  // The opener is a global pointer shared by the whole test program. It is replaced just around
  // copy_of and put back before any assertion can leave the test.
  cl_f *(*old)(const char *, const char *) = file_io_opener;
  file_io_opener = new_file_io;
  connection c;
  cl_f *copy = c.out->copy_of("w");
  file_io_opener = old;
  ASSERT_TRUE(copy);
  // Neither the copy nor the output stream owns the socket, so traffic in both directions must
  // still work after both are deleted.
  delete copy;
  delete c.out;
  c.out = nullptr;
  EXPECT_EQ(c.in->write("up", 2), 2);
  EXPECT_EQ(receive(c.peer, 2), "up");
  ASSERT_EQ(write(c.peer, "q", 1), 1);
  ASSERT_TRUE(until_ready(c.in));
  EXPECT_EQ(drain(c.in), "q");
  delete c.in;
  c.in = nullptr;
  // The peer sees the end.
  EXPECT_TRUE(wait_for_input(c.peer, 2000));
  char b;
  EXPECT_EQ(read(c.peer, &b, 1), 0);
}

TEST(StreamSocket, ClosedPeerEndsInputAndWritesFail)
{
  connection c;
  // A byte sent before the close must still be delivered; the end of input shows only after it has
  // been read.
  ASSERT_EQ(write(c.peer, "z", 1), 1);
  close(c.peer);
  c.peer = -1;
  ASSERT_TRUE(until_ready(c.in));
  EXPECT_EQ(drain(c.in), "z");
  ASSERT_TRUE(until_ready(c.in));
  EXPECT_TRUE(c.in->at_eof());
  // At the end of input, a waiting read returns 0 instead of blocking.
  EXPECT_EQ(c.in->read_char_wait(), 0);
  // The system may take the first write; later ones fail, and we live.
  int last = 0;
  for (int i = 0; i < 10 && last >= 0; i++)
    last = c.out->write("xx\n", 3);
  EXPECT_EQ(last, -1);
  // Raw output takes another path from translated output, so the failure is checked for both.
  c.out->set_raw_output(true);
  EXPECT_EQ(c.out->write("xx", 2), -1);
}

TEST(StreamSocket, ResetPeerEndsInputAtTheFirstTest)
{
  connection c;
  // Lingering for zero seconds makes close() reset the connection instead of ending it in order,
  // so the stream meets an error rather than a normal end.
  struct linger lg = { 1, 0 };
  setsockopt(c.peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close(c.peer);
  c.peer = -1;
  ASSERT_TRUE(wait_for_input(c.in->file_id, 2000));
  EXPECT_FALSE(c.in->check_input());
  EXPECT_TRUE(c.in->at_eof());
  // There is nothing to read, yet the stream counts as ready, so that pollers stop waiting and
  // notice the end.
  EXPECT_TRUE(c.in->input_ready());
}

TEST(StreamPipe, EchoGoesAndTheEndComesWithTheWriter)
{
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  cl_f *in = new_fd_io(p[0], "r");
  cl_f *echo = new_fd_io(p[1], "w");
  in->set_echo(echo);
  // The first input test drops the echo stream, even though nothing has arrived yet. An empty pipe
  // with a living writer is not at its end.
  EXPECT_EQ(in->check_input(), 0);
  EXPECT_EQ(in->get_echo(), nullptr);
  EXPECT_FALSE(in->at_eof());
  ASSERT_EQ(write(p[1], "ab", 2), 2);
  EXPECT_EQ(in->check_input(), 1);
  EXPECT_EQ(drain(in), "ab");
  // This is the sole write end, so closing it is what ends the input.
  close(p[1]);
  EXPECT_EQ(in->check_input(), 0);
  EXPECT_TRUE(in->at_eof());
  delete echo;
  delete in;
  close(p[0]);
}

// Waiting for a code sleeps in poll until a writer sends one or goes.
TEST(StreamPipe, WaitingReadGetsLaterBytesAndTheEnd)
{
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  cl_f *in = new_fd_io(p[0], "r");
  // The byte comes after 50 ms and the close after another 50 ms, so both reads below normally
  // have to wait. The first returns the byte, the second 0 for the end.
  std::thread writer([w = p[1]] {
    usleep(50000);
    (void)!write(w, "k", 1);
    usleep(50000);
    close(w);
  });
  EXPECT_EQ(in->read_char_wait(), 'k');
  EXPECT_EQ(in->read_char_wait(), 0);
  EXPECT_TRUE(in->at_eof());
  // The thread must be finished before its object goes out of scope, or the program would
  // terminate.
  writer.join();
  delete in;
  close(p[0]);
}

TEST(StreamPipe, FifoWhoseReaderLeftFailsWrites)
{
  char dir[] = "/tmp/fifoXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string fifo = std::string(dir) + "/f";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening the reading end first must not block, although a plain blocking open of a FIFO waits
  // for a writer.
  cl_f *r = new_file_io(fifo.c_str(), "r");
  ASSERT_TRUE(r->opened());
  cl_f *w = new_file_io(fifo.c_str(), "w");
  ASSERT_TRUE(w->opened());
  EXPECT_EQ(w->type, F_PIPE);
  // The reader waits for a writer without being at its end.
  EXPECT_EQ(w->write("hi", 2), 2);
  EXPECT_EQ(r->check_input(), 1);
  EXPECT_EQ(drain(r), "hi");
  delete r;
  // With its last reader gone, the FIFO refuses the write. The stream reports -1, and the process
  // is not ended by SIGPIPE.
  EXPECT_EQ(w->write("x", 1), -1);
  delete w;
  // rmdir removes only an empty directory, so the FIFO goes first.
  unlink(fifo.c_str());
  rmdir(dir);
}

TEST(StreamSerial, PtyBytesArriveWithoutLineEndsAndTheTerminalComesBack)
{
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat is needed";
  // The settings are recorded before the stream opens the line, because opening changes them and
  // deleting the stream has to bring exactly these back.
  std::string before = stty_of(pty.near_path);
  // Line mode must be on at the start; otherwise finding "-icanon" later would prove nothing.
  ASSERT_TRUE(stty_has(before, "icanon"));
  cl_f *s = new_file_io(pty.near_path.c_str(), "r+");
  ASSERT_EQ(s->type, F_SERIAL);
  std::string during = stty_of(pty.near_path);
  for (const char *w : { "-icanon", "-echo", "-isig", "-icrnl", "-opost", "cs8" })
    EXPECT_TRUE(stty_has(during, w)) << w;
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
  int far = open(pty.far_path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(far, 0);

  // No newline is sent: in line mode these bytes would be held back, and with icrnl the "\r" would
  // turn into "\n".
  ASSERT_EQ(write(far, "hel\rlo", 6), 6);
  ASSERT_TRUE(wait_for_input(s->file_id, 2000));
  std::string got;
  // The bytes may come in several pieces, so each round adds what has arrived and waits again if
  // fewer than six are there.
  for (int i = 0; i < 100 && got.size() < 6; i++) {
    s->check_input();
    got += drain(s);
    if (got.size() < 6)
      wait_for_input(s->file_id, 20);
  }
  EXPECT_EQ(got, "hel\rlo");

  s->set_escape(true);
  // With escapes switched on, these three bytes come out as one code, KEY_UP.
  ASSERT_EQ(write(far, "\033[A", 3), 3);
  ASSERT_TRUE(until_ready(s));
  int code = 0;
  for (int i = 0; i < 100 && s->read_char(&code) != 1; i++) {
    wait_for_input(s->file_id, 20);
    s->check_input();
  }
  EXPECT_EQ(code, KEY_UP);

  EXPECT_TRUE(s->writable());
  // Output on the serial line is not translated: one newline goes out as one byte, unlike on a
  // socket without raw output.
  EXPECT_EQ(s->write("\n", 1), 1);
  EXPECT_EQ(receive(far, 1), "\n");
  delete s;
  EXPECT_EQ(stty_of(pty.near_path), before);
  close(far);
}

// A line whose other end has gone reads as an error: the input ends
// instead of leaving readers waiting.
TEST(StreamSerial, HungUpLineEndsTheInput)
{
  // Declared outside the block so that the stream outlives the pty pair, whose destruction hangs
  // up the line.
  cl_f *s;
  {
    pty_pair pty;
    ASSERT_TRUE(pty.ok()) << "socat is needed";
    s = new_file_io(pty.near_path.c_str(), "r+");
    ASSERT_EQ(s->type, F_SERIAL);
    EXPECT_FALSE(s->check_input());
    EXPECT_FALSE(s->at_eof());
  }
  ASSERT_TRUE(wait_for_input(s->file_id, 2000));
  s->check_input();
  EXPECT_TRUE(s->at_eof());
  EXPECT_EQ(s->read_char_wait(), 0);
  delete s;
}

// A descriptor closed behind the stream's back is reported, not read.
TEST(StreamSocket, FailedReadinessTestIsReported)
{
  int p[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
  // Far from the numbers the capture below takes.
  int high = fcntl(p[0], F_DUPFD_CLOEXEC, 300);
  cl_f *s = new_fd_io(high, "r");
  // The stream still holds this number, so its next readiness test fails with EBADF.
  close(high);
  close(p[0]);
  close(p[1]);
  testing::internal::CaptureStderr();
  EXPECT_EQ(s->check_input(), 0);
  char want[100];
  snprintf(want, sizeof want, "Can't select: %d fid=%d handle=%p type=3\n", EBADF, s->file_id,
           reinterpret_cast<void *>(intptr_t(s->file_id)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  s->reset_stream();
  delete s;
}

// An interactive stream on standard input puts the terminal back however
// the program ends.
TEST(StreamTerminal, RestoredAtExitAndOnSignals)
{
  // The probe is a separate program in the build directory, because the test has to watch a
  // process end. The variable must be set for the test to find it.
  const char *bin = getenv("DA660_BINARY_DIR");
  ASSERT_TRUE(bin);
  // 0 stands for an ordinary exit; the others are signals sent to the running probe.
  for (int how : { 0, SIGTERM, SIGINT, SIGHUP }) {
    SCOPED_TRACE(how);
    probe_outcome o = probe_on_pty(std::string(bin) + "/tests/stream_probe", how);
    ASSERT_TRUE(o.started) << "socat is needed";
    if (how) {
      // Input loses line mode, echo and signal keys, while icrnl and opost stay on, unlike on the
      // serial line above.
      for (const char *w : { "-icanon", "-echo", "-isig", "-iexten", "-ixon", "icrnl", "opost" })
        EXPECT_TRUE(stty_has(o.during, w)) << w;
      // The probe must die of the very signal it was sent, so restoring the terminal may not
      // swallow the signal or turn it into a normal exit.
      EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == how) << o.status;
    } else {
      EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
    }
    EXPECT_EQ(o.after, o.before);
  }
}

}  // namespace
