// Symbols: the CDB and linker-map readers that turn a tool chain's symbols
// into variables, and the controller's name lookups over the registry.
#include "framework/symbols.h"

#include <cctype>
#include <cstring>

#include "framework/console_base.h"
#include "framework/stream.h"
#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/sim.h"
#include "framework/uc.h"
#include "framework/vars.h"

// -------------------------------------------------------------- cl_cdb_recs

const void *cl_cdb_recs::key_of(void *item)
{
  // A record whose name holds no text is keyed as "", so compare() can hand both keys to strcmp,
  // which must not get null.
  const char *n = static_cast<cl_cdb_rec *>(item)->name.c_str();
  return n ? n : "";
}

int cl_cdb_recs::compare(const void *entry_key, const void *key)
{
  return strcmp(static_cast<const char *>(entry_key), static_cast<const char *>(key));
}

// A null name is looked up as "", the key that key_of() gives a nameless record. The index is used
// only after a successful search.
cl_cdb_rec *cl_cdb_recs::find(const char *aname)
{
  int i;
  return search(aname ? aname : "", i) ? rec_at(i) : nullptr;
}

// The record leaves the list before it is deleted, so the list never holds a dead pointer.
// Pointers got earlier from find() die here. An absent name changes nothing.
void cl_cdb_recs::remove(const char *aname)
{
  int i;
  if (!search(aname ? aname : "", i))
    return;
  cl_cdb_rec *r = rec_at(i);
  remove_at(i);
  delete r;
}

// ------------------------------------------------------------ symbol files

namespace {

// A symbol of a file: a whole-cell variable of the code memory, type 100.
void make_symbol(cl_uc *uc, const chars &aname, t_addr addr)
{
  // Without a variable list the symbol is dropped quietly, and the readers still count it.
  if (!uc->vars)
    return;
  cl_var *v = uc->vars->add_var(aname.c_str() ? aname.c_str() : "", uc->rom(), addr, "");
  v->set_type(100);
}

bool is_eight_hex_digits(const chars &t)
{
  if (t.len() != 8)
    return false;
  for (int i = 0; i < 8; i++)
    if (!isxdigit((unsigned char)t[i]))
      return false;
  return true;
}

bool begins_with_underscore(const chars &t) { return t.len() > 0 && t[0] == '_'; }

}  // namespace

// Joins "F" and "L" records by name: the first of a pair waits in the list, the second makes the
// symbol. For "L:G$main$0$0:1A2" the name is "main" and the address 0x1A2. Returns the number of
// pairs joined.
long cl_uc::load_cdb(cl_f *f)
{
  if (!f)
    return 0;
  cl_cdb_recs waiting;
  long count = 0;
  for (;;) {
    chars line = f->read_line();
    // An empty line ends the reading, even if records follow it.
    if (line.empty())
      break;
    // The length test comes first, so the indexing here and the offset of 4 below stay inside the
    // text.
    if (line.len() <= 5 || (line[0] != 'F' && line[0] != 'L') || line[1] != ':' || line[2] != 'G')
      continue;
    chars rest(line.c_str() + 4);
    chars name = rest.token("$");
    const char *n = name.c_str() ? name.c_str() : "";
    cl_cdb_rec *partner = waiting.find(n);
    t_addr addr = 0;
    if (line[0] == 'L') {
      // This token is dropped; it only moves the read position past the fields between the name
      // and the address.
      rest.token(":");
      addr = rest.token(" ").hex_digits_value();
    }
    if (partner) {
      // The address always comes from the "L" line.
      if (line[0] == 'F')
        addr = t_addr(partner->addr);
      make_symbol(this, name, addr);
      // This deletes the partner, so its address has to be read before this point. The name n
      // belongs to the local string and stays valid.
      waiting.remove(n);
      count++;
    } else {
      cl_cdb_rec *r = new cl_cdb_rec(n, int(addr));
      // A negative result means the list did not take the record, which is then still owned here.
      if (waiting.add(r) < 0)
        delete r;
    }
  }
  // Records left without a partner make no symbol and are not counted.
  waiting.free_all();
  return count;
}

