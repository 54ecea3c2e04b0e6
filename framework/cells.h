// Memory cells, their access operators, the shared dummy word and the
// framework's random-word generator.
//
// A cell holds no value: it points at a storage word (a chip slot, a
// register field, or the dummy word shared by every undecoded cell) and
// carries a width, a mask, flags and a null-terminated chain of operators.
// read and write pass the chain, get and set do not. The common case, a
// plain 8/16/32-bit cell with no operators, is served inline from the
// cell's own fields without any virtual call; everything else goes through
// the virtual do_* operations.
#ifndef FRAMEWORK_CELLS_H
#define FRAMEWORK_CELLS_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "framework/base.h"

typedef uint32_t t_mem;
typedef uint32_t t_addr;

class cl_memory_operator;
class cl_memory_chip;
class cl_address_space;
class cl_banker;
class cl_brk;
class cl_hw;
class cl_uc;
class cl_console_base;

// Cell flags.
enum cell_flag : uint8_t
{
  FBRK = 0x08,   // an instruction-fetch breakpoint is set on the cell
  RO = 0x10,     // read-only: write and set do not store
  NDC = 0x40,    // not decoded: the storage is the dummy word
};

// How the inline fast path may reach the storage. A cell class that
// overrides raw_read, raw_write or one of the do_* value operations must
// use cell_access::slow: the fast path calls none of them.
enum class cell_access : uint8_t
{
  slow,
  u8,
  u16,
  u32,
};

// Which way read and write take through a cell: straight to the storage (no
// operator), through the one hardware operator it has (a direct call of the
// element's hook), or along the operator chain with the class's operations.
// The plain way has two shortcuts for the common cells, a writable byte or
// word with storage and a width above 1: their write is the store of the
// value under the mask and answers what it stored, as the general plain
// write's store and load do.
enum class cell_path : uint8_t
{
  plain_u8,
  plain_u16,
  plain,
  hw,
  chain,
  // A slow-access cell without operators that is writable: its own
  // do_read and do_write, as chain, and a class with an inline write of its
  // own may take it (cl_ccr).
  slow_bare,
};

// 2^bits - 1: the mask of a width (all ones for 32 bits).
inline t_mem width_mask(int bits)
{
  if (bits >= 32)
    return 0xFFFFFFFFu;
  if (bits <= 0)
    return 0;
  return (t_mem(1) << bits) - 1;
}

// The one storage word of every undecoded cell.
extern t_mem dummy_word;

// Counts every change of what a cell's read or write does (its storage, its
// operators, a read guard, its mask, width or flags); address spaces check
// it before they serve an access from their page table. Relaxed: a change
// made by another thread reaches the simulation through that thread's lock.
extern std::atomic<uint32_t> cell_generation;
// The address spaces' inline accesses (framework/memory.h) closed by a
// change, while one of them is open.
extern std::atomic<bool> direct_views_open;
void close_direct_views();
// A read guard word (cl_hw_operator::set_read_guard) left 0: the address
// spaces' code copies close, as run_code_window serves its page without
// looking at the guard (framework/memory.h). An element that raises a guard
// while a run goes on calls it.
void read_guard_raised();
inline void cell_changed()
{
  cell_generation.fetch_add(1, std::memory_order_relaxed);
  if (direct_views_open.load(std::memory_order_acquire)) [[unlikely]]
    close_direct_views();
}

// Complementary multiply-with-carry generator, lag 4096; one per program.
uint32_t random_word();
void seed_random_words(uint32_t seed);

class cl_cell_data : public cl_abs_base
{
protected:
  void *data = nullptr;   // the storage word
};

class cl_memory_cell : public cl_cell_data
{
public:
  explicit cl_memory_cell(cell_access access = cell_access::slow);
  cl_memory_cell(const cl_memory_cell &other);
  cl_memory_cell &operator=(const cl_memory_cell &) = delete;
  virtual ~cl_memory_cell();

