/*
 * Turns the words of a command line into the values a command needs. The as_ methods convert an
 * argument and leave the result in converted, while the get_ methods do the lookups beneath them
 * and write to the caller's pointers. Bit and array arguments are built from smaller arguments,
 * which they own and ask for their parts. as_address, as_number and as_data share
 * converted.number, so the last one to succeed wins; the other results have fields of their own.
 */
#include "console/cmd_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/expression.h"
#include "framework/hw.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "framework/vars.h"

namespace {

char *copy_text(const char *text) { return text ? strdup(text) : nullptr; }

}  // namespace

// ------------------------------------------------------------------ cl_arg

cl_arg::cl_arg() : word_text(nullptr) { real_value = 0; int_value = 0; }

cl_arg::cl_arg(int32_t value) : word_text(nullptr)
{
  // Clearing the wider union member first leaves no stray bytes beside int_value, which is written
  // last because it is the member read for numbers.
  real_value = 0;
  int_value = value;
}

// A word's integer value is 0.
cl_arg::cl_arg(const char *text) : word_text(copy_text(text))
{
  real_value = 0;
  int_value = 0;
}

cl_arg::~cl_arg() { free(word_text); }

bool cl_arg::get_ivalue(int32_t *out)
{
  if (out)
    *out = int_value;
  return true;
}

// Hands out the argument's own buffer, null for a number. The caller must not free it, and it
// lasts only as long as the argument.
char *cl_arg::get_svalue() { return word_text; }

double cl_arg::get_fvalue() { return real_value; }

void *cl_arg::get_pvalue() { return pointer_value; }

bool cl_arg::get_bit_ref(cl_uc *, cl_memory **, t_addr *, int *, int *) { return false; }

// -------------------------------------------------------------- cl_cmd_arg

cl_cmd_arg::~cl_cmd_arg()
{
  release_string();
  delete[] converted.data.array;
}

void cl_cmd_arg::release_string()
{
  if (buffer_owned)
    free(converted.string.text);
  converted.string.text = nullptr;
  converted.string.length = 0;
  buffer_owned = false;
}

// Takes ownership of text, which must come from malloc or strdup because release_string uses free.
// It must not be the buffer already held, since that one is freed before the new one is stored.
void cl_cmd_arg::keep_string(char *text, int length)
{
  release_string();
  converted.string.text = text;
  converted.string.length = length;
  buffer_owned = true;
}

// The array must come from new[]. The previous one is deleted, so matching the same argument
// against a second syntax does not leak the first list.
void cl_cmd_arg::set_data(int32_t *array, int count)
{
  delete[] converted.data.array;
  converted.data.array = array;
  converted.data.count = count;
}

bool cl_cmd_arg::get_address(cl_uc *, t_addr *) { return false; }

bool cl_cmd_arg::as_address(cl_uc *uc)
{
  t_addr a = 0;
  if (!get_address(uc, &a))
    return false;
  converted.number = a;
  return true;
}

bool cl_cmd_arg::as_number()
{
  converted.number = t_mem(int_value);
  return true;
}

bool cl_cmd_arg::as_data()
{
  converted.number = t_mem(int_value);
  return true;
}

bool cl_cmd_arg::as_string()
{
  if (!word_text)
    return false;
  if (is_string()) {
    int len = 0;
    char *u = unescape_string(word_text, &len);
    keep_string(u, len);
  } else
    keep_string(strdup(word_text), int(strlen(word_text)));
  return true;
}

bool cl_cmd_arg::as_memory(cl_uc *uc)
{
  // Cleared first, so that a failed lookup leaves no pointer from an earlier conversion. On
  // success memory is set in any case, address_space and memchip only when m is of that kind.
  converted.memory.memory = nullptr;
  converted.memory.address_space = nullptr;
  converted.memory.memchip = nullptr;
  cl_memory *m = uc && word_text ? uc->find_memory(word_text) : nullptr;
  if (!m)
    return false;
  converted.memory.memory = m;
  if (m->is_address_space())
    converted.memory.address_space = static_cast<cl_address_space *>(m);
  if (m->is_chip())
    converted.memory.memchip = static_cast<cl_memory_chip *>(m);
  return true;
}

