#include "framework/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/decoders.h"
#include "framework/uc.h"

static int memory_serial = 0;

// ---------------------------------------------------------------- cl_memory

cl_memory::cl_memory(const char *aname, t_addr asize, int awidth)
  : serial(memory_serial++), start_address(0), uc(nullptr),
    size(asize > max_size ? max_size : asize), addr_format(nullptr), data_format(nullptr),
    width(awidth), data_mask(0), hidden(false), dump_next(0)
{
  set_name(aname);
}

cl_memory::~cl_memory()
{
  free(addr_format);
  free(data_format);
}

int cl_memory::init()
{
  t_addr top = size - 1;
  int digits;
  if (top <= 0xF)
    digits = 1;
  else if (top <= 0xFF)
    digits = 2;
  else if (top <= 0xFFF)
    digits = 3;
  else if (top <= 0xFFFF)
    digits = 4;
  else if (top <= 0xFFFFF)
    digits = 5;
  else if (top < 0x1000000)
    digits = 6;
  else
    digits = 12;
  free(addr_format);
  addr_format = alloc_printf("0x%%0%dx", digits);
  free(data_format);
  data_format = alloc_printf("%%0%dx", (width + 3) / 4);
  data_mask = width_mask(width);
  dump_next = start_address;
  return 0;
}

bool cl_memory::name_is(const char *text)
{
  if (!text || !*text)
    return false;
  return str_equal(get_name(), text) || (alias.len() && str_equal(alias.c_str(), text));
}

bool cl_memory::name_is_nocase(const char *text)
{
  if (!text || !*text)
    return false;
  if (name.len() && strcasecmp(name.c_str(), text) == 0)
    return true;
  return alias.len() && strcasecmp(alias.c_str(), text) == 0;
}

t_addr cl_memory::inc_address(t_addr addr, int n)
{
  if (size == 0)
    return addr;
  if (start_address == 0)
    return t_addr(addr + t_addr(n)) % size;
  return start_address + t_addr(addr + t_addr(n) - start_address) % size;
}

t_addr cl_memory::wrap_address(t_addr addr)
{
  if (size == 0)
    return addr;
  while (addr < start_address)
    addr += size;
  if (addr - start_address >= size)
    addr = start_address + (addr - start_address) % size;
  return addr;
}

void cl_memory::report_invalid_address(t_addr addr)
{
  if (uc)
    uc->record_error(new cl_error_mem_invalid_address(this, addr));
}

void cl_memory::report_non_decoded(t_addr addr)
{
  if (uc)
    uc->record_error(new cl_error_mem_non_decoded(this, addr));
}

void cl_memory::print_info(const char *prefix, cl_console_base *con)
{
  if (hidden || !con)
    return;
  con->printf("%s0x%06x-0x%06x %8d %s (%d,%s,%s)\n", prefix ? prefix : "", start_address,
              highest_valid_address(), int(size), get_name_or(""), width,
              data_format ? data_format : "", addr_format ? addr_format : "");
}

// ----------------------------------------------------------- memory chips

cl_memory_chip::cl_memory_chip(const char *aname, t_addr asize, int awidth, int initial)
  : cl_chip_data(aname, asize, awidth), init_value(initial), own_array(true)
{
  word_size = awidth <= 8 ? 1 : (awidth <= 16 ? 2 : 4);
  array_bytes = size_t(size) * size_t(word_size);
  array = static_cast<unsigned char *>(calloc(array_bytes ? array_bytes : 1, 1));
}

cl_memory_chip::~cl_memory_chip()
{
  if (own_array)
    free(array);
}

int cl_memory_chip::init()
{
  cl_memory::init();
  if (own_array && array)
    for (t_addr i = 0; i < size; i++)
      data_set(i, init_value < 0 ? random_word() : t_mem(init_value));
  return 0;
}

t_mem cl_memory_chip::write(t_addr addr, t_mem val)
{
  data_set(addr, val);
  return val;
}

