/*
 * Cells of an address space are pointed at chip storage, word by word, bit by bit, or through a
 * window that follows a selector. Activating a plain decoder or a bander first clears its range
 * with undecode_area(), which removes, splits or shrinks the listed decoders in the way, and then
 * maps the cells. A banker holds one decoder per bank merely as a record of chip and offset; the
 * operator on its selector cell makes it re-point the window after a write. Destroying a decoder
 * un-decodes its range, so forget_space() has to come first when the space itself is going away.
 */
#include "framework/decoders.h"

#include "framework/console_base.h"

// Addresses in the debug messages are printed as unsigned long.
static unsigned long ul(t_addr a) { return (unsigned long)a; }

static const char *memory_name(cl_memory *m, const char *none)
{
  return m ? m->get_name_or(none) : none;
}

// ----------------------------------------------------- cl_address_decoder

cl_address_decoder::cl_address_decoder(cl_memory *aspace, cl_memory *achip, t_addr begin,
                                       t_addr end, t_addr abegin)
  : address_space(aspace && aspace->is_address_space() ? static_cast<cl_address_space *>(aspace)
                                                       : nullptr),
    memchip(achip && achip->is_chip() ? static_cast<cl_memory_chip *>(achip) : nullptr),
    as_begin(begin), as_end(end), chip_begin(abegin), activated(false)
{
}

cl_address_decoder::~cl_address_decoder()
{
  // The range is un-decoded whether or not the decoder was activated. The 64-bit counter can step
  // past as_end even when that is 0xffffffff, so the loop ends; an inverted range touches no cell.
  if (address_space)
    for (uint64_t a = as_begin; a <= as_end; a++)
      address_space->undecode_cell(t_addr(a));
}

// Looks only at the two ends of the given range, so a range that encloses the whole decoder
// answers false. undecode_area() catches that case earlier with is_inside().
bool cl_address_decoder::covers_any(t_addr first, t_addr last)
{
  return (first >= as_begin && first <= as_end) || (last >= as_begin && last <= as_end);
}

// All refusals come before the first change to the space, so a false return leaves the mapping as
// it was. A second activation is refused too.
bool cl_address_decoder::activate(cl_console_base *con)
{
  if (con)
    con->debug_printf("Activation of an address decoder %s (%s[%06lx-%06lx]\n", get_name_or(""),
                      memory_name(address_space, ""), ul(as_begin), ul(as_end));
  if (activated) {
    if (con)
      con->debug_printf("Already activated\n");
    return false;
  }
  if (!address_space) {
    if (con)
      con->debug_printf("No or non address space\n");
    return false;
  }
  if (!memchip) {
    if (con)
      con->debug_printf("No or non memory chip\n");
    return false;
  }
  const char *refusal = nullptr;
  uint64_t chip_size = memchip->get_size();
  uint64_t space_start = address_space->get_start_address();
  uint64_t space_end = space_start + address_space->get_size();
  // The order of the tests matters: the first two keep the unsigned subtractions in the last one
  // from wrapping. With a chip of 0x100 words and chip_begin 0xF0, 0x10 words are left, so a range
  // of 0x11 is refused.
  if (as_end < as_begin)
    refusal = "Wrong address area specification\n";
  else if (chip_begin >= chip_size)
    refusal = "Wrong chip area specification\n";
  else if (as_begin < space_start || as_end >= space_end)
    refusal = "Specified area is out of address space\n";
  // The range has as_end - as_begin + 1 words, all of which must be on the chip.
  else if (chip_size - chip_begin < uint64_t(as_end) - as_begin + 1)
    refusal = "Specified area is out of chip size\n";
  if (refusal) {
    if (con)
      con->debug_printf("%s", refusal);
    return false;
  }
  // Passing this as the one to skip matters when the decoder is already in the list: it lies
  // inside its own range and would otherwise be deleted here.
  address_space->undecode_area(this, as_begin, as_end, con);
  if (con)
    con->debug_printf("Decoder maps %s[%06lx-%06lx] -> %s[%06lx]...\n",
                      memory_name(address_space, ""), ul(as_begin), ul(as_end),
                      memory_name(memchip, ""), ul(chip_begin));
  for (uint64_t a = as_begin; a <= as_end; a++) {
    // Keeps the distance from the start of the range: with as_begin 0x100 and chip_begin 0x20,
    // address 0x105 maps to chip word 0x25. A cell that fails is only reported, and the decoder
    // still counts as activated.
    t_addr ca = chip_begin + t_addr(a - as_begin);
    if (!address_space->decode_cell(t_addr(a), memchip, ca) && con)
      con->debug_printf("Decoding 0x%06lx->0x%06lx failed\n", ul(t_addr(a)), ul(ca));
  }
  activated = true;
  return true;
}

