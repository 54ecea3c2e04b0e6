/*
 * Implements the access paths of memory cells and the operators that intercept them. A cell points
 * at storage it does not own; update_path condenses its access class, flags, storage and operators
 * into one path, which the inline read and write test first. Plain paths touch the storage
 * directly, the hardware path calls one element's hook, and the chain runs the operators in order
 * before the value is stored. Code that changes what an access does must end in update_path or
 * cell_changed, because address spaces compare the shared cell_generation before using their page
 * tables.
 */
#include "framework/cells.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "framework/console_base.h"
#include "framework/brk.h"
#include "framework/hw.h"
#include "framework/memory.h"
#include "framework/uc.h"

// As wide as the widest cell, so a 32-bit load or store through an undecoded cell stays inside it.
t_mem dummy_word = 0;

// --------------------------------------------------------------- generator

namespace {

struct cmwc4096
{
  uint32_t q[4096] = {};
  uint32_t c = 362436;
  // Starts at the last index, so the first step wraps round to q[0].
  uint32_t i = 4095;
};

cmwc4096 generator;

}  // namespace

// The high half of the 64-bit product becomes the next carry, and is also added to the low half.
// If that addition wraps, both are raised by one. Unseeded, the first call has q[0] = 0 and c =
// 362436: t is 362436, the new carry 0 and the result 0xFFFFFFFE - 362436 = 4294604858.
uint32_t random_word()
{
  cmwc4096 &g = generator;
  g.i = (g.i + 1) & 4095;
  uint64_t t = uint64_t(18782) * g.q[g.i] + g.c;
  g.c = uint32_t(t >> 32);
  uint32_t x = uint32_t(t) + g.c;
  if (x < g.c) {
    x++;
    g.c++;
  }
  g.q[g.i] = 0xFFFFFFFEu - x;
  return g.q[g.i];
}

// Fills the table only; the carry and the index go on from where they are.
void seed_random_words(uint32_t seed)
{
  uint32_t *q = generator.q;
  q[0] = seed;
  q[1] = seed + 0x9E3779B9u;
  q[2] = seed + 0x3C6EF372u;
  for (uint32_t n = 3; n < 4096; n++)
    q[n] = q[n - 3] ^ q[n - 2] ^ 0x9E3779B9u ^ n;
}

std::atomic<uint32_t> cell_generation{ 0 };

// ---------------------------------------------------------- cl_memory_cell

cl_memory_cell::cl_memory_cell(cell_access a)
  : mask(0xFF), width(8), flags(NDC), access(a), path(cell_path::chain), operators(nullptr)
{
  update_path();
}

cl_memory_cell::cl_memory_cell(const cl_memory_cell &other)
  : cl_cell_data(other), mask(other.mask), width(other.width), flags(other.flags),
    access(other.access), path(cell_path::chain), operators(nullptr)
{
  // The copy gets its own array, terminator included, but shares the operator objects, which still
  // point at the cell they were made for.
  int n = const_cast<cl_memory_cell &>(other).count_operators();
  if (n) {
    operators = static_cast<cl_memory_operator **>(malloc(sizeof(void *) * size_t(n + 1)));
    memcpy(operators, other.operators, sizeof(void *) * size_t(n + 1));
  }
  update_path();
}

// The hardware path needs a class whose storage the inline access serves and
// an operator of exactly the hardware class (a subclass may do more).
void cl_memory_cell::update_path()
{
  if (access == cell_access::slow)
    path = !operators && !(flags & RO) ? cell_path::slow_bare : cell_path::chain;
  else if (!operators || !operators[0]) {
    // The byte and word shortcuts test neither the read-only flag nor a null storage pointer, and
    // they mask each value, which a width of 1 must not have. Cells with any of these stay on the
    // general plain path.
    const bool stores_value = !(flags & RO) && width != 1 && data;
    path = stores_value && access == cell_access::u8    ? cell_path::plain_u8
           : stores_value && access == cell_access::u16 ? cell_path::plain_u16
                                                        : cell_path::plain;
  }
  else if (!operators[1] && typeid(*operators[0]) == typeid(cl_hw_operator) &&
           static_cast<cl_hw_operator *>(operators[0])->get_hw())
    path = cell_path::hw;
  else
    path = cell_path::chain;
  // Counted even when the path stays the same, since the storage or flags behind it may have
  // changed.
  cell_changed();
}

