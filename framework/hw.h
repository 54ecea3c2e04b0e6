// Hardware elements: the peripherals of a simulated controller, with their
// configuration memory and partner references; interrupt sources and the
// records of accepted interrupts.
//
// An element sees memory only through cells it registered: each carries
// the element's hardware operator, which calls read or write. Its
// configuration cells are registered the same way, so cfg_write is the one
// place that decides what each configuration cell means.
#ifndef FRAMEWORK_HW_H
#define FRAMEWORK_HW_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_uc;
class cl_memory_cell;
class cl_memory_chip;
class cl_address_space;
class cl_console_base;
class cl_cmdline;
class cl_hw;
class cl_f;
class cl_app_base;

// Common base of objects that can show a display.
class cl_guiobj : public cl_base
{
};

// A reference to another element by kind and number, bound when such an
// element is (or joins) the controller.
class cl_partner_hw : public cl_base
{
public:
  cl_partner_hw(cl_uc *auc, int aid, int anumber);

  virtual cl_hw *hw() { return partner; }
  virtual cl_hw *refresh();
  virtual void offer(cl_hw *new_hw);
  virtual void forward_event(cl_hw *from, unsigned int what, uintptr_t param);

  cl_uc *uc;
  int id;
  int number;
  cl_hw *partner;
};

class cl_hw : public cl_guiobj
{
public:
  cl_hw(cl_uc *auc, int aid, int anumber, const char *aname);
  virtual ~cl_hw();

  // Makes the configuration memory; the creator calls it once.
  int init() override;
  virtual int cfg_size() { return 1; }
  virtual void new_hw_adding(cl_hw *) {}
  virtual void new_hw_added(cl_hw *new_hw);
  virtual void added_to_uc() {}
  virtual cl_hw *make_partner(int aid, int anumber);
  // Read hook of a registered cell: the value the read yields.
  virtual t_mem read(cl_memory_cell *cell);
  // Write hook of a registered cell: may replace the value being written.
  virtual void write(cl_memory_cell *cell, t_mem *val);
  virtual bool write_cfg_cell(cl_memory_cell *cell, t_mem *val);
  // The access rule of configuration cell index: val is null on reads.
  virtual t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val);
  virtual cl_memory_cell *cfg_cell(t_addr index);
  // Raw store and read; cfg_put and cfg_peek pass cfg_write.
  virtual void cfg_set(t_addr index, t_mem val);
  virtual t_mem cfg_put(t_addr index, t_mem val);
  virtual t_mem cfg_get(t_addr index);
  virtual t_mem cfg_peek(t_addr index);
  virtual const char *cfg_help(t_addr index);
  virtual bool set_cmd(cl_cmdline *cmdline, cl_console_base *con);
  virtual void print_set_help(cl_console_base *) {}
  virtual cl_memory_cell *register_cell(cl_address_space *mem, t_addr addr);
  virtual cl_memory_cell *register_named_cell(cl_address_space *mem, t_addr addr,
                                              const chars &var_name, const chars &var_help);
  virtual cl_memory_cell *attach_cell(cl_memory_cell *cell);
  virtual void detach_cell(cl_memory_cell *cell);
  virtual int tick(int cycles);
  // Whether tick is the base's, which does nothing: the function tick calls
  // on this element against the base's (GCC's bound member functions).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  bool tick_is_empty()
  {
    using tick_function = int (*)(cl_hw *, int);
    return tick_function(this->*(&cl_hw::tick)) == tick_function(&cl_hw::tick);
  }
