// Program file loading: input specifications, OMF records, and the stream
// factory that the loaders open files with.
#ifndef FRAMEWORK_LOADERS_H
#define FRAMEWORK_LOADERS_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_f;
class cl_uc;
class cl_memory;
class cl_console_base;

// Opens a stream on a file, "-" being standard input or output; always a
// stream, unopened when the file cannot be opened. The console library's
// application installs its new_file_io here; null before, and then nothing
// can be opened.
extern cl_f *(*file_io_opener)(const char *name, const char *mode);

// A stream on the named file, or null when there is no opener.
cl_f *open_file_io(const char *name, const char *mode);

// What to load and where: file[@memory][:offset][#start-end].
class cl_inspec : public cl_base
{
public:
  cl_inspec(cl_uc *auc, const char *aspec);

  int init() override;
  virtual void set_spec(const char *text);
  virtual const chars &file_name();
  virtual const chars &memory_name();
  virtual const chars &window_text();
  virtual const chars &window_start_text();
  virtual const chars &window_end_text();
  virtual int offset();
  virtual cl_memory *memory();
  virtual t_addr window_start();
  virtual t_addr window_end();

  // Two hexadecimal characters of the stream as a byte, each echoed to the
  // report console; ok false at the end of the input.
  uint8_t read_hex_byte(cl_f *f, bool *ok);
  // Hands the count data bytes of an S-record line, from the pair at index
  // on, to the controller's store; answers the count (0 below 1).
  long store_srec_data(cl_uc *auc, t_addr addr, const chars &line, int index, int count,
                       bool check);

  cl_console_base *report_console;

private:
  void reset_fields();

  cl_uc *uc;
  chars specification;
  bool parsed;
  chars fname;
  chars mname;
  chars offset_txt;
  chars window_txt;
  chars wstart_txt;
  chars wend_txt;
  int off;
  cl_memory *mem;
  t_addr wstart;
  t_addr wend;
};

// One record of an OMF object file.
class cl_omf_rec : public cl_base
{
public:
  cl_omf_rec();
  ~cl_omf_rec() override;

  // One byte of the stream, -1 at its end.
  virtual int read_byte(cl_f *f);
  virtual uint16_t word_at(int index);
  virtual chars name_at(int index);
  // The next record; false when the input ends before it is complete or
  // the record is malformed (a length of 0 leaves no room for the checksum).
  virtual bool read(cl_f *f);

  int record_offset;
  int position;
  uint8_t type;
  uint16_t length;   // data bytes, the checksum not counted
  uint8_t *data;
  uint8_t checksum;
};

#endif