// Un-decodes the overlap, then cuts it off this decoder; true means nothing is left and the caller
// may delete it. It can keep one side only: for a range strictly inside, the first cut drops
// everything from first on, which is why split() builds the upper part beforehand.
bool cl_address_decoder::undecode_range(t_addr first, t_addr last)
{
  if (!address_space)
    return true;
  t_addr from = first > as_begin ? first : as_begin;
  t_addr to = last < as_end ? last : as_end;
  for (uint64_t a = from; a <= to; a++)
    address_space->undecode_cell(t_addr(a));
  if (as_begin < first)
    as_end = first - 1;
  if (last < as_end) {
    // Uses the old as_begin, so it must come before the next assignment. Cutting 0x00-0x3F off a
    // decoder of 0x00-0xFF at chip word 0x10 leaves 0x40-0xFF at chip word 0x50.
    chip_begin += last + 1 - as_begin;
    as_begin = last + 1;
  }
  return as_end < as_begin;
}

// Makes a hole in this decoder. Removing 0x40-0x7F from 0x00-0xFF leaves 0x00-0x3F here and
// returns a new decoder for 0x80-0xFF, whose chip address is 0x80 further on. The caller has to
// list and activate the new one. A range that touches one end just shortens this decoder, and the
// answer is null.
cl_address_decoder *cl_address_decoder::split(t_addr first, t_addr last)
{
  if (as_begin < first && last < as_end) {
    cl_address_decoder *d = new cl_address_decoder(address_space, memchip, last + 1, as_end,
                                                   chip_begin + last + 1 - as_begin);
    d->init();
    // Un-decodes up to the old end, the upper part included; those cells are mapped again when the
    // new decoder is activated. It follows the construction above because it changes as_end.
    undecode_range(first, as_end);
    return d;
  }
  if (as_begin < first && last >= as_end)
    undecode_range(first, as_end);
  else if (as_begin >= first && last < as_end)
    undecode_range(as_begin, last);
  return nullptr;
}

static void print_range(cl_console_base *con, cl_address_space *space, t_addr begin, t_addr end)
{
  if (!space) {
    con->printf("x");
    return;
  }
  con->printf("%s ", space->get_name_or("unknown"));
  con->printf(space->get_addr_format(), begin);
  con->printf(" ");
  con->printf(space->get_addr_format(), end);
}

static void print_chip_at(cl_console_base *con, cl_memory_chip *chip, t_addr at)
{
  if (!chip) {
    con->printf("x");
    return;
  }
  con->printf("%s ", chip->get_name_or(""));
  con->printf(chip->get_addr_format(), at);
}

void cl_address_decoder::print_info(const char *prefix, cl_console_base *con)
{
  if (!con || (address_space && address_space->is_hidden()) || (memchip && memchip->is_hidden()))
    return;
  con->printf("%s", prefix ? prefix : "");
  print_range(con, address_space, as_begin, as_end);
  con->printf(" -> ");
  print_chip_at(con, memchip, chip_begin);
  con->printf(" %s\n", activated ? "activated" : "inactive");
}