t_mem cl_memory_chip::set(t_addr addr, t_mem val)
{
  data_set(addr, val);
  return val;
}

t_mem cl_memory_chip::download(t_addr addr, t_mem val)
{
  data_set(addr, val);
  return val;
}

void *cl_memory_chip::get_slot(t_addr addr)
{
  if (!array || addr >= size)
    return nullptr;
  return array + size_t(addr) * size_t(word_size);
}

bool cl_memory_chip::is_slot(void *p, t_addr *addr)
{
  unsigned char *b = static_cast<unsigned char *>(p);
  if (!array || b < array || b >= array + array_bytes)
    return false;
  size_t offset = size_t(b - array);
  if (offset % size_t(word_size))
    return false;
  if (addr)
    *addr = t_addr(offset / size_t(word_size));
  return true;
}

t_mem cl_chip8::data_get(t_addr addr)
{
  return (array && addr < size) ? (array[addr] & data_mask) : 0;
}

void cl_chip8::data_set(t_addr addr, t_mem val)
{
  if (array && addr < size)
    array[addr] = uint8_t(val & data_mask);
}

template <class W> static t_mem word_at(const unsigned char *array, t_addr addr)
{
  W v;
  memcpy(&v, array + size_t(addr) * sizeof(W), sizeof(W));
  return v;
}

template <class W> static void put_word(unsigned char *array, t_addr addr, t_mem val)
{
  W v = W(val);
  memcpy(array + size_t(addr) * sizeof(W), &v, sizeof(W));
}

t_mem cl_chip16::data_get(t_addr addr)
{
  return (array && addr < size) ? (word_at<uint16_t>(array, addr) & data_mask) : 0;
}

void cl_chip16::data_set(t_addr addr, t_mem val)
{
  if (array && addr < size)
    put_word<uint16_t>(array, addr, val & data_mask);
}

t_mem cl_chip32::data_get(t_addr addr)
{
  return (array && addr < size) ? (word_at<uint32_t>(array, addr) & data_mask) : 0;
}

void cl_chip32::data_set(t_addr addr, t_mem val)
{
  if (array && addr < size)
    put_word<uint32_t>(array, addr, val & data_mask);
}

cl_memory_chip *new_memory_chip(const char *aname, t_addr asize, int awidth, int initial)
{
  cl_memory_chip *chip;
  if (awidth <= 0)
    chip = new cl_chip8(aname, asize, 1, initial);
  else if (awidth <= 8)
    chip = new cl_chip8(aname, asize, awidth, initial);
  else if (awidth <= 16)
    chip = new cl_chip16(aname, asize, awidth, initial);
  else
    chip = new cl_chip32(aname, asize, awidth > 32 ? 32 : awidth, initial);
  chip->init();
  return chip;
}

// --------------------------------------------------------- address spaces

// Every address space, newest first, and whether one of them may serve an
// access inline (its table or its code page open): while none may, a change
// of a cell has nothing to close. A table opens and every table closes
// under the lock: the flag is never false while a table is open, for a
// change in any thread (a thread that reads it false after its own table
// opened sees that table closed by the close that cleared it). A code page
// opens only while its table is open (take_code_page).
// The lock is never destroyed: cells destroyed at exit still take it.
namespace {
std::mutex &spaces_lock_word()
{
  static std::mutex *lock = new std::mutex;
  return *lock;
}
cl_address_space *spaces = nullptr;
}  // namespace

std::atomic<bool> direct_views_open{ false };

void close_direct_views()
{
  std::lock_guard<std::mutex> hold(spaces_lock_word());
  for (cl_address_space *s = spaces; s; s = s->next_space)
    s->close_views();
  direct_views_open.store(false, std::memory_order_release);
}