namespace {

// Gives unhooked cells a guard word to point at, so a caller can test *guard without a special
// case.
const uint32_t no_guard = 0;

}  // namespace

// Only the byte cell class itself: a subclass may keep more state than the
// fields looked at here.
const uint32_t *cl_memory_cell::direct_read_guard() const
{
  if (typeid(*this) != typeid(cl_cell8) || access != cell_access::u8 || (flags & NDC) || !data)
    return nullptr;
  if (is_plain())
    return &no_guard;
  // Null if the element has set no guard, which tells the caller that reads need the cell.
  if (path == cell_path::hw)
    return static_cast<const cl_hw_operator *>(operators[0])->get_read_guard();
  return nullptr;
}

// The plain store keeps the low byte as it is: a width of 8 and a mask
// whose low byte is all ones.
bool cl_memory_cell::direct_write() const
{
  // A cell with a hardware operator fails is_plain even when its reads are guarded, because its
  // writes must still run the hook.
  return is_plain() && direct_read_guard() && !(flags & RO) && width == 8 &&
         (mask & 0xFF) == 0xFF;
}

namespace {

// The element is busy while its hook runs (a hook may reach it again).
inline t_mem hook_read(cl_hw *hw, cl_memory_cell *cell)
{
  // Restoring the former value rather than false keeps the element busy when a nested hook returns
  // to an outer one.
  const bool was = hw->busy;
  hw->busy = true;
  const t_mem v = hw->read(cell);
  hw->busy = was;
  return v;
}

inline t_mem hook_write(cl_hw *hw, cl_memory_cell *cell, t_mem v)
{
  const bool was = hw->busy;
  hw->busy = true;
  // The hook may change v through the pointer; the changed value is what the caller goes on to
  // store.
  hw->write(cell, &v);
  hw->busy = was;
  return v;
}

}  // namespace

t_mem cl_memory_cell::hw_hook_read()
{
  const cl_hw_operator *op = static_cast<const cl_hw_operator *>(operators[0]);
  return hook_read(op->get_hw(), op->get_cell());
}

t_mem cl_memory_cell::hw_write(t_mem v)
{
  const cl_hw_operator *op = static_cast<const cl_hw_operator *>(operators[0]);
  v = hook_write(op->get_hw(), op->get_cell(), v);
  // A read-only cell still runs the hook but keeps its storage. The answer is loaded again, so if
  // the hook leaves 0x1FF on an 8-bit cell, 0xFF is stored and returned.
  if (!(flags & RO))
    store(width == 1 ? v : (v & mask));
  return load();
}

cl_memory_cell::~cl_memory_cell()
{
  // Frees the array, not the operators in it.
  free(operators);
  cell_changed();
}

int cl_memory_cell::init()
{
  data = &dummy_word;
  update_path();
  return 0;
}

void cl_memory_cell::set_width(int bits)
{
  width = uint8_t(bits);
  // Replaces a mask set earlier, so a special mask must be set after the width.
  mask = width_mask(bits);
  update_path();
}

void cl_memory_cell::set_flag(uint8_t bits, bool on)
{
  if (on)
    flags |= bits;
  else
    flags &= uint8_t(~bits);
  update_path();
}

void cl_memory_cell::un_decode()
{
  if (!(flags & NDC)) {
    flags |= NDC;
    data = &dummy_word;
  }
  update_path();
}

void cl_memory_cell::decode_chip(cl_memory_chip *chip, t_addr chip_address)
{
  decode_ptr(chip ? chip->get_slot(chip_address) : nullptr);
}

