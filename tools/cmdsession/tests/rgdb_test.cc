// The remote-debugger port (-d): packets over a raw socket, byte for byte,
// and a real GDB client.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/rgdb.h"
#include "console/stream.h"
#include "tools/cmdsession/tests/tcp_peer.h"

namespace {

// Checks the debugger port at three levels: raw packets over a socket, the console class reading
// from a pipe, and a GDB client whose log is searched. The socket tests pass through exchange,
// which sends all bytes with send_all and then reads up to the expected reply. Expected frames are
// written out or built by frame.
void send_all(int fd, const std::string &s)
{
  // write may take only part of a long text, such as the 1 MB packet, so the rest is sent from
  // where it stopped.
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    ASSERT_GT(n, 0);
    done += size_t(n);
  }
}

// What arrives within a moment after the bytes are sent.
std::string exchange(int fd, const std::string &bytes, const std::string &until)
{
  send_all(fd, bytes);
  std::string all;
  if (until.empty()) {
    // Nothing is expected: wait a little for anything that comes anyway.
    struct pollfd p = { fd, POLLIN, 0 };
    if (poll(&p, 1, 300) > 0) {
      char buf[512];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0)
        all.append(buf, size_t(n));
    }
    return all;
  }
  return read_until(fd, until, &all);
}

// The leading l is the protocol's mark for the last piece: the whole description fits in the
// 0x1000 bytes that the packet asks for.
const std::string target_xml =
  "l<?xml version=\"1.0\"?>\n"
  "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
  "<target>\n"
  "<architecture>Vimtel</architecture>\n"
  "<feature name=\"Vimtel_feat\">\n"
  "<reg name=\"r\" bitsize=\"8\" type=\"int8\" regnum=\"0\"/>\n"
  "</feature>\n"
  "</target>\n";

// The checksum is the byte sum modulo 256 in two hex digits: OK gives 0x4f + 0x4b = 0x9a, so the
// frame is $OK#9a. Nothing is escaped, so the payload must not contain $, # or }.
std::string frame(const std::string &payload)
{
  unsigned sum = 0;
  for (unsigned char c : payload)
    sum += c;
  char tail[8];
  snprintf(tail, sizeof tail, "#%02x", sum & 0xff);
  return "$" + payload + tail;
}

TEST(RemoteDebugger, PacketsByteForByte)
{
  const int port = free_port();
  running_session s({ "-d", std::to_string(port) });
  int fd = connect_retrying(port);
  ASSERT_GE(fd, 0);
  struct packet_case
  {
    std::string sent, reply;
  };
  // The cases run in this order on one connection. The + before each reply is the acknowledgement,
  // and +$#00 is the empty reply, which tells the client that a request is not supported.
  const packet_case cases[] = {
    { "$?#3f", "+$S13#b7" },
    { "$qSupported:multiprocess+;swbreak+#1b", "+$PacketSize=7fff;QStartNoAckMode+;qXfer:features:read+#8a" },
    { "$qC#b4", "+$qC1#e5" },
    { "$qAttached#8f", "+$1#31" },
    { "$Hg0#df", "+$OK#9a" },
    { "$m0,4#fd", "+$#00" },
    { "$g#67", "+$00#60" },
    { "$qXfer:features:read:target.xml:0,1000#0c", "+" + frame(target_xml) },
    { "$qXfer:libraries:read::0,1000#64", "+" },
    { "$?#00", "+$S13#b7" },                    // the checksum is not checked
    { "+\x03$?#3f", "+$S13#b7" },              // bytes between packets are ignored
    { "$qTStatus#49", "+$#00" },
  };
  for (const packet_case &c : cases)
    EXPECT_EQ(exchange(fd, c.sent, c.reply), c.reply) << c.sent;
  EXPECT_EQ(frame(target_xml).find('\r'), std::string::npos);
  // 1 MB after "$" without "#" is dropped; the next packet is served.
  EXPECT_EQ(exchange(fd, "$" + std::string(1 << 20, 'a') + "$?#3f", "+$S13#b7"), "+$S13#b7");
  // The switching packet is itself still acknowledged; from the next one on, the reply comes
  // without +.
  EXPECT_EQ(exchange(fd, "$QStartNoAckMode#b0", "+$OK#9a"), "+$OK#9a");
  EXPECT_EQ(exchange(fd, "$?#3f", "$S13#b7"), "$S13#b7");
  close(fd);
  // The listener stays for the next connection.
  fd = connect_retrying(port);
  ASSERT_GE(fd, 0);
  // The + is back: the no-acknowledge mode ended with the connection that asked for it.
  EXPECT_EQ(exchange(fd, "$?#3f", "+$S13#b7"), "+$S13#b7");
  close(fd);
}

// The line buffer never grows past one largest frame.
TEST(RemoteDebugger, LineBufferStaysWithinThePacketSize)
{
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  struct probe : cl_rgdb
  {
    using cl_rgdb::cl_rgdb;
    size_t length() const { return line().size(); }
  };
  probe con(new_fd_io(p[0], "r"), new_fd_io(open("/dev/null", O_WRONLY), "w"), nullptr, nullptr);
  con.init();
  // A # never comes, so no packet is ever complete: 256 chunks of 4097 bytes put about 1 MB
  // through the reader.
  std::string chunk = "$" + std::string(4096, 'a');
  size_t longest = 0;
  for (int i = 0; i < 256; i++) {
    ASSERT_EQ(write(p[1], chunk.data(), chunk.size()), ssize_t(chunk.size()));
    // Draining after each chunk keeps the pipe from filling, which would block the write above,
    // since reader and writer are the same thread.
    while (con.read_line() == 0 && con.has_input()) {
    }
    longest = std::max(longest, con.length());
  }
  // The four extra characters are the $, the # and the two checksum digits around a payload.
  EXPECT_LT(longest, size_t(rgdb_packet_size) + 4);
  close(p[1]);
}

TEST(RemoteDebugger, RealGdbReadsTheTargetDescription)
{
  for (bool ack : { true, false }) {
    SCOPED_TRACE(ack ? "acknowledge mode" : "no-ack mode");
    const int port = free_port();
    running_session s({ "-d", std::to_string(port) });
    const int probe_fd = connect_retrying(port);   // up; that connection just ends
    ASSERT_GE(probe_fd, 0);
    close(probe_fd);
    const std::string log = run_gdb(port, ack);
    EXPECT_NE(log.find("PacketSize=7fff;QStartNoAckMode+;qXfer:features:read+"), std::string::npos) << log;
    // The log shows a line end inside a packet as a backslash and an n, hence the doubled
    // backslash here.
    EXPECT_NE(log.find("<architecture>Vimtel</architecture>\\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\\r\\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Vimtel"), std::string::npos);
    EXPECT_NE(log.find("architecture \"Vimtel\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Bad checksum"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ignoring packet error"), std::string::npos) << log;
    // This complaint is expected: the g reply is the single byte 00, and GDB reports that the
    // packet ends inside its register 0.
    EXPECT_NE(log.find("Truncated register 0 in remote 'g' packet"), std::string::npos) << log;
  }
}

}  // namespace
