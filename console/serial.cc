/*
 * Joins a simulated UART to host files, terminals and TCP listeners. init reads the element's
 * options, opens the streams, hands them to the display and publishes the configuration cells as
 * variables; set_cmd changes the same connections later. A received character waits in input_char
 * while input_pending is set, until fetch_received delivers it, possibly as several new-line
 * bytes. The commander deletes the listeners, so the element keeps plain pointers to them that
 * must be cleared when one goes.
 */
#include "console/serial.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/app.h"
#include "console/cmdline.h"
#include "console/stream.h"
#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/memory.h"
#include "framework/options.h"
#include "framework/uc.h"
#include "framework/vars.h"

namespace {

cl_commander_base *the_commander()
{
  return current_application ? current_application->get_commander() : nullptr;
}

const char *const cfg_helps[8] = {
  "Turn ticking of UART on/off (bool, RW)",
  "Check input file at every cycle (bool, RW)",
  "Escape char on display (int, RW)",
  "Not used",
  "Received char written by simulator (int, R)",
  "Flow-control simulation on/off (bool, RW)",
  "UART enabled to receive by flow-control (bool, RW)",
  "Characters to send as new line (int, RW)",
};

// Suffixes of the cells' variables; cell 3 has none.
const char *const cfg_suffixes[8] = { "on", "check_often", "esc_char", nullptr,
                                      "received_char", "flowctrl", "able_receive", "nl" };

}  // namespace

cl_serial_hw::cl_serial_hw(cl_uc *auc, int aid, int anumber, const char *aname)
  : cl_hw(auc, aid, anumber, aname)
{
}

cl_serial_hw::~cl_serial_hw()
{
  // The display goes with the element base.
  close_input_listeners();
  // The listeners must go while the element still exists, since they point back to it.
  close_output_listeners();
  for (cl_optref *r : { in_file_ref, out_file_ref, ifirst_ref, raw_ref, port_ref, iport_ref, oport_ref })
    delete r;
}

// The format takes the element's number, so "serial%d_raw" becomes "serial1_raw" for number 1. The
// caller owns the result; the destructor deletes those that init stores.
cl_optref *cl_serial_hw::option_ref(const char *format)
{
  cl_optref *r = new cl_optref(this);
  chars name("", format, number);
  r->rebind(name.c_str());
  return r;
}

