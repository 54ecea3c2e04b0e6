// Streams: every byte the framework reads from or writes to a user, a file,
// a pipe, a serial line or a TCP peer passes through a cl_f.
#ifndef FRAMEWORK_STREAM_H
#define FRAMEWORK_STREAM_H

#include <cstdarg>
#include <cstdio>

#include "framework/base.h"
#include "framework/chars.h"

// Stream types.
enum stream_type
{
  F_UNKNOWN = 0,
  F_FILE = 1,
  F_SOCKET = 3,
  F_LISTENER = 4,
  F_PIPE = 5,
  F_CONSOLE = 6,
  F_SERIAL = 7,
};

// Key codes in the input ring (data bytes are 0-255).
enum key_code
{
  KEY_UP = -10,
  KEY_DOWN = -11,
  KEY_LEFT = -12,
  KEY_RIGHT = -13,
  KEY_HOME = -14,
  KEY_END = -15,
  KEY_PGUP = -16,
  KEY_PGDN = -17,
  KEY_DEL = -18,
  KEY_F1 = -19,
  KEY_F5 = -23,
  KEY_F6 = -24,
  KEY_F10 = -28,
  KEY_F11 = -29,
  KEY_F12 = -30,
  KEY_INS = -31,
};

// The lines entered on one stream, oldest first, and the index of the entry
// being recalled.
class cl_history : public cl_ustrings
{
public:
  explicit cl_history(const char *aname);
  ~cl_history() override;

  const char *entry(int index);
  void replace(int index, const char *text);
  // An ended line: the oldest entry goes beyond 1000 entries; a non-empty
  // line is appended and the index moves past the newest entry.
  void line_ended(const char *line);

  int current;
};

class cl_f : public cl_base
{
public:
  static constexpr int ring_size = 1024;
  static constexpr int line_size = 1024;
  static constexpr int sequence_size = 100;

  cl_f();
  cl_f(const char *fname, const char *fmode);
  virtual ~cl_f();

  // Opening and closing.
  int init() override;
  virtual cl_f *copy_of(chars mode);
  virtual int open_name(const char *fname);
  virtual int open_name_mode(const char *fname, const char *fmode);
  virtual int use_fd(int fd, const char *fmode);
  virtual int own_fd(int fd, const char *fmode);
  virtual int use_file(FILE *f, const char *fmode);
  virtual int own_file(FILE *f, const char *fmode);
  virtual int determine_type() = 0;
  virtual void descriptor_changed() {}
  // Only the owner closes the descriptor (shutting a socket down first);
  // any other stream forgets it.
  virtual int close();
  virtual int reset_stream();
  virtual bool opened();
  virtual const char *get_file_name();
  virtual cl_f *get_echo();

  // Whether the file name ends with the suffix, compared without regard to
  // case; the first occurrence of the suffix must end the name.
  virtual bool has_suffix(chars suffix);
  virtual bool is_ihex();
  virtual bool is_asc();
  virtual bool is_p2h();
  virtual bool is_omf();
  virtual bool is_cdb();
  virtual bool is_s19();
  virtual bool is_map();

  // The input ring, the decoders and the line editor.
  virtual int put_input(int code);
  virtual int get_input();
  virtual int input_free();
  virtual int end_sequence(int code);
  virtual int telnet_byte(int byte);
  virtual int escape_byte(int byte);
  virtual int decode_escape();
  virtual int process_char(int byte);
  virtual int fill_input();
  virtual int write_char(char c);
  virtual int write_str_chars(const char *text);

  // Reading.
  virtual bool input_ready();
  virtual int read(int *buf, int n);
  virtual int read_char_wait();
  virtual chars read_line();
  virtual int unget(int code);
  virtual int check_input() = 0;
  virtual int read_chars(int *buf, int n);
  virtual int read_char(int *code);

  // Output.
  virtual bool writable() = 0;
  virtual int write(const char *buf, int count);
  virtual int write_str(const char *text);
  virtual int vprintf(const char *format, va_list ap);
  virtual int printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual bool at_eof();

  // Echo to the partner stream.
  virtual void echo_save_cursor();
  virtual void echo_restore_cursor();
  virtual void echo_cursor_left(int n);
  virtual void echo_cursor_right(int n);
  virtual void echo_write(const char *buf, int count);
  virtual void echo_write_str(const char *text);
  virtual void set_echo_color(chars color);
  virtual chars get_echo_color();

  // Terminal set-up.
  virtual int set_raw() { return 0; }
  virtual int save_attributes() { return 0; }
  virtual int restore_attributes() { return 0; }
  virtual void flush_line();
  virtual void reset_line();
  virtual void poll_console_events() {}
  virtual void set_echo(cl_f *partner);
  virtual int interactive(cl_f *partner);
  virtual bool get_line_editing();
  virtual void set_telnet(bool on);
  virtual void set_escape(bool on);
  virtual bool get_telnet();
  virtual bool get_escape();
  // Raw output: a socket stream sends its bytes as they are instead of
  // turning each CR or LF into CR LF.
  virtual void set_raw_output(bool on);
  virtual bool get_raw_output();

  int input_count() const { return (ring_write - ring_read + ring_size) % ring_size; }
  const char *line_text() const { return line; }
  int line_cursor() const { return cursor; }
  int sequence_length() const { return seq_len; }
  cl_history *get_history() { return history; }

  int file_id;
  bool terminal;
  int type;
  chars file_name;
  chars file_mode;
  bool own;
  int server_port;
  int handle;

protected:
  void drop_descriptor(bool close_it);
  void recall_history(int key);
  void show_line(const char *text);
  void erase_line();
  void remove_at_cursor();

  bool line_editing;
  cl_f *echo_to;
  cl_f *echo_from;
  chars echo_color;
  int at_end;
  char line[line_size];
  int line_len;
  int cursor;
  unsigned char seq[sequence_size];
  int seq_len;
  char last_ln;
  int ring[ring_size];
  int ring_last;
  int ring_read;
  int ring_write;
  cl_history *history;
  bool telnet;
  bool escape;
  bool raw_output;
  FILE *owned_file;
};

#endif
