// The serial-port element on a small controller: its configuration cells,
// new-line delivery, the bit-time counter and the streams handed over by
// the application's keys.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "console/app.h"
#include "console/commander.h"
#include "console/serial.h"
#include "console/stream.h"
#include "framework/tests/toy_uc.h"
#include "framework/vars.h"
#include "platform/tests/peers.h"

namespace {

class SerialTest : public ::testing::Test
{
protected:
  SerialTest()
  {
    current_application = &app;
    app.make_options();
    // The displays live in the commander.
    app.commander = new cl_commander(&app, nullptr);
    uc.init();
  }
  ~SerialTest() override
  {
    for (cl_serial_hw *h : made)
      delete h;
    current_application = nullptr;
  }
  cl_serial_hw *element(int nr = 0)
  {
    cl_serial_hw *h = new cl_serial_hw(&uc, 4, nr, "uart");
    h->init();
    made.push_back(h);
    return h;
  }
  cl_app app;
  toy::controller uc{ nullptr };
  std::vector<cl_serial_hw *> made;
};

TEST_F(SerialTest, CellsAfterInitialisationAndTheirVariables)
{
  cl_serial_hw *h = element();
  const t_mem values[8] = { 1, 0, 24, 0, 0, 0, 1, 10 };
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(h->cfg_get(t_addr(i)), values[i]) << "cell " << i;
  for (const char *v : { "uart0_on", "uart0_check_often", "uart0_esc_char", "uart0_received_char",
                         "uart0_flowctrl", "uart0_able_receive", "uart0_nl" })
    EXPECT_NE(uc.vars->find(v), nullptr) << v;
  EXPECT_STREQ(h->cfg_help(3), "Not used");
  EXPECT_STREQ(h->cfg_help(9), "Not used");
  ASSERT_NE(h->display(), nullptr);
  EXPECT_STREQ(h->display()->get_name(), "uart[0]");
  EXPECT_EQ(h->display()->input(), nullptr);
}

TEST_F(SerialTest, CellWritesThroughTheirHooks)
{
  struct row
  {
    int cell;
    t_mem written, stored;
  };
  const row rows[] = {
    { 2, 'x', 24 }, { 2, 'X', 24 }, { 2, 0x1234567, 0x234567 }, { 2, 3, 3 }, { 2, 'a', 1 },
    { 1, 5, 1 }, { 1, 0, 0 }, { 7, 0x1230A0D, 0x230A0D }, { 3, 0xFFFFFFFF, 0xFFFFFFFF },
  };
  cl_serial_hw *h = element();
  for (const row &r : rows) {
    h->cfg_put(t_addr(r.cell), r.written);
    EXPECT_EQ(h->cfg_get(t_addr(r.cell)), r.stored) << "cell " << r.cell << " written " << r.written;
  }
}

// One typed character and what the receiver gets call by call.
TEST_F(SerialTest, NewLineDelivery)
{
  struct row
  {
    t_mem nl;
    uint8_t typed;
    std::vector<int> deliveries;   // each call's byte; the last call gives none
    int skip_after;
  };
  const row rows[] = {
    { 0, 13, { 13 }, 0 },
    { 10, 13, { 10 }, 10 },
    { 10, 10, { 10 }, 13 },
    { 10, 'A', { 'A' }, 0 },
    { 0x0A0D, 10, { 13, 10 }, 13 },
    { 0x0A0D, 13, { 13, 10 }, 10 },
    { 0x0D0A0D, 13, { 13, 10, 13 }, 10 },
  };
  cl_serial_hw *h = element();
  for (const row &r : rows) {
    h->reset();
    h->cfg_set(7, r.nl);
    h->input_char = r.typed;
    h->input_pending = true;
    std::vector<int> got;
    uint8_t c = 0;
    for (int n = 0; n < 5 && h->fetch_received(&c); n++) {
      got.push_back(c);
      if (n + 1 < int(r.deliveries.size())) {
        EXPECT_TRUE(h->input_pending) << "nl " << r.nl << " after call " << n;
      }
    }
    EXPECT_EQ(got, r.deliveries) << "nl " << r.nl << " typed " << int(r.typed);
    EXPECT_FALSE(h->input_pending);
    EXPECT_EQ(h->skip_char, r.skip_after) << "nl " << r.nl << " typed " << int(r.typed);
  }
  uint8_t untouched = 0x77;
  EXPECT_FALSE(h->fetch_received(&untouched));
  EXPECT_EQ(untouched, 0x77);
}

// The dropped partner: after a 13 delivered as 10, the 10s that follow
// from the host are not taken; the next other character is.
TEST_F(SerialTest, PartnerOfATranslatedNewLineIsDropped)
{
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  cl_serial_hw *h = element();
  h->new_i(new_fd_io(sv[0], "r"));
  h->cfg_put(2, 0);
  ASSERT_EQ(write(sv[1], "\r\n\nB", 4), 4);
  std::string got;
  for (int n = 0; n < 200 && got.size() < 2; n++) {
    if (h->display()->has_input())
      h->proc_input();
    uint8_t c;
    if (h->fetch_received(&c))
      got += char(c);
  }
  EXPECT_EQ(got, "\nB");
  h->new_i(nullptr);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(SerialTest, BitTimeCounter)
{
  cl_serial_hw *h = element();
  h->ticks_per_bit = 16;
  h->transmitter_enabled = h->receiver_enabled = true;
  h->frame_bits = 10;
  const bool expected[] = { false, true, false, true, true, false };
  const int remainder[] = { 10, 4, 14, 8, 2, 12 };
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(h->count_bit_time(10), expected[i]) << "call " << i;
    EXPECT_EQ(h->tick_count, remainder[i]) << "call " << i;
  }
  EXPECT_EQ(h->send_bits, 3);
  EXPECT_EQ(h->receive_bits, 3);
  h->send_bits = 10;
  h->count_bit_time(16);
  EXPECT_EQ(h->send_bits, 10) << "never past a frame";
}

// A key the application issued gives its stream once; a forged text, a
// used key and a key of the right form but never issued give none.
TEST_F(SerialTest, HandedOverStreamsByKey)
{
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  cl_f *in = new_fd_io(sv[0], "r");
  const chars key = app.stream_keys.issue(in);
  char forged[40];
  snprintf(forged, sizeof forged, "\001" "0x%llx", (unsigned long long)(uintptr_t)in);
  struct row
  {
    const char *text;
    bool gives;
  };
  const row rows[] = {
    { forged, false }, { "\001" "0x1", false }, { "\001" "zz", false }, { key.c_str(), true },
    { key.c_str(), false },
  };
  for (const row &r : rows) {
    app.set_option_text("serial0_in_file", r.text);
    cl_serial_hw *h = element(0);
    EXPECT_EQ(h->display()->input() != nullptr, r.gives) << (r.gives ? "key" : "no key");
    if (r.gives) {
      EXPECT_EQ(h->display()->input(), in);
    }
  }
  EXPECT_EQ(app.stream_keys.waiting(), 0);
  close(sv[1]);
}

// A disk file as output gets no telnet handling and no terminal reset; a
// socket gets telnet handling unless the line is raw.
TEST_F(SerialTest, OutputStreamHandlingByType)
{
  char path[] = "/tmp/serial_out_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  cl_serial_hw *h = element();
  h->new_o(new_file_io(path, "w"));
  EXPECT_FALSE(h->display()->output()->get_telnet());
  h->new_o(nullptr);
  FILE *f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), EOF) << "nothing written: no terminal reset";
  fclose(f);
  unlink(path);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  h->new_o(new_fd_io(sv[0], "w"));
  EXPECT_TRUE(h->display()->output()->get_telnet());
  EXPECT_FALSE(h->display()->output()->get_raw_output());
  h->new_o(nullptr);
  close(sv[0]);
  close(sv[1]);
}

