// Memories: chips own storage words, address spaces are arrays of cells
// that decoders point at chip words. Access by address is a range check and
// an index into the cell array; decoders are never consulted on access.
#ifndef FRAMEWORK_MEMORY_H
#define FRAMEWORK_MEMORY_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/base.h"
#include "framework/cells.h"
#include "framework/errors.h"

class cl_uc;
class cl_console_base;
class cl_decoder_list;
class cl_address_decoder;

// The range of one dump request; a dump updates it.
class cl_dump_ads : public cl_base
{
public:
  virtual void set_start(t_addr a)
  {
    start = a;
    start_given = true;
  }
  virtual void set_stop(t_addr a)
  {
    stop = a;
    stop_given = true;
  }
  virtual void set_range(t_addr first, t_addr last)
  {
    set_start(first);
    set_stop(last);
  }
  virtual void set_start_eight(t_addr a) { set_range(a, a + 7); }

  t_addr start = 0;
  t_addr stop = 0;
  bool start_given = false;
  bool stop_given = false;
};

// Dump formats.
enum dump_format
{
  df_hex = 0,        // plain hex
  df_labelled = 1,   // hex with labels; disassembly of the code memory
  df_bits = 2,       // bit breakdown
};

class cl_memory : public cl_base
{
public:
  static constexpr t_addr max_size = 0x40000000;

  cl_memory(const char *aname, t_addr asize, int awidth);
  virtual ~cl_memory();

  int init() override;
  bool name_is(const char *text) override;
  bool name_is_nocase(const char *text) override;
  virtual void set_uc(cl_uc *auc) { uc = auc; }
  virtual bool valid_address(t_addr addr) { return addr - start_address < size; }
  virtual t_addr inc_address(t_addr addr, int n);
  virtual t_addr next_address(t_addr addr) { return inc_address(addr, 1); }
  virtual t_addr wrap_address(t_addr addr);
  virtual bool is_chip() { return false; }
  virtual bool is_address_space() { return false; }
  virtual void report_invalid_address(t_addr addr);
  virtual void report_non_decoded(t_addr addr);

  // Output of a range (framework/dump.cc). Each answers the next dump
  // address, where a request without a start begins.
  virtual t_addr dump(int fmt, cl_dump_ads *range, int bit_high, int bit_low, int per_line,
                      cl_console_base *con);
  virtual t_addr dump_default(int fmt, cl_dump_ads *range, int per_line, cl_console_base *con)
  {
    return dump(fmt, range, -1, -1, per_line, con);
  }
  virtual t_addr dump_range(t_addr addr, int bit_high, int bit_low, cl_console_base *con);
  virtual t_addr print_text(cl_dump_ads *range, int per_line, cl_console_base *con);
  virtual t_addr write_raw_text(cl_dump_ads *range, int per_line, cl_console_base *con);
  virtual t_addr write_ihex(cl_dump_ads *range, int record_length, cl_console_base *con);
  virtual t_addr dump_fixed_format(cl_dump_ads *range, int per_line, cl_console_base *con)
  {
    return dump(df_labelled, range, -1, -1, per_line, con);
  }
  virtual bool search_next(bool case_sensitive, const t_mem *pattern, int count, t_addr *position);

  virtual t_addr lowest_valid_address() { return start_address; }
  virtual t_addr highest_valid_address() { return start_address + size - 1; }
  virtual t_mem read(t_addr addr) = 0;
  virtual t_mem read_skip(t_addr addr, int hw_kind) = 0;
  virtual t_mem get(t_addr addr) = 0;
  virtual t_mem write(t_addr addr, t_mem val) = 0;
  virtual t_mem set(t_addr addr, t_mem val) = 0;
  virtual t_mem download(t_addr addr, t_mem val) = 0;
  virtual void print_info(const char *prefix, cl_console_base *con);

  cl_uc *get_uc() { return uc; }
  const char *get_addr_format() { return addr_format; }
  const char *get_data_format() { return data_format; }
  t_addr get_size() { return size; }
  t_addr get_start_address() { return start_address; }
  int get_width() { return width; }
  t_mem get_data_mask() { return data_mask; }
  t_addr get_dump_next() const { return dump_next; }
  void set_alias(const char *text) { alias = text; }
  void hide(bool on = true) { hidden = on; }
  bool is_hidden() const { return hidden; }

