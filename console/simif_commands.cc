// The command base of the simulator interface's channel and its 16 commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/simif.h"
#include "framework/cells.h"
#include "framework/sim.h"
#include "framework/stream.h"
#include "framework/uc.h"

// Neither array exists until a run needs it. The description is copied, so the caller's text need
// not outlive the command.
cl_sif_command::cl_sif_command(int acode, const char *aname, const char *adescription, int aanswer_type,
                               int aparams_needed, cl_simulator_interface *aowner)
  : code(acode), description(strdup(adescription ? adescription : "")), answer_type(aanswer_type),
    owner(aowner), params(nullptr), params_needed(aparams_needed), nuof_params(0), params_received(0),
    answer(nullptr), answer_length(0), answered_bytes(0), answering(false)
{
  set_name(aname);
}

cl_sif_command::~cl_sif_command()
{
  free(description);
  delete[] params;
  delete[] answer;
}

int cl_sif_command::init()
{
  clear();
  return 0;
}

void cl_sif_command::clear_params()
{
  nuof_params = params_received = 0;
  delete[] params;
  params = nullptr;
}

// Leaves the answering flag alone, which is why read_answer tests the pointer as well.
void cl_sif_command::clear_answer()
{
  delete[] answer;
  answer = nullptr;
  answer_length = answered_bytes = 0;
}

void cl_sif_command::clear()
{
  clear_params();
  clear_answer();
}

// Before an answer is ready, for instance while parameters are being collected, the cell's stored
// value is returned. Otherwise each read hands out one item, and the read that takes the last one
// also ends the command.
t_mem cl_sif_command::read_answer(cl_memory_cell *cell)
{
  t_mem v = cell ? cell->get() : 0;
  if (!answering || !answer)
    return v;
  if (answered_bytes < answer_length)
    v = t_mem(answer[answered_bytes++]);
  // The item is already in v, because finish_command deletes the answer array.
  if (answered_bytes >= answer_length)
    owner->finish_command();
  return v;
}

// The last expected parameter runs the command within the same write. Values that arrive when none
// are expected are ignored.
void cl_sif_command::write_param(t_mem value)
{
  if (!nuof_params || params_received >= nuof_params || !params)
    return;
  params[params_received++] = int(value);
  if (params_received == nuof_params) {
    produce_answer();
    finish();
  }
}

void cl_sif_command::start() { prepare_params(params_needed); }

void cl_sif_command::produce_answer() { clear_answer(); }

// With parameters to collect, this only allocates the zeroed array and leaves the rest to
// write_param. With none, the command runs here, so its answer is ready when the starting write
// returns.
void cl_sif_command::prepare_params(int n)
{
  clear_params();
  if (n > 0) {
    nuof_params = n;
    params_received = 0;
    params = new int[n]();
  } else {
    produce_answer();
    finish();
    nuof_params = params_received = 0;
  }
}

void cl_sif_command::answer_value(int v)
{
  clear_answer();
  answer = new int[1]{ v };
  answer_length = 1;
}

// The count goes first, so a reader knows how many items follow; an empty array still answers with
// a single 0.
void cl_sif_command::answer_array(int n, const int *items)
{
  clear_answer();
  answer = new int[n + 1];
  answer[0] = n;
  for (int i = 0; i < n; i++)
    answer[i + 1] = items[i];
  answer_length = n + 1;
}

// The leading length counts the closing zero: "0.9.12" has 6 characters, so the answer is 7, the
// characters and 0, eight reads in all. Null or empty text leaves no answer, and finish then ends
// the command.
void cl_sif_command::answer_string(const char *text)
{
  clear_answer();
  if (!text || !*text)
    return;
  const int len = int(strlen(text));
  answer = new int[len + 2];
  answer[0] = len + 1;
  // The cast keeps characters above 127 from becoming negative items.
  for (int i = 0; i < len; i++)
    answer[i + 1] = (unsigned char)text[i];
  answer[len + 1] = 0;
  answer_length = len + 2;
}

// A command with an answer stays active until it has been read out; one without frees the channel
// here. Commands that already called finish_command while running arrive with nothing to answer,
// and the second call has no effect.
void cl_sif_command::finish()
{
  if (answer_length > 0)
    answering = true;
  else {
    answering = false;
    owner->finish_command();
  }
}

// ------------------------------------------------------------- commands

namespace {

cl_sim *sim_of(cl_simulator_interface *o) { return o && o->uc ? o->uc->sim : nullptr; }

class cl_sif_detect : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override { answer_value('!'); }
};

// Lists the codes in the order make_commands adds them. The 16 commands take 17 reads: 16, then 95
// for '_', 105 for 'i' and so on.
class cl_sif_commands : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    const int n = owner->commands->count;
    int *codes = new int[n > 0 ? n : 1];
    for (int i = 0; i < n; i++) {
      cl_sif_command *c = owner->command_at(i);
      codes[i] = c ? c->code : 0;
    }
    answer_array(n, codes);
    delete[] codes;
  }
};

class cl_sif_ifver : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override { answer_value(2); }
};

class cl_sif_simver : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override { answer_string("0.9.12"); }
};

class cl_sif_ifreset : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
};

// Answers the parameter count and answer type of the command whose code is the parameter. Asking
// for 'l' gives 2, 0, 8; an unknown code gives 2, 0, 0.
class cl_sif_cmdinfo : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    int info[2] = { 0, 0 };
    for (int i = 0; i < owner->commands->count; i++) {
      cl_sif_command *c = owner->command_at(i);
      if (c && c->code == params[0]) {
        info[0] = c->params_needed;
        info[1] = c->answer_type;
      }
    }
    answer_array(2, info);
  }
};

