// The stream object: construction, opening, closing, names and output.
#include "framework/stream.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "framework/loaders.h"
#include "platform/descriptors.h"
#include "platform/sockets.h"

// Puts a stream on a descriptor, takes it off again and writes to it. A descriptor comes from
// init, which listens on a port or opens a name, or is adopted through use_fd, use_file and their
// own_ forms; the own flag records whether closing may close it. Adoption and the open_name calls
// close the old descriptor first, through drop_descriptor, which also wipes the name, mode and
// pending input. Formatted output runs from printf through vprintf and write_str to write, where
// sockets get their line ends translated.
cl_f::cl_f()
  : file_id(-1), terminal(false), type(F_UNKNOWN), own(false), server_port(-1), handle(-1),
    line_editing(false), echo_to(nullptr), echo_from(nullptr), at_end(0), line_len(0), cursor(0),
    seq_len(0), last_ln(0), ring_last(0), ring_read(0), ring_write(0),
    history(new cl_history("history")), telnet(false), escape(false), raw_output(false),
    owned_file(nullptr)
{
  line[0] = 0;
  seq[0] = 0;
  network_startup();
}

cl_f::cl_f(const char *fname, const char *fmode) : cl_f()
{
  if (fname)
    file_name = fname;
  if (fmode)
    file_mode = fmode;
}

cl_f::~cl_f()
{
  // Both echo links are cut so that no partner keeps a pointer to this object. Virtual calls from
  // a destructor reach cl_f's own versions, so a derived class that needs its restore_attributes
  // on closing has to close the stream in its own destructor.
  if (echo_from)
    echo_from->set_echo(nullptr);
  set_echo(nullptr);
  close();
  delete history;
}

int cl_f::init()
{
  if (server_port > 0) {
    int fd = listen_socket(server_port);
    if (fd <= 0) {
      file_id = -1;
      own = false;
      return -1;
    }
    listen_on(fd, 50);
    file_id = fd;
    own = true;
    terminal = false;
    descriptor_changed();
    return file_id;
  }
  // Without a name nothing is opened: a descriptor adopted earlier stays, and a fresh stream
  // returns -1.
  if (file_name.empty())
    return file_id;
  if (file_mode.empty())
    file_mode = "r+";
  int fd = open_descriptor(file_name.c_str(), file_mode.c_str());
  if (fd < 0) {
    file_id = -1;
    own = false;
    return -1;
  }
  file_id = fd;
  own = true;
  terminal = descriptor_is_terminal(fd);
  save_attributes();
  descriptor_changed();
  return file_id;
}

cl_f *cl_f::copy_of(chars mode)
{
  cl_f *f = open_file_io("", mode.c_str());
  // The copy does not own the descriptor, so closing the copy leaves it open, while closing an
  // owning original ends it for both.
  if (f)
    f->use_fd(file_id, mode.c_str());
  return f;
}

int cl_f::open_name(const char *fname)
{
  // Closing empties file_name and file_mode, so the new name is set afterwards, and init then
  // falls back to mode r+.
  close();
  if (fname)
    file_name = fname;
  return init();
}

int cl_f::open_name_mode(const char *fname, const char *fmode)
{
  close();
  if (fmode)
    file_mode = fmode;
  if (fname)
    file_name = fname;
  return init();
}

int cl_f::use_fd(int fd, const char *fmode)
{
  close();
  file_mode = (fmode && *fmode) ? fmode : "r+";
  own = false;
  if (fd >= 0) {
    file_id = fd;
    terminal = descriptor_is_terminal(fd);
    descriptor_changed();
  }
  return file_id;
}

int cl_f::own_fd(int fd, const char *fmode)
{
  use_fd(fd, fmode);
  own = file_id >= 0;
  return file_id;
}

int cl_f::use_file(FILE *f, const char *fmode)
{
  close();
  if (!f)
    return -1;
  file_mode = fmode ? fmode : "";
  int fd = fileno(f);
  if (fd < 0)
    return -1;
  file_id = fd;
  terminal = descriptor_is_terminal(fd);
  own = false;
  descriptor_changed();
  return file_id;
}