  int serial;

protected:
  t_addr start_address;
  cl_uc *uc;
  t_addr size;
  char *addr_format;
  char *data_format;
  int width;
  t_mem data_mask;
  bool hidden;
  chars alias;
  t_addr dump_next;

private:
  // Stores where the next dump begins: after a, or the lowest valid address
  // once a has left the valid range.
  t_addr set_dump_next(t_addr a);
  // The start of a range brought into the valid addresses; false when
  // nothing is left to print.
  bool clip_start(cl_dump_ads *range, t_addr &start);
};

class cl_chip_data : public cl_memory
{
public:
  using cl_memory::cl_memory;
};

// Storage of size words of 1 to 32 bits, packed at the word size.
class cl_memory_chip : public cl_chip_data
{
public:
  cl_memory_chip(const char *aname, t_addr asize, int awidth, int initial);
  virtual ~cl_memory_chip();

  int init() override;
  bool is_chip() override { return true; }
  t_mem read(t_addr addr) override { return data_get(addr); }
  t_mem read_skip(t_addr addr, int) override { return data_get(addr); }
  t_mem get(t_addr addr) override { return data_get(addr); }
  t_mem write(t_addr addr, t_mem val) override;
  t_mem set(t_addr addr, t_mem val) override;
  t_mem download(t_addr addr, t_mem val) override;

  virtual t_mem data_get(t_addr addr) = 0;
  virtual void data_set(t_addr addr, t_mem val) = 0;
  virtual void *get_slot(t_addr addr);
  virtual bool is_slot(void *p, t_addr *addr);

protected:
  unsigned char *array;
  int init_value;
  bool own_array;
  size_t array_bytes;
  int word_size;
};

class cl_chip8 : public cl_memory_chip
{
public:
  using cl_memory_chip::cl_memory_chip;
  t_mem data_get(t_addr addr) override;
  void data_set(t_addr addr, t_mem val) override;
};

class cl_chip16 : public cl_memory_chip
{
public:
  using cl_memory_chip::cl_memory_chip;
  t_mem data_get(t_addr addr) override;
  void data_set(t_addr addr, t_mem val) override;
};

class cl_chip32 : public cl_memory_chip
{
public:
  using cl_memory_chip::cl_memory_chip;
  t_mem data_get(t_addr addr) override;
  void data_set(t_addr addr, t_mem val) override;
};

// A chip of the class the width needs, initialised.
cl_memory_chip *new_memory_chip(const char *aname, t_addr asize, int awidth, int initial);

// An array of cells, one per address. An invalid address is served by the
// space's dummy cell and reported to the controller.
class cl_address_space final : public cl_memory
{
public:
  cl_address_space(const char *aname, t_addr astart, t_addr asize, int awidth = 8);
  ~cl_address_space() override;

  int init() override;
  bool is_address_space() override { return true; }