// The copies only: the tables test the guards on every read.
void read_guard_raised()
{
  if (!direct_views_open.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> hold(spaces_lock_word());
  for (cl_address_space *s = spaces; s; s = s->next_space)
    s->close_code_page();
}

static_assert(sizeof(cl_cell8) == sizeof(cl_memory_cell) && sizeof(cl_cell16) == sizeof(cl_cell8) &&
                sizeof(cl_cell32) == sizeof(cl_cell8) && sizeof(cl_bit_cell8) == sizeof(cl_cell8),
              "the cell classes of an address space share one size");
static_assert(sizeof(cl_memory_cell) <= 32, "a cell stays small");

cl_address_space::cl_address_space(const char *aname, t_addr astart, t_addr asize, int awidth)
  : cl_memory(aname, asize, awidth > 0 ? awidth : 8), code{ 0, &page_closed, 0 }, pages(nullptr),
    page_count(0),
    pages_generation(0), cell_block(nullptr), cells_made(false)
{
  start_address = astart;
  page_count = t_addr((uint64_t(size) + direct_page_mask) >> direct_page_bits);
  pages = new direct_page[page_count ? page_count : 1];
  for (t_addr n = 0; n < page_count; n++)
    pages[n] = { &page_stale, 0, 0, nullptr };
  pages_generation = cell_generation.load(std::memory_order_relaxed);
  guard_rows.resize(page_count);
  cell_block = static_cast<unsigned char *>(
    ::operator new(size_t(size ? size : 1) * sizeof(cl_cell8), std::align_val_t(alignof(cl_cell8))));
  dummy = new cl_dummy_cell(width);
  decoders = new cl_decoder_list();
  std::lock_guard<std::mutex> hold(spaces_lock_word());
  next_space = spaces;
  if (spaces)
    spaces->previous_space = this;
  spaces = this;
}

void cl_address_space::destroy_cells()
{
  if (!cells_made)
    return;
  for (t_addr i = 0; i < size; i++)
    cell_at(i)->~cl_memory_cell();
  cells_made = false;
}

// Operators still on the cells have no other owner by now, except a bank
// switcher, whose banker is told that its selector cell is gone.
void drop_cell_operators(cl_memory_cell *cell)
{
  cl_memory_operator *const *ops = cell->get_operators();
  while (ops && ops[0]) {
    cl_memory_operator *op = ops[0];
    if (cl_banker *b = op->get_banker())
      b->selector_gone();
    cell->remove_operator(op);
    delete op;
    ops = cell->get_operators();
  }
}

cl_address_space::~cl_address_space()
{
  {
    std::lock_guard<std::mutex> hold(spaces_lock_word());
    if (previous_space)
      previous_space->next_space = next_space;
    else
      spaces = next_space;
    if (next_space)
      next_space->previous_space = previous_space;
  }
  // Decoders are destroyed with the space, without touching its cells.
  while (decoders->count) {
    cl_address_decoder *d = static_cast<cl_address_decoder *>(decoders->at(decoders->count - 1));
    decoders->remove_at(decoders->count - 1);
    if (d) {
      d->forget_space();
      delete d;
    }
  }
  delete decoders;
  if (cells_made)
    for (t_addr i = 0; i < size; i++)
      drop_cell_operators(cell_at(i));
  drop_cell_operators(dummy);
  destroy_cells();
  ::operator delete(cell_block, std::align_val_t(alignof(cl_cell8)));
  delete dummy;
  delete[] pages;
}

const uint32_t cl_address_space::page_closed = 1;
const uint32_t cl_address_space::page_stale = 1;

// The generation is taken before the cells are looked at: a change made
// meanwhile makes the table stale again.
void cl_address_space::refresh_page(t_addr i)
{
  const uint32_t now = cell_generation.load(std::memory_order_relaxed);
  if (pages_generation != now) {
    for (t_addr n = 0; n < page_count; n++)
      pages[n] = { &page_stale, 0, 0, nullptr };
    pages_generation = now;
  }
  const t_addr page = i >> direct_page_bits;
  if (pages[page].read_guard == &page_stale)
    look_at_page(page);
  std::lock_guard<std::mutex> hold(spaces_lock_word());
  served_cells.store(size);
  direct_views_open.store(true, std::memory_order_relaxed);
}

// A page is served from the table when its cells are byte cells over one
// run of bytes in address order: get whatever their operators, read when
// each is plain or guarded, all guarded ones by the same word, and write
// when every cell is plain and writable.
void cl_address_space::look_at_page(t_addr page)
{
  direct_page &p = pages[page];
  p = { &page_closed, 0, 0, nullptr };
  if (!cells_made)
    return;
  if (!guard_rows[page])
    guard_rows[page] = std::make_unique<guard_row>();
  guard_row &row = *guard_rows[page];
  const t_addr first = page << direct_page_bits;
  const t_addr count = size - first < direct_page_mask + 1 ? size - first : direct_page_mask + 1;
  uint8_t *bytes = static_cast<uint8_t *>(const_cast<void *>(cell_at(first)->storage()));
  const uint32_t *guard = nullptr;
  const uint32_t *plain = nullptr;
  bool readable = true;
  bool writable = true;
  for (t_addr k = 0; k < count; k++) {
    cl_memory_cell *c = cell_at(first + k);
    if (!c->byte_storage() || c->storage() != bytes + k)
      return;
    const uint32_t *g = c->direct_read_guard();
    row.guard[k] = g ? g : &page_closed;
    if (!g)
      readable = false;
    else if (c->get_operators() && c->get_operators()[0]) {
      if (guard && g != guard)
        readable = false;
      guard = g;
      writable = false;
    } else {
      plain = g;
      writable = writable && c->direct_write();
    }
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(bytes) - first;
  p.get_base = base;
  if (!readable) {
    p.row = row.guard;
    return;
  }
  p.read_guard = guard ? guard : plain;
  p.write_base = writable ? base : 0;
}

// Once refreshed, the page is not stale: the inline access serves it.
// A cell of a page with a guard row whose word is 0 is a plain byte cell or
// one whose hardware operator skips its hook: its read is the load of its
// byte, which is at get_base + i as the page's cells are one run.
// While the table is open (served) it is current: every change closes it.
t_mem cl_address_space::read_slow(t_addr addr)
{
  const t_addr i = addr - start_address;
  if (i < served()) {
    const direct_page &p = pages[i >> direct_page_bits];
    if (!*p.read_guard || row_serves(p, i))
      return *reinterpret_cast<const uint8_t *>(p.get_base + i);
    if (p.read_guard != &page_stale)
      return cell_at(i)->read();
  } else if (i >= size) {
    report_invalid_address(addr);
    return dummy->read();
  }
  return read_refreshed(i);
}

t_mem cl_address_space::write_slow(t_addr addr, t_mem val)
{
  const t_addr i = addr - start_address;
  if (i < served()) {
    const direct_page &p = pages[i >> direct_page_bits];
    if (p.write_base) {
      *reinterpret_cast<uint8_t *>(p.write_base + i) = uint8_t(val);
      return uint8_t(val);
    }
    if (p.read_guard != &page_stale)
      return cell_at(i)->write(val);
  } else if (i >= size) {
    report_invalid_address(addr);
    return dummy->write(val);
  }
  return write_refreshed(i, val);
}

t_mem cl_address_space::get_slow(t_addr addr)
{
  const t_addr i = addr - start_address;
  if (i < served()) {
    const direct_page &p = pages[i >> direct_page_bits];
    if (p.get_base)
      return *reinterpret_cast<const uint8_t *>(p.get_base + i);
    if (p.read_guard != &page_stale)
      return cell_at(i)->get();
  } else if (i >= size) {
    report_invalid_address(addr);
    return dummy->get();
  }
  return get_refreshed(i);
}

// What table_pair does not serve (two neighbours of a page read cell by
// cell with both words 0 it serves too): the two reads.
t_mem cl_address_space::read_pair_slow(t_addr a, t_addr b)
{
  const t_mem high = read_slow(a) & 0xFF;
  return high << 8 | (read_slow(b) & 0xFF);
}

void cl_address_space::write_pair_slow(t_addr a, t_addr b, t_mem word)
{
  write(a, (word >> 8) & 0xFF);
  write(b, word & 0xFF);
}

// The read first: it brings the table up to date for the page, and a hook
// it runs may change a cell, after which no copy is taken.
t_mem cl_address_space::read_code_slow(t_addr addr)
{
  const t_mem v = read(addr);
  take_code_page(addr);
  return v;
}

// The copy of a current entry of a page the table serves as a whole; the
// copy of another page stays as it is otherwise.
void cl_address_space::take_code_page(t_addr addr)
{
  const t_addr i = addr - start_address;
  if (i >= served())
    return;
  const t_addr page = i >> direct_page_bits;
  const direct_page &p = pages[page];
  if (p.read_guard == &page_closed || p.read_guard == &page_stale)
    return;
  // While the page's guard is up its reads take the hook: no copy, so that
  // the code read after it is 0 again takes the copy, run window and all.
  if (*p.read_guard) {
    close_code_page();
    return;
  }
  const t_addr first = page << direct_page_bits;
  const t_addr span = size - first < direct_page_mask + 1 ? size - first : direct_page_mask + 1;
  code = { start_address + first, p.read_guard, p.get_base - start_address };
  code_span.store(span);
  code_pair_span.store(span - 1);
  const t_addr window_span = span >= code_window_bytes ? span - (code_window_bytes - 1) : 0;
  code_window_span.store(window_span);
  code_run_span.store(window_span);
  // A close (another thread's) between the test above and the stores: the
  // table is closed then, and so is the page again. Sequentially consistent
  // with the close's stores: either this test sees the table closed or the
  // close's stores come after the page's.
  if (served_cells.load() != size)
    close_code_page();
}

// The guard read now: 0 holds until a raise, which closes the span (the
// run announces every raise). Only while the copy is open: the guard of a
// closed copy may belong to an element gone since. Closed again after a
// close that came between, as in take_code_page.
void cl_address_space::begin_code_run()
{
  const t_addr span = code_window_span.load();
  code_run_span.store(span && !*code.guard ? span : 0);
  if (served_cells.load() != size)
    code_run_span.store(0);
}

t_mem cl_address_space::read_refreshed(t_addr i)
{
  refresh_page(i);
  return read(start_address + i);
}

t_mem cl_address_space::write_refreshed(t_addr i, t_mem val)
{
  refresh_page(i);
  return write(start_address + i, val);
}

t_mem cl_address_space::get_refreshed(t_addr i)
{
  refresh_page(i);
  return get(start_address + i);
}

int cl_address_space::init()
{
  cl_memory::init();
  cl_memory_cell *t = cell_template();
  t->init();
  destroy_cells();
  for (t_addr i = 0; i < size; i++)
    t->copy_at(cell_block + size_t(i) * sizeof(cl_cell8));
  cells_made = true;
  return 0;
}

cl_memory_cell *cl_address_space::cell_template()
{
  cl_memory_cell *t;
  if (width == 1)
    t = &bit_cell_template();
  else if (width <= 8)
    t = &cell8_template();
  else if (width <= 16)
    t = &cell16_template();
  else
    t = &cell32_template();
  t->set_width(width);
  return t;
}

t_mem cl_address_space::read_skip(t_addr addr, int hw_kind)
{
  return get_cell(addr)->read_skip(hw_kind);
}

t_mem cl_address_space::download(t_addr addr, t_mem val)
{
  return get_cell(addr)->download(val);
}

uint8_t cl_address_space::get_cell_flags(t_addr addr)
{
  return get_cell_quiet(addr)->get_flag_byte();
}

bool cl_address_space::get_cell_flag(t_addr addr, uint8_t bits)
{
  return get_cell_quiet(addr)->get_flag(bits);
}

void cl_address_space::set_cell_flag(t_addr addr, bool on, uint8_t bits)
{
  get_cell_quiet(addr)->set_flag(bits, on);
}

void cl_address_space::set_flag_range(t_addr first, t_addr last, bool on, uint8_t bits)
{
  if (last < first)
    return;
  for (t_addr a = first;; a++) {
    set_cell_flag(a, on, bits);
    if (a == last)
      break;
  }
}

cl_memory_cell *cl_address_space::find_flagged_cell(uint8_t bits, bool state, t_addr *index)
{
  for (t_addr i = 0; i < size; i++)
    if (cell_at(i)->get_flag(bits) == state) {
      if (index)
        *index = i;
      return cell_at(i);
    }
  return nullptr;
}

cl_address_decoder *cl_address_space::get_decoder_of(t_addr addr)
{
  for (int i = 0; i < decoders->count; i++) {
    cl_address_decoder *d = decoders->decoder_at(i);
    if (d && d->as_begin <= addr && addr <= d->as_end)
      return d;
  }
  return nullptr;
}

bool cl_address_space::decode_cell(t_addr addr, cl_memory_chip *chip, t_addr chip_address)
{
  if (!valid_address(addr))
    return false;
  cl_memory_cell *c = cell_at(addr - start_address);
  c->un_decode();
  c->decode_chip(chip, chip_address);
  return !c->get_flag(NDC);
}

void cl_address_space::undecode_cell(t_addr addr)
{
  if (valid_address(addr))
    cell_at(addr - start_address)->un_decode();
}

cl_memory_cell *cl_address_space::register_hw(t_addr addr, cl_hw *hw)
{
  if (!valid_address(addr))
    return nullptr;
  return cell_at(addr - start_address)->attach_hw(hw);
}

void cl_address_space::unregister_hw(cl_hw *hw)
{
  for (t_addr i = 0; i < size; i++)
    cell_at(i)->detach_hw(hw);
}

void cl_address_space::set_brk(t_addr addr, cl_brk *brk)
{
  if (valid_address(addr))
    cell_at(addr - start_address)->set_brk(uc, brk);
}

void cl_address_space::del_brk(t_addr addr, cl_brk *brk)
{
  if (valid_address(addr))
    cell_at(addr - start_address)->del_brk(brk);
}

// ----------------------------------------------------------- memory lists

cl_memory_list::cl_memory_list(cl_uc *auc, const char *aname) : cl_list(2, 2, aname), uc(auc) {}

int cl_memory_list::add_memory(cl_memory *mem)
{
  int index = add(mem);
  if (!mem)
    return index;
  mem->set_uc(uc);
  if (uc && mem->is_address_space()) {
    cl_event_address_space_added ev(static_cast<cl_address_space *>(mem));
    uc->handle_event(ev);
  }
  return index;
}

// ----------------------------------------------------------- memory errors

cl_error_mem::cl_error_mem(cl_memory *amem, t_addr aaddr) : mem(amem), addr(aaddr)
{
  classification = find_error_class("memory");
}

void cl_error_mem::print_with(cl_commander_base *commander, const char *what)
{
  if (!commander)
    return;
  commander->printf("%s: %s", get_type_name(), what);
  commander->printf(mem->get_addr_format(), addr);
  commander->printf(" in memory %s.\n", mem->get_name_or(""));
}

cl_error_mem_invalid_address::cl_error_mem_invalid_address(cl_memory *amem, t_addr aaddr)
  : cl_error_mem(amem, aaddr)
{
  classification = find_error_class("invalid_address");
}

void cl_error_mem_invalid_address::print(cl_commander_base *commander)
{
  print_with(commander, "invalid address ");
}

cl_error_mem_non_decoded::cl_error_mem_non_decoded(cl_memory *amem, t_addr aaddr)
  : cl_error_mem(amem, aaddr)
{
  classification = find_error_class("non_decoded");
}

void cl_error_mem_non_decoded::print(cl_commander_base *commander)
{
  print_with(commander, "access of non-decoded address ");
}
