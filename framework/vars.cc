/*
 * Gives names to cells and bit ranges and keeps them in two sorted lists that must stay in step,
 * one ordered by name and one by place. Variables enter through add(), directly or by way of
 * add_var() and add_bit_var(), and leave through drop(), which takes them off both lists. Only
 * those whose is_var() is true go into the list by place. Lookups are binary searches, and
 * var_cursor walks the list by place using positions found in first(), so the registry must not
 * change during a walk.
 */
#include "framework/vars.h"

#include <cctype>
#include <cstring>

#include "framework/console_base.h"
#include "framework/decoders.h"
#include "framework/memory.h"

// ----------------------------------------------------------------- cl_cvar

cl_cvar::cl_cvar(const char *aname, cl_memory_cell *acell, const char *adesc)
  : bit_high(-1), bit_low(-1), desc(adesc ? adesc : ""), kind('p'), cell(acell)
{
  set_name(aname);
}

void cl_cvar::print_info(cl_console_base *con)
{
  if (!con)
    return;
  con->printf("%s ", has_name() ? get_name() : "?");
  cl_memory *m = get_memory();
  t_mem v;
  if (is_var()) {
    con->printf("%s", m ? m->get_name_or("?") : "?");
    con->printf("[");
    if (m)
      con->printf(m->get_addr_format(), get_address());
    con->printf("]");
    // A cl_var is read through its memory and address, so it shows a value even when init() found
    // no cell for it.
    v = m ? m->read(get_address()) : 0;
  } else
    v = read();
  if (bit_high < 0) {
    con->printf(" = 0x");
    if (is_var() && m)
      con->printf(m->get_data_format(), v);
    else
      con->printf("%08x", v);
  } else if (bit_high == bit_low) {
    // The bit stays in its place, so the numbers printed below carry its weight: with bit 3 set
    // the line shows ".3 = 1" and then ",8U".
    v &= t_mem(1) << bit_low;
    con->printf(".%u = %c", unsigned(bit_high), v ? '1' : '0');
  } else {
    con->printf("[%u:%u] = 0b", unsigned(bit_high), unsigned(bit_low));
    for (int b = bit_high; b >= bit_low; b--)
      con->printf("%c", (v >> b) & 1 ? '1' : '0');
    v &= width_mask(bit_high + 1) & ~width_mask(bit_low);
  }
  con->printf(",%uU", v);
  con->printf(",%d", int32_t(v));
  // isprint() is defined only for unsigned char values and EOF, so the range test has to come
  // first.
  if (v <= 255 && isprint(int(v)))
    con->printf(",'%c'", int(v));
  con->printf("\n");
  if (!desc.empty())
    con->printf("  %s\n", desc.c_str());
}

// ------------------------------------------------------------------ cl_var

cl_var::cl_var(const char *aname, cl_memory *amem, t_addr aaddr, const char *adesc, int bit_a,
               int bit_b)
  : cl_cvar(aname, nullptr, adesc), mem(amem), addr(aaddr)
{
  // The two bits may be given in either order; the printing loop and the place order rely on
  // bit_high >= bit_low. The default of -1 for both survives as the whole cell.
  bit_high = bit_a > bit_b ? bit_a : bit_b;
  bit_low = bit_a > bit_b ? bit_b : bit_a;
}

int cl_var::init()
{
  // Only an address space can be asked for a cell here. Otherwise cell stays null, and the
  // inherited read() and write() then return 0.
  if (mem && mem->is_address_space() && mem->valid_address(addr))
    cell = static_cast<cl_address_space *>(mem)->get_cell(addr);
  return 0;
}

// ------------------------------------------------------------ sorted lists

const void *cl_var_by_name_list::key_of(void *item)
{
  return static_cast<cl_cvar *>(item)->get_name();
}

int cl_var_by_name_list::compare(const void *entry_key, const void *key)
{
  if (!entry_key || !key)
    return 0;
  return strcmp(static_cast<const char *>(entry_key), static_cast<const char *>(key));
}