int cl_serial_hw::init()
{
  raw = false;
  cl_hw::init();
  // registers_mapped takes a non-null cell as a sign of a mapping, so all start as null.
  for (cl_memory_cell *&c : register_cells)
    c = nullptr;
  make_io();
  input_pending = false;
  nl_active = false;
  skip_char = 0;
  // A single byte 10 followed by zero bytes: by default a received new line is delivered as one
  // line feed.
  cfg_set(7, 10);
  tdr_full = transmitting = receiving = false;
  nl_index = 0;
  receive_bits = send_bits = 0;
  frame_bits = 10;
  ticks_per_bit = 1;
  tick_count = 0;

  in_file_ref = option_ref("serial%d_in_file");
  out_file_ref = option_ref("serial%d_out_file");
  ifirst_ref = option_ref("serial%d_ifirst");
  raw_ref = option_ref("serial%d_raw");
  if (raw_ref->get_option())
    raw = raw_ref->get_bool();
  port_ref = option_ref("serial%d_port");
  iport_ref = option_ref("serial%d_iport");
  oport_ref = option_ref("serial%d_oport");
  // An unset option or a port of 0 or less leaves the listener null.
  if (port_ref->get_option() && port_ref->get_int() > 0)
    port_listener = make_listener(port_ref->get_int(), cl_serial_listener::port);
  if (iport_ref->get_option() && iport_ref->get_int() > 0)
    iport_listener = make_listener(iport_ref->get_int(), cl_serial_listener::iport);
  if (oport_ref->get_option() && oport_ref->get_int() > 0)
    oport_listener = make_listener(oport_ref->get_int(), cl_serial_listener::oport);

  const char *in_name = in_file_ref->get_option() ? in_file_ref->get_string() : nullptr;
  const char *out_name = out_file_ref->get_option() ? out_file_ref->get_string() : nullptr;
  cl_f *fin = nullptr, *fout = nullptr;
  // The branches differ only in which stream is opened first. Without the option the output comes
  // first. The order can matter for named pipes, where opening one end may wait for the other.
  if (ifirst_ref->get_option() && ifirst_ref->get_bool()) {
    fin = stream_of_text(in_name, "r");
    fout = stream_of_text(out_name, "w");
  } else {
    fout = stream_of_text(out_name, "w");
    fin = stream_of_text(in_name, "r");
  }
  if (fin && !fin->terminal && !raw)
    fprintf(stderr, "Warning: serial input interface connected to a non-terminal file.\n");
  if (fout && !fout->terminal && !raw)
    fprintf(stderr, "Warning: serial output interface connected to a non-terminal file.\n");
  if (io) {
    // From here on the display holds the streams, so the element must not delete them.
    io->replace_io(true, fin, fout);
    if (fout)
      fout->set_raw_output(raw);
  } else {
    // No commander holds a display: nothing takes the streams.
    delete fout;
    delete fin;
  }
  apply_terminal_mode();

  menu_mode = 0;
  cfg_set(0, 1);
  cfg_set(1, 0);
  // 24 is the control code that cfg_write derives from the letter "x": 120 - 96.
  cfg_set(2, 24);
  if (uc && uc->vars)
    for (int i = 0; i < 8; i++) {
      // Cell 3 has no suffix and so gets no variable.
      if (!cfg_suffixes[i])
        continue;
      chars name("", "%s%d_%s", get_hw_name(), number, cfg_suffixes[i]);
      // The element base names cell 0 already.
      if (!uc->vars->find(name.c_str()))
        uc->vars->add_var(name.c_str(), cfg, t_addr(i), cfg_helps[i]);
    }
  cfg_set(6, 1);
  return 0;
}

cl_f *cl_serial_hw::stream_of_text(const char *text, const char *mode)
{
  if (!text || !*text)
    return nullptr;
  // A leading byte 1 marks a stream key. Such a text is never opened as a file, even when no
  // stream comes back for it.
  if (text[0] == 1) {
    // Only a key the application issued, and only once.
    cl_app *a = dynamic_cast<cl_app *>(current_application);
    return a ? a->stream_keys.take(text) : nullptr;
  }
  return new_file_io(text, mode);
}

// A null val is a plain read. Otherwise *val is normalised in place, and the result is what the
// cell holds at that moment.
t_mem cl_serial_hw::cfg_write(cl_memory_cell *cell, int index, t_mem *val)
{
  if (index == 0)
    return cl_hw::cfg_write(cell, index, val);
  if (val) {
    switch (index) {
    case 1: *val = *val ? 1 : 0; break;
    case 2:
      // A letter of either case selects its control code: "X" is lowered to 120 and gives 24. The
      // test against 256 keeps the argument within the range isalpha accepts. Other values are cut
      // to 24 bits.
      if (*val < 256 && isalpha(int(*val)))
        *val = t_mem(tolower(int(*val)) - 96);
      else
        *val &= 0xFFFFFF;
      break;
    // 24 bits hold the up to three new-line bytes that fetch_received unpacks, lowest first.
    case 7: *val &= 0xFFFFFF; break;
    default: break;
    }
  }
  return cell->get();
}

const char *cl_serial_hw::cfg_help(t_addr index)
{
  return index < 8 ? cfg_helps[index] : "Not used";
}

void cl_serial_hw::reset()
{
  // Reception is enabled again and a half-delivered new line is abandoned. input_pending stays, so
  // a waiting new-line character is then translated from its first byte.
  cfg_set(6, 1);
  nl_active = false;
  skip_char = 0;
  nl_index = 0;
}