// Frees the range of every listed decoder except skip. The index stays put after a removal, since
// the next entry moves into the freed place, and advances otherwise.
void cl_address_space::undecode_area(cl_address_decoder *skip, t_addr first, t_addr last,
                                     cl_console_base *con)
{
  if (con)
    con->debug_printf("Undecoding area 0x%lx-0x%lx of %s (skip=%s)\n", ul(first), ul(last),
                      get_name_or(""), skip ? skip->get_name_or("") : "-");
  int i = 0;
  while (i < decoders->count) {
    cl_address_decoder *d = decoders->decoder_at(i);
    if (!d || d == skip) {
      i++;
      continue;
    }
    if (con)
      con->debug_printf("  Checking decoder 0x%lx-0x%lx -> %s[0x%lx]\n", ul(d->as_begin),
                        ul(d->as_end), memory_name(d->memchip, "(none)"), ul(d->chip_begin));
    // Must precede the covers() test: a decoder with exactly this range passes both, and split()
    // would leave it unchanged.
    if (d->is_inside(first, last)) {
      if (con)
        con->debug_printf("    Can be removed\n");
      // Taken off the list before it is deleted, so the list keeps no dangling pointer; the
      // destructor un-decodes the cells.
      decoders->remove_at(i);
      delete d;
      continue;
    }
    if (d->covers(first, last)) {
      if (con)
        con->debug_printf("    Must be split\n");
      cl_address_decoder *n = d->split(first, last);
      if (con) {
        con->debug_printf("    After split:\n");
        con->debug_printf("      0x%lx-0x%lx -> %s[0x%lx]\n", ul(d->as_begin), ul(d->as_end),
                          memory_name(d->memchip, "none"), ul(d->chip_begin));
        if (n)
          con->debug_printf("      0x%lx-0x%lx -> %s[0x%lx]\n", ul(n->as_begin), ul(n->as_end),
                            memory_name(n->memchip, "none"), ul(n->chip_begin));
      }
      if (n) {
        decoders->add(n);
        // This re-enters undecode_area() for the range of the new decoder, which is already listed
        // and passes itself as the one to skip.
        n->activate(con);
      }
      i++;
      continue;
    }
    if (d->covers_any(first, last)) {
      if (con)
        con->debug_printf("    Should shrink\n");
      // Here one end of the decoder sticks out of the range, so a single cut is enough.
      if (d->undecode_range(first, last)) {
        if (con)
          con->debug_printf("    Can be removed after shrink\n");
        decoders->remove_at(i);
        delete d;
        continue;
      }
      if (con)
        con->debug_printf("    Shrunk to 0x%lx-0x%lx -> %s[0x%lx]\n", ul(d->as_begin),
                          ul(d->as_end), memory_name(d->memchip, "(none)"), ul(d->chip_begin));
    }
    i++;
  }
}

// --------------------------------------------------------- cl_decoder_list

cl_decoder_list::cl_decoder_list() : cl_sorted_list(2, 2, "decoder list", true) {}

// Points at the live field, so an entry's key changes whenever its as_begin does.
const void *cl_decoder_list::key_of(void *item)
{
  return &static_cast<cl_address_decoder *>(item)->as_begin;
}