bool cl_cmd_arg::as_hw(cl_uc *) { return false; }

bool cl_cmd_arg::as_cell(cl_uc *) { return false; }

bool cl_cmd_arg::as_bit(cl_uc *uc)
{
  release_string();
  return get_bit_ref(uc, &converted.bit.mem, &converted.bit.address, &converted.bit.high,
                     &converted.bit.low);
}

// ---------------------------------------------------------- cl_cmd_int_arg

bool cl_cmd_int_arg::get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high,
                                 int *bit_low)
{
  if (bit_high)
    *bit_high = -1;
  if (bit_low)
    *bit_low = -1;
  t_addr a = t_addr(int_value);
  if (addr)
    *addr = a;
  // addr already holds the number here, which is enough for a caller that wants no memory.
  // Otherwise code_memory is tried first and rom() second; with a null uc the result is still true
  // but *mem is null.
  if (!mem)
    return true;
  cl_memory *m = uc ? uc->code_memory(a, addr) : nullptr;
  *mem = m ? m : (uc ? uc->rom() : nullptr);
  return true;
}

bool cl_cmd_int_arg::get_address(cl_uc *, t_addr *addr)
{
  if (addr)
    *addr = t_addr(int_value);
  return true;
}

bool cl_cmd_int_arg::as_string()
{
  // The text is rebuilt from the value, so the typed form is lost: 0b101 is stored as 5 and gives
  // "5". The longest value, -2147483648, needs 12 bytes with its terminator.
  char *b = static_cast<char *>(malloc(100));
  snprintf(b, 100, "%ld", long(int_value));
  keep_string(b, int(strlen(b)));
  return true;
}

// ---------------------------------------------------------- cl_cmd_sym_arg

bool cl_cmd_sym_arg::get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high,
                                 int *bit_low)
{
  if (!uc || !uc->vars || !word_text)
    return false;
  int i = 0;
  if (!uc->vars->by_name.search_name(word_text, i))
    return false;
  cl_cvar *v = uc->vars->by_name.var_at(i);
  if (mem)
    *mem = v->get_memory();
  if (addr)
    *addr = v->get_address();
  if (bit_high)
    *bit_high = v->bit_high;
  if (bit_low)
    *bit_low = v->bit_low;
  return true;
}

bool cl_cmd_sym_arg::get_address(cl_uc *uc, t_addr *addr)
{
  if (!uc || !word_text || !*word_text)
    return false;
  return uc->symbol_value(word_text, nullptr, addr);
}

bool cl_cmd_sym_arg::as_string()
{
  if (!word_text)
    return false;
  keep_string(strdup(word_text), int(strlen(word_text)));
  return true;
}

// Unless the word is "cpu", it must begin the name of one element only.
bool cl_cmd_sym_arg::as_hw(cl_uc *uc)
{
  if (!uc || !word_text)
    return false;
  int pos = 0;
  cl_hw *h = uc->find_hw_by_name(word_text, &pos);
  if (!h)
    return false;
  if (strcmp(word_text, "cpu") != 0) {
    // The search goes on from the place after the first hit; a second hit makes the word ambiguous
    // and the conversion fails.
    pos++;
    if (uc->find_hw_by_name(word_text, &pos))
      return false;
  }
  converted.hw = h;
  return true;
}

bool cl_cmd_sym_arg::as_cell(cl_uc *uc)
{
  converted.cell = nullptr;
  if (!uc || !word_text)
    return false;
  cl_memory *m = nullptr;
  t_addr a = 0;
  // Symbols are tried before variables. A symbol whose memory is missing or is no address space
  // ends the conversion without a look at the variables.
  if (uc->symbol_value(word_text, &m, &a)) {
    if (!m || !m->is_address_space())
      return false;
    converted.cell = static_cast<cl_address_space *>(m)->get_cell(a);
  } else {
    cl_memory_cell *c = nullptr;
    if (uc->find_var(word_text, &c))
      converted.cell = c;
  }
  return converted.cell != nullptr;
}