  virtual t_mem raw_read() = 0;
  virtual void raw_write(t_mem v) = 0;
  virtual void raw_download(t_mem v) { raw_write(v); }
  virtual int init();
  virtual void set_width(int bits);
  virtual void *get_data() { return data; }
  virtual t_mem get_mask() { return mask; }
  virtual void set_mask(t_mem m)
  {
    mask = m;
    cell_changed();
  }
  virtual uint8_t get_flag_byte() { return flags; }
  virtual bool get_flag(uint8_t bits) { return (flags & bits) != 0; }
  virtual void set_flag_byte(uint8_t byte)
  {
    flags = byte;
    update_path();
  }
  virtual void set_flag(uint8_t bits, bool on);
  virtual int get_width() { return width; }
  virtual void un_decode();
  virtual void decode_chip(cl_memory_chip *chip, t_addr chip_address);
  virtual void decode_ptr(void *storage);
  virtual void decode_ptr_mask(void *storage, t_mem m);
  virtual void decode_like(cl_memory_cell *other);

  // Through the operator chain; the last operator's answer wins.
  t_mem read()
  {
    if (path == cell_path::plain_u8)
      return read_plain_byte();
    if (path == cell_path::plain_u16)
      return load_u16();
    if (path == cell_path::plain)
      return load();
    if (path == cell_path::hw)
      return hw_read();
    return do_read();
  }
  t_mem read_entry_b() { return read(); }
  t_mem read_entry_c() { return read(); }
  virtual t_mem read_skip(int hw_kind);
  // The stored value, no operators.
  t_mem get()
  {
    if (access == cell_access::u8)
      return *static_cast<const uint8_t *>(data);
    if (access != cell_access::slow)
      return load();
    return do_get();
  }
  // Through the operator chain, then stored unless read-only; returns the
  // stored value.
  t_mem write(t_mem v)
  {
    if (path == cell_path::plain_u8)
      return write_plain_byte(v);
    if (path == cell_path::plain_u16)
      return write_plain_word(v);
    if (path == cell_path::plain) {
      if (!(flags & RO))
        store(width == 1 ? v : (v & mask));
      return load();
    }
    if (path == cell_path::hw)
      return hw_write(v);
    return do_write(v);
  }
  t_mem write_entry_b(t_mem v) { return write(v); }
  // Stored without operators, unless read-only.
  t_mem set(t_mem v)
  {
    if (access != cell_access::slow) {
      if (!(flags & RO))
        store(width == 1 ? v : (v & mask));
      return load();
    }
    return do_set(v);
  }
  // Stored without operators, whatever the read-only flag says.
  virtual t_mem download(t_mem v);

  virtual int count_operators();
  virtual void append_operator(cl_memory_operator *op);
  virtual void prepend_operator(cl_memory_operator *op);
  virtual void remove_operator(cl_memory_operator *op);
  virtual void remove_brk_operators(cl_brk *brk);
  virtual void remove_hw_operators(cl_hw *hw);
  virtual cl_banker *get_banker();
  virtual void set_brk(cl_uc *uc, cl_brk *brk);
  virtual void del_brk(cl_brk *brk);
  virtual cl_memory_cell *attach_hw(cl_hw *hw);
  virtual void detach_hw(cl_hw *hw);
  // Reads through the element's operator skip its hook while *guard is 0:
  // for an element whose read hook only serves the stored value then. A
  // raise of the guard from 0 during a run is announced (read_guard_raised).
  void guard_hw_reads(cl_hw *hw, const uint32_t *guard);
  // What an address space's page table may do in place of read and write:
  // the word whose 0 makes read the plain load of the cell's byte (a word
  // that is always 0 for a cell without operators; null when read needs the
  // cell), and whether write is the plain store of the byte.
  const uint32_t *direct_read_guard() const;
  bool byte_storage() const { return access == cell_access::u8; }
  // The storage word the inline access uses (get_data may be overridden).
  const void *storage() const { return data; }
  bool direct_write() const;
  // A slow-access cell without operators and not read-only.
  bool slow_bare() const { return path == cell_path::slow_bare; }
  // Whether read and write are the plain load and store of a byte (a
  // word) cell: its path says so in one test, as every change of the
  // operators, the storage, the width or the flags chooses the path again.
  // A caller that found it so may take the access below in place of read
  // and write, which do exactly that on this path.
  bool plain_byte() const { return path == cell_path::plain_u8; }
  bool plain_word() const { return path == cell_path::plain_u16; }
  t_mem read_plain_byte() const { return *static_cast<const uint8_t *>(data); }
  t_mem read_plain_word() const { return load_u16(); }
  t_mem write_plain_byte(t_mem v)
  {
    const uint8_t b = uint8_t(v & mask);
    *static_cast<uint8_t *>(data) = b;
    return b;
  }
  t_mem write_plain_word(t_mem v)
  {
    const uint16_t w = uint16_t(v & mask);
    memcpy(data, &w, sizeof w);
    return w;
  }
  virtual t_mem query_zero() { return 0; }
  virtual void print_info(const char *prefix, cl_console_base *con);
  virtual void print_operators(const char *prefix, cl_console_base *con);
  cl_memory_cell *assign(t_mem v)
  {
    write(v);
    return this;
  }

