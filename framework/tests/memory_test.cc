#include <gtest/gtest.h>

#include <thread>

#include "framework/app_base.h"
#include "framework/commander_base.h"
#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "test_support.h"

namespace {

class error_classes_env : public ::testing::Environment
{
public:
  void SetUp() override { init_error_classes(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new error_classes_env);

// A stand-in controller that remembers the spaces announced to it.
struct test_uc : cl_uc
{
  test_uc() : cl_uc(nullptr) {}
  void address_space_added(cl_address_space *as) override { added.push_back(as); }
  std::vector<cl_address_space *> added;
};

// A controller with a space over a chip, decoded one to one from 0.
struct space_over_chip
{
  space_over_chip(const char *name, t_addr size, t_addr chip_size, int initial = 0)
  {
    space = new cl_address_space(name, 0, size, 8);
    space->init();
    uc.address_spaces->add_memory(space);
    chip = new_memory_chip((std::string(name) + "_chip").c_str(), chip_size, 8, initial);
    uc.memchips->add_memory(chip);
  }
  cl_address_decoder *decode(t_addr begin, t_addr end, t_addr chip_begin, cl_memory_chip *c = nullptr)
  {
    auto *d = new cl_address_decoder(space, c ? c : chip, begin, end, chip_begin);
    space->get_decoders()->add(d);
    d->activate(nullptr);
    return d;
  }
  std::string decoders()
  {
    std::string s;
    cl_decoder_list *l = space->get_decoders();
    for (int i = 0; i < l->count; i++) {
      char b[64];
      snprintf(b, sizeof b, "%s%x-%x@%x", i ? " " : "", l->decoder_at(i)->as_begin,
               l->decoder_at(i)->as_end, l->decoder_at(i)->chip_begin);
      s += b;
    }
    return s;
  }
  test_uc uc;
  cl_address_space *space;
  cl_memory_chip *chip;
};

TEST(Memory, AddressArithmetic)
{
  cl_address_space s("s", 0x100, 0x100, 8);
  s.init();
  EXPECT_EQ(s.inc_address(0x1FF, 1), 0x100u);
  EXPECT_EQ(s.next_address(0x150), 0x151u);
  EXPECT_EQ(s.wrap_address(0x200), 0x100u);
  EXPECT_EQ(s.wrap_address(0xFF), 0x1FFu);
  EXPECT_TRUE(s.valid_address(0x1FF));
  EXPECT_FALSE(s.valid_address(0x200));
  EXPECT_FALSE(s.valid_address(0xFF));
  EXPECT_EQ(s.highest_valid_address(), 0x1FFu);
  cl_address_space z("z", 0, 0x10, 8);
  EXPECT_EQ(z.inc_address(0xF, 3), 2u);
}

TEST(Memory, ChipsByWidth)
{
  struct chip_case
  {
    int width;
    int class_width;   // the chip class: 8, 16 or 32 bits per word
    int data_width;
    t_mem stored;      // what data_set of 0xFFFFFFFF keeps
  };
  for (chip_case c : {chip_case{12, 16, 12, 0xFFF}, {40, 32, 32, 0xFFFFFFFF}, {0, 8, 1, 1},
                      {8, 8, 8, 0xFF}, {3, 8, 3, 7}}) {
    cl_memory_chip *chip = new_memory_chip("c", 4, c.width, 0);
    int class_width = dynamic_cast<cl_chip8 *>(chip) ? 8 : dynamic_cast<cl_chip16 *>(chip) ? 16 : 32;
    EXPECT_EQ(class_width, c.class_width) << c.width;
    EXPECT_EQ(chip->get_width(), c.data_width) << c.width;
    chip->data_set(1, 0xFFFFFFFF);
    EXPECT_EQ(chip->data_get(1), c.stored) << c.width;
    EXPECT_EQ(chip->data_get(4), 0u);   // outside: 0, and data_set does nothing
    chip->data_set(4, 1);
    EXPECT_EQ(chip->get_slot(4), nullptr);
    t_addr a = 0;
    EXPECT_TRUE(chip->is_slot(chip->get_slot(3), &a));
    EXPECT_EQ(a, 3u);
    delete chip;
  }
  cl_memory_chip *chip = new_memory_chip("init", 3, 16, 0x1234);
  EXPECT_EQ(chip->get(2), 0x1234u);
  delete chip;
}

// An operator that counts its reads and adds one to what is written.
struct counting_op : cl_memory_operator
{
  using cl_memory_operator::cl_memory_operator;
  t_mem read() override
  {
    reads++;
    return cell->get();
  }
  t_mem write(t_mem v) override { return v + 1; }
  int reads = 0;
};

// The space serves plain byte cells from their storage; every change of a
// cell (an operator, the read-only flag, the mask, the width, the decode) is
// seen by the next access through the space, in any page, the last one
// short too.
TEST(Memory, AccessByAddressFollowsEveryChangeOfACell)
{
  space_over_chip m("ram", 0x180, 0x400);
  m.decode(0, 0x17F, 0);
  cl_address_space *s = m.space;
  EXPECT_EQ(s->write(0x10, 0x1234), 0x34u);
  EXPECT_EQ(s->read(0x10), 0x34u);
  EXPECT_EQ(m.chip->get(0x10), 0x34u);
  EXPECT_EQ(s->write(0x17F, 0x5A), 0x5Au);
  EXPECT_EQ(s->read(0x17F), 0x5Au);

  cl_memory_cell *c = s->get_cell(0x11);
  auto *op = new counting_op(c);
  c->append_operator(op);
  EXPECT_EQ(s->write(0x11, 5), 6u);
  EXPECT_EQ(s->read(0x11), 6u);
  EXPECT_EQ(op->reads, 1);
  EXPECT_EQ(s->get(0x11), 6u);   // get passes no operator
  EXPECT_EQ(op->reads, 1);
  EXPECT_EQ(s->read(0x12), 0u);   // the rest of the page as before
  c->remove_operator(op);
  delete op;
  EXPECT_EQ(s->write(0x11, 5), 5u);
  EXPECT_EQ(s->read(0x11), 5u);

  s->set_cell_flag(0x13, true, RO);
  EXPECT_EQ(s->write(0x13, 9), 0u);
  s->set_cell_flag(0x13, false, RO);
  EXPECT_EQ(s->write(0x13, 9), 9u);

  s->get_cell(0x14)->set_mask(0x0F);
  EXPECT_EQ(s->write(0x14, 0xAB), 0x0Bu);
  s->get_cell(0x14)->set_width(8);
  EXPECT_EQ(s->write(0x14, 0xAB), 0xABu);

  m.chip->set(0x300, 0x77);
  s->decode_cell(0x15, m.chip, 0x300);
  EXPECT_EQ(s->get(0x15), 0x77u);
  EXPECT_EQ(s->read(0x15), 0x77u);
  EXPECT_EQ(s->write(0x15, 0x66), 0x66u);
  EXPECT_EQ(m.chip->get(0x300), 0x66u);
  EXPECT_EQ(m.chip->get(0x15), 0u);

  s->undecode_cell(0x16);
  EXPECT_EQ(s->read(0x16), s->get_cell(0x16)->get());
  EXPECT_EQ(s->get(0x16), s->get_cell(0x16)->get());
  s->write(0x16, 0x42);
  EXPECT_EQ(m.chip->get(0x16), 0u);
  EXPECT_EQ(s->read(0x10), 0x34u);
}

// A pair of bytes read or written in one look at the page table answers and
// stores what the two accesses one after the other do: at a page's end, at
// the space's last cell, for two addresses that are not neighbours, with an
// operator on either cell, on an undecoded cell and at an invalid address.
TEST(Memory, BytePairsAreTheTwoAccessesInOrder)
{
  space_over_chip m("ram", 0x180, 0x400);
  m.decode(0, 0x17F, 0);
  cl_address_space *s = m.space;
  for (t_addr a = 0; a < 0x180; a++)
    s->set(a, (a * 7 + 3) & 0xFF);
  auto two_reads = [s](t_addr a, t_addr b) {
    const t_mem high = s->read(a) & 0xFF;
    return high << 8 | (s->read(b) & 0xFF);
  };
  const t_addr pairs[][2] = { { 0x10, 0x11 }, { 0xFE, 0xFF }, { 0xFF, 0x100 }, { 0x17E, 0x17F },
                              { 0x20, 0x10 }, { 0x30, 0x30 } };
  for (const auto &p : pairs)
    EXPECT_EQ(s->read_pair(p[0], p[1]), two_reads(p[0], p[1])) << p[0];

  cl_memory_cell *c = s->get_cell(0x41);
  auto *op = new counting_op(c);
  c->append_operator(op);
  EXPECT_EQ(s->read_pair(0x40, 0x41), two_reads(0x40, 0x41));
  EXPECT_EQ(op->reads, 2);
  t_mem word = 0;
  EXPECT_FALSE(s->table_pair(0x40, 0x41, word));
  s->write_pair(0x40, 0x41, 0x1234);   // the operator adds one to the low byte
  EXPECT_EQ(s->get(0x40), 0x12u);
  EXPECT_EQ(s->get(0x41), 0x35u);
  c->remove_operator(op);
  delete op;
  EXPECT_FALSE(s->table_pair(0x40, 0x41, word));   // the table is behind the change
  EXPECT_EQ(s->read_pair(0x40, 0x41), 0x1235u);     // until an access brings it up to date
  EXPECT_TRUE(s->table_pair(0x40, 0x41, word));
  EXPECT_EQ(word, 0x1235u);

  s->write_pair(0xFF, 0x100, 0xABCD);
  EXPECT_EQ(s->get(0xFF), 0xABu);
  EXPECT_EQ(s->get(0x100), 0xCDu);
  s->write_pair(0x50, 0x52, 0x5678);
  EXPECT_EQ(s->get(0x50), 0x56u);
  EXPECT_EQ(s->get(0x51), (0x51u * 7 + 3) & 0xFF);
  EXPECT_EQ(s->get(0x52), 0x78u);
  s->set_cell_flag(0x61, true, RO);
  s->write_pair(0x60, 0x61, 0x9ABC);
  EXPECT_EQ(s->get(0x60), 0x9Au);
  EXPECT_EQ(s->get(0x61), (0x61u * 7 + 3) & 0xFF);

  s->undecode_cell(0x71);
  EXPECT_EQ(s->read_pair(0x70, 0x71), two_reads(0x70, 0x71));
  EXPECT_FALSE(s->table_pair(0x70, 0x71, word));

  // The last cell and the invalid address after it: two reads, one error.
  EXPECT_FALSE(s->table_pair(0x17F, 0x180, word));
  const int errors = m.uc.errors->count;
  s->read_pair(0x17F, 0x180);
  EXPECT_EQ(m.uc.errors->count, errors + 1);
}

// The code stream's reads answer what read does, and its byte pairs what
// two reads do where one look serves both (in a page, at its end, in the
// short last page) and nothing otherwise (across pages, at the invalid
// address, for addresses that are not neighbours). Every change between two
// code reads is seen by the next: a write of a byte, an operator on a cell
// of the page just read and its removal, a cell decoded elsewhere, a cell
// undecoded; the invalid address is reported on every read. get by the
// code copy is get, before and after each change.
TEST(Memory, CodeReadsAreReadsAndSeeEveryChange)
{
  space_over_chip m("code", 0x180, 0x400);
  m.decode(0, 0x17F, 0);
  cl_address_space *s = m.space;
  for (t_addr a = 0; a < 0x180; a++)
    s->set(a, (a * 5 + 1) & 0xFF);
  for (t_addr a : { 0x10u, 0x11u, 0xFFu, 0x100u, 0x17Fu, 0x10u })
    EXPECT_EQ(s->read_code(a), s->read(a)) << a;
  const struct
  {
    t_addr a, b;
    bool one_look;
  } pairs[] = { { 0x10, 0x11, true },   { 0xFE, 0xFF, true },   { 0xFF, 0x100, false }, { 0x17E, 0x17F, true },
                { 0x17F, 0x180, false }, { 0x20, 0x22, false }, { 0x30, 0x30, false } };
  for (const auto &p : pairs) {
    s->read_code(p.a);
    t_mem word = 0xDEAD;
    EXPECT_EQ(s->code_pair(p.a, p.b, word), p.one_look) << p.a;
    EXPECT_EQ(word, p.one_look ? (s->read(p.a) << 8 | s->read(p.b)) : 0xDEADu) << p.a;
  }
  const int errors = m.uc.errors->count;
  s->read_code(0x180);
  s->read_code(0x180);
  EXPECT_EQ(m.uc.errors->count, errors + 2);

  EXPECT_EQ(s->read_code(0x46), 0x5Fu);
  s->write(0x46, 0x12);
  EXPECT_EQ(s->read_code(0x46), 0x12u);

  cl_memory_cell *c = s->get_cell(0x41);
  auto *op = new counting_op(c);
  c->append_operator(op);
  EXPECT_EQ(s->get_code(0x41), 0x46u);
  EXPECT_EQ(s->read_code(0x41), 0x46u);
  EXPECT_EQ(op->reads, 1);
  t_mem word = 0;
  EXPECT_FALSE(s->code_pair(0x40, 0x41, word));
  EXPECT_EQ(s->read_code(0x41), 0x46u);
  EXPECT_EQ(op->reads, 2);
  c->remove_operator(op);
  delete op;
  EXPECT_EQ(s->read_code(0x41), 0x46u);
  EXPECT_TRUE(s->code_pair(0x40, 0x41, word));
  EXPECT_EQ(word, 0x4146u);

  m.chip->set(0x300, 0x99);
  EXPECT_EQ(s->read_code(0x43), 0x50u);
  s->decode_cell(0x42, m.chip, 0x300);
  EXPECT_EQ(s->get_code(0x42), 0x99u);
  EXPECT_EQ(s->read_code(0x42), 0x99u);
  EXPECT_EQ(s->read_code(0x44), 0x55u);
  s->undecode_cell(0x44);
  EXPECT_EQ(s->get_code(0x44), s->get_cell(0x44)->get());
  EXPECT_EQ(s->read_code(0x44), s->get_cell(0x44)->get());
  for (t_addr a : { 0x10u, 0x42u, 0x45u, 0x100u, 0x17Fu })
    EXPECT_EQ(s->get_code(a), s->get(a)) << a;
  EXPECT_EQ(s->get_code(0x180), s->get(0x180));
}

// A change made by another thread (handed over as under a lock) closes the
// tables and code pages this thread opened: its next accesses see it.
TEST(Memory, AChangeMadeInAnotherThreadIsSeenByTheNextAccess)
{
  space_over_chip m("code", 0x100, 0x400);
  m.decode(0, 0xFF, 0);
  cl_address_space *s = m.space;
  s->set(0x10, 0x21);
  s->set(0x11, 0x22);
  m.chip->set(0x300, 0x99);
  EXPECT_EQ(s->read_code(0x10), 0x21u);
  EXPECT_EQ(s->read(0x11), 0x22u);
  t_mem word = 0;
  EXPECT_TRUE(s->table_pair(0x10, 0x11, word));
  std::thread other([&] { s->decode_cell(0x10, m.chip, 0x300); });
  other.join();
  EXPECT_EQ(s->read_code(0x10), 0x99u);
  EXPECT_EQ(s->read(0x10), 0x99u);
  EXPECT_EQ(s->read_pair(0x10, 0x11), 0x9922u);
  EXPECT_EQ(s->get_code(0x10), 0x99u);
}

// An instruction's window: from the code copy, only where the copy's page
// holds all code_window_bytes from the opcode (at a page's end, in the
// short last page, in a page that is not the copy's: none), each byte what
// read answers; a change of a cell closes it until the next code read takes
// the page again, and a page the table does not serve as a whole has none.
TEST(Memory, CodeWindowsHoldAWholeInstructionOfTheCopysPage)
{
  space_over_chip m("code", 0x180, 0x400);
  m.decode(0, 0x17F, 0);
  cl_address_space *s = m.space;
  for (t_addr a = 0; a < 0x180; a++)
    s->set(a, (a * 3 + 7) & 0xFF);
  constexpr t_addr n = cl_address_space::code_window_bytes;
  const struct
  {
    t_addr taken, at;
    bool window;
  } cases[] = { { 0x10, 0x00, true },        { 0x10, 0x100 - n, true }, { 0x10, 0x101 - n, false },
                { 0x10, 0xFF, false },       { 0x10, 0x100, false },    { 0x100, 0x180 - n, true },
                { 0x100, 0x181 - n, false }, { 0x100, 0x10, false } };
  for (const auto &c : cases) {
    s->read_code(c.taken);
    t_mem byte = 0xDEAD;
    uintptr_t window = 1;
    EXPECT_EQ(s->code_window(c.at, byte, window), c.window) << c.at;
    if (!c.window) {
      EXPECT_EQ(byte, 0xDEADu) << c.at;
      continue;
    }
    EXPECT_EQ(byte, s->read(c.at)) << c.at;
    for (t_addr a = c.at; a < c.at + n; a++)
      EXPECT_EQ(*reinterpret_cast<const uint8_t *>(window + a), s->read(a)) << a;
  }

  t_mem byte;
  uintptr_t window;
  s->read_code(0x20);
  cl_memory_cell *c = s->get_cell(0x30);
  auto *op = new counting_op(c);
  c->append_operator(op);
  EXPECT_FALSE(s->code_window(0x20, byte, window));
  s->read_code(0x20);
  EXPECT_FALSE(s->code_window(0x20, byte, window));
  c->remove_operator(op);
  delete op;
  EXPECT_FALSE(s->code_window(0x20, byte, window));
  s->read_code(0x20);
  EXPECT_TRUE(s->code_window(0x20, byte, window));
  EXPECT_EQ(byte, s->read(0x20));
}

TEST(Memory, RomSpaceOverALargerChip)
{
  space_over_chip m("rom", 0x10000, 0x400000, -1);
  ASSERT_EQ(m.uc.added.size(), 1u);
  EXPECT_EQ(m.uc.added[0], m.space);
  m.decode(0, 0xFFFF, 0);
  m.space->write(0x1234, 0xAB);
  EXPECT_EQ(m.space->read(0x1234), 0xABu);
  EXPECT_EQ(m.chip->get(0x1234), 0xABu);
  m.space->set(0xFFFF, 0x1CD);
  EXPECT_EQ(m.chip->get(0xFFFF), 0xCDu);
  EXPECT_FALSE(m.space->get_cell(0)->get_flag(NDC));
  EXPECT_STREQ(m.space->get_addr_format(), "0x%04x");
  EXPECT_STREQ(m.space->get_data_format(), "%02x");
  t_addr a = 0;
  EXPECT_TRUE(m.space->is_own_cell(m.space->get_cell(0x4321), &a));
  EXPECT_EQ(a, 0x4321u);
  EXPECT_FALSE(m.space->is_own_cell(m.space->get_dummy_cell(), &a));

  file_console fc;
  m.space->print_info("", &fc.console);
  m.chip->print_info("> ", &fc.console);
  EXPECT_EQ(fc.text(), "0x000000-0x00ffff    65536 rom (8,%02x,0x%04x)\n"
                       "> 0x000000-0x3fffff  4194304 rom_chip (8,%02x,0x%06x)\n");
  size_t printed = fc.text().size();
  m.space->hide();
  m.space->print_info("", &fc.console);
  EXPECT_EQ(fc.text().size(), printed);
  EXPECT_EQ(m.uc.errors->count, 0);
}

TEST(Memory, InvalidAddressQueuesOneErrorOnTheController)
{
  space_over_chip m("rom", 0x10000, 0x10000);
  m.decode(0, 0xFFFF, 0);
  m.uc.executing = true;
  m.uc.instPC = 0x8000;
  t_mem v = m.space->read(0x10000);
  EXPECT_EQ(v, dummy_word);
  ASSERT_EQ(m.uc.errors->count, 1);
  cl_error *e = static_cast<cl_error *>(m.uc.errors->at(0));
  EXPECT_EQ(e->get_class(), find_error_class("invalid_address"));
  EXPECT_TRUE(e->in_instruction);
  EXPECT_EQ(e->instruction_address, 0x8000u);
  EXPECT_FALSE(e->is_on());   // memory errors are off after start-up

  plain_app app;
  cl_commander_base commander(&app, nullptr);
  file_console fc;
  commander.actual_console = &fc.console;
  e->print(&commander);
  EXPECT_EQ(fc.text(), "error: invalid address 0x10000 in memory rom.\n");
  cl_error_mem_non_decoded nd(m.space, 0x20);
  nd.print(&commander);
  EXPECT_EQ(fc.text(), "error: invalid address 0x10000 in memory rom.\n"
                       "error: access of non-decoded address 0x0020 in memory rom.\n");
  commander.actual_console = nullptr;

  // Writes to the dummy cell store a random word under the space's mask.
  m.space->write(0x20000, 0);
  EXPECT_EQ(m.uc.errors->count, 2);
  EXPECT_LE(dummy_word, 0xFFu);
  EXPECT_EQ(m.space->get_cell(0x10001), m.space->get_dummy_cell());
  EXPECT_EQ(m.space->get_cell_quiet(0x10001), m.space->get_dummy_cell());
  EXPECT_EQ(m.uc.errors->count, 3);

  // Without a controller nothing is queued.
  cl_address_space lone("lone", 0, 4, 8);
  lone.init();
  lone.read(9);
}

TEST(Decoders, OverlapsSplitShrinkOrRemove)
{
  struct overlap_case
  {
    const char *what;
    t_addr begin, end;
    const char *after;   // the decoder list afterwards
  };
  for (overlap_case c : {
         overlap_case{"split", 0x1000, 0x1FFF, "0-fff@0 1000-1fff@0 2000-ffff@2000"},
         {"shrink front", 0x0000, 0x0FFF, "0-fff@0 1000-ffff@1000"},
         {"shrink back", 0xF000, 0xFFFF, "0-efff@0 f000-ffff@0"},
         {"identical range", 0x0000, 0xFFFF, "0-ffff@0"},
       }) {
    SCOPED_TRACE(c.what);
    space_over_chip m("rom", 0x10000, 0x10000);
    cl_memory_chip *other = new_memory_chip("other", 0x10000, 8, 0x77);
    m.uc.memchips->add_memory(other);
    cl_address_decoder *old = m.decode(0, 0xFFFF, 0);
    m.space->write(c.begin, 0x55);
    cl_address_decoder *d = m.decode(c.begin, c.end, 0, other);
    EXPECT_TRUE(d->activated);
    EXPECT_EQ(m.decoders(), c.after);
    EXPECT_EQ(m.space->read(c.begin), 0x77u);   // the new chip
    EXPECT_EQ(m.space->read(c.end), 0x77u);
    EXPECT_EQ(m.chip->get(c.begin), 0x55u);
    if (c.begin > 0) {
      EXPECT_EQ(m.space->get_cell(c.begin - 1)->get_data(), m.chip->get_slot(c.begin - 1));
    }
    if (c.end < 0xFFFF) {
      EXPECT_EQ(m.space->get_cell(c.end + 1)->get_data(), m.chip->get_slot(c.end + 1));
    }
    (void)old;
  }
}

TEST(Decoders, ActivationRefusals)
{
  space_over_chip m("s", 0x100, 0x80);
  struct refusal_case
  {
    const char *what;
    t_addr begin, end, chip_begin;
    bool accepted;
  };
  for (refusal_case c : {refusal_case{"end before begin", 0x10, 0x0F, 0, false},
                         {"chip begin beyond chip", 0, 0, 0x80, false},
                         {"beyond space", 0xF0, 0x100, 0, false},
                         {"one word longer than the chip", 0, 0x80, 0, false},
                         {"one word longer from an offset", 0, 0x70, 0x10, false},
                         {"exactly the chip", 0, 0x7F, 0, true},
                         {"the rest of the chip", 0x80, 0x8F, 0x70, true}}) {
    cl_address_decoder d(m.space, m.chip, c.begin, c.end, c.chip_begin);
    EXPECT_EQ(d.activate(nullptr), c.accepted) << c.what;
  }
  cl_address_decoder d(m.space, m.chip, 0, 0x7F, 0);
  EXPECT_TRUE(d.activate(nullptr));
  EXPECT_FALSE(d.activate(nullptr));   // twice
  cl_address_decoder no_chip(m.space, m.space, 0, 1, 0);
  EXPECT_EQ(no_chip.memchip, nullptr);
  EXPECT_FALSE(no_chip.activate(nullptr));

  // With a debugging console the refusal is told.
  file_console fc;
  fc.console.set_flag(CONS_DEBUG, true);
  cl_address_decoder too_long(m.space, m.chip, 0, 0x80, 0);
  too_long.activate(&fc.console);
  EXPECT_EQ(fc.text(),
            "Activation of an address decoder  (s[000000-000080]\nSpecified area is out of chip size\n");
}

TEST(Decoders, DestroyingADecoderUndecodesItsRange)
{
  space_over_chip m("s", 0x10, 0x10);
  cl_address_decoder *d = m.decode(0x4, 0x7, 0);
  EXPECT_FALSE(m.space->get_cell(5)->get_flag(NDC));
  EXPECT_EQ(m.space->get_decoder_of(5), d);
  EXPECT_EQ(m.space->get_decoder_of(8), nullptr);
  m.space->get_decoders()->remove_item(d);
  delete d;
  EXPECT_TRUE(m.space->get_cell(5)->get_flag(NDC));
  // Decoders left in a space are destroyed with it (leak check).
  m.decode(0, 3, 0);
  m.decode(8, 0xF, 8);

  file_console fc;
  m.space->get_decoders()->decoder_at(0)->print_info("  ", &fc.console);
  EXPECT_EQ(fc.text(), "  s 0x0 0x3 -> s_chip 0x0 activated\n");
}

struct banked_memory
{
  banked_memory(t_mem mask) : m("banked", 0x100, 0x40)
  {
    sel = new cl_address_space("sfr", 0, 0x10, 8);
    sel->init();
    m.uc.address_spaces->add_memory(sel);
    selchip = new_memory_chip("sfr_chip", 0x10, 8, 0);
    m.uc.memchips->add_memory(selchip);
    auto *d = new cl_address_decoder(sel, selchip, 0, 0xF, 0);
    sel->get_decoders()->add(d);
    d->activate(nullptr);
    for (t_addr i = 0; i < 0x40; i++)
      m.chip->set(i, i);
    banker = new cl_banker(sel, 5, mask, m.space, 0x20, 0x27);
    banker->init();
    m.space->undecode_area(nullptr, 0x20, 0x27, nullptr);
    m.space->get_decoders()->add(banker);
  }
  space_over_chip m;
  cl_address_space *sel;
  cl_memory_chip *selchip;
  cl_banker *banker;
};

TEST(Banker, SelectorWriteRemapsTheWindow)
{
  banked_memory b(0x0C);
  EXPECT_EQ(b.banker->get_shift(), 2);
  EXPECT_EQ(b.banker->get_bank_count(), 4);
  for (int bank = 0; bank < 4; bank++)
    b.banker->add_bank(bank, b.m.chip, t_addr(bank * 8));
  EXPECT_EQ(b.banker->get_current_bank(), 0);
  EXPECT_EQ(b.m.space->read(0x21), 1u);
  EXPECT_EQ(b.sel->write(5, 0x08), 0x08u);   // bank 2
  EXPECT_EQ(b.banker->actual_bank(), 2);
  EXPECT_EQ(b.m.space->read(0x21), 17u);
  EXPECT_EQ(b.m.space->get_cell(0x20)->get_banker(), nullptr);
  EXPECT_EQ(b.sel->get_cell(5)->get_banker(), b.banker);

  // The same selection again re-points nothing.
  b.m.space->get_cell(0x21)->decode_ptr(b.m.chip->get_slot(0x3F));
  b.sel->write(5, 0x0B);
  EXPECT_EQ(b.m.space->read(0x21), 0x3Fu);

  // Replacing the current bank maps the window to the new decoder.
  b.banker->add_bank(2, b.m.chip, 0x38);
  EXPECT_EQ(b.m.space->read(0x21), 0x39u);
  EXPECT_TRUE(b.banker->uses_chip(b.m.chip));
}

TEST(Banker, MaskWithoutBitsHasNoBanks)
{
  banked_memory b(0);
  EXPECT_EQ(b.banker->get_bank_count(), 0);
  b.banker->add_bank(0, b.m.chip, 0);
  b.sel->write(5, 0xFF);
  EXPECT_TRUE(b.m.space->get_cell(0x20)->get_flag(NDC));
}

TEST(Banker, WideSelectorFieldsAreCappedAt65536Banks)
{
  for (t_mem mask : { t_mem(0xFFFFFFFF), t_mem(0x7FFFFFFF), t_mem(0xFFFF0000) }) {
    banked_memory b(mask);
    EXPECT_EQ(b.banker->get_bank_count(), 1 << 16) << std::hex << mask;
    b.banker->add_bank(1 << 16, b.m.chip, 0x10);   // beyond the table: ignored
    EXPECT_FALSE(b.banker->uses_chip(b.m.chip)) << std::hex << mask;
  }
  banked_memory b(0xFFFFFFFF);
  b.banker->add_bank(1, b.m.chip, 8);
  b.sel->write(5, 0x01);
  EXPECT_EQ(b.m.space->read(0x21), 9u);
}

TEST(Banker, PrintsFirstAndLastOfManyBanks)
{
  banked_memory b(0xF0);
  EXPECT_EQ(b.banker->get_bank_count(), 16);
  b.banker->add_bank(0, b.m.chip, 0);
  b.banker->add_bank(15, b.m.chip, 8);
  file_console fc;
  b.banker->print_info("", &fc.console);
  EXPECT_EQ(fc.text(), "banked 0x20 0x27 -> banked\n"
                       "  bank selector: sfr[0x5] mask=0xf0 banks=16 act=0\n"
                       "  banks:\n"
                       "    *   0. banked_chip 0x00\n"
                       "      ....\n"
                       "       15. banked_chip 0x08\n");
}

TEST(Banker, SelectorSpaceMayGoFirst)
{
  banked_memory b(0x01);
  b.banker->add_bank(1, b.m.chip, 0);
  // Destroy the selector's space before the banked one.
  b.m.uc.address_spaces->remove_item(b.sel);
  delete b.sel;
  EXPECT_EQ(b.banker->actual_bank(), -1);
}

TEST(Bander, MapsCellsOntoChipBits)
{
  test_uc uc;
  cl_address_space *bits = new cl_address_space("bits", 0, 16, 1);
  bits->init();
  uc.address_spaces->add_memory(bits);
  cl_memory_chip *chip = new_memory_chip("bytes", 4, 8, 0);
  uc.memchips->add_memory(chip);
  chip->set(1, 0xA5);
  chip->set(2, 0x01);
  auto *b = new cl_bander(bits, chip, 0, 15, 1, 8, 1);
  bits->get_decoders()->add(b);
  ASSERT_TRUE(b->activate(nullptr));
  t_mem expected[16] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  for (t_addr a = 0; a < 16; a++)
    EXPECT_EQ(bits->read(a), expected[a]) << a;
  EXPECT_EQ(bits->write(15, 2), 1u);
  EXPECT_EQ(chip->get(2), 0x81u);
  bits->write(0, 0);
  EXPECT_EQ(chip->get(1), 0xA4u);
  EXPECT_EQ(bits->get_cell(9)->get_data(), chip->get_slot(2));
  EXPECT_EQ(bits->get_cell(9)->get_mask(), 0x02u);

  file_console fc;
  b->print_info("", &fc.console);
  EXPECT_EQ(fc.text(), "bits 0x0 0xf -> bander(8/1) bytes 0x1 activated\n");
}

}  // namespace