  // The page table serves a read of a page of plain byte cells (or of byte
  // cells whose one hardware operator skips its hook while a guard word is
  // 0) from the storage while its guard is 0: what the cell's own read
  // would load. Everything else, and any access after a change of a cell
  // that the table has not looked at yet, goes to the cell.
  // Only the table's own case is inline; the rest (the cell, the refresh,
  // the invalid address) is one call, so that the callers' hot code stays
  // small. The inline case needs no test of the generation: every change of
  // a cell closes the table (served() is 0 until the next refresh).
  [[gnu::always_inline]] t_mem read(t_addr addr) override
  {
    const t_addr i = addr - start_address;
    if (i < served()) [[likely]] {
      const direct_page &p = pages[i >> direct_page_bits];
      if (!*p.read_guard) [[likely]]
        return *reinterpret_cast<const uint8_t *>(p.get_base + i);
    }
    return read_slow(addr);
  }
  t_mem read_skip(t_addr addr, int hw_kind) override;
  // A page of cells that all keep their byte in one run of storage gets it
  // from there, whatever operators they have: the cell's get.
  [[gnu::always_inline]] t_mem get(t_addr addr) override
  {
    const t_addr i = addr - start_address;
    if (i < served()) [[likely]] {
      const direct_page &p = pages[i >> direct_page_bits];
      if (p.get_base) [[likely]]
        return *reinterpret_cast<const uint8_t *>(p.get_base + i);
    }
    return get_slow(addr);
  }
  // A page of plain byte cells that can be written with the whole low byte
  // is written in place: the cell's store and the load it answers.
  [[gnu::always_inline]] t_mem write(t_addr addr, t_mem val) override
  {
    const t_addr i = addr - start_address;
    if (i < served()) [[likely]] {
      const direct_page &p = pages[i >> direct_page_bits];
      if (p.write_base) [[likely]] {
        *reinterpret_cast<uint8_t *>(p.write_base + i) = uint8_t(val);
        return uint8_t(val);
      }
    }
    return write_slow(addr, val);
  }
  // The bytes at a and then at b = a + 1, a's byte high, while both are in
  // one page the table serves (as a whole, or cell by cell by a guard row
  // whose words for both are 0: read_slow's own load of each): what reading
  // a and then b would load. One look at the page serves both, as the first
  // load changes nothing the second depends on. False (word untouched)
  // otherwise.
  [[gnu::always_inline]] bool table_pair(t_addr a, t_addr b, t_mem &word)
  {
    const t_addr i = a - start_address;
    if (b == a + 1 && (i & direct_page_mask) != direct_page_mask && i + 1 < served()) [[likely]] {
      const direct_page &p = pages[i >> direct_page_bits];
      if (!*p.read_guard || row_serves_pair(p, i)) [[likely]] {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p.get_base + i);
        word = t_mem(bytes[0]) << 8 | bytes[1];
        return true;
      }
    }
    return false;
  }
  // The byte at addr while the table serves its read (its page as a whole,
  // or the cell by its guard row, as read_slow does): what read would load,
  // with nothing else done (a served read changes nothing). False (byte
  // untouched) otherwise.
  [[gnu::always_inline]] bool table_byte(t_addr addr, t_mem &byte) const
  {
    const t_addr i = addr - start_address;
    if (i < served()) [[likely]] {
      const direct_page &p = pages[i >> direct_page_bits];
      if (!*p.read_guard || row_serves(p, i)) [[likely]] {
        byte = *reinterpret_cast<const uint8_t *>(p.get_base + i);
        return true;
      }
    }
    return false;
  }
  // The word at a and b = a + 1 written in place as write_pair does while
  // the table serves it; false (nothing written) otherwise.
  [[gnu::always_inline]] bool table_write_pair(t_addr a, t_addr b, t_mem word)
  {
    const t_addr i = a - start_address;
    if (b == a + 1 && (i & direct_page_mask) != direct_page_mask && i + 1 < served()) [[likely]] {
      const direct_page &p = pages[i >> direct_page_bits];
      if (p.write_base) [[likely]] {
        uint8_t *bytes = reinterpret_cast<uint8_t *>(p.write_base + i);
        bytes[0] = uint8_t(word >> 8);
        bytes[1] = uint8_t(word);
        return true;
      }
    }
    return false;
  }
  // Reads a and then b (each under 0xFF), a's byte high.
  [[gnu::always_inline]] t_mem read_pair(t_addr a, t_addr b)
  {
    t_mem word;
    if (table_pair(a, b, word)) [[likely]]
      return word;
    return read_pair_slow(a, b);
  }
  // read_pair past its table test, for a caller whose table_pair has just
  // answered false for a and b: the same reads (the slow path reads in
  // full whatever the table holds).
  t_mem read_pair_unserved(t_addr a, t_addr b) { return read_pair_slow(a, b); }
  // Writes the high byte of a word to a, then the low byte to b, as two
  // writes do; in place while both are in one page of plain byte cells.
  [[gnu::always_inline]] void write_pair(t_addr a, t_addr b, t_mem word)
  {
    if (table_write_pair(a, b, word)) [[likely]]
      return;
    write_pair_slow(a, b, word);
  }
  // The code stream's reads (a core's fetches): what read answers, from a
  // copy of the page table's entry for the page of the last code read that
  // the table served as a whole. A change of a cell closes the copy with
  // the table (its spans 0); its guard is tested on every read, as read
  // tests the entry's. Everything else is read itself, after which the copy
  // is taken again.
  [[gnu::always_inline]] t_mem read_code(t_addr addr)
  {
    if (addr - code.first < code_span.load(std::memory_order_relaxed) && !*code.guard) [[likely]]
      return *reinterpret_cast<const uint8_t *>(code.base + addr);
    return read_code_slow(addr);
  }
  // The first byte of an instruction (at most code_window_bytes long)
  // while the code copy holds all its bytes and its guard is 0: read_code's
  // load, and the instruction's window, the base whose window + a is the
  // byte read_code would load at each a of them, as long as nothing changes
  // a cell or the guard. False (byte and window untouched) otherwise.
  static constexpr t_addr code_window_bytes = 8;
  [[gnu::always_inline]] bool code_window(t_addr addr, t_mem &byte, uintptr_t &window) const
  {
    if (addr - code.first < code_window_span.load(std::memory_order_relaxed) && !*code.guard) [[likely]] {
      window = code.base;
      byte = *reinterpret_cast<const uint8_t *>(code.base + addr);
      return true;
    }
    return false;
  }
  // code_window for the fetches of a run in which every raise of a read
  // guard from 0 is announced (read_guard_raised): its span is open only
  // while the copy's guard was 0 when the copy was taken or the run began
  // (begin_code_run), and an announced raise closes it with the copy, so the
  // guard needs no test here. False (byte and window untouched) otherwise.
  [[gnu::always_inline]] bool run_code_window(t_addr addr, t_mem &byte, uintptr_t &window) const
  {
    if (addr - code.first < code_run_span.load(std::memory_order_relaxed)) [[likely]] {
      window = code.base;
      byte = *reinterpret_cast<const uint8_t *>(code.base + addr);
      return true;
    }
    return false;
  }
  // At the start of such a run: run_code_window's span open while the
  // copy's window is and its guard is 0 now, closed otherwise (a guard may
  // have been raised since, unannounced, outside a run).
  void begin_code_run();
  // read_code with the window of code_window, 0 where that has none.
  [[gnu::always_inline]] t_mem read_code_window(t_addr addr, uintptr_t &window)
  {
    t_mem byte;
    if (code_window(addr, byte, window)) [[likely]]
      return byte;
    window = 0;
    return read_code(addr);
  }
  // get while the code copy is open and holds the address: the stored
  // byte, which is what get answers for the cells of a page the table
  // serves as a whole (one run of byte cells); get itself otherwise.
  [[gnu::always_inline]] t_mem get_code(t_addr addr)
  {
    if (addr - code.first < code_span.load(std::memory_order_relaxed)) [[likely]]
      return *reinterpret_cast<const uint8_t *>(code.base + addr);
    return get(addr);
  }
  // read_code of a and then of b = a + 1, a's byte high, while both are in
  // the copy's page: one look serves both, as for table_pair. False (word
  // untouched) otherwise.
  [[gnu::always_inline]] bool code_pair(t_addr a, t_addr b, t_mem &word)
  {
    if (b == a + 1 && a - code.first < code_pair_span.load(std::memory_order_relaxed) && !*code.guard) [[likely]] {
      const uint8_t *bytes = reinterpret_cast<const uint8_t *>(code.base + a);
      word = t_mem(bytes[0]) << 8 | bytes[1];
      return true;
    }
    return false;
  }
  [[gnu::always_inline]] t_mem set(t_addr addr, t_mem val) override
  {
    t_addr i = addr - start_address;
    if (i < size)
      return cell_at(i)->set(val);
    report_invalid_address(addr);
    return dummy->set(val);
  }
  t_mem download(t_addr addr, t_mem val) override;

  virtual cl_memory_cell *cell_template();
  cl_memory_cell *get_cell(t_addr addr)
  {
    t_addr i = addr - start_address;
    if (i < size)
      return cell_at(i);
    report_invalid_address(addr);
    return dummy;
  }
  // The cell of a valid address; null (nothing reported) for another.
  cl_memory_cell *cell_if_valid(t_addr addr)
  {
    const t_addr i = addr - start_address;
    return i < size ? cell_at(i) : nullptr;
  }
  cl_memory_cell *get_cell_quiet(t_addr addr)
  {
    t_addr i = addr - start_address;
    return i < size ? cell_at(i) : dummy;
  }
  virtual uint8_t get_cell_flags(t_addr addr);
  virtual bool get_cell_flag(t_addr addr, uint8_t bits);
  virtual void set_cell_flag(t_addr addr, bool on, uint8_t bits);
  virtual void set_flag_range(t_addr first, t_addr last, bool on, uint8_t bits);
  virtual cl_memory_cell *find_flagged_cell(uint8_t bits, bool state, t_addr *index);
  // A range test on the cell array; hardware hooks ask it on every access.
  virtual bool is_own_cell(cl_memory_cell *cell, t_addr *addr)
  {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(cell) - reinterpret_cast<uintptr_t>(cell_block);
    if (!cells_made || offset >= uintptr_t(size) * sizeof(cl_cell8) || offset % sizeof(cl_cell8))
      return false;
    if (addr)
      *addr = start_address + t_addr(offset / sizeof(cl_cell8));
    return true;
  }
  virtual cl_address_decoder *get_decoder_of(t_addr addr);
  virtual bool decode_cell(t_addr addr, cl_memory_chip *chip, t_addr chip_address);
  virtual void undecode_cell(t_addr addr);
  virtual void undecode_area(cl_address_decoder *skip, t_addr first, t_addr last,
                             cl_console_base *con);
  virtual cl_memory_cell *register_hw(t_addr addr, cl_hw *hw);
  virtual void unregister_hw(cl_hw *hw);
  virtual void set_brk(t_addr addr, cl_brk *brk);
  virtual void del_brk(t_addr addr, cl_brk *brk);

  cl_decoder_list *get_decoders() { return decoders; }
  cl_dummy_cell *get_dummy_cell() { return dummy; }

