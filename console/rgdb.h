// The remote-debugger console: a connection on the -d port that frames,
// acknowledges and answers GDB remote-protocol packets with fixed replies.
#ifndef CONSOLE_RGDB_H
#define CONSOLE_RGDB_H

#include "console/console.h"

class cl_sim;

// The longest payload a packet may carry (advertised as PacketSize).
const int rgdb_packet_size = 0x7fff;

class cl_rgdb_listener : public cl_listen_console
{
public:
  cl_rgdb_listener(int port, cl_app_base *the_app, cl_sim *asim);
  cl_console_base *new_console(cl_f *new_in, cl_f *new_out) override;

  cl_sim *sim;
};

class cl_rgdb : public cl_console
{
public:
  cl_rgdb(cl_f *in, cl_f *out, cl_app_base *the_app, cl_sim *asim);

  int init() override;
  int read_line() override;
  int process_input(cl_cmdset *cmdset) override;
  virtual void handle_query(const std::string &packet);
  virtual void send_registers();
  virtual void send_packet(const char *payload);
  virtual void send_packet(const chars &payload) { send_packet(payload.c_str()); }
  virtual void write_raw(const char *text);

  cl_sim *sim;
  bool ack;
};

#endif