// A small state machine: 0 waits for the first "Area Addr Size" header, 1 for the area line below
// a header, 2 and 3 read symbols in two line layouts. A later header leads back to 1. The first
// line of the file is read and dropped.
long cl_uc::load_map(cl_f *f)
{
  if (!f || f->read_line().empty())
    return 0;
  long count = 0;
  int state = 0;
  for (;;) {
    chars line = f->read_line();
    if (line.empty())
      break;
    const char *blanks = " \t\v";
    chars t1 = line.token(blanks), t2 = line.token(blanks), t3 = line.token(blanks);
    // Lines may have fewer than three words, so the last word starts as the last non-empty one of
    // these and then moves on through the rest of the line.
    chars last = !t3.empty() ? t3 : (!t2.empty() ? t2 : t1);
    for (chars t = line.token(blanks); !t.empty(); t = line.token(blanks))
      last = t;
    bool header = str_equal(t1.c_str(), "Area") && str_equal(t2.c_str(), "Addr") &&
                  str_equal(t3.c_str(), "Size");
    switch (state) {
    case 0:
      if (header)
        state = 1;
      break;
    case 1:
      // The area's attributes end its line and pick the layout. Without CODE among them, the area
      // name must be CODE or _CODE; other areas leave the state at 1, so their symbols are
      // skipped.
      if (str_equal(last.c_str(), "(REL,CON,CODE)"))
        state = 2;
      else if (str_equal(last.c_str(), "(REL,CON)") &&
               (str_equal(t1.c_str(), "CODE") || str_equal(t1.c_str(), "_CODE")))
        state = 3;
      break;
    case 2:
      if (header)
        state = 1;
      else if (str_equal(t1.c_str(), "C:") && is_eight_hex_digits(t2) && begins_with_underscore(t3)) {
        // "C: 00000123 _main" gives "main" at 0x123. One underscore is dropped, so "__x" becomes
        // "_x".
        make_symbol(this, chars(t3.c_str() + 1), t2.hex_digits_value());
        count++;
      }
      break;
    case 3:
      if (header)
        state = 1;
      else if (is_eight_hex_digits(t1) && begins_with_underscore(t2)) {
        // This layout has no "C:" word, so address and name stand one word earlier.
        make_symbol(this, chars(t2.c_str() + 1), t1.hex_digits_value());
        count++;
      }
      break;
    }
  }
  return count;
}

// ------------------------------------------------------------ name lookups

namespace {

// The variable of exactly these bits, else a whole-cell one, else (for a
// bit request) any variable at the address.
cl_var *variable_for(cl_var_list *vars, cl_memory *mem, t_addr addr, int bit_high, int bit_low)
{
  // The first search that succeeds ends the chain and leaves its hit in i. A whole-cell request
  // never falls back to a bit variable.
  int i;
  if (vars->by_addr.search_addr(mem, addr, bit_high, bit_low, i) ||
      vars->by_addr.search_addr(mem, addr, -1, -1, i) ||
      (bit_high >= 0 && vars->by_addr.search_first_at(mem, addr, i)))
    return vars->by_addr.var_at(i);
  return nullptr;
}

}  // namespace