namespace {

// Place order without names: memory serial, address, bit high (whole cell
// first, then the higher), bit low (-1 first, then the lower).
int place_compare(cl_memory *m1, t_addr a1, int h1, int l1, cl_memory *m2, t_addr a2, int h2,
                  int l2)
{
  if (m1 != m2) {
    // Serial numbers decide, not pointer values, so the order doesn't depend on where the memories
    // were allocated. A null memory counts as -1.
    int s1 = m1 ? m1->serial : -1, s2 = m2 ? m2->serial : -1;
    if (s1 != s2)
      return s1 < s2 ? -1 : 1;
  }
  if (a1 != a2)
    return a1 < a2 ? -1 : 1;
  // At one address the ranges -1:-1, 7:0, 7:4 and 3:3 sort in just that sequence.
  if (h1 != h2) {
    if (h1 < 0)
      return -1;
    if (h2 < 0)
      return 1;
    return h1 > h2 ? -1 : 1;
  }
  if (l1 != l2) {
    if (l1 < 0)
      return -1;
    if (l2 < 0)
      return 1;
    return l1 < l2 ? -1 : 1;
  }
  return 0;
}

int bits_compare(cl_var *a, cl_var *b)
{
  // Equal dummy memories and addresses leave only the bits to decide, which lets the cursor
  // compare a variable on an address space with one on a chip.
  return place_compare(nullptr, 0, a->bit_high, a->bit_low, nullptr, 0, b->bit_high, b->bit_low);
}

}  // namespace

int cl_var_by_addr_list::compare(const void *entry_key, const void *key)
{
  cl_var *e = static_cast<cl_var *>(const_cast<void *>(entry_key));
  cl_var *k = static_cast<cl_var *>(const_cast<void *>(key));
  int c = place_compare(e->mem, e->addr, e->bit_high, e->bit_low, k->mem, k->addr, k->bit_high,
                        k->bit_low);
  if (c)
    return c;
  // Several names may share one place. The name breaks the tie, so they form a contiguous run that
  // add() can step through.
  return strcmp(e->get_name_or(""), k->get_name_or(""));
}