// Delivers one byte per call and returns false, with *out untouched, when nothing is pending. With
// cell 7 at 0x0A0D a received 10 yields 13 on the first call, while input_pending stays set, and
// 10 on the second, which clears it. A null out still consumes the byte.
bool cl_serial_hw::fetch_received(uint8_t *out)
{
  if (!input_pending)
    return false;
  const t_mem nl = cfg_get(7);
  const uint8_t b[3] = { uint8_t(nl), uint8_t(nl >> 8), uint8_t(nl >> 16) };
  uint8_t c;
  // A zero first byte turns translation off; ordinary characters pass unchanged too.
  if (b[0] == 0 || (!nl_active && !is_newline(input_char))) {
    input_pending = false;
    c = input_char;
  } else {
    int next;
    if (nl_active) {
      c = b[nl_index];
      next = nl_index + 1;
    } else {
      // Notes the other half of a CR/LF pair: 13 for a received 10, and 10 for a 13.
      skip_char = newline_partner(input_char);
      nl_active = true;
      c = b[0];
      next = 1;
    }
    // The sequence ends at a zero byte or after three bytes; only then is the input free for
    // another character.
    if (next >= 3 || b[next] == 0) {
      nl_active = false;
      input_pending = false;
      nl_index = 0;
    } else
      nl_index = next;
  }
  if (out)
    *out = c;
  if (current_application)
    current_application->debug_printf("UART%d received %d,%c\n", number, c, isprint(c) ? c : ' ');
  return true;
}

// Takes at most one bit time per call and carries the rest over: with 12 ticks per bit, a count of
// 10 plus 4 ticks returns true and leaves 2. The bit counters stop at frame_bits and advance only
// while their side is enabled.
bool cl_serial_hw::count_bit_time(int ticks)
{
  tick_count += ticks;
  if (tick_count < ticks_per_bit)
    return false;
  tick_count -= ticks_per_bit;
  if (transmitter_enabled && send_bits < frame_bits)
    send_bits++;
  if (receiver_enabled && receive_bits < frame_bits)
    receive_bits++;
  return true;
}

bool cl_serial_hw::registers_mapped()
{
  for (int i = 0; i < register_count() && i < 8; i++)
    if (register_cells[i])
      return true;
  return false;
}

// Maps, moves or, with a null space, unmaps the registers. A move keeps the element's state; reset
// runs only when nothing was mapped before.
void cl_serial_hw::map_registers(cl_address_space *space, t_addr addr)
{
  const int n = register_count() < 8 ? register_count() : 8;
  const bool mapped = registers_mapped();
  // The values are copied first, because this needs the old space and base, which are overwritten
  // below.
  if (mapped && space && (space != register_space || addr != register_base) && register_space)
    for (int i = 0; i < n; i++)
      space->set(addr + t_addr(i), register_space->get(register_base + t_addr(i)));
  if (mapped)
    for (int i = 0; i < n; i++)
      if (register_cells[i]) {
        detach_cell(register_cells[i]);
        register_cells[i] = nullptr;
      }
  register_base = addr;
  if (!space) {
    register_space = nullptr;
    if (!mapped)
      reset();
    return;
  }
  for (int i = 0; i < n; i++)
    register_cells[i] = register_cell(space, addr + t_addr(i));
  register_space = space;
  if (!mapped)
    reset();
}

void cl_serial_hw::apply_terminal_mode()
{
  cl_f *fin = io ? io->input() : nullptr;
  if (cl_f *fout = io ? io->output() : nullptr)
    fout->set_raw_output(raw);
  if (!fin)
    return;
  // Raw mode switches off telnet handling on the input; the other mode makes it interactive and
  // switches telnet on. Both then flush the line and remove the echo.
  if (raw)
    fin->set_telnet(false);
  else {
    fin->interactive(nullptr);
    fin->set_telnet(true);
  }
  fin->flush_line();
  fin->set_echo(nullptr);
}

cl_serial_listener *cl_serial_hw::make_listener(int aport, int akind)
{
  cl_commander_base *c = the_commander();
  if (!c)
    return nullptr;
  cl_serial_listener *l = new cl_serial_listener(aport, current_application, this, akind);
  // The commander has the listener from here on; deletion goes through close_listeners and
  // delete_console.
  c->add_console(l);
  return l;
}

