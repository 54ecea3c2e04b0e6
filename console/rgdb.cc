/*
 * Speaks GDB remote-protocol packets with one peer and answers from constant replies, without
 * consulting the simulator. The listener makes a cl_rgdb for a connection; process_input then lets
 * read_line gather a frame in lbuf, acknowledges it while ack is set, picks a reply by the command
 * letter and sends it through send_packet and write_raw. lbuf survives between calls, so a frame
 * may arrive in pieces.
 */
#include "console/rgdb.h"

#include <cstdio>
#include <string>

#include "console/stream.h"
#include "framework/stream.h"

cl_rgdb_listener::cl_rgdb_listener(int port, cl_app_base *the_app, cl_sim *asim)
  : cl_listen_console(port, the_app), sim(asim)
{
  keeps_alive = -1;
}

cl_console_base *cl_rgdb_listener::new_console(cl_f *new_in, cl_f *new_out)
{
  return new cl_rgdb(new_in, new_out, app, sim);
}

cl_rgdb::cl_rgdb(cl_f *in, cl_f *out, cl_app_base *the_app, cl_sim *asim)
  : cl_console(in, out, the_app), sim(asim), ack(true)
{
}

// No prompt or debug options: the peer speaks packets only.
int cl_rgdb::init()
{
  keeps_alive = -1;
  set_flag(CONS_INTERACTIVE, false);
  set_flag(CONS_NOWELCOME, true);
  set_line_editing(false);
  set_flag(CONS_ECHO, false);
  if (in)
    in->set_echo(nullptr);
  // Frames go out as formatted: the checksum covers exactly these bytes.
  if (out)
    out->set_raw_output(true);
  ack = true;
  return 0;
}

// Returns 1 with a whole frame in lbuf, 0 when the read gives a negative result, which keeps a
// partial frame for the next call, and -1 without an input or at its end. Bytes before a "$" are
// dropped, among them the peer's own "+".
int cl_rgdb::read_line()
{
  if (!in)
    return -1;
  for (;;) {
    int c = 0;
    const int r = in->read(&c, 1);
    if (r < 0)
      return 0;
    if (r == 0)
      return -1;
    if (lbuf.empty()) {
      if (c == '$')
        lbuf += '$';
      continue;
    }
    if (c == 0)
      continue;
    lbuf += char(c);
    // A frame is complete two checksum digits after the "#": in "$?#3f" the "#" is at index 2, so
    // 5 bytes are enough.
    const size_t hash = lbuf.find('#');
    if (hash != std::string::npos && lbuf.size() >= hash + 3)
      return 1;
    // A packet longer than any the peer may send is dropped: wait for
    // the next "$".
    if (lbuf.size() >= size_t(rgdb_packet_size) + 4)
      lbuf.clear();
  }
}

void cl_rgdb::write_raw(const char *text)
{
  printf("%s", text);
  fflush(nullptr);
}

// The checksum is the byte sum modulo 256: "OK" gives 0x4f + 0x4b = 0x9a, so "$OK#9a" is sent. An
// empty payload becomes "$#00", the protocol's answer to an unsupported request.
void cl_rgdb::send_packet(const char *payload)
{
  unsigned sum = 0;
  for (const char *p = payload; *p; p++)
    sum += (unsigned char)*p;
  chars frame("", "$%s#%02x", payload, sum & 0xff);
  write_raw(frame.c_str());
}

// Two hex digits stand for the single 8-bit register of the target description in handle_query.
void cl_rgdb::send_registers() { send_packet("00"); }

void cl_rgdb::handle_query(const std::string &packet)
{
  // Cuts off "$", the command letter and "#" with its two digits: "$qC#b4" has 6 bytes, which
  // leaves 1, the "C".
  std::string q = packet.size() >= 5 ? packet.substr(2, packet.size() - 5) : std::string();
  const size_t end = q.find_first_of(";#:");
  const std::string token = q.substr(0, end);
  if (token == "C")
    send_packet("qC1");
  else if (token == "Attached")
    send_packet("1");
  else if (token == "Supported")
    send_packet("PacketSize=7fff;QStartNoAckMode+;qXfer:features:read+");
  else if (token == "StartNoAckMode") {
    // This request has already had its "+" from process_input; later packets get none.
    ack = false;
    send_packet("OK");
  } else if (token == "Xfer") {
    std::string rest = end == std::string::npos ? std::string() : q.substr(end + 1);
    const size_t a = rest.find_first_of(";#:");
    const std::string object = rest.substr(0, a);
    rest = a == std::string::npos ? std::string() : rest.substr(a + 1);
    const std::string op = rest.substr(0, rest.find_first_of(";#:"));
    if (object == "features" && op == "read")
      send_packet("l<?xml version=\"1.0\"?>\n"
                  "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
                  "<target>\n"
                  "<architecture>Vimtel</architecture>\n"
                  "<feature name=\"Vimtel_feat\">\n"
                  "<reg name=\"r\" bitsize=\"8\" type=\"int8\" regnum=\"0\"/>\n"
                  "</feature>\n"
                  "</target>\n");
  } else
    send_packet("");
}

int cl_rgdb::process_input(cl_cmdset *)
{
  const int r = read_line();
  if (r < 0)
    return 1;
  if (r == 0)
    return 0;
  if (ack)
    write_raw("+");
  const std::string packet = lbuf;
  switch (packet.size() > 1 ? packet[1] : 0) {
  case '?': send_packet("S13"); break;
  case 'H': send_packet("OK"); break;
  case 'q':
  case 'Q': handle_query(packet); break;
  case 'g': send_registers(); break;
  default: send_packet(""); break;
  }
  lbuf.clear();
  return 0;
}