// The first index whose entry does not sort before the key.
template <class before> static int lower_bound(cl_var_by_addr_list &l, before is_before)
{
  // Entries below lo sort before the key and entries from hi on do not. The range shrinks until
  // both meet; the result equals count when every entry sorts before the key, and is 0 for an
  // empty list.
  int lo = 0, hi = l.count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (is_before(l.var_at(mid)))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool cl_var_by_addr_list::search_addr(cl_memory *amem, t_addr aaddr, int bit_high, int bit_low,
                                      int &index)
{
  if (!amem)
    return false;
  // The bound ignores names, so index is the first of the variables sharing this place. After a
  // miss it's the place where such an entry would go; with a null memory it is left untouched.
  index = lower_bound(*this, [&](cl_var *e) {
    return place_compare(e->mem, e->addr, e->bit_high, e->bit_low, amem, aaddr, bit_high,
                         bit_low) < 0;
  });
  if (index >= count)
    return false;
  cl_var *e = var_at(index);
  return e->mem == amem && e->addr == aaddr && e->bit_high == bit_high && e->bit_low == bit_low;
}

bool cl_var_by_addr_list::search_first_at(cl_memory *amem, t_addr aaddr, int &index)
{
  if (!amem)
    return false;
  // Passing the same bits for both sides takes them out of the comparison, so the search stops at
  // the first entry of the address, whatever its bit range.
  index = lower_bound(*this, [&](cl_var *e) {
    return place_compare(e->mem, e->addr, 0, 0, amem, aaddr, 0, 0) < 0;
  });
  return index < count && var_at(index)->mem == amem && var_at(index)->addr == aaddr;
}

// ------------------------------------------------------------- cl_var_list

cl_cvar *cl_var_list::get_by_cell(cl_memory_cell *c)
{
  // Neither list is ordered by cell, so this is a linear scan; of several variables on one cell,
  // the first by name wins.
  for (int i = 0; i < by_name.count; i++)
    if (by_name.var_at(i)->get_cell() == c)
      return by_name.var_at(i);
  return nullptr;
}

cl_cvar *cl_var_list::find(const char *aname)
{
  int i;
  if (!aname || !by_name.search_name(aname, i))
    return nullptr;
  return by_name.var_at(i);
}

t_mem cl_var_list::read_by_name(const char *aname)
{
  cl_cvar *v = find(aname);
  return v ? v->read() : 0;
}

void cl_var_list::drop(cl_cvar *v)
{
  // Both lists must let go of the pointer before the delete, because their comparisons read the
  // names and places of the objects they hold.
  by_addr.remove_item(v);
  by_name.remove_item(v);
  delete v;
}

cl_cvar *cl_var_list::add(cl_cvar *v)
{
  if (!v)
    return v;
  const char *n = v->get_name_or("");
  uint64_t len = strlen(n);
  // A name is unique in the registry: an older variable of the same name is deleted, and pointers
  // to it become invalid. The object passed in must therefore be a new one.
  if (cl_cvar *old = find(n)) {
    drop(old);
    longest_valid = true;
  } else if (len > longest_name)
    longest_name = len;
  by_name.add(v);
  if (!v->is_var())
    return v;
  cl_var *var = static_cast<cl_var *>(v);
  int i;
  // The search must run before var joins by_addr, or the loop could meet var itself and delete it.
  if (by_addr.search_addr(var->mem, var->addr, var->bit_high, var->bit_low, i)) {
    for (; i < by_addr.count; i++) {
      cl_var *e = by_addr.var_at(i);
      if (e->mem != var->mem || e->addr != var->addr || e->bit_high != var->bit_high ||
          e->bit_low != var->bit_low)
        break;
      const char *en = e->get_name_or("");
      // A name starting with a dot gives way to a newcomer at the same place and bit range; other
      // names stay beside it as aliases.
      if (en[0] == '.') {
        // longest_name isn't recalculated here, so the flag tells that it may be too large. If it
        // is 12 and a 12 character name gives way to one of 4, the flag is cleared.
        if (strlen(en) == longest_name && len < strlen(en))
          longest_valid = false;
        drop(e);
        // drop() has shifted the list and deleted e, so the loop can't go on; at most one dotted
        // name is replaced per call.
        break;
      }
    }
  }
  by_addr.add(var);
  return v;
}

cl_var *cl_var_list::add_var(const char *aname, cl_memory *amem, t_addr aaddr, const char *adesc)
{
  return add_bit_var(aname, amem, aaddr, -1, -1, adesc);
}

cl_var *cl_var_list::add_bit_var(const char *aname, cl_memory *amem, t_addr aaddr, int bit_a,
                                 int bit_b, const char *adesc)
{
  cl_var *v = new cl_var(aname, amem, aaddr, adesc, bit_a, bit_b);
  // The cell is resolved before the variable becomes visible in the registry. The registry owns
  // the result, and the caller must not delete it.
  v->init();
  add(v);
  return v;
}

void cl_var_list::free_all()
{
  // Both lists hold the same objects, so this one is only emptied and the deleting is left to
  // by_name.
  by_addr.count = 0;
  by_name.free_all();
}

// -------------------------------------------------------------- var_cursor

cl_var *var_cursor::candidate(cl_memory *m, t_addr a, int idx)
{
  // An index of -1, one past the end or one that has run on to another address gives null, which
  // is how a run ends.
  if (!m || idx < 0 || idx >= vars->by_addr.count)
    return nullptr;
  cl_var *v = vars->by_addr.var_at(idx);
  return v->mem == m && v->addr == a ? v : nullptr;
}

cl_var *var_cursor::pick()
{
  // Merges two sorted runs by taking the smaller head; on equal bits the memory's own variable
  // comes first. With the whole cell and 3:3 on the memory and 7:7 on the chip, the walk gives
  // whole cell, 7:7, 3:3.
  cl_var *a = candidate(mem, addr, mem_index);
  cl_var *b = candidate(chip, chip_addr, chip_index);
  if (!a)
    mem_index = -1;
  if (!b)
    chip_index = -1;
  if (a && (!b || bits_compare(a, b) <= 0)) {
    mem_index++;
    return a;
  }
  if (b) {
    chip_index++;
    return b;
  }
  return nullptr;
}

cl_var *var_cursor::first(cl_var_list *registry, cl_memory *amem, t_addr aaddr)
{
  vars = registry;
  mem = amem;
  addr = aaddr;
  // A cursor can be reused, so the chip and both positions of an earlier walk are cleared before
  // the early return.
  chip = nullptr;
  mem_index = chip_index = -1;
  if (!vars || !mem)
    return nullptr;
  int i;
  if (vars->by_addr.search_first_at(mem, addr, i))
    mem_index = i;
  if (mem->is_address_space()) {
    cl_address_decoder *d = static_cast<cl_address_space *>(mem)->get_decoder_of(addr);
    if (d && d->memchip) {
      chip = d->memchip;
      // The offset within the decoded range carries over to the chip: with as_begin 0x8000 and
      // chip_begin 0x100, address 0x8005 becomes 0x105.
      chip_addr = d->chip_begin + (addr - d->as_begin);
      if (vars->by_addr.search_first_at(chip, chip_addr, i))
        chip_index = i;
    }
  }
  return pick();
}

cl_var *var_cursor::next()
{
  if (!vars)
    return nullptr;
  return pick();
}