void cl_serial_hw::listener_gone(cl_serial_listener *l)
{
  // Clearing the pointer keeps close_listeners from deleting the same listener again.
  for (cl_serial_listener **p : { &port_listener, &iport_listener, &oport_listener })
    if (*p == l)
      *p = nullptr;
}

// The port listener and the other one of the direction, each deleted once
// through the commander.
void cl_serial_hw::close_listeners(cl_serial_listener **other)
{
  // Both fields are cleared before any deletion, so a listener_gone call during it finds nothing
  // to clear. Without a commander the listeners are only forgotten.
  cl_serial_listener *p = port_listener, *o = *other;
  port_listener = *other = nullptr;
  cl_commander_base *c = the_commander();
  if (!c)
    return;
  for (cl_serial_listener *l : { p, o == p ? nullptr : o })
    if (l) {
      // Cut the link first, so that the dying listener no longer refers to the element.
      l->hw = nullptr;
      c->delete_console(l);
    }
}

// The port listener serves both directions, so closing either one ends it as well.
void cl_serial_hw::close_input_listeners() { close_listeners(&iport_listener); }

void cl_serial_hw::close_output_listeners() { close_listeners(&oport_listener); }

bool cl_serial_hw::set_cmd(cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline)
    return false;
  if (cmdline->syntax_match(uc, "sn")) {
    const char *word = cmdline->param(0)->converted.string.text;
    const int n = int(cmdline->param(1)->converted.number);
    // A number of 0 or less closes the old listeners and opens none.
    const bool can_listen = n > 0 && the_commander();
    if (!word)
      return false;
    if (strcmp(word, "port") == 0) {
      // The old listeners go first, which lets the new one use the same port number.
      close_input_listeners();
      close_output_listeners();
      if (can_listen)
        port_listener = make_listener(n, cl_serial_listener::port);
    } else if (strcmp(word, "iport") == 0) {
      close_input_listeners();
      if (can_listen)
        iport_listener = make_listener(n, cl_serial_listener::iport);
    } else if (strcmp(word, "oport") == 0) {
      close_output_listeners();
      if (can_listen)
        oport_listener = make_listener(n, cl_serial_listener::oport);
    } else if (strcmp(word, "raw") == 0) {
      raw = n != 0;
      apply_terminal_mode();
    } else
      return false;
    return true;
  }
  const bool with_text = cmdline->syntax_match(uc, "ss");
  if (with_text || cmdline->syntax_match(uc, "s")) {
    const char *word = cmdline->param(0)->converted.string.text;
    const char *s = with_text ? cmdline->param(1)->converted.string.text : nullptr;
    if (!word || (strcmp(word, "file") != 0 && strcmp(word, "in") != 0 && strcmp(word, "out") != 0))
      return false;
    // An empty or absent file name is accepted and changes nothing.
    if (!s || !*s)
      return true;
    if (strcmp(word, "file") == 0)
      new_io(new_file_io(s, "r"), new_file_io(s, "w"));
    else if (strcmp(word, "in") == 0) {
      cl_f *f = new_file_io(s, "r");
      // The new input replaces the current one only if the file opened; a failure leaves the
      // connection as it was.
      if (f->opened())
        new_i(f);
      else {
        delete f;
        if (con)
          con->color_printf("error", "Error opening file \"%s\"\n", s);
      }
    } else
      new_o(new_file_io(s, "w"));
    return true;
  }
  return false;
}

void cl_serial_hw::print_set_help(cl_console_base *con)
{
  if (!con)
    return;
  // These words are the ones set_cmd accepts, so a change there belongs here too.
  const char *n = set_help_name();
  con->printf("set hardware %s[%d] raw   0|1\n", n, number);
  con->printf("set hardware %s[%d] file  \"file\"\n", n, number);
  con->printf("set hardware %s[%d] in    \"file\"\n", n, number);
  con->printf("set hardware %s[%d] out   \"file\"\n", n, number);
  con->printf("set hardware %s[%d] port  nr\n", n, number);
  con->printf("set hardware %s[%d] iport nr\n", n, number);
  con->printf("set hardware %s[%d] oport nr\n", n, number);
}
