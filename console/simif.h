// The simulator interface: one channel cell through which a simulated
// program detects the simulator, prints, reads and writes host files, stops
// the run and sets an execution limit; and 15 configuration cells through
// which the user starts, stops and inspects the simulation.
#ifndef CONSOLE_SIMIF_H
#define CONSOLE_SIMIF_H

#include "framework/hw.h"

class cl_f;
class cl_address_space;
class cl_memory_cell;
class cl_simulator_interface;

// Kinds of answer a command gives, as cmdinfo reports them.
enum sif_answer_type
{
  SIFAT_BYTE = 1,     // one value
  SIFAT_ARRAY = 2,    // count, then items
  SIFAT_STRING = 3,   // length, then characters
  SIFAT_NONE = 4,     // no answer
  SIFAT_LONG = 8,     // 4, then a 32-bit value low byte first
};

// One command of the channel: collects its parameter bytes, runs, and hands
// out its answer one read at a time.
class cl_sif_command : public cl_base
{
public:
  cl_sif_command(int acode, const char *aname, const char *adescription, int aanswer_type,
                 int aparams_needed, cl_simulator_interface *aowner);
  virtual ~cl_sif_command();

  int init() override;
  virtual void clear_params();
  virtual void clear_answer();
  virtual void clear();
  virtual t_mem read_answer(cl_memory_cell *cell);
  virtual void write_param(t_mem value);
  virtual void start();
  virtual void produce_answer();
  virtual void prepare_params(int n);
  virtual void answer_value(int v);
  virtual void answer_array(int n, const int *items);
  virtual void answer_string(const char *text);
  virtual void finish();

  int code;
  char *description;   // owned
  int answer_type;
  cl_simulator_interface *owner;
  int *params;         // owned; one int per parameter byte
  int params_needed;
  int nuof_params;     // expected in this run
  int params_received;
  int *answer;         // owned
  int answer_length;
  int answered_bytes;
  bool answering;
};

class cl_simulator_interface : public cl_hw
{
public:
  explicit cl_simulator_interface(cl_uc *auc);
  virtual ~cl_simulator_interface();

  int init() override;
  int cfg_size() override { return 15; }
  const char *cfg_help(t_addr index) override;
  t_mem read(cl_memory_cell *cell) override;
  void write(cl_memory_cell *cell, t_mem *val) override;
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override;
  bool set_cmd(cl_cmdline *cmdline, cl_console_base *con) override;
  void print_set_help(cl_console_base *con) override;
  void print_info(cl_console_base *con) override;
  bool tick_is_empty() const override { return true; }   // the base's tick
  virtual void finish_command();

  cl_sif_command *command_at(int i) { return static_cast<cl_sif_command *>(commands->at(i)); }

  int version;
  char *as_name;          // owned; null when no channel is configured
  t_addr addr;
  t_addr address;         // of the registered cell; equals addr
  cl_address_space *as;
  cl_memory_cell *cell;   // the channel cell
  cl_sif_command *active_command;
  cl_f *fin;              // owned
  cl_f *fout;             // owned
  cl_list *commands;      // "sif_commands"

private:
  void make_commands();
  void replace_file(cl_f **file, const char *name, const char *mode);
};

// The elements console/ makes for the framework's factory, by kind
// ("simif", "vcd"); null for a kind it does not make.
cl_hw *new_console_hw(cl_uc *uc, const char *kind);

#endif