#pragma GCC diagnostic pop
  virtual void reset() {}
  virtual void partner_event(cl_hw *, unsigned int, uintptr_t) {}
  virtual void inform_partners(unsigned int what, uintptr_t param);
  virtual void print_info(cl_console_base *con);
  virtual void print_cfg_info(cl_console_base *con);
  // The terminal display (hw_display.cc). The display console belongs to
  // the commander; the element only points at it.
  virtual void refresh_display();
  // Makes the display console once, of the plain kind.
  virtual void make_io();
  virtual void new_io(cl_f *input, cl_f *output);
  virtual void new_i(cl_f *input);
  virtual void new_o(cl_f *output);
  virtual cl_console_base *get_io() { return io; }
  // One step of display input: 1 at the end of the input, else whether the
  // key was handled.
  virtual int proc_input();
  virtual bool handle_key(int key);
  virtual void update_display(bool force);
  virtual void draw_status(bool force);
  virtual void draw_frame();
  virtual cl_hw *next_displayer();

  const char *get_hw_name() const { return hwname.c_str(); }

  cl_uc *uc;
  int id;          // kind of element
  int number;      // instance within the kind
  chars hwname;
  bool on;         // ticked by the controller; configuration cell 0
  cl_list *partners;
  cl_memory_chip *cfg_chip;   // owned
  cl_address_space *cfg;      // owned by the controller's address-space list
  bool busy;       // set while one of its hooks runs
  cl_console_base *io;     // display console, owned by the commander
  int drawn_run;           // run state last drawn, -1 for none
  unsigned int drawn_time; // simulated ms last drawn

protected:
  // Makes the display console of the kind once ("plain", "port", ...):
  // named "%s[%d]", without banner, added to the commander.
  void make_io_of_kind(const char *kind);
  // The application whose commander holds the displays.
  cl_app_base *display_app();
};

// The controller's elements; adding tells the elements before and after.
class cl_hws : public cl_list
{
public:
  cl_hws() : cl_list(2, 2, "hws") {}
  int add(void *item) override;
  cl_hw *hw_at(int i) { return static_cast<cl_hw *>(at(i)); }
  // The element after the given one, wrapping round, whose display console
  // (made on the way) holds no stream; null when there is none.
  virtual cl_hw *next_displayer(cl_hw *element);
};

// An interrupt of the controller: enabled when the enable cell masked
// equals the enable value, requested when the request cell masked equals
// the request value. A chained source passes its request on instead.
class cl_it_src : public cl_hw
{
public:
  cl_it_src(cl_uc *auc, int anuof, cl_memory_cell *ie_cell, t_mem ie_mask,
            cl_memory_cell *src_cell, t_mem src_mask, t_addr avector, bool aclr_bit,
            bool aindirect, const char *aname);

  int init() override;
  t_mem read(cl_memory_cell *cell) override;
  void write(cl_memory_cell *cell, t_mem *val) override;

  virtual void set_ie_value(t_mem v) { ie_value = v; }
  virtual void set_src_value(t_mem v) { src_value = v; }
  virtual void set_letter(int l) { letter = l; }
  virtual void set_chained(cl_it_src *c) { chained = c; }
  virtual void set_level(int l) { level = l; }
  virtual cl_it_src *get_chained() { return chained; }
  virtual int get_level() { return level; }
  virtual bool has_chained() { return chained != nullptr; }
  virtual void set_active(bool a) { active = a; }
  virtual void activate() { set_active(true); }
  virtual void deactivate() { set_active(false); }
  virtual void propagate();
  virtual bool enabled() { return ie_cell && (ie_cell->get() & ie_mask) == ie_value; }
  virtual bool requested() { return src_cell && (src_cell->get() & src_mask) == src_value; }
  virtual void request();
  virtual void clear();

  cl_uc *ctrl;
  int level;
  cl_memory_cell *ie_cell;
  cl_memory_cell *src_cell;
  cl_it_src *chained;
  int order_key;
  int nuof;
  int letter;
  t_mem ie_mask;
  t_mem ie_value;
  t_mem src_mask;
  t_mem src_value;
  t_addr addr;     // vector address
  bool clr_bit;    // clear withdraws the request
  bool active;
  bool indirect;
};

// The controller's sources: every key is 0 and equal keys go in front, so
// the newest source comes first.
class cl_irqs : public cl_sorted_list
{
public:
  cl_irqs(int alimit, int adelta) : cl_sorted_list(alimit, adelta, "irqs", true) {}
  const void *key_of(void *item) override;
  int compare(const void *entry_key, const void *key) override;
  cl_it_src *src_at(int i) { return static_cast<cl_it_src *>(at(i)); }
};

// One accepted interrupt; the bottom record of the controller has level -1.
class it_level : public cl_base
{
public:
  it_level(int alevel, t_addr avector, t_addr apc, cl_it_src *asource)
    : level(alevel), addr(avector), PC(apc), source(asource) {}

  int level;
  t_addr addr;
  t_addr PC;
  cl_it_src *source;
};

#endif
