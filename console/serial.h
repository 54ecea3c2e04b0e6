// The serial-port element: one simulated serial line joined to the host's
// files, terminals and TCP peers, with the state a UART model needs to
// exchange characters (pending input, new-line translation, flow control,
// bit-time counter); its terminal display with the control menu; and the
// listeners that hand TCP connections to it.
#ifndef CONSOLE_SERIAL_H
#define CONSOLE_SERIAL_H

#include <cstdint>

#include "console/console.h"
#include "console/hw_io.h"
#include "framework/hw.h"

class cl_optref;
class cl_serial_hw;

// The terminal display of a serial element: holds the element's host
// streams and hands the input to the element. It has input as an ordinary
// console has.
class cl_serial_io : public cl_hw_io
{
public:
  using cl_hw_io::cl_hw_io;
  bool has_input() override { return cl_console::has_input(); }
};

// A listening console on a loopback port whose connections go to the
// element: kind 0 both directions, 1 input only, 2 output only.
class cl_serial_listener : public cl_listen_console
{
public:
  enum { port = 0, iport = 1, oport = 2 };
  cl_serial_listener(int aport, cl_app_base *the_app, cl_serial_hw *the_hw, int akind);
  ~cl_serial_listener() override;
  int init() override;
  int process_input(cl_cmdset *cmdset) override;
  bool counted() override { return false; }
  void print_prompt() override {}

  int kind;
  cl_serial_hw *hw;
};

class cl_serial_hw : public cl_hw
{
public:
  cl_serial_hw(cl_uc *auc, int aid, int anumber, const char *aname);
  ~cl_serial_hw() override;

  int init() override;
  int cfg_size() override { return 8; }
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override;
  const char *cfg_help(t_addr index) override;
  bool set_cmd(cl_cmdline *cmdline, cl_console_base *con) override;
  void print_set_help(cl_console_base *con) override;
  void reset() override;

  // The display: a console of the serial kind.
  void make_io() override;
  void new_io(cl_f *fin, cl_f *fout) override;
  void new_i(cl_f *fin) override;
  void new_o(cl_f *fout) override;
  int proc_input() override;
  void update_display(bool) override {}
  void draw_status(bool) override {}
  void draw_frame() override {}

  virtual void map_registers(cl_address_space *space, t_addr addr);
  virtual int register_count() { return 1; }
  virtual bool is_newline(int c) { return c == 10 || c == 13; }
  virtual int newline_partner(int c) { return c == 10 ? 13 : (c == 13 ? 10 : c); }
  virtual bool fetch_received(uint8_t *out);
  virtual void apply_terminal_mode();
  virtual void close_input_listeners();
  virtual void close_output_listeners();
  virtual void print_control_menu();
  virtual int read_terminal_input(cl_f *fin);
  virtual int handle_menu_key(cl_f *fin);
  virtual bool count_bit_time(int ticks);

  // The listener of the kind on the port, initialised and added to the
  // commander; null without a commander.
  cl_serial_listener *make_listener(int aport, int akind);
  // The stream a file-option text names: a key issued by the application,
  // or a file opened in the mode; null for an empty text or a key that
  // yields nothing.
  cl_f *stream_of_text(const char *text, const char *mode);
  // Forgets a listener that the commander deleted by itself.
  void listener_gone(cl_serial_listener *l);
  cl_console_base *display() { return io; }

  cl_optref *in_file_ref = nullptr;
  cl_optref *out_file_ref = nullptr;
  cl_optref *ifirst_ref = nullptr;
  cl_optref *raw_ref = nullptr;
  cl_optref *port_ref = nullptr;
  cl_optref *iport_ref = nullptr;
  cl_optref *oport_ref = nullptr;
  cl_serial_listener *port_listener = nullptr;
  cl_serial_listener *iport_listener = nullptr;
  cl_serial_listener *oport_listener = nullptr;
  uint8_t input_char = 0;
  bool input_pending = false;
  uint8_t menu_mode = 0;
  bool raw = false;
  bool nl_active = false;
  int nl_index = 0;
  int skip_char = 0;
  uint8_t rdr = 0, tsr = 0, tdr = 0;
  bool transmitting = false, receiving = false, tdr_full = false;
  int receive_bits = 0, send_bits = 0;
  uint8_t frame_bits = 10;
  bool receiver_enabled = false, transmitter_enabled = false;
  int ticks_per_bit = 1;
  int tick_count = 0;
  cl_memory_cell *register_cells[8] = {};
  cl_address_space *register_space = nullptr;
  t_addr register_base = 0;

protected:
  // The element name of the set-command help lines.
  virtual const char *set_help_name() { return get_name_or(get_hw_name()); }
  cl_optref *option_ref(const char *format);
  void close_listeners(cl_serial_listener **other);
  bool registers_mapped();
};

#endif
