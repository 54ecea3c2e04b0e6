// The serial connection of the command line: a socat client, the messages,
// the key texts and taking the streams once.
#include <gtest/gtest.h>

#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "console/stream.h"
#include "console/stream_keys.h"
#include "platform/readiness.h"
#include "platform/tests/peers.h"

namespace {

// socat joining a pair of pipes to a TCP client that retries until the
// port listens.
struct socat_client
{
  pid_t pid = -1;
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
    posix_spawn_file_actions_addclose(&fa, a[1]);
    posix_spawn_file_actions_addclose(&fa, b[0]);
    std::string target = "TCP:127.0.0.1:" + std::to_string(port) + ",retry=200,interval=0.02";
    const char *argv[] = { "socat", "-", target.c_str(), nullptr };
    if (posix_spawnp(&pid, "socat", &fa, nullptr, const_cast<char **>(argv), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&fa);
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
  int r = accept_serial_connection(port, true, keys, &in_text, &out_text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Serial input specified more than once.\n"
            "Listening on port " + std::to_string(port) + " for a serial connection.\n"
            "Serial connection established.\n");
  ASSERT_EQ(r, 0);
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
  forged.buffer()[3] = forged[3] == '1' ? '2' : '1';
  for (const char *t : { forged.c_str(), "\0010x0", "0x1", "", "\0010x", "\0010xzz" })
    EXPECT_EQ(keys.take(t), nullptr) << t;
  EXPECT_EQ(keys.take(nullptr), nullptr);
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
  char buf[8] = {};
  ASSERT_TRUE(wait_for_input(client.from, 2000));
  size_t got = 0;
  while (got < 4 && wait_for_input(client.from, 2000)) {
    ssize_t n = read(client.from, buf + got, 4 - got);
    if (n <= 0)
      break;
    got += size_t(n);
  }
  EXPECT_STREQ(buf, "hi\r\n");
  ASSERT_EQ(write(client.to, "yo", 2), 2);
  std::string text;
  for (int i = 0; i < 200 && text.size() < 2; i++) {
    int c;
    if (!in->input_ready())
      wait_for_input(in->file_id, 10);
    while (in->read_char(&c) == 1)
      text += char(c);
  }
  EXPECT_EQ(text, "yo");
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
    cl_stream_keys keys;
    testing::internal::CaptureStderr();
    ASSERT_EQ(accept_serial_connection(port, false, keys, nullptr, nullptr), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(keys.waiting(), 2);
  }
  // The client sees the connection end: socat exits.
  int status = 0;
  for (int i = 0; i < 200 && waitpid(client.pid, &status, WNOHANG) == 0; i++)
    usleep(10000);
  EXPECT_TRUE(WIFEXITED(status));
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
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  cl_stream_keys keys;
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

}  // namespace