// Null storage makes the cell undecoded. Operators, mask and width stay, so breakpoints and
// hardware hooks survive a change of mapping.
void cl_memory_cell::decode_ptr(void *storage)
{
  if (storage) {
    data = storage;
    flags &= uint8_t(~NDC);
  } else {
    flags |= NDC;
    data = &dummy_word;
  }
  update_path();
}

void cl_memory_cell::decode_ptr_mask(void *storage, t_mem m)
{
  decode_ptr(storage);
  mask = m;
  // The path does not depend on the mask, so counting the change is enough here.
  cell_changed();
}

void cl_memory_cell::decode_like(cl_memory_cell *other)
{
  decode_ptr(other ? other->get_data() : nullptr);
}

// An array may hold no operator (a null one was appended): that is a cell
// without operators.
t_mem cl_memory_cell::do_read()
{
  if (!operators || !operators[0])
    return raw_read();
  t_mem v = 0;
  for (cl_memory_operator **op = operators; *op; op++)
    v = (*op)->read();
  return v;
}

t_mem cl_memory_cell::read_skip(int hw_kind)
{
  if (!operators || !operators[0])
    return raw_read();
  t_mem v = 0;
  // The operators all run, but a hardware operator of the given kind answers with the stored value
  // instead of calling its hook. Read breakpoints still count the access.
  for (cl_memory_operator **op = operators; *op; op++)
    v = (*op)->read_skip(hw_kind);
  return v;
}

t_mem cl_memory_cell::do_write(t_mem v)
{
  if (operators)
    for (cl_memory_operator **op = operators; *op; op++)
      v = (*op)->write(v);
  return do_set(v);
}

t_mem cl_memory_cell::do_set(t_mem v)
{
  // With a width of 1 the value goes on unmasked, because a bit cell takes any non-zero value as
  // set: for mask 0x08, 1 & 0x08 would turn a 1 into 0.
  if (!(flags & RO))
    raw_write(width == 1 ? v : (v & mask));
  // Reading back shows what the cell really holds, the old value if it is read-only.
  return raw_read();
}

t_mem cl_memory_cell::download(t_mem v)
{
  raw_download(width == 1 ? v : (v & mask));
  return raw_read();
}

int cl_memory_cell::count_operators()
{
  int n = 0;
  if (operators)
    while (operators[n])
      n++;
  return n;
}

void cl_memory_cell::append_operator(cl_memory_operator *op)
{
  int n = count_operators();
  // Room for the new operator and the terminator; realloc of a null array allocates a new one.
  operators = static_cast<cl_memory_operator **>(realloc(operators, sizeof(void *) * size_t(n + 2)));
  operators[n] = op;
  operators[n + 1] = nullptr;
  update_path();
}

void cl_memory_cell::prepend_operator(cl_memory_operator *op)
{
  // A null in front would end the chain at once and hide the operators behind it.
  if (!op)
    return;
  int n = count_operators();
  cl_memory_operator **a = static_cast<cl_memory_operator **>(malloc(sizeof(void *) * size_t(n + 2)));
  a[0] = op;
  if (n)
    memcpy(a + 1, operators, sizeof(void *) * size_t(n));
  a[n + 1] = nullptr;
  free(operators);
  operators = a;
  update_path();
}

// Closes the gaps in place: kept never passes i, so no unread entry is overwritten.
template <class pred> void cl_memory_cell::remove_operators_if(pred drop, bool destroy)
{
  if (!operators)
    return;
  int kept = 0;
  for (int i = 0; operators[i]; i++) {
    cl_memory_operator *op = operators[i];
    if (drop(op)) {
      if (destroy)
        delete op;
    } else
      operators[kept++] = op;
  }
  operators[kept] = nullptr;
  // A null array, not an empty one, marks a cell without operators.
  if (kept == 0) {
    free(operators);
    operators = nullptr;
  }
  update_path();
}