int cl_f::own_file(FILE *f, const char *fmode)
{
  if (use_file(f, fmode) >= 0) {
    own = true;
    // Keeping the FILE makes drop_descriptor use fclose, which closes the descriptor too.
    owned_file = f;
  }
  return file_id;
}

// The descriptor leaves the stream: its terminal is put back, and only the
// owner closes it.
void cl_f::drop_descriptor(bool close_it)
{
  if (file_id >= 0) {
    // The settings go back while the descriptor is still open.
    restore_attributes();
    if (close_it && own) {
      if (type == F_SOCKET)
        shutdown_socket(file_id);
      if (owned_file)
        fclose(owned_file);
      else
        close_descriptor(file_id);
    }
  }
  owned_file = nullptr;
  file_id = -1;
  own = false;
  file_name = "";
  file_mode = "";
  at_end = 0;
  ring_read = ring_write = ring_last = 0;
  descriptor_changed();
}

int cl_f::close()
{
  drop_descriptor(true);
  return 0;
}

int cl_f::reset_stream()
{
  // Leaves the descriptor open even if this stream owned it, but still drops unread input.
  drop_descriptor(false);
  return 0;
}

bool cl_f::opened() { return file_id >= 0; }

const char *cl_f::get_file_name() { return file_name.c_str(); }

cl_f *cl_f::get_echo() { return echo_to; }

bool cl_f::has_suffix(chars suffix)
{
  if (file_name.empty() || suffix.empty())
    return false;
  chars name(file_name);
  for (char *p : { name.buffer(), suffix.buffer() })
    for (; p && *p; p++)
      *p = char(tolower((unsigned char)*p));
  // With ".hex", "PROG.HEX" matches at 4 and 4 + 4 is its length 8; "a.hex.hex" matches at 1, ends
  // at 5 instead of 9, and is refused.
  const char *found = strstr(name.c_str(), suffix.c_str());
  return found && found + suffix.len() == name.c_str() + name.len();
}

bool cl_f::is_ihex() { return has_suffix(".ihx") || has_suffix(".hex") || has_suffix(".ihex"); }
bool cl_f::is_asc() { return has_suffix(".asc"); }
bool cl_f::is_p2h() { return has_suffix(".p2h"); }
bool cl_f::is_omf() { return has_suffix(".omf"); }
bool cl_f::is_cdb() { return has_suffix(".cdb"); }
bool cl_f::is_s19() { return has_suffix(".s19"); }
bool cl_f::is_map() { return has_suffix(".map"); }

// ------------------------------------------------------------------ output

int cl_f::write(const char *buf, int count)
{
  if (file_id < 0)
    return -1;
  if (count <= 0 || !buf)
    return 0;
  if (type != F_SOCKET)
    return int(write_descriptor(file_id, buf, size_t(count)));
  if (raw_output)
    return send_socket(file_id, buf, size_t(count)) == count ? count : -1;
  // A command console's socket: each CR and each LF goes out as CR LF.
  std::string out;
  out.reserve(size_t(count) + 16);
  for (int i = 0; i < count; i++) {
    if (buf[i] == '\r' || buf[i] == '\n')
      out += "\r\n";
    else
      out += buf[i];
  }
  // Success is reported in the caller's bytes, not the expanded ones: "a\n" sends three bytes and
  // returns 2. A partial send counts as failure.
  return send_socket(file_id, out.data(), out.size()) == ssize_t(out.size()) ? count : -1;
}

int cl_f::write_str(const char *text)
{
  if (!text || !*text)
    return 0;
  return write(text, int(strlen(text)));
}

int cl_f::vprintf(const char *format, va_list ap)
{
  char *text = alloc_vprintf(format, ap);
  if (!text)
    return 0;
  int n = write_str(text);
  free(text);
  return n;
}

int cl_f::printf(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  int n = vprintf(format, ap);
  va_end(ap);
  return n;
}

void cl_f::set_raw_output(bool on) { raw_output = on; }
bool cl_f::get_raw_output() { return raw_output; }