private:
  // Every cell is an object of the template's class; all classes have the
  // same size, so the array is one block indexed by a fixed stride.
  cl_memory_cell *cell_at(t_addr index) const
  {
    return reinterpret_cast<cl_memory_cell *>(cell_block + size_t(index) * sizeof(cl_cell8));
  }
  void destroy_cells();

  // The page table: one entry per 256 cells.
  static constexpr unsigned direct_page_bits = 8;
  static constexpr t_addr direct_page_mask = (t_addr(1) << direct_page_bits) - 1;
  // The bases are the storage's address less the page's first cell index:
  // cell index i is at base + i. A page whose reads the table serves has
  // its get_base too.
  struct direct_page
  {
    const uint32_t *read_guard;   // reads load from get_base while *read_guard is 0
    uintptr_t get_base;           // 0: get passes the cells
    uintptr_t write_base;         // 0: writes pass the cells
    const uint32_t *const *row;   // the guard row of a page read cell by cell, or null
  };
  // Guards of the pages that are served by their cells: until a cell of the
  // space changes (closed), or until the page is looked at again (stale).
  static const uint32_t page_closed;
  static const uint32_t page_stale;
  // A page of byte cells over one run of storage that the table cannot read
  // as a whole (guards of their own, or cells whose read needs the cell):
  // per cell the word whose 0 makes its read the plain load of its byte
  // (page_closed for a cell whose read needs the cell). The out-of-line
  // read serves such a cell from the storage while its word is 0; the
  // page's entry points at its row while the row holds.
  struct guard_row
  {
    const uint32_t *guard[direct_page_mask + 1];
  };
  std::vector<std::unique_ptr<guard_row>> guard_rows;
  // Whether the row of a page read cell by cell serves cell index i (and
  // i + 1, in the same page): the words of both 0. A page with no row
  // (served as a whole, or not at all) serves none this way.
  [[gnu::always_inline]] static bool row_serves(const direct_page &p, t_addr i)
  {
    return p.row && !*p.row[i & direct_page_mask];
  }
  [[gnu::always_inline]] static bool row_serves_pair(const direct_page &p, t_addr i)
  {
    return p.row && !*p.row[i & direct_page_mask] && !*p.row[(i & direct_page_mask) + 1];
  }
  // Brings the table up to date (every page stale after a change) and looks
  // at the page of cell index i again if it is stale.
  void refresh_page(t_addr i);
  void look_at_page(t_addr page);
  t_mem read_refreshed(t_addr i);
  t_mem write_refreshed(t_addr i, t_mem val);
  t_mem get_refreshed(t_addr i);
  // The accesses the table does not serve: through the cell (a page the
  // table has looked at), after a refresh, or the invalid address.
  [[gnu::noinline]] t_mem read_slow(t_addr addr);
  [[gnu::noinline]] t_mem write_slow(t_addr addr, t_mem val);
  [[gnu::noinline]] t_mem get_slow(t_addr addr);
  // Reads a and then b, each as read would (which read_slow does in full).
  [[gnu::noinline]] t_mem read_pair_slow(t_addr a, t_addr b);
  // Writes the high byte to a, then the low byte to b, each as write would:
  // out of line, so that a handler's common path keeps few registers.
  [[gnu::noinline]] void write_pair_slow(t_addr a, t_addr b, t_mem word);

  // The copy read_code serves from: the page's first address, the storage
  // as base + address, the page's guard; its cell count (code_pair_span one
  // less: the first addresses of a pair; code_window_span the first
  // addresses of a window, 0 for a page shorter than one; code_run_span
  // that of run_code_window), 0 while closed.
  struct code_page
  {
    t_addr first;
    const uint32_t *guard;
    uintptr_t base;
  };
  code_page code;
  std::atomic<t_addr> code_span{ 0 };
  std::atomic<t_addr> code_pair_span{ 0 };
  std::atomic<t_addr> code_window_span{ 0 };
  std::atomic<t_addr> code_run_span{ 0 };
  [[gnu::noinline]] t_mem read_code_slow(t_addr addr);
  void take_code_page(t_addr addr);

  // The cells the inline accesses may serve from the table: size while the
  // table is current, 0 once a change of a cell closed it (then the slow
  // paths refresh it). Atomic, as a change may come from another thread
  // (under that thread's lock).
  std::atomic<t_addr> served_cells{ 0 };
  t_addr served() const { return served_cells.load(std::memory_order_relaxed); }
  // Every space, for close_direct_views, under its lock.
  cl_address_space *next_space = nullptr;
  cl_address_space *previous_space = nullptr;
  // Sequentially consistent, as take_code_page's store and test of the
  // table against them.
  void close_views()
  {
    served_cells.store(0);
    close_code_page();
  }
  void close_code_page()
  {
    code_span.store(0);
    code_pair_span.store(0);
    code_window_span.store(0);
    code_run_span.store(0);
  }
  friend void close_direct_views();
  friend void read_guard_raised();

  direct_page *pages;
  t_addr page_count;
  uint32_t pages_generation;
  unsigned char *cell_block;
  bool cells_made;
  cl_dummy_cell *dummy;
  cl_decoder_list *decoders;
};

// Removes and destroys every operator of a cell (a bank switcher's banker
// is told that its selector cell is gone).
void drop_cell_operators(cl_memory_cell *cell);

// A controller's list of chips or of address spaces.
class cl_memory_list : public cl_list
{
public:
  cl_memory_list(cl_uc *auc, const char *aname);
  virtual int add_memory(cl_memory *mem);

  cl_uc *uc;
};

// ------------------------------------------------------------ memory errors

class cl_error_mem : public cl_error
{
public:
  cl_error_mem(cl_memory *amem, t_addr aaddr);

  cl_memory *mem;
  t_addr addr;

protected:
  void print_with(cl_commander_base *commander, const char *what);
};

class cl_error_mem_invalid_address : public cl_error_mem
{
public:
  cl_error_mem_invalid_address(cl_memory *amem, t_addr aaddr);
  void print(cl_commander_base *commander) override;
};

class cl_error_mem_non_decoded : public cl_error_mem
{
public:
  cl_error_mem_non_decoded(cl_memory *amem, t_addr aaddr);
  void print(cl_commander_base *commander) override;
};

#endif