cl_var *cl_uc::cell_name_text(t_addr addr, cl_memory *mem, int bit_high, int bit_low,
                              cl_console_base *con, const char *prefix)
{
  if (!mem || !vars)
    return nullptr;
  cl_var *v = variable_for(vars, mem, addr, bit_high, bit_low);
  // The variable may be defined on the chip behind the space. With as_begin 0x100 and chip_begin
  // 0x40, address 0x120 is looked up at chip address 0x60.
  if (!v && mem->is_address_space()) {
    cl_address_decoder *d = static_cast<cl_address_space *>(mem)->get_decoder_of(addr);
    if (d && d->memchip)
      v = variable_for(vars, d->memchip, addr - d->as_begin + d->chip_begin, bit_high, bit_low);
  }
  if (!v)
    return nullptr;
  const char *n = v->get_name_or("");
  // With prefix "p1", the name "p1_tx" prints as "tx", "p10" prints whole, and "p1" itself prints
  // nothing, though its variable is still returned.
  if (prefix && *prefix) {
    size_t len = strlen(prefix);
    if (strncmp(n, prefix, len) == 0) {
      if (n[len] == 0)
        return v;
      if (n[len] == '_')
        n += len + 1;
    }
  }
  if (con) {
    con->printf(" <%s", n);
    // Bits are shown only where they differ from the variable's own: bit 3 of a whole-cell "flags"
    // prints " <flags.3>", bits 5 to 2 print " <flags[5:2]>".
    if (bit_high >= 0 && (bit_high != v->bit_high || bit_low != v->bit_low)) {
      if (bit_high == bit_low)
        con->printf(".%d", bit_high);
      else
        con->printf("[%d:%d]", bit_high, bit_low);
    }
    con->printf(">");
  }
  return v;
}

// Either result pointer may be null. On false, neither target is written.
bool cl_uc::symbol_value(const char *aname, cl_memory **mem, t_addr *addr)
{
  if (!aname || !*aname)
    return false;
  cl_cvar *v = var_by_name(aname);
  if (!v || !v->is_var())
    return false;
  if (mem)
    *mem = v->get_memory();
  if (addr)
    *addr = v->get_address();
  return true;
}

// Unlike symbol_value(), this asks for a cell and not for is_var().
bool cl_uc::find_var(const char *aname, cl_memory_cell **cell)
{
  if (!aname || !*aname)
    return false;
  cl_cvar *v = var_by_name(aname);
  if (!v || !v->get_cell())
    return false;
  if (cell)
    *cell = v->get_cell();
  return true;
}

// Upper-cases the caller's buffer in place, also when nothing matches, so aname must be writable
// and table names in lower case are never found. The first entry that shares a type flag and the
// name wins.
const name_entry *cl_uc::find_name_in_table(const name_entry *table, char *aname)
{
  if (!table || !aname || !*aname)
    return nullptr;
  for (char *p = aname; *p; p++)
    *p = char(toupper((unsigned char)*p));
  const controller_type_entry *t = static_cast<const controller_type_entry *>(type);
  if (!t)
    return nullptr;
  for (const name_entry *e = table; e->name; e++)
    if ((e->cpu_type & t->type) && strcmp(e->name, aname) == 0)
      return e;
  return nullptr;
}

// Tries a variable of exactly these bits, then a whole-cell one with the bits appended, then the
// space name with the address, as in "rom_0001a0.3". A cell that no space holds gives "".
chars cl_uc::address_name(cl_memory_cell *cell, int bit_high, int bit_low)
{
  t_addr a = 0;
  cl_address_space *s = cell ? locate_cell(cell, &a) : nullptr;
  if (!s)
    return chars("");
  const char *space = s->get_name_or("");
  int i;
  if (vars && vars->by_addr.search_addr(s, a, bit_high, bit_low, i))
    return chars(vars->by_addr.var_at(i)->get_name_or(""));
  if (bit_high < 0)
    return chars("", "%s_%06x", space, unsigned(a));
  if (vars && vars->by_addr.search_addr(s, a, -1, -1, i)) {
    const char *n = vars->by_addr.var_at(i)->get_name_or("");
    if (bit_high == bit_low)
      return chars("", "%s.%d", n, bit_high);
    return chars("", "%s[%d:%d]", n, bit_high, bit_low);
  }
  if (bit_high == bit_low)
    return chars("", "%s_%06x.%d", space, unsigned(a), bit_high);
  return chars("", "%s_%06x[%d:%d]", space, unsigned(a), bit_high, bit_low);
}