  cl_memory_operator *const *get_operators() const { return operators; }
  // Copy-constructs this cell (a template) at the given place.
  virtual cl_memory_cell *copy_at(void *place) const { (void)place; return nullptr; }

protected:
  virtual t_mem do_read();
  virtual t_mem do_get() { return raw_read(); }
  virtual t_mem do_write(t_mem v);
  virtual t_mem do_set(t_mem v);

  // The word of a cell on the plain_u16 path, whose storage is never null.
  t_mem load_u16() const
  {
    uint16_t v;
    memcpy(&v, data, sizeof v);
    return v;
  }
  bool is_plain() const { return path <= cell_path::plain; }
  // Storage access of the fast path; bytes, the common storage, first.
  t_mem load() const
  {
    if (access == cell_access::u8)
      return *static_cast<const uint8_t *>(data);
    if (access == cell_access::u16) {
      if (!data)
        return 0;
      uint16_t v;
      memcpy(&v, data, sizeof v);
      return v;
    }
    uint32_t v;
    memcpy(&v, data, sizeof v);
    return v;
  }
  void store(t_mem v)
  {
    if (access == cell_access::u8)
      *static_cast<uint8_t *>(data) = uint8_t(v);
    else if (access == cell_access::u16) {
      if (data) {
        uint16_t w = uint16_t(v);
        memcpy(data, &w, sizeof w);
      }
    } else
      memcpy(data, &v, sizeof v);
  }
  // Removes the operators for which drop answers true; destroys them when
  // asked.
  template <class pred> void remove_operators_if(pred drop, bool destroy);
  // For a class whose constructor chooses the slow path after the base's.
  void set_access(cell_access a)
  {
    access = a;
    update_path();
  }

  t_mem mask;
  uint8_t width;
  uint8_t flags;

private:
  cell_access access;
  cell_path path;

protected:
  cl_memory_operator **operators;   // null, or a null-terminated array

private:
  // Chooses the path after the operators, the access, the storage, the
  // width or the flags changed; counts the change.
  void update_path();
  // The hardware path: the element's hook on the one operator (a read
  // whose guard is 0 is plain), then, for a write, the store of the value it
  // leaves.
  t_mem hw_read();
  t_mem hw_hook_read();
  t_mem hw_write(t_mem v);
};

template <class T> class cl_template_copy : public cl_memory_cell
{
public:
  using cl_memory_cell::cl_memory_cell;
  cl_memory_cell *copy_at(void *place) const override
  {
    return new (place) T(static_cast<const T &>(*this));
  }
};

class cl_cell8 : public cl_template_copy<cl_cell8>
{
public:
  cl_cell8();
  t_mem raw_read() override;
  void raw_write(t_mem v) override;
};

class cl_cell16 : public cl_template_copy<cl_cell16>
{
public:
  cl_cell16();
  t_mem raw_read() override;
  void raw_write(t_mem v) override;
};

class cl_cell32 : public cl_template_copy<cl_cell32>
{
public:
  cl_cell32();
  t_mem raw_read() override;
  void raw_write(t_mem v) override;
};

// One bit of a storage byte, chosen by the mask.
class cl_bit_cell8 : public cl_template_copy<cl_bit_cell8>
{
public:
  cl_bit_cell8();
  t_mem raw_read() override;
  void raw_write(t_mem v) override;
};

