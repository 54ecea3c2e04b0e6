// Address decoders point a range of an address space's cells at the words
// of a chip; bankers switch a window between banks on a selector write;
// banders map cells onto single bits of chip words.
#ifndef FRAMEWORK_DECODERS_H
#define FRAMEWORK_DECODERS_H

#include "framework/memory.h"

class cl_address_decoder : public cl_base
{
public:
  cl_address_decoder(cl_memory *aspace, cl_memory *achip, t_addr begin, t_addr end,
                     t_addr chip_begin);
  virtual ~cl_address_decoder();

  virtual bool is_banker() { return false; }
  virtual bool is_bander() { return false; }
  virtual bool uses_chip(cl_memory_chip *chip) { return chip == memchip; }
  virtual bool activate(cl_console_base *con);
  virtual bool is_inside(t_addr first, t_addr last) { return as_begin >= first && as_end <= last; }
  virtual bool covers_any(t_addr first, t_addr last);
  virtual bool covers(t_addr first, t_addr last) { return first >= as_begin && last <= as_end; }
  virtual bool undecode_range(t_addr first, t_addr last);
  virtual cl_address_decoder *split(t_addr first, t_addr last);
  virtual void print_info(const char *prefix, cl_console_base *con);

  // The space is going away: destruction must leave its cells alone.
  virtual void forget_space() { address_space = nullptr; }

  cl_address_space *address_space;
  cl_memory_chip *memchip;
  t_addr as_begin;
  t_addr as_end;
  t_addr chip_begin;
  bool activated;
};

// A space's decoders, sorted by first address; duplicates allowed. It does
// not own its decoders.
class cl_decoder_list : public cl_sorted_list
{
public:
  cl_decoder_list();
  const void *key_of(void *item) override;
  int compare(const void *entry_key, const void *key) override;
  cl_address_decoder *decoder_at(int index) { return static_cast<cl_address_decoder *>(at(index)); }
};

class cl_banker;

// Sits first on the selector cell: stores the new selector value and
// re-points the window within the same write.
class cl_bank_switcher_operator : public cl_memory_operator
{
public:
  cl_bank_switcher_operator(cl_memory_cell *acell, cl_banker *abanker);
  t_mem write(t_mem v) override;
  cl_banker *get_banker() override { return banker; }

protected:
  cl_banker *banker;
};

class cl_banker : public cl_address_decoder
{
public:
  cl_banker(cl_address_space *selector_space, t_addr selector_address, t_mem selector_mask,
            cl_address_space *banked_space, t_addr begin, t_addr end);
  ~cl_banker() override;

  int init() override;
  bool is_banker() override { return true; }
  bool uses_chip(cl_memory_chip *chip) override;
  bool activate(cl_console_base *con) override;
  void print_info(const char *prefix, cl_console_base *con) override;
  void forget_space() override;

  virtual void add_bank(int bank, cl_memory *chip, t_addr chip_address);
  virtual int actual_bank();
  virtual bool switch_to(int bank, cl_console_base *con);

  // The selector cell was destroyed together with its switcher operator.
  void selector_gone()
  {
    switcher = nullptr;
    selector_cell = nullptr;
    banker_as = nullptr;
  }

  static constexpr int max_bank_bits = 16;
  int get_bank_count() const { return nr_banks; }
  int get_shift() const { return shift; }
  int get_current_bank() const { return current_bank; }

protected:
  cl_address_space *banker_as;
  t_addr banker_addr;
  t_mem banker_mask;
  int shift;
  int nr_banks;
  int current_bank;
  cl_address_decoder **banks;
  cl_bank_switcher_operator *switcher;
  cl_memory_cell *selector_cell;
};

class cl_bander : public cl_address_decoder
{
public:
  cl_bander(cl_address_space *aspace, cl_memory *achip, t_addr begin, t_addr end,
            t_addr chip_begin, int bits_per_chip, int distance);

  bool is_bander() override { return true; }
  bool activate(cl_console_base *con) override;
  void print_info(const char *prefix, cl_console_base *con) override;

protected:
  int bpc;
  int distance;
};

#endif