// Unlinks without deleting, so the operator remains the caller's to free.
void cl_memory_cell::remove_operator(cl_memory_operator *op)
{
  remove_operators_if([op](cl_memory_operator *o) { return o == op; }, false);
}

// Deletes the matching operators, so pointers to them are invalid afterwards.
void cl_memory_cell::remove_brk_operators(cl_brk *brk)
{
  remove_operators_if([brk](cl_memory_operator *o) { return o->match_brk(brk); }, true);
}

void cl_memory_cell::remove_hw_operators(cl_hw *hw)
{
  remove_operators_if([hw](cl_memory_operator *o) { return o->match_hw(hw); }, true);
}

cl_banker *cl_memory_cell::get_banker()
{
  if (operators)
    for (cl_memory_operator **op = operators; *op; op++)
      if (cl_banker *b = (*op)->get_banker())
        return b;
  return nullptr;
}

// A fetch breakpoint only sets a flag, which the choice of path ignores, so no update_path
// follows. brk_read (8) appends a read operator and brk_write (9) a write operator, each moving
// the cell to the chain path; brk_access (10) falls to the default.
void cl_memory_cell::set_brk(cl_uc *uc, cl_brk *brk)
{
  if (!brk)
    return;
  switch (brk->get_event()) {
  case 0:
    flags |= FBRK;
    break;
  case 2: case 3: case 5: case 7: case 8:
    append_operator(new cl_read_operator(this, uc, brk));
    break;
  case 1: case 4: case 6: case 9:
    append_operator(new cl_write_operator(this, uc, brk));
    break;
  default:
    break;
  }
}

// Operators are matched by the breakpoint's address, so this needs the same object that set_brk
// was given.
void cl_memory_cell::del_brk(cl_brk *brk)
{
  if (!brk)
    return;
  int e = brk->get_event();
  if (e == 0)
    flags &= uint8_t(~FBRK);
  else if (e >= 1 && e <= 9)
    remove_brk_operators(brk);
}

// As the sole operator it puts a fast-access cell on the hardware path; beside another one the
// cell uses the chain.
cl_memory_cell *cl_memory_cell::attach_hw(cl_hw *hw)
{
  append_operator(new cl_hw_operator(this, hw));
  return this;
}

void cl_memory_cell::detach_hw(cl_hw *hw) { remove_hw_operators(hw); }

void cl_memory_cell::guard_hw_reads(cl_hw *hw, const uint32_t *guard)
{
  // The cast is unchecked: an operator whose match_hw answers true must be a cl_hw_operator.
  for (cl_memory_operator **op = operators; op && *op; op++)
    if ((*op)->match_hw(hw))
      static_cast<cl_hw_operator *>(*op)->set_read_guard(guard);
}

void cl_memory_cell::print_info(const char *prefix, cl_console_base *con)
{
  if (!con)
    return;
  con->printf("%sFlags:", prefix);
  if (flags & FBRK)
    con->printf(" FBRK");
  if (flags & RO)
    con->printf(" RO");
  if (flags & NDC)
    con->printf(" NDC");
  con->printf("\n");
  print_operators(prefix, con);
}

// Without a console the list goes to standard output.
void cl_memory_cell::print_operators(const char *prefix, cl_console_base *con)
{
  if (!operators)
    return;
  for (int i = 0; operators[i]; i++) {
    const char *n = operators[i]->get_name_or("?");
    if (con)
      con->printf("%s [%d] %s\n", prefix, i, n);
    else
      printf("%s [%d] %s\n", prefix, i, n);
  }
}

// ------------------------------------------------------------ cell classes

cl_cell8::cl_cell8() : cl_template_copy(cell_access::u8) { set_width(8); }

// Needs storage: unlike the 16-bit cell, it does not test for null.
t_mem cl_cell8::raw_read() { return *static_cast<uint8_t *>(data); }

void cl_cell8::raw_write(t_mem v) { *static_cast<uint8_t *>(data) = uint8_t(v); }