// Index-register cells of the CPU, with the short register name the
// disassembler prints after an indexed offset ("X", "Y").
class cl_idx16 : public cl_cell16
{
public:
  chars short_name;
};

// 32-bit cells that are members of the application object.
class cl_mc32 : public cl_cell32
{
};

// The cell an address space serves invalid addresses with: it reads the
// whole dummy word, and its write and set store a fresh random word under
// its mask instead of the value.
class cl_dummy_cell : public cl_memory_cell
{
public:
  explicit cl_dummy_cell(int bits);
  t_mem raw_read() override;
  void raw_write(t_mem v) override;

protected:
  t_mem do_write(t_mem v) override;
  t_mem do_set(t_mem v) override;
};

// The CPU's 16-bit big-endian memory operand: two byte cells of its code
// space.
class cl_mop16 : public cl_cell16
{
public:
  cl_mop16();
  virtual void bind(cl_uc *auc);
  virtual cl_memory_cell *point_at(t_addr address);
  virtual cl_memory_cell *point_at_swapped(t_addr address);

  cl_memory_cell *low_cell() { return low; }
  cl_memory_cell *high_cell() { return high; }

protected:
  t_mem do_read() override;
  t_mem do_get() override;
  t_mem do_write(t_mem v) override;
  t_mem do_set(t_mem v) override;

  cl_memory_cell *low = nullptr;
  cl_memory_cell *high = nullptr;
  uint16_t addr = 0;
  cl_address_space *as = nullptr;
  cl_uc *uc = nullptr;
};

// The templates an address space copies into its cells, one per storage
// class; each undecoded, without storage or operators.
cl_bit_cell8 &bit_cell_template();
cl_cell8 &cell8_template();
cl_cell16 &cell16_template();
cl_cell32 &cell32_template();

// ---------------------------------------------------------------- operators

class cl_memory_operator : public cl_base
{
public:
  explicit cl_memory_operator(cl_memory_cell *acell);

  virtual bool match_hw(cl_hw *) { return false; }
  virtual bool match_brk(cl_brk *) { return false; }
  virtual t_mem read();
  virtual t_mem read_skip(int) { return read(); }
  virtual t_mem write(t_mem v) { return v; }
  virtual cl_banker *get_banker() { return nullptr; }

  cl_memory_cell *get_cell() const { return cell; }

protected:
  t_mem mask;
  cl_memory_cell *cell;
};

// Calls a hardware element's hooks; the element is busy while they run.
class cl_hw_operator : public cl_memory_operator
{
public:
  cl_hw_operator(cl_memory_cell *acell, cl_hw *ahw);

  bool match_hw(cl_hw *h) override { return h == hw; }
  cl_hw *get_hw() const { return hw; }
  t_mem read() override;
  t_mem read_skip(int hw_kind) override;
  t_mem write(t_mem v) override;
  // The hardware path's reads skip the hook while *guard is 0 (none: never).
  void set_read_guard(const uint32_t *guard)
  {
    read_guard = guard;
    cell_changed();
  }
  const uint32_t *get_read_guard() const { return read_guard; }
  bool read_needs_hook() const { return !read_guard || *read_guard; }

protected:
  cl_hw *hw;
  const uint32_t *read_guard = nullptr;
};

inline t_mem cl_memory_cell::hw_read()
{
  if (!static_cast<const cl_hw_operator *>(operators[0])->read_needs_hook())
    return load();
  return hw_hook_read();
}

// Counts breakpoint hits and queues fired breakpoints on the controller.
class cl_event_break_operator : public cl_memory_operator
{
public:
  bool match_brk(cl_brk *b) override { return b == brk; }

protected:
  cl_event_break_operator(cl_memory_cell *acell, cl_uc *auc, cl_brk *abrk, const char *aname);
  void hit();

  cl_uc *uc;
  cl_brk *brk;
};

class cl_read_operator : public cl_event_break_operator
{
public:
  cl_read_operator(cl_memory_cell *acell, cl_uc *auc, cl_brk *abrk);
  t_mem read() override;
};

class cl_write_operator : public cl_event_break_operator
{
public:
  cl_write_operator(cl_memory_cell *acell, cl_uc *auc, cl_brk *abrk);
  t_mem write(t_mem v) override;
};

#endif
