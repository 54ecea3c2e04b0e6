// The serial connection of the command line: a socat client, the messages,
// the key texts and taking the streams once.
#include <gtest/gtest.h>

#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "console/app.h"
#include "console/stream.h"
#include "console/stream_keys.h"
#include "platform/readiness.h"
#include "platform/sockets.h"
#include "platform/tests/peers.h"
#include "console/tests/app_support.h"

namespace {

// socat joining a pair of pipes to a TCP client that retries until the
// port listens.
struct socat_client
{
  // -1 means that socat was not started. The tests assert on it, and the destructor relies on it.
  pid_t pid = -1;
  // Bytes written to "to" reach socat's standard input, and what socat receives from the
  // connection is read at "from".
  int to = -1, from = -1;
  explicit socat_client(int port)
  {
    int a[2], b[2];
    if (pipe(a) != 0 || pipe(b) != 0)
      return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, a[0], 0);
    posix_spawn_file_actions_adddup2(&fa, b[1], 1);
    // The child must not keep the parent's ends. With its own copy of a[1] open, socat would not
    // see its input end when the parent closes "to".
    posix_spawn_file_actions_addclose(&fa, a[1]);
    posix_spawn_file_actions_addclose(&fa, b[0]);
    // 200 tries 0.02 seconds apart give the test about four seconds to open the port. The client
    // has to start first, because accepting the connection blocks the test.
    std::string target = "TCP:127.0.0.1:" + std::to_string(port) + ",retry=200,interval=0.02";
    const char *argv[] = { "socat", "-", target.c_str(), nullptr };
    // posix_spawnp returns an error number rather than -1, so any nonzero result means failure.
    if (posix_spawnp(&pid, "socat", &fa, nullptr, const_cast<char **>(argv), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // Only socat may hold the write end b[1]; otherwise a read at "from" would not see the end
    // when socat exits.
    close(a[0]);
    close(b[1]);
    to = a[1];
    from = b[0];
  }
  ~socat_client()
  {
    if (to >= 0)
      close(to);
    if (from >= 0)
      close(from);
    // The guard matters: kill with -1 would signal every process the user may signal. waitpid then
    // collects the child so that no zombie stays.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(SerialConnection, KeysHandTheStreamsOverOnce)
{
  int port = free_port();
  socat_client client(port);
  ASSERT_GT(client.pid, 0) << "socat is needed";
  cl_stream_keys keys;
  chars in_text, out_text;
  testing::internal::CaptureStderr();
  // Passing true is what brings the "more than once" message; the calls with false print no such
  // line. The call returns once the client has connected.
  int r = accept_serial_connection(port, true, keys, &in_text, &out_text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Serial input specified more than once.\n"
            "Listening on port " + std::to_string(port) + " for a serial connection.\n"
            "Serial connection established.\n");
  ASSERT_EQ(r, 0);
  // One connection puts two streams in the table, one for each direction. Each successful take
  // removes one, until the count is 0.
  EXPECT_EQ(keys.waiting(), 2);

  // The text form: byte 1, "0x", hexadecimal digits; two different keys.
  for (const chars *t : { &in_text, &out_text }) {
    EXPECT_TRUE(cl_stream_keys::is_key_text(t->c_str()));
    EXPECT_EQ(t->c_str()[0], 1);
    EXPECT_EQ(strncmp(t->c_str() + 1, "0x", 2), 0);
  }
  EXPECT_STRNE(in_text.c_str(), out_text.c_str());

  // The listener has gone with the accept.
  EXPECT_EQ(connect_to(port), -1);

  // Forged texts give nothing; a key gives its stream once.
  chars forged = in_text;
  // Index 3 is the first hexadecimal digit, after byte 1, '0' and 'x'. Swapping it for another
  // digit keeps the form correct, so this text must fail because no stream has that key.
  forged.buffer()[3] = forged[3] == '1' ? '2' : '1';
  // An octal escape ends after three digits, so "\0010x0" is byte 1 followed by "0x0". The other
  // texts lack byte 1, lack digits or have letters that are not hexadecimal.
  for (const char *t : { forged.c_str(), "\0010x0", "0x1", "", "\0010x", "\0010xzz" })
    EXPECT_EQ(keys.take(t), nullptr) << t;
  EXPECT_EQ(keys.take(nullptr), nullptr);
  // The real keys still work here, so the failed attempts above used nothing up.
  cl_f *in = keys.take(in_text.c_str());
  cl_f *out = keys.take(out_text.c_str());
  ASSERT_TRUE(in && out);
  EXPECT_EQ(keys.take(in_text.c_str()), nullptr);
  EXPECT_EQ(keys.take(out_text.c_str()), nullptr);
  EXPECT_EQ(keys.waiting(), 0);
  EXPECT_EQ(in->type, F_SOCKET);
  EXPECT_TRUE(in->own);

  // Both ways through socat.
  out->set_raw_output(true);
  EXPECT_EQ(out->write("hi\r\n", 4), 4);
  // The buffer is zeroed and at most four of its eight bytes are filled, so it stays a terminated
  // string for the comparison.
  char buf[8] = {};
  ASSERT_TRUE(wait_for_input(client.from, 2000));
  size_t got = 0;
  // TCP may deliver the four bytes in pieces, so the loop reads until all have come, the
  // connection ends or two seconds pass in silence.
  while (got < 4 && wait_for_input(client.from, 2000)) {
    ssize_t n = read(client.from, buf + got, 4 - got);
    if (n <= 0)
      break;
    got += size_t(n);
  }
  EXPECT_STREQ(buf, "hi\r\n");
  ASSERT_EQ(write(client.to, "yo", 2), 2);
  std::string text;
  // At most 200 rounds of 10 ms each, about two seconds, for both characters to arrive through
  // socat.
  for (int i = 0; i < 200 && text.size() < 2; i++) {
    int c;
    if (!in->input_ready())
      wait_for_input(in->file_id, 10);
    while (in->read_char(&c) == 1)
      text += char(c);
  }
  EXPECT_EQ(text, "yo");
  // The taker deletes the streams. The input stream owns the socket, so it goes last.
  delete out;
  delete in;
}

// Streams nobody took die with the table.
TEST(SerialConnection, UntakenStreamsDieWithTheTable)
{
  int port = free_port();
  socat_client client(port);
  ASSERT_GT(client.pid, 0) << "socat is needed";
  {
    // The inner block ends the table's life before the checks below, which is what closes the
    // connection.
    cl_stream_keys keys;
    testing::internal::CaptureStderr();
    // The key texts may be null: the streams then wait in the table although no caller knows their
    // keys.
    ASSERT_EQ(accept_serial_connection(port, false, keys, nullptr, nullptr), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(keys.waiting(), 2);
  }
  // The client sees the connection end: socat exits.
  int status = 0;
  // With WNOHANG, waitpid gives 0 while socat still runs. 200 rounds of 10 ms allow it about two
  // seconds to exit.
  for (int i = 0; i < 200 && waitpid(client.pid, &status, WNOHANG) == 0; i++)
    usleep(10000);
  EXPECT_TRUE(WIFEXITED(status));
  // The process has been collected already, so its number must not be signalled or waited for
  // again by the destructor.
  client.pid = -1;
}

TEST(SerialConnection, UnbindablePortGivesFour)
{
  int port = free_port();
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding without listening is enough to make a second bind fail with EADDRINUSE.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  cl_stream_keys keys;
  // A recognisable text shows that a failed call leaves the caller's string alone.
  chars in_text = "unchanged";
  testing::internal::CaptureStderr();
  EXPECT_EQ(accept_serial_connection(port, false, keys, &in_text, nullptr), 4);
  std::string p = std::to_string(port);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bind of port " + p + ": " + std::to_string(EADDRINUSE) + " " + strerror(EADDRINUSE) + "\n"
            "Listening on port " + p + " for a serial connection.\n"
            "Error accepting connection on port " + p + "\n");
  EXPECT_STREQ(in_text.c_str(), "unchanged");
  EXPECT_EQ(keys.waiting(), 0);
  close(holder);
}

// The command line's -k: it waits for the client, then the options name
// the streams by key and the rest of the line is processed.
TEST(SerialConnection, CommandLineOption)
{
  int first = free_port(), second = free_port();
  // Both clients must be running before the command line is parsed, since each -k blocks until its
  // connection comes.
  socat_client a(first), b(second);
  ASSERT_GT(a.pid, 0) << "socat is needed";
  std::string p1 = std::to_string(first), p2 = std::to_string(second);
  testing::internal::CaptureStderr();
  {
    app_test::parsed_app p({ "app", "-k", p1.c_str(), "-k", p2.c_str(), "-q" });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Listening on port " + p1 + " for a serial connection.\n"
              "Serial connection established.\n"
              "Serial input specified more than once.\n"
              "Listening on port " + p2 + " for a serial connection.\n"
              "Serial connection established.\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.app.is_quiet());
    // The last -k wins: the port and both option texts belong to the second connection. The first
    // pair stays in the table, which makes 2 + 2 = 4 waiting streams.
    EXPECT_EQ(p.app.serial_port, second);
    std::string in = p.text("serial0_in_file"), out = p.text("serial0_out_file");
    EXPECT_TRUE(cl_stream_keys::is_key_text(in.c_str()));
    EXPECT_TRUE(cl_stream_keys::is_key_text(out.c_str()));
    EXPECT_EQ(p.app.stream_keys.waiting(), 4);
    cl_f *o = p.app.stream_keys.take(out.c_str());
    ASSERT_TRUE(o);
    EXPECT_EQ(p.app.stream_keys.take(out.c_str()), nullptr);
    o->set_raw_output(true);
    EXPECT_EQ(o->write("k", 1), 1);
    char c = 0;
    // The byte must come out at client b, which shows that the option's key names the second
    // connection.
    EXPECT_TRUE(wait_for_input(b.from, 2000));
    EXPECT_EQ(read(b.from, &c, 1), 1);
    EXPECT_EQ(c, 'k');
    delete o;
    // The streams nobody took go with the application.
  }

  int busy = free_port();
  int holder = listen_socket(busy);
  ASSERT_EQ(listen_on(holder, 1), 0);
  std::string pb = std::to_string(busy);
  testing::internal::CaptureStderr();
  {
    // The failed -k gives result 4 and ends the parsing, so neither -q nor the file name behind it
    // takes effect.
    app_test::parsed_app p({ "app", "-k", pb.c_str(), "-q", "file.hex" });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.result, 4);
    EXPECT_NE(err.find("bind of port " + pb + ": "), std::string::npos);
    EXPECT_NE(err.find("Error accepting connection on port " + pb + "\n"), std::string::npos);
    // Nothing after it was processed.
    EXPECT_FALSE(p.app.is_quiet());
    EXPECT_EQ(p.app.in_files->count, 0);
    EXPECT_EQ(p.text("serial0_in_file"), "");
  }
  close(holder);
}

}  // namespace