cl_cell16::cl_cell16() : cl_template_copy(cell_access::u16) { set_width(16); }

t_mem cl_cell16::raw_read()
{
  if (!data)
    return 0;
  uint16_t v;
  // memcpy allows a word at an odd address, where a direct 16-bit load might not be valid.
  memcpy(&v, data, sizeof v);
  return v;
}

void cl_cell16::raw_write(t_mem v)
{
  if (!data)
    return;
  uint16_t w = uint16_t(v);
  memcpy(data, &w, sizeof w);
}

cl_cell32::cl_cell32() : cl_template_copy(cell_access::u32) { set_width(32); }

t_mem cl_cell32::raw_read()
{
  uint32_t v;
  memcpy(&v, data, sizeof v);
  return v;
}

void cl_cell32::raw_write(t_mem v) { memcpy(data, &v, sizeof v); }

cl_bit_cell8::cl_bit_cell8() : cl_template_copy(cell_access::slow) { set_width(8); }

// Yields 0 or 1, not the masked bits: byte 0x28 under mask 0x08 reads as 1.
t_mem cl_bit_cell8::raw_read() { return (*static_cast<uint8_t *>(data) & mask) ? 1 : 0; }

// Leaves the other bits alone: writing 0 to byte 0x28 under mask 0x08 leaves 0x20.
void cl_bit_cell8::raw_write(t_mem v)
{
  uint8_t *b = static_cast<uint8_t *>(data);
  if (v)
    *b = uint8_t(*b | mask);
  else
    *b = uint8_t(*b & ~mask);
}

cl_dummy_cell::cl_dummy_cell(int bits) : cl_memory_cell(cell_access::slow)
{
  set_width(bits);
  flags = NDC;
  data = &dummy_word;
}

t_mem cl_dummy_cell::raw_read()
{
  if (!data)
    return 0;
  uint32_t v;
  memcpy(&v, data, sizeof v);
  return v;
}

void cl_dummy_cell::raw_write(t_mem v)
{
  if (data)
    memcpy(data, &v, sizeof v);
}

t_mem cl_dummy_cell::do_write(t_mem) { return do_set(0); }

// The answer is the word just stored, so the next read agrees with it until something else writes
// the shared dummy word.
t_mem cl_dummy_cell::do_set(t_mem)
{
  t_mem v = random_word() & mask;
  raw_write(v);
  return v;
}

cl_mop16::cl_mop16()
{
  // The base constructor chose 16-bit inline access, which would bypass the do_ operations below
  // and use this cell's own storage instead of the two byte cells.
  set_access(cell_access::slow);
  set_width(16);
  flags = NDC;
}

void cl_mop16::bind(cl_uc *auc)
{
  uc = auc;
  as = auc ? auc->rom() : nullptr;
}

// The address wraps at 16 bits: for 0xFFFF the high byte is at 0xFFFF and the low byte at 0.
// Without a code space the earlier cells stay.
cl_memory_cell *cl_mop16::point_at(t_addr address)
{
  addr = uint16_t(address);
  if (as) {
    high = as->get_cell(addr);
    low = as->get_cell(uint16_t(addr + 1));
  }
  return low;
}

// Puts the low byte first. Like point_at, it returns the cell at the second address, which is the
// high one here.
cl_memory_cell *cl_mop16::point_at_swapped(t_addr address)
{
  addr = uint16_t(address);
  if (as) {
    low = as->get_cell(addr);
    high = as->get_cell(uint16_t(addr + 1));
  }
  return high;
}

t_mem cl_mop16::do_read()
{
  if (!high || !low)
    return 0;
  // A separate statement fixes the order, high byte before low, which matters when reads run
  // hooks. Cells holding 0x12 and 0x34 give 0x1234.
  t_mem h = high->read_entry_b();
  return (h << 8) + low->read_entry_b();
}

t_mem cl_mop16::do_get()
{
  if (!high || !low)
    return 0;
  return (high->get() << 8) + low->get();
}

