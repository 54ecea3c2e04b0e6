/*
 * Checks memory cells from the outside: what a write stores and returns, which operators see an
 * access and in which order, and how flags, width and storage change the result. Most tests put a
 * single cell on a local word, so the stored value can be compared with the returned one. Small
 * operators and the hardware and breakpoint doubles of the test support log or count the calls.
 * The tests with address spaces cover cells without storage and a two-byte operand that lies on a
 * decoded chip.
 */
#include <gtest/gtest.h>

#include "framework/decoders.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "test_support.h"

namespace {

// A cell on its own storage word.
template <class C> struct own_cell
{
  // The cell keeps the address of word, so the pair has to stay in place. As word is declared
  // before c, it also outlives the cell.
  explicit own_cell(int bits)
  {
    c.set_width(bits);
    c.decode_ptr(&word);
  }
  uint32_t word = 0;
  C c;
};

// Records what it sees and answers with a fixed read value.
struct probe_op : cl_memory_operator
{
  // The log is held by reference and must outlive the operator. Several operators can share one
  // log, which then shows their order.
  probe_op(cl_memory_cell *cell, std::vector<std::string> &l, const char *n, t_mem add)
    : cl_memory_operator(cell), log(l), tag(n), delta(add) {}
  // The answer ignores the cell and lies above 0xFF, so a read that returns it shows that an
  // operator's value is not masked to eight bits.
  t_mem read() override
  {
    log.push_back(tag + ".read");
    return 0x100 + delta;
  }
  // The changed value is what the rest of the chain gets, so the deltas of several operators add
  // up.
  t_mem write(t_mem v) override
  {
    log.push_back(tag + ".write");
    return v + delta;
  }
  std::vector<std::string> &log;
  std::string tag;
  t_mem delta;
};

TEST(Cells, WritesAreMaskedToTheWidth)
{
  struct mask_case
  {
    int bits;
    t_mem written;
    t_mem stored;
  };
  // Only the low bits survive: 0xAB in four bits is 0x0B, and 7 in two bits is 3. The same value
  // is returned, stored in the word and given by set().
  for (mask_case m : {mask_case{8, 0x1FF, 0xFF}, {4, 0xAB, 0x0B}, {2, 0x7, 0x3}}) {
    own_cell<cl_cell8> cell(m.bits);
    EXPECT_EQ(cell.c.write(m.written), m.stored) << m.bits;
    EXPECT_EQ(cell.word, m.stored);
    EXPECT_EQ(cell.c.set(m.written), m.stored);
  }
  own_cell<cl_cell16> c16(16);
  EXPECT_EQ(c16.c.write(0x12345), 0x2345u);
  own_cell<cl_cell16> c12(12);
  EXPECT_EQ(c12.c.write(0xFFFF), 0xFFFu);
  own_cell<cl_cell32> c32(32);
  EXPECT_EQ(c32.c.write(0xDEADBEEF), 0xDEADBEEFu);
  // This cell never gets a storage word: reads give 0 and writes are lost.
  cl_cell16 no_storage;
  EXPECT_EQ(no_storage.read(), 0u);
  EXPECT_EQ(no_storage.write(5), 0u);
}

TEST(Cells, ReadOnlyCellKeepsItsValueWhileOperatorsSeeTheWrite)
{
  own_cell<cl_cell8> cell(8);
  cell.word = 0x42;
  std::vector<std::string> log;
  probe_op op(&cell.c, log, "op", 0);
  cell.c.append_operator(&op);
  cell.c.set_flag(RO, true);
  // The operator is called, but the result is the kept 0x42 and not the written value.
  EXPECT_EQ(cell.c.write(0x1FF), 0x42u);
  EXPECT_EQ(log, (std::vector<std::string>{"op.write"}));
  EXPECT_EQ(cell.c.set(7), 0x42u);
  EXPECT_EQ(cell.c.download(0x1FF), 0xFFu);   // download ignores RO
  cell.c.remove_operator(&op);
  // With the operator gone, switching RO off and on makes the cell choose its write path anew. The
  // 0xFF expected below is what download() left.
  cell.c.set_flag(RO, false);
  cell.c.set_flag(RO, true);
  EXPECT_EQ(cell.c.write(1), 0xFFu);   // fast path honours RO too
}

TEST(Cells, BitCellAndPlainOneBitCell)
{
  uint8_t byte = 0x00;
  cl_bit_cell8 bit;   // as in a one-bit space
  bit.set_width(1);
  // The cell covers only bit 4 of the byte, so a set bit appears as 0x10 in the byte and as 1 in
  // the returned value.
  bit.decode_ptr_mask(&byte, 0x10);
  EXPECT_EQ(bit.write(2), 1u);   // not masked: any non-zero value sets the bit
  EXPECT_EQ(byte, 0x10);
  EXPECT_EQ(bit.write(0), 0u);
  EXPECT_EQ(byte, 0x00);

  // A plain cell of width 1 stores the value unmasked.
  own_cell<cl_cell8> one(1);
  // The mask is 1, yet a write of 2 is stored as 2: the mask is not applied at this width.
  EXPECT_EQ(one.c.get_mask(), 1u);
  EXPECT_EQ(one.c.write(2), 2u);
  EXPECT_EQ(one.word, 2u);
}

TEST(Cells, OperatorChainOrder)
{
  own_cell<cl_cell8> cell(8);
  test_hw first("first"), second("second");
  first.replace_with = 0x11;
  first.answer = 0x21;
  second.answer = 0x22;
  cell.c.attach_hw(&first);
  cell.c.attach_hw(&second);
  // The first element turns 5 into 0x11, and the second sees only 0x11. The logs print values in
  // hex.
  EXPECT_EQ(cell.c.write(0x05), 0x11u);
  EXPECT_EQ(first.log, (std::vector<std::string>{"first.write(5)"}));
  EXPECT_EQ(second.log, (std::vector<std::string>{"second.write(11)"}));
  // The element is marked busy during its hook and released afterwards.
  EXPECT_TRUE(first.busy_seen);
  EXPECT_FALSE(first.busy);
  EXPECT_EQ(cell.c.read(), 0x22u);   // the last operator's answer
  EXPECT_EQ(cell.c.get(), 0x11u);    // no operators
  // Skipping kind 0 leaves no operator to answer, so the stored 0x11 comes back.
  EXPECT_EQ(cell.c.read_skip(0), 0x11u);   // both elements are of kind 0

  // With -1 the element passes the written value on unchanged.
  first.replace_with = -1;
  std::vector<std::string> log;
  probe_op tail(&cell.c, log, "tail", 1);
  probe_op head(&cell.c, log, "head", 2);
  cell.c.append_operator(&tail);
  cell.c.prepend_operator(&head);
  // A null operator is ignored, so the count below is four.
  cell.c.prepend_operator(nullptr);
  EXPECT_EQ(cell.c.count_operators(), 4);
  // 0x30 becomes 0x32 at the head, passes both elements and becomes 0x33 at the tail.
  EXPECT_EQ(cell.c.write(0x30), 0x33u);   // head +2, hw, hw, tail +1
  EXPECT_EQ(log, (std::vector<std::string>{"head.write", "tail.write"}));
  // The tail is last in the chain, so its 0x100 + 1 is the answer.
  EXPECT_EQ(cell.c.read(), 0x101u);

  file_console out;
  cell.c.print_operators(">", &out.console);
  // Operators without a name print as "?".
  EXPECT_EQ(out.text(), "> [0] ?\n> [1] hw:first\n> [2] hw:second\n> [3] ?\n");

  cell.c.remove_operator(&tail);
  cell.c.remove_operator(&tail);   // absent: unchanged
  cell.c.remove_operator(&head);
  EXPECT_EQ(cell.c.count_operators(), 2);
  cell.c.detach_hw(&first);
  EXPECT_EQ(cell.c.count_operators(), 1);
  cell.c.remove_hw_operators(&second);
  EXPECT_EQ(cell.c.count_operators(), 0);
  EXPECT_EQ(cell.c.get_operators(), nullptr);
}

// Appending null leaves the chain empty, and reads and writes then go straight to the storage.
TEST(Cells, AnEmptyChainReadsTheStoredValue)
{
  own_cell<cl_cell8> cell(8);
  cell.word = 0x42;
  cell.c.append_operator(nullptr);
  EXPECT_EQ(cell.c.count_operators(), 0);
  EXPECT_EQ(cell.c.read(), 0x42u);
  EXPECT_EQ(cell.c.read_skip(0), 0x42u);
  EXPECT_EQ(cell.c.write(0x17), 0x17u);
}

// The event operator stands behind the hardware one and answers with the stored 0x5A, so the
// element's 0x99 is lost while the event is hooked.
TEST(Cells, ReadEventAfterAHardwareOperatorYieldsTheStoredValue)
{
  cl_uc uc(nullptr);
  own_cell<cl_cell8> cell(8);
  cell.word = 0x5A;
  test_hw hw("port");
  hw.answer = 0x99;
  test_brk rd(8);
  cell.c.attach_hw(&hw);
  cell.c.set_brk(&uc, &rd);
  EXPECT_EQ(cell.c.read(), 0x5Au);
  EXPECT_EQ(rd.hits, 1);
  // A hard stop, because the next line needs an entry in the list.
  ASSERT_EQ(uc.events->count, 1);
  EXPECT_EQ(uc.events->at(0), &rd);
  cell.c.del_brk(&rd);
  cell.c.detach_hw(&hw);
  EXPECT_EQ(cell.c.count_operators(), 0);
}

// A cell whose one operator is a hardware operator calls the element's hooks
// directly; it must behave as the chain does, through every change of its
// operators.
TEST(Cells, ALoneHardwareOperatorActsAsTheChain)
{
  cl_uc uc(nullptr);
  own_cell<cl_cell8> cell(8);
  cell.word = 0x5A;
  test_hw hw("port");
  hw.answer = 0x99;
  // More than eight bits on purpose: 0x1AB has to come out as 0xAB.
  hw.replace_with = 0x1AB;
  cell.c.attach_hw(&hw);
  EXPECT_EQ(cell.c.read(), 0x99u);
  EXPECT_TRUE(hw.busy_seen);
  EXPECT_FALSE(hw.busy);
  EXPECT_EQ(cell.c.write(0x10), 0xABu);   // the element's value, under the mask
  EXPECT_EQ(cell.word, 0xABu);
  cell.c.set_flag(RO, true);
  // The element's hook still runs under RO, as the log below shows with "port.write(11)", but the
  // cell keeps 0xAB.
  EXPECT_EQ(cell.c.write(0x11), 0xABu);
  cell.c.set_flag(RO, false);
  EXPECT_EQ(hw.log, (std::vector<std::string>{ "port.read", "port.write(10)", "port.write(11)" }));

  // A read event after it: the stored value; removed again: the element's.
  test_brk rd(8);
  cell.c.set_brk(&uc, &rd);
  EXPECT_EQ(cell.c.read(), 0xABu);
  cell.c.del_brk(&rd);
  EXPECT_EQ(cell.c.read(), 0x99u);

  // An operator class of its own is called through its own operations.
  struct doubling_op : cl_hw_operator
  {
    using cl_hw_operator::cl_hw_operator;
    t_mem read() override { return 2 * cl_hw_operator::read(); }
  };
  // The plain hardware operator goes first, so that the derived one is alone in the chain. Its
  // override must be used: 2 * 0x99 is 0x132.
  cell.c.detach_hw(&hw);
  doubling_op twice(&cell.c, &hw);
  cell.c.append_operator(&twice);
  EXPECT_EQ(cell.c.read(), 0x132u);
  cell.c.remove_operator(&twice);
  EXPECT_EQ(cell.c.read(), 0xABu);
}

// Event 0 only sets the FBRK flag, 8 and 2 hook a read operator, 9 and 4 a write operator, and 10
// does neither. Removing the breakpoint undoes whichever was done.
TEST(Cells, BreakpointKindsHookTheCell)
{
  struct kind_case
  {
    int event;
    int operators;
    const char *name;
    bool fbrk;
  };
  cl_uc uc(nullptr);
  for (kind_case k : {kind_case{0, 0, nullptr, true}, {8, 1, "read_event", false},
                      {2, 1, "read_event", false}, {9, 1, "write_event", false},
                      {4, 1, "write_event", false}, {10, 0, nullptr, false}}) {
    own_cell<cl_cell8> cell(8);
    test_brk b(k.event);
    cell.c.set_brk(&uc, &b);
    EXPECT_EQ(cell.c.count_operators(), k.operators) << k.event;
    EXPECT_EQ(cell.c.get_flag(FBRK), k.fbrk) << k.event;
    if (k.name) {
      EXPECT_STREQ(cell.c.get_operators()[0]->get_name(), k.name);
    }
    cell.c.del_brk(&b);
    EXPECT_EQ(cell.c.count_operators(), 0);
    EXPECT_FALSE(cell.c.get_flag(FBRK));
  }
  own_cell<cl_cell8> cell(8);
  test_brk wr(9);
  cell.c.set_brk(&uc, &wr);
  // Cleared so that the count below is that of this write alone.
  uc.events->count = 0;
  EXPECT_EQ(cell.c.write(0x33), 0x33u);   // the value passes unchanged
  EXPECT_EQ(wr.hits, 1);
  EXPECT_EQ(uc.events->count, 1);
  cell.c.del_brk(&wr);
}

TEST(Cells, FlagsAndInfo)
{
  own_cell<cl_cell8> cell(8);
  EXPECT_FALSE(cell.c.get_flag(NDC));
  cell.c.un_decode();
  EXPECT_TRUE(cell.c.get_flag(NDC));
  EXPECT_EQ(cell.c.get_data(), &dummy_word);
  // Several flags can be set in one call. They are printed in a fixed order, whatever the order in
  // which they were set.
  cell.c.set_flag(RO | FBRK, true);
  test_hw hw("uart");
  cell.c.attach_hw(&hw);
  file_console fc;
  cell.c.print_info("  ", &fc.console);
  EXPECT_EQ(fc.text(), "  Flags: FBRK RO NDC\n   [0] hw:uart\n");
  cell.c.detach_hw(&hw);
}

TEST(Cells, UndecodedCellsShareTheDummyWord)
{
  // Neither space has a decoder, so all their cells lie on one common word: what is written at 3
  // in one is read at 0x10F in the other.
  cl_address_space a("a", 0, 16, 8), b("b", 0x100, 16, 8);
  a.init();
  b.init();
  EXPECT_TRUE(a.get_cell(3)->get_flag(NDC));
  a.write(3, 0x12);
  EXPECT_EQ(b.read(0x10F), 0x12u);
  EXPECT_EQ(b.get_cell(0x100)->get_data(), &dummy_word);
}

TEST(Cells, OperandCellReadsBigEndianAndWrapsAt0xFFFF)
{
  cl_uc uc(nullptr);
  cl_address_space *rom = new cl_address_space("rom", 0, 0x10000, 8);
  rom->init();
  uc.address_spaces->add_memory(rom);
  uc.rom_space = rom;
  cl_memory_chip *chip = new_memory_chip("rom_chip", 0x10000, 8, 0);
  uc.memchips->add_memory(chip);
  cl_address_decoder *d = new cl_address_decoder(rom, chip, 0, 0xFFFF, 0);
  rom->get_decoders()->add(d);
  // The cells get their storage on the chip only when the decoder is activated, so this must come
  // before the writes.
  ASSERT_TRUE(d->activate(nullptr));
  rom->write(0xFFFF, 0x12);
  rom->write(0x0000, 0x34);

  cl_mop16 op;
  op.bind(&uc);
  // The high byte is at 0xFFFF and the low byte wraps to 0. The returned cell is that of the
  // second byte.
  EXPECT_EQ(op.point_at(0xFFFF), rom->get_cell(0));
  EXPECT_EQ(op.read(), 0x1234u);
  EXPECT_EQ(op.get(), 0x1234u);
  EXPECT_EQ(op.write(0xABCD), 0xABCDu);
  EXPECT_EQ(rom->get(0xFFFF), 0xABu);
  EXPECT_EQ(rom->get(0x0000), 0xCDu);
  // Now the byte at 0xFFFF is the low one: 0xAB and 0xCD read as 0xCDAB, and setting 0x1122 puts
  // 0x22 there.
  EXPECT_EQ(op.point_at_swapped(0xFFFF), rom->get_cell(0));
  EXPECT_EQ(op.read(), 0xCDABu);
  EXPECT_EQ(op.set(0x1122), 0x1122u);
  EXPECT_EQ(rom->get(0xFFFF), 0x22u);
  EXPECT_EQ(uc.errors->count, 0);
}

// A byte or word cell without operators writes by its shortcut; every change
// of its flags, width, storage, mask or operators brings it back to the
// general rules.
TEST(Cells, ThePlainShortcutsFollowEveryChangeOfTheCell)
{
  own_cell<cl_cell8> byte(8);
  EXPECT_EQ(byte.c.write(0x1AB), 0xABu);
  EXPECT_EQ(byte.word, 0xABu);
  byte.c.set_flag(RO, true);
  EXPECT_EQ(byte.c.write(0x11), 0xABu);
  // Clearing the whole flag byte lifts RO just as set_flag() does.
  byte.c.set_flag_byte(0);
  EXPECT_EQ(byte.c.write(0x11), 0x11u);
  byte.c.set_width(1);   // a plain one-bit cell stores the value unmasked
  EXPECT_EQ(byte.c.write(2), 2u);
  byte.c.set_width(8);
  EXPECT_EQ(byte.c.write(0x1FF), 0xFFu);
  uint32_t other = 0;
  // The given mask replaces that of the width, so 0xFF is stored as 0x0F in the new word.
  byte.c.decode_ptr_mask(&other, 0x0F);
  EXPECT_EQ(byte.c.write(0xFF), 0x0Fu);
  EXPECT_EQ(other, 0x0Fu);
  EXPECT_EQ(byte.c.read(), 0x0Fu);

  cl_cell16 word;   // no storage yet: nothing stored, 0 read
  word.set_width(16);
  EXPECT_EQ(word.write(5), 0u);
  uint16_t storage = 0;
  word.decode_ptr(&storage);
  EXPECT_EQ(word.write(0x12345), 0x2345u);
  EXPECT_EQ(storage, 0x2345u);
  EXPECT_EQ(word.read(), 0x2345u);
  word.set_flag(RO, true);
  EXPECT_EQ(word.write(0x1111), 0x2345u);
  word.set_flag(RO, false);
  std::vector<std::string> log;
  probe_op op(&word, log, "op", 1);
  word.append_operator(&op);
  EXPECT_EQ(word.write(0x1000), 0x1001u);
  EXPECT_EQ(word.read(), 0x101u);
  EXPECT_EQ(log, (std::vector<std::string>{ "op.write", "op.read" }));
  word.remove_operator(&op);
  EXPECT_EQ(word.write(0x2222), 0x2222u);
  EXPECT_EQ(word.read(), 0x2222u);
  // Still two entries: the removed operator was not called by the last write and read.
  EXPECT_EQ(log.size(), 2u);
  // The storage stays and only the mask narrows, to 0xFFF.
  word.set_width(12);
  EXPECT_EQ(word.write(0xFFFF), 0xFFFu);
  word.decode_ptr(nullptr);   // undecoded: the dummy word
  EXPECT_TRUE(word.get_flag(NDC));
  EXPECT_EQ(word.get_data(), &dummy_word);
}

}  // namespace