// ---------------------------------------------------------- cl_cmd_bit_arg

cl_cmd_bit_arg::cl_cmd_bit_arg(cl_cmd_arg *address, cl_cmd_arg *bit, cl_cmd_arg *range)
  : cl_cmd_arg(int32_t(0)), address_part(address), bit_part(bit), range_part(range)
{
}

cl_cmd_bit_arg::~cl_cmd_bit_arg()
{
  delete address_part;
  delete bit_part;
  delete range_part;
}

bool cl_cmd_bit_arg::get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high,
                                 int *bit_low)
{
  if (!address_part || !bit_part || !bit_high || !bit_low)
    return false;
  // The address part is resolved only when the caller wants its result. It gets null bit pointers
  // because the bits come from bit_part and range_part.
  if ((mem || addr) && !address_part->get_bit_ref(uc, mem, addr, nullptr, nullptr))
    return false;
  int32_t b = 0;
  bit_part->get_ivalue(&b);
  // The cast turns negative numbers into large ones, so one comparison holds the bit to 0 to 31:
  // -1 becomes 4294967295 and is refused.
  if (uint32_t(b) >= 32)
    return false;
  *bit_high = *bit_low = b;
  if (range_part) {
    int32_t r = 0;
    range_part->get_ivalue(&r);
    if (uint32_t(r) >= 32)
      return false;
    *bit_high = r;
    // The ends may come in either order. For [4:7] bit_part is 7 and range_part is 4: both ends
    // start at 7, high becomes 4, and the exchange gives high 7 and low 4.
    if (*bit_high < *bit_low) {
      *bit_high = *bit_low;
      *bit_low = r;
    }
  }
  return true;
}

bool cl_cmd_bit_arg::get_address(cl_uc *uc, t_addr *addr)
{
  return address_part && address_part->get_address(uc, addr);
}

// -------------------------------------------------------- cl_cmd_array_arg

cl_cmd_array_arg::cl_cmd_array_arg(cl_cmd_arg *name, cl_cmd_arg *index)
  : cl_cmd_arg(int32_t(0)), name_part(name), index_part(index)
{
}

cl_cmd_array_arg::~cl_cmd_array_arg()
{
  delete name_part;
  delete index_part;
}

bool cl_cmd_array_arg::get_bit_ref(cl_uc *uc, cl_memory **mem, t_addr *addr, int *bit_high,
                                   int *bit_low)
{
  if (!uc || !name_part || !index_part || !name_part->get_svalue())
    return false;
  t_addr index = 0;
  // The index goes through get_address, so it can be a number or a symbol. The outputs are written
  // only after the memory has accepted it as a valid address.
  if (!index_part->get_address(uc, &index))
    return false;
  cl_memory *m = uc->find_memory(name_part->get_svalue());
  if (!m || !m->valid_address(index))
    return false;
  if (mem)
    *mem = m;
  if (addr)
    *addr = index;
  if (bit_high)
    *bit_high = -1;
  if (bit_low)
    *bit_low = -1;
  return true;
}

bool cl_cmd_array_arg::as_hw(cl_uc *uc)
{
  if (!uc || !name_part || !index_part)
    return false;
  t_addr index = 0;
  if (!index_part->get_address(uc, &index))
    return false;
  int pos = 0;
  cl_hw *h = uc->find_named_hw(name_part->get_svalue(), int(index), &pos);
  if (!h)
    return false;
  converted.hw = h;
  return true;
}

bool cl_cmd_array_arg::as_cell(cl_uc *uc)
{
  converted.cell = nullptr;
  cl_memory *m = nullptr;
  t_addr a = 0;
  // m is set whenever get_bit_ref succeeds, so it may be used only in the second test.
  if (!get_bit_ref(uc, &m, &a, nullptr, nullptr) || !m->is_address_space())
    return false;
  converted.cell = static_cast<cl_address_space *>(m)->get_cell(a);
  return converted.cell != nullptr;
}