t_mem cl_mop16::do_write(t_mem v)
{
  if (!high || !low)
    return 0;
  t_mem h = high->write_entry_b(v >> 8);
  // The low cell gets the whole value and its own mask cuts it to a byte. The result joins what
  // both cells answered, so a read-only half shows its old content.
  return (h << 8) + low->write_entry_b(v);
}

t_mem cl_mop16::do_set(t_mem v)
{
  if (high && low) {
    high->set(v >> 8);
    low->set(v);
  }
  // Answers the value as given, not read back from the cells.
  return v;
}

// -------------------------------------------------------------- templates

namespace {

template <class T> T make_template(t_mem m, int bits)
{
  T t;
  t.set_width(bits);
  // Must follow set_width, which overwrites the mask.
  t.set_mask(m);
  t.set_flag_byte(NDC);
  return t;
}

}  // namespace

cl_bit_cell8 &bit_cell_template()
{
  // Built on first use, so it is ready even for a caller that runs during static initialization.
  static cl_bit_cell8 t = make_template<cl_bit_cell8>(0xFF, 8);
  return t;
}

cl_cell8 &cell8_template()
{
  static cl_cell8 t = make_template<cl_cell8>(0xFF, 8);
  return t;
}

cl_cell16 &cell16_template()
{
  static cl_cell16 t = make_template<cl_cell16>(0xFFFF, 16);
  return t;
}

cl_cell32 &cell32_template()
{
  static cl_cell32 t = make_template<cl_cell32>(0xFFFFFFFF, 32);
  return t;
}

// -------------------------------------------------------------- operators

cl_memory_operator::cl_memory_operator(cl_memory_cell *acell)
  : mask(acell ? acell->get_mask() : 0), cell(acell)
{
}

// Uses get, not read: read would enter the chain this operator belongs to and call it again
// without end.
t_mem cl_memory_operator::read() { return cell ? cell->get() : 0; }

cl_hw_operator::cl_hw_operator(cl_memory_cell *acell, cl_hw *ahw)
  : cl_memory_operator(acell), hw(ahw)
{
  chars n("hw:");
  if (ahw)
    n.append(ahw->get_name());
  set_name(n.c_str());
}

t_mem cl_hw_operator::read()
{
  if (!hw)
    return cell ? cell->get() : 0;
  return hook_read(hw, cell);
}

t_mem cl_hw_operator::read_skip(int hw_kind)
{
  // Lets an element of that kind look at its own register without setting off its hook.
  if (!hw || hw->id == hw_kind)
    return cell ? cell->get() : 0;
  return read();
}

t_mem cl_hw_operator::write(t_mem v)
{
  if (!hw)
    return v;
  return hook_write(hw, cell, v);
}

cl_event_break_operator::cl_event_break_operator(cl_memory_cell *acell, cl_uc *auc,
                                                 cl_brk *abrk, const char *aname)
  : cl_memory_operator(acell), uc(auc), brk(abrk)
{
  set_name(aname);
}

void cl_event_break_operator::hit()
{
  // do_hit comes before the test of uc, so hits are counted even without a controller. The queue
  // receives the breakpoint itself, not a copy.
  if (brk && brk->do_hit() && uc)
    uc->events->add(brk);
}

cl_read_operator::cl_read_operator(cl_memory_cell *acell, cl_uc *auc, cl_brk *abrk)
  : cl_event_break_operator(acell, auc, abrk, "read_event")
{
}

t_mem cl_read_operator::read()
{
  hit();
  return cell ? cell->get() : 0;
}

cl_write_operator::cl_write_operator(cl_memory_cell *acell, cl_uc *auc, cl_brk *abrk)
  : cl_event_break_operator(acell, auc, abrk, "write_event")
{
}

t_mem cl_write_operator::write(t_mem v)
{
  // Operators run before the store, so a condition evaluated here still sees the old value in the
  // cell.
  hit();
  return v;
}