// On a terminal the escape character opens the menu and a second byte
// waits in the stream only in stream mode; with escape character 0 the
// terminal is read like a file, flow control included.
TEST_F(SerialTest, EscapeCharacterZeroReadsATerminalLikeAFile)
{
  pty_pair pty;
  ASSERT_TRUE(pty.ok()) << "socat";
  const int far = open(pty.far_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(far, 0);
  cl_serial_hw *h = element();
  h->new_i(new_file_io(pty.near_path.c_str(), "r"));
  ASSERT_TRUE(h->display()->input()->terminal);
  // Reads one code once the stream has one.
  auto step = [&] {
    for (int i = 0; i < 500 && !h->display()->has_input(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    h->proc_input();
  };
  ASSERT_EQ(write(far, "\x18", 1), 1);
  step();
  EXPECT_EQ(h->menu_mode, 'm');
  EXPECT_FALSE(h->input_pending);
  ASSERT_EQ(write(far, "e", 1), 1);
  step();
  EXPECT_EQ(h->menu_mode, 0);

  h->cfg_put(2, 0);
  h->cfg_put(5, 1);
  ASSERT_EQ(write(far, "\x18" "B", 2), 2);
  step();
  EXPECT_EQ(h->menu_mode, 0);
  ASSERT_TRUE(h->input_pending);
  EXPECT_EQ(h->input_char, 0x18);
  uint8_t c = 0;
  ASSERT_TRUE(h->fetch_received(&c));
  EXPECT_EQ(h->cfg_get(6), 0u);
  h->proc_input();
  EXPECT_FALSE(h->input_pending) << "held by flow control";
  h->cfg_put(6, 1);
  h->proc_input();
  EXPECT_TRUE(h->input_pending);
  EXPECT_EQ(h->input_char, 'B');
  h->new_i(nullptr);
  close(far);
}

// On a terminal a second byte typed while one is pending is lost, with a
// message on standard error.
TEST_F(SerialTest, SecondTypedByteWhilePendingIsLost)
{
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  cl_serial_hw *h = element();
  h->new_i(new_fd_io(sv[0], "r"));
  ASSERT_TRUE(h->display()->input()->terminal);
  ASSERT_EQ(write(sv[1], "ab", 2), 2);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200 && h->display()->has_input(); i++)
    h->proc_input();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "uart[0] Character 97 queued for RX, skip 98\n");
  EXPECT_TRUE(h->input_pending);
  EXPECT_EQ(h->input_char, 'a');
  h->new_i(nullptr);
  close(sv[0]);
  close(sv[1]);
}

// A listener keeps the line feed of its name; the element's destruction
// deletes its listeners (one referred to twice once) and its display
// through the commander.
TEST_F(SerialTest, ListenersGoWithTheElement)
{
  cl_commander_base *c = app.commander;
  const int before = c->cons->count;
  cl_serial_hw *h = new cl_serial_hw(&uc, 4, 0, "uart");
  h->init();
  cl_serial_listener *l = h->make_listener(free_port(), cl_serial_listener::port);
  ASSERT_NE(l, nullptr);
  h->port_listener = h->iport_listener = l;
  h->oport_listener = h->make_listener(free_port(), cl_serial_listener::oport);
  EXPECT_STREQ(l->get_name(), "serial_listener_uart_0\n");
  EXPECT_FALSE(l->counted());
  EXPECT_EQ(c->cons->count, before + 3);
  delete h;
  EXPECT_EQ(c->cons->count, before);
}

}  // namespace
