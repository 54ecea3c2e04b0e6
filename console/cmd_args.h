// Typed arguments of a console command line: one object per word, which
// converts itself into what a syntax letter asks for (address, number,
// memory, cell, hardware element, bit reference, string, data) and keeps
// the result of the last successful conversion in `converted`.
#ifndef CONSOLE_CMD_ARGS_H
#define CONSOLE_CMD_ARGS_H

#include <cstdint>

#include "framework/base.h"
#include "framework/cells.h"

class cl_uc;
class cl_memory;
class cl_address_space;
class cl_memory_chip;
class cl_hw;

class cl_arg : public cl_base
{
public:
  cl_arg();
  explicit cl_arg(int32_t value);
  explicit cl_arg(const char *text);
  virtual ~cl_arg();

  virtual bool get_ivalue(int32_t *out);
  virtual char *get_svalue();
  virtual double get_fvalue();
  virtual void *get_pvalue();
  // The argument as a memory, an address and a bit range (-1, -1: the
  // whole cell); any output may be null.
  virtual bool get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high,
                           int *bit_low);

  union
  {
    int32_t int_value;
    double real_value;
    void *pointer_value;
  };
  char *word_text;   // owned copy of the word, or null
};

class cl_cmd_arg : public cl_arg
{
public:
  using cl_arg::cl_arg;
  virtual ~cl_cmd_arg();

  virtual bool is_string() { return false; }
  virtual bool get_address(cl_uc *uc, t_addr *addr);
  virtual bool as_address(cl_uc *uc);
  virtual bool as_number();
  virtual bool as_data();
  virtual bool as_string();
  virtual bool as_memory(cl_uc *uc);
  virtual bool as_hw(cl_uc *uc);
  virtual bool as_cell(cl_uc *uc);
  virtual bool as_bit(cl_uc *uc);

  // Stores a data list collected from this and the following arguments
  // (the argument owns it).
  void set_data(int32_t *array, int count);

  bool buffer_owned = false;
  struct
  {
    t_mem number = 0;
    struct
    {
      cl_memory *memory = nullptr;
      cl_address_space *address_space = nullptr;
      cl_memory_chip *memchip = nullptr;
    } memory;
    cl_memory_cell *cell = nullptr;
    cl_hw *hw = nullptr;
    struct
    {
      cl_memory *mem = nullptr;
      t_addr address = 0;
      int high = -1;
      int low = -1;
    } bit;
    struct
    {
      int length = 0;
      char *text = nullptr;
    } string;
    struct
    {
      int32_t *array = nullptr;
      int count = 0;
    } data;
  } converted;

protected:
  // Takes a new string buffer, releasing an owned one.
  void keep_string(char *text, int length);
  void release_string();
};

class cl_cmd_int_arg : public cl_cmd_arg
{
public:
  explicit cl_cmd_int_arg(int32_t value) : cl_cmd_arg(value) {}
  bool get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high, int *bit_low) override;
  bool get_address(cl_uc *uc, t_addr *addr) override;
  bool as_string() override;
};

class cl_cmd_sym_arg : public cl_cmd_arg
{
public:
  explicit cl_cmd_sym_arg(const char *text) : cl_cmd_arg(text) {}
  bool get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high, int *bit_low) override;
  bool get_address(cl_uc *uc, t_addr *addr) override;
  bool as_number() override { return false; }
  bool as_string() override;
  bool as_hw(cl_uc *uc) override;
  bool as_cell(cl_uc *uc) override;
};

class cl_cmd_str_arg : public cl_cmd_arg
{
public:
  explicit cl_cmd_str_arg(const char *text) : cl_cmd_arg(text) {}
  bool is_string() override { return true; }
  bool as_number() override { return false; }
};

class cl_cmd_bit_arg : public cl_cmd_arg
{
public:
  cl_cmd_bit_arg(cl_cmd_arg *address, cl_cmd_arg *bit, cl_cmd_arg *range);
  virtual ~cl_cmd_bit_arg();
  bool get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high, int *bit_low) override;
  bool get_address(cl_uc *uc, t_addr *addr) override;

  cl_cmd_arg *address_part;
  cl_cmd_arg *bit_part;
  cl_cmd_arg *range_part;   // the first number of a bracketed range, or null
};

class cl_cmd_array_arg : public cl_cmd_arg
{
public:
  cl_cmd_array_arg(cl_cmd_arg *name, cl_cmd_arg *index);
  virtual ~cl_cmd_array_arg();
  bool get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high, int *bit_low) override;
  bool as_hw(cl_uc *uc) override;
  bool as_cell(cl_uc *uc) override;

  cl_cmd_arg *name_part;
  cl_cmd_arg *index_part;
};

#endif