int cl_decoder_list::compare(const void *entry_key, const void *key)
{
  t_addr a = *static_cast<const t_addr *>(entry_key);
  t_addr b = *static_cast<const t_addr *>(key);
  // Compared rather than subtracted, because a difference of unsigned addresses loses its sign.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ----------------------------------------------------------------- banker

cl_bank_switcher_operator::cl_bank_switcher_operator(cl_memory_cell *acell, cl_banker *abanker)
  : cl_memory_operator(acell), banker(abanker)
{
  set_name("bank_switcher");
}

// The value is stored first because activate() reads the selector back to find the bank. The
// answer is what the cell then holds, which need not equal v.
t_mem cl_bank_switcher_operator::write(t_mem v)
{
  if (!cell)
    return v;
  cell->set(v);
  if (banker)
    banker->activate(nullptr);
  return cell->get();
}

// The banker has no chip of its own, hence the null. The current bank starts at -1, which matches
// no bank number, so the first valid selection does map the window.
cl_banker::cl_banker(cl_address_space *selector_space, t_addr selector_address,
                     t_mem selector_mask, cl_address_space *banked_space, t_addr begin, t_addr end)
  : cl_address_decoder(banked_space, nullptr, begin, end, t_addr(-1)), banker_as(selector_space),
    banker_addr(selector_address), banker_mask(selector_mask), shift(0), nr_banks(0),
    current_bank(-1), banks(nullptr), switcher(nullptr), selector_cell(nullptr)
{
}

cl_banker::~cl_banker()
{
  // The operator is detached from the cell before it is deleted. After selector_gone() both
  // pointers are null and this step is skipped, as the cell and the operator no longer exist.
  if (switcher && selector_cell) {
    selector_cell->remove_operator(switcher);
    delete switcher;
  }
  for (int i = 0; i < nr_banks; i++)
    if (banks[i]) {
      // Each bank decoder has its own pointer to the space and would un-decode the window through
      // it when deleted.
      if (!address_space)
        banks[i]->forget_space();
      delete banks[i];
    }
  delete[] banks;
}

void cl_banker::forget_space()
{
  cl_address_decoder::forget_space();
  for (int i = 0; i < nr_banks; i++)
    if (banks[i])
      banks[i]->forget_space();
}

// Derives the bank numbering from the mask and has to run before add_bank(), which rejects each
// bank while the count is 0. Mask 0x38 gives shift 3 and a field of three bits, hence 8 banks.
// Counting stops at the first gap: 0x0A gives shift 1 and 2 banks. The test for a zero mask is
// needed because the first loop would not end without a set bit.
int cl_banker::init()
{
  shift = 0;
  nr_banks = 0;
  if (banker_mask) {
    t_mem m = banker_mask;
    while (!(m & 1)) {
      m >>= 1;
      shift++;
    }
    int w = 0;
    while (m & 1) {
      m >>= 1;
      w++;
    }
    // A wide selector field would need an absurd table (and 1 << 32 is
    // undefined): numbers from 2^16 on select no bank.
    nr_banks = 1 << (w < max_bank_bits ? w : max_bank_bits);
  }
  delete[] banks;
  // The trailing parentheses zero the table, so a bank not yet added reads as null.
  banks = new cl_address_decoder *[nr_banks > 0 ? nr_banks : 1]();
  // An existing switcher is kept, so a repeated init() does not put a second operator on the cell.
  // Prepending makes it the first to see a write.
  if (banker_as && !switcher) {
    selector_cell = banker_as->get_cell(banker_addr);
    switcher = new cl_bank_switcher_operator(selector_cell, this);
    selector_cell->prepend_operator(switcher);
  }
  return 0;
}

// The inherited test looks at memchip, which is null in a banker, so the banks are asked instead.
bool cl_banker::uses_chip(cl_memory_chip *chip)
{
  for (int i = 0; i < nr_banks; i++)
    if (banks[i] && banks[i]->uses_chip(chip))
      return true;
  return false;
}

int cl_banker::actual_bank()
{
  if (!banker_as)
    return -1;
  // With mask 0x38 and shift 3, a selector value of 0x2A gives 0x28 >> 3 = 5.
  return int((banker_as->read(banker_addr) & banker_mask) >> shift);
}

bool cl_banker::activate(cl_console_base *con) { return switch_to(actual_bank(), con); }

bool cl_banker::switch_to(int bank, cl_console_base *)
{
  if (bank == current_bank)
    return true;
  // A number out of range or a bank without a decoder leaves the window on its former bank, and
  // current_bank with it; the answer is true all the same.
  if (bank < 0 || bank >= nr_banks || !banks[bank] || !address_space)
    return true;
  cl_address_decoder *b = banks[bank];
  // The second condition guards against an inverted range, where the unsigned difference would
  // wrap to a huge count.
  for (uint64_t k = 0; k <= uint64_t(as_end) - as_begin && as_end >= as_begin; k++) {
    cl_memory_cell *c = address_space->get_cell(as_begin + t_addr(k));
    c->decode_ptr(b->memchip ? b->memchip->get_slot(b->chip_begin + t_addr(k)) : nullptr);
  }
  current_bank = bank;
  return true;
}

// Replacing a bank's decoder un-decodes the window, so the window is mapped
// again afterwards to the bank that the selector names.
void cl_banker::add_bank(int bank, cl_memory *chip, t_addr chip_address)
{
  if (!chip || !chip->is_chip() || !address_space || bank < 0 || bank >= nr_banks)
    return;
  cl_address_decoder *d = new cl_address_decoder(address_space, chip, as_begin, as_end, chip_address);
  if (banks[bank]) {
    delete banks[bank];
    // Otherwise switch_to() would take the same number for already mapped and return early,
    // leaving the window un-decoded.
    current_bank = -1;
  }
  banks[bank] = d;
  activate(nullptr);
}

void cl_banker::print_info(const char *prefix, cl_console_base *con)
{
  if (!con)
    return;
  const char *p = prefix ? prefix : "";
  con->printf("%s", p);
  print_range(con, address_space, as_begin, as_end);
  con->printf(" -> banked\n");
  con->printf("%s", p);
  con->printf("  bank selector: %s[", memory_name(banker_as, "unknown"));
  if (banker_as)
    con->printf(banker_as->get_addr_format(), banker_addr);
  // Read from the selector itself, so it can differ from current_bank when the selected bank is
  // empty.
  int act = actual_bank();
  con->printf("] mask=0x%x banks=%d act=%d\n", banker_mask, nr_banks, act);
  con->printf("%s", p);
  con->printf("  banks:\n");
  for (int i = 0; i < nr_banks; i++) {
    // With more than 8 banks, the first and the last are shown with one line of dots between: 16
    // banks print 0, dots and 15. The star can thus be missing, but act= still gives the number.
    if (nr_banks > 8 && i > 0 && i < nr_banks - 1) {
      if (i == 1) {
        con->printf("%s", p);
        con->printf("      ....\n");
      }
      continue;
    }
    con->printf("%s", p);
    con->printf("    %c %3d. ", i == act ? '*' : ' ', i);
    if (!banks[i])
      con->printf("-");
    else if (banks[i]->memchip) {
      con->printf("%s ", banks[i]->memchip->get_name_or(""));
      con->printf(banks[i]->memchip->get_addr_format(), banks[i]->chip_begin);
    } else
      con->printf("x");
    con->printf("\n");
  }
}

// ----------------------------------------------------------------- bander

cl_bander::cl_bander(cl_address_space *aspace, cl_memory *achip, t_addr begin, t_addr end,
                     t_addr abegin, int bits_per_chip, int adistance)
  : cl_address_decoder(aspace, achip, begin, end, abegin), bpc(bits_per_chip), distance(adistance)
{
}

// Spreads consecutive cells over the bits of chip words, lowest bit first. With bpc 8 and distance
// 2, cells 0 to 7 get bits 0x01 to 0x80 of the first word, and cell 8 gets bit 0x01 of the word
// two further on. Unlike the plain decoder, a second call maps everything again.
bool cl_bander::activate(cl_console_base *con)
{
  if (!address_space || !memchip)
    return false;
  address_space->undecode_area(this, as_begin, as_end, con);
  t_mem bit = 1;
  t_addr ca = chip_begin;
  int bits = 0;
  for (uint64_t a = as_begin; a <= as_end; a++) {
    address_space->get_cell(t_addr(a))->decode_ptr_mask(memchip->get_slot(ca), bit);
    bit <<= 1;
    if (++bits >= bpc) {
      bit = 1;
      bits = 0;
      ca += t_addr(distance);
    }
  }
  activated = true;
  return true;
}

void cl_bander::print_info(const char *prefix, cl_console_base *con)
{
  if (!con || (address_space && address_space->is_hidden()) || (memchip && memchip->is_hidden()))
    return;
  con->printf("%s", prefix ? prefix : "");
  print_range(con, address_space, as_begin, as_end);
  con->printf(" -> bander(%d/%d) ", bpc, distance);
  print_chip_at(con, memchip, chip_begin);
  con->printf(" %s\n", activated ? "activated" : "inactive");
}