class cl_sif_cmdhelp : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    for (int i = 0; i < owner->commands->count; i++) {
      cl_sif_command *c = owner->command_at(i);
      if (c && c->code == params[0]) {
        answer_string(c->description);
        return;
      }
    }
    // An unknown code answers a single 0, which reads as a string of length zero.
    answer_value(0);
  }
};

class cl_sif_stop : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    // The answer is stored before the stop, so it waits in the channel for a program that is
    // continued later.
    answer_value('s');
    if (cl_sim *s = sim_of(owner))
      s->stop(110);
  }
};

class cl_sif_print : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    putchar(params[0]);
    fflush(stdout);
    owner->finish_command();
  }
};

class cl_sif_hex : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    // Pads to two digits: 10 prints as 0a.
    printf("%02x", params[0]);
    fflush(stdout);
    owner->finish_command();
  }
};

class cl_sif_fin_check : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    cl_f *f = owner->fin;
    // The order of the tests matters: a missing file answers 0 before the stream is touched.
    answer_value(f && f->input_ready() && !f->at_eof() ? 1 : 0);
  }
};

class cl_sif_read : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    int c = 0;
    cl_f *f = owner->fin;
    // A missing file, no ready input and a failed read all answer 0, the same as a zero byte in
    // the file. The fin_check command beforehand tells these apart.
    if (f && f->input_ready() && f->read(&c, 1) != 1)
      c = 0;
    answer_value(c);
  }
};

class cl_sif_write : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    if (cl_f *f = owner->fout) {
      // Writes the low 8 bits. Without an output file the byte is dropped, and the command still
      // ends normally.
      const char b = char(params[0] & 0xff);
      f->write(&b, 1);
    }
    owner->finish_command();
  }
};

class cl_sif_reset : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    if (owner->uc)
      owner->uc->reset();
    owner->finish_command();
  }
};

class cl_sif_setlimit : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    // The parameters arrive low byte first: 232, 3, 0, 0 gives 232 + 3 * 256 = 1000.
    const uint32_t v = uint32_t(params[0]) | uint32_t(params[1] & 255) << 8 |
                       uint32_t(params[2] & 255) << 16 | uint32_t(params[3] & 255) << 24;
    if (cl_sim *s = sim_of(owner))
      s->set_exec_limit(v);
    owner->finish_command();
  }
};

class cl_sif_getlimit : public cl_sif_command
{
public:
  using cl_sif_command::cl_sif_command;
  void produce_answer() override
  {
    cl_sim *s = sim_of(owner);
    const uint32_t v = s ? s->exec_limit : 0;
    const int bytes[4] = { int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24 & 255) };
    // Uses the byte order that setlimit takes, after the count: a limit of 1000 reads as 4, 232,
    // 3, 0, 0. Without a simulation the four bytes are 0.
    answer_array(4, bytes);
  }
};

// Builds a command of class C and adds it to the owner's list, whose entries the interface's
// destructor frees.
template <class C>
void add_command(cl_simulator_interface *o, int code, const char *name, const char *desc, int type,
                 int params)
{
  cl_sif_command *c = new C(code, name, desc, type, params, o);
  c->init();
  o->commands->add(c);
}

}  // namespace

// Each code must be unique, because a write starts the first match in the list. The parameter
// count must cover every index the class reads: setlimit uses params[3] and so needs 4. The answer
// type is what cmdinfo reports and does not shape the answer itself.
void cl_simulator_interface::make_commands()
{
  add_command<cl_sif_detect>(this, '_', "if_detect", "Detect existence of interface", SIFAT_BYTE, 0);
  add_command<cl_sif_commands>(this, 'i', "commands", "Get information about known commands", SIFAT_ARRAY, 0);
  add_command<cl_sif_ifver>(this, 'v', "if_ver", "Get version of simulator interface", SIFAT_BYTE, 0);
  add_command<cl_sif_simver>(this, 'V', "sim_ver", "Get version of simulator", SIFAT_STRING, 0);
  add_command<cl_sif_ifreset>(this, '@', "if_reset", "Reset interface to default state", SIFAT_NONE, 0);
  add_command<cl_sif_cmdinfo>(this, 'I', "cmdinfo", "Get information about a command", SIFAT_ARRAY, 1);
  add_command<cl_sif_cmdhelp>(this, 'h', "cmdhelp", "Get help about a command", SIFAT_STRING, 1);
  add_command<cl_sif_stop>(this, 's', "stop", "Stop simulation", SIFAT_BYTE, 0);
  add_command<cl_sif_print>(this, 'p', "print", "Print character", SIFAT_NONE, 1);
  add_command<cl_sif_hex>(this, 'x', "print_hex", "Print character in hex", SIFAT_NONE, 1);
  add_command<cl_sif_fin_check>(this, 'f', "fin_check", "Check input file if input available", SIFAT_BYTE, 0);
  add_command<cl_sif_read>(this, 'r', "read input file", "Read character from input file", SIFAT_BYTE, 0);
  add_command<cl_sif_write>(this, 'w', "write to output file", "Write character to output file", SIFAT_NONE, 1);
  add_command<cl_sif_reset>(this, 'R', "reset cpu", "Reset CPU", SIFAT_NONE, 0);
  add_command<cl_sif_setlimit>(this, 'L', "set execution limit", "Set execution limit for simulation",
                               SIFAT_NONE, 4);
  add_command<cl_sif_getlimit>(this, 'l', "get execution limit", "Get value of simulation execution limit",
                               SIFAT_LONG, 0);
}
