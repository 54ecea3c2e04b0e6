/*
 * Checks, mostly character for character, the text that memory dumps, text output, disassembly
 * lines and the execution history produce for a toy controller. The fixture sets up a simulator
 * whose controller has a disassembly table, adds a small data space and captures what a console
 * prints. A test stores bytes with fill or set, calls a print function on that console and
 * collects the result through text(), which hands out just what was added since its previous call.
 * The order of text() calls therefore matters: output left uncollected turns up in the next
 * comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/decoders.h"
#include "framework/vars.h"
#include "test_support.h"
#include "toy_uc.h"

namespace {

class error_classes_env : public ::testing::Environment
{
public:
  void SetUp() override { init_error_classes(); }
};
// Being at namespace scope, this registers the environment before the tests are run, so its SetUp
// comes ahead of the first test. GoogleTest owns the object from then on, so env must not be
// deleted.
const auto *env = ::testing::AddGlobalTestEnvironment(new error_classes_env);

// The toy controller with a disassembler table: 00 NOP, 03 nn STORE (with a
// comment), 1x nn nn CALL.
struct dis_controller : toy::controller
{
  using toy::controller::controller;
  const dis_row *dis_table() override
  {
    // A code matches a row when, masked with the second value, it equals the first: 0x12 & 0xF0 is
    // 0x10, so 0x10 to 0x1F share the three-byte CALL row. The row with the null mnemonic ends the
    // table.
    static const dis_row rows[] = {
      { 0x00, 0xFF, ' ', 1, "NOP", 0, 0 },
      { 0x03, 0xFF, ' ', 2, "STORE", 0, 0 },
      { 0x10, 0xF0, 'a', 3, "CALL", 1, 0 },
      { 0, 0, 0, 0, nullptr, 0, 0 },
    };
    return rows;
  }
  // The mnemonic is returned as a fresh heap copy, but the comment points into note, so it holds
  // only until this controller disassembles its next STORE. Other codes leave the comment null.
  char *disassemble(t_addr addr, const char **comment) override
  {
    *comment = nullptr;
    t_mem code = rom()->get(addr);
    if (code == 3) {
      // std::to_string writes decimal, so operand byte 0x40 becomes [$64], the text the
      // disassembly and history tests expect.
      note = "; [$" + std::to_string(rom()->get(addr + 1)) + "]";
      *comment = note.c_str();
      return strdup("STORE");
    }
    return strdup(code == 0 ? "NOP" : (code & 0xF0) == 0x10 ? "CALL" : "?");
  }
  std::string note;
};

struct dis_simulator : cl_sim
{
  using cl_sim::cl_sim;
  cl_uc *create_controller() override { return new dis_controller(this); }
};

// A toy simulator with one more space, "ram" (0x80 bytes over a chip), and
// the application's label width option.
struct Output : ::testing::Test
{
  // uc() dereferences the simulator's controller, so everything that uses it comes after
  // sim.init(). The decoder maps ram addresses 0 to 0x7F onto the chip from its address 0; the
  // label width of 6 fixes the columns in the expected dumps.
  Output()
  {
    app.add(new cl_number_option(&app, "label_width", "Space for labels"))->set_int(6);
    sim.init();
    ram = new cl_address_space("ram", 0, 0x80, 8);
    ram->init();
    uc().address_spaces->add_memory(ram);
    chip = new_memory_chip("ram_chip", 0x80, 8, 0);
    uc().memchips->add_memory(chip);
    auto *d = new cl_address_decoder(ram, chip, 0, 0x7F, 0);
    ram->get_decoders()->add(d);
    d->activate(nullptr);
  }
  cl_uc &uc() { return *sim.uc(); }
  // The whole captured text is fetched on each call and cut at seen, so a second call with no
  // printing in between returns an empty string.
  std::string text()
  {
    std::string t = out.text();
    std::string fresh = t.substr(seen);
    seen = t.size();
    return fresh;
  }
  void fill(cl_memory *m, t_addr at, std::initializer_list<t_mem> values)
  {
    for (t_mem v : values)
      m->set(at++, v);
  }
  // The order of these members matters: sim takes the address of app, and con points into out, so
  // each follows what it refers to. Destruction runs in reverse, which keeps app alive until sim
  // is gone.
  test_app app;
  dis_simulator sim{ &app };
  cl_address_space *ram;
  cl_memory_chip *chip;
  file_console out;
  cl_console_base *con = &out.console;
  size_t seen = 0;
};

int count_lines(const std::string &t) { return int(std::count(t.begin(), t.end(), '\n')); }

// ----------------------------------------------------------------- dumps

TEST_F(Output, HexDumpPagesThroughTheSpaceAndStartsAgain)
{
  for (t_addr a = 0; a < 0x80; a++)
    ram->set(a, 0x30 + a);
  cl_dump_ads r;
  // With no range given, the dump prints ten lines of eight cells and returns the next address,
  // 0x50. The second dump gets a new cl_dump_ads, so it finds that position in the space itself;
  // the remaining 0x30 cells make six lines.
  EXPECT_EQ(ram->dump_default(df_hex, &r, -1, con), 0x50u);
  std::string t = text();
  EXPECT_EQ(count_lines(t), 10);
  EXPECT_EQ(t.substr(0, t.find('\n') + 1), "0x00 30 31 32 33 34 35 36 37 01234567\n");
  cl_dump_ads again;
  EXPECT_EQ(ram->dump_default(df_hex, &again, -1, con), 0u);   // 0x50-0x7f, then back to 0
  t = text();
  EXPECT_EQ(count_lines(t), 6);
  EXPECT_EQ(t.substr(t.rfind("0x78")), "0x78 a8 a9 aa ab ac ad ae af ........\n");
  EXPECT_EQ(ram->get_dump_next(), 0u);
}

TEST_F(Output, StopBelowStartDumpsBackwards)
{
  for (t_addr a = 0; a < 0x10; a++)
    ram->set(a, 0x30 + a);
  cl_dump_ads r;
  r.set_range(0x0A, 0x03);
  // Addresses fall from 0x0a to 0x03, four to a line, and the returned next address is one below
  // the stop.
  EXPECT_EQ(ram->dump_default(df_hex, &r, 4, con), 0x02u);
  EXPECT_EQ(text(), "0x0a 3a 39 38 37 :987\n0x06 36 35 34 33 6543\n");
}

TEST_F(Output, WordsPerLineOfZeroOrBelowIsTheDefault)
{
  // A range with a stop has no line limit: 0 words per line must still
  // advance.
  cl_dump_ads r;
  r.set_range(0, 15);
  EXPECT_EQ(ram->dump_default(df_hex, &r, 0, con), 0x10u);
  EXPECT_EQ(count_lines(text()), 2);
  r.set_range(0, 15);
  ram->dump_default(df_hex, &r, -3, con);
  EXPECT_EQ(count_lines(text()), 2);
}

TEST_F(Output, SixteenBitWordsShowFourDigitsAndTwoCharactersLowByteFirst)
{
  auto *w = new cl_address_space("w16", 0, 0x10, 16);
  w->init();
  uc().address_spaces->add_memory(w);
  cl_memory_chip *c = new_memory_chip("w16_chip", 0x10, 16, 0);
  uc().memchips->add_memory(c);
  auto *d = new cl_address_decoder(w, c, 0, 0xF, 0);
  w->get_decoders()->add(d);
  d->activate(nullptr);
  // The character column splits each word: 0x4142 gives B (0x42), then A (0x41), and 0x4344 gives
  // D, then C.
  fill(w, 0, { 0x4142, 0x4344 });
  cl_dump_ads r;
  r.set_range(0, 1);
  w->dump_default(df_hex, &r, 4, con);
  EXPECT_EQ(text(), "0x0 4142 4344 BADC\n");
}

TEST_F(Output, LabelledAndBitDumps)
{
  // 0xB5 is 1011 0101, so bit 7 reads 1 and bits 5 to 4 read 11, which is 3. At 0x10 alias is
  // listed before count although it was added later. Cells 0x12 and 0x13 have no variable and
  // share one line.
  fill(ram, 0x10, { 0x41, 0xB5, 0x43, 0xFE });
  cl_var_list *vars = uc().vars;
  vars->add_var("count", ram, 0x10, "");
  vars->add_var("alias", ram, 0x10, "");
  vars->add_bit_var("busy", ram, 0x11, 7, 7, "");
  vars->add_bit_var("mode", ram, 0x11, 5, 4, "");
  cl_dump_ads r;
  r.set_range(0x10, 0x13);
  EXPECT_EQ(ram->dump_default(df_labelled, &r, 8, con), 0x14u);
  EXPECT_EQ(text(), "0x10 alias:  41          A\n"
                    "     count:  41          A\n"
                    "0x11 busy.7:      0b1------- 0x01 '.'   1\n"
                    "     mode[5:4]:   0b--11---- 0x03 '.'   3\n"
                    "0x12         43 fe       C.\n");

  // The two middle arguments are the high and low bit, with -1 for the whole word. 0x43 is 0100
  // 0011: bits 3 to 0 give 3 and bit 6 gives 1. 0xfe has its top bit set, so its signed value -2
  // is added.
  ram->dump_range(0x12, -1, -1, con);
  ram->dump_range(0x12, 3, 0, con);
  ram->dump_range(0x12, 6, 6, con);
  ram->dump_range(0x13, -1, -1, con);
  // Address, bit range or five blanks, the empty label column (six wide,
  // five more in the bit format), then the bits.
  EXPECT_EQ(text(), "0x12                   0b01000011 0x43 'C'  67\n"
                    "0x12[3:0]              0b----0011 0x03 '.'   3\n"
                    "0x12.6                 0b-1------ 0x01 '.'   1\n"
                    "0x13                   0b11111110 0xfe '.' 254 ( -2)\n");
}

// In the bit format only whole-word rows get the five blanks before the
// label column; a row of a bit-range variable starts with its address and
// one blank.
TEST_F(Output, BitFormatRowsOfVariables)
{
  fill(ram, 0x10, { 0x41, 0xB5, 0x43 });
  cl_var_list *vars = uc().vars;
  vars->add_var("count", ram, 0x10, "");
  vars->add_bit_var("busy", ram, 0x11, 7, 7, "");
  vars->add_bit_var("mode", ram, 0x11, 5, 4, "");
  cl_dump_ads r;
  r.set_range(0x10, 0x12);
  ram->dump_default(df_bits, &r, 8, con);
  EXPECT_EQ(text(), "0x10      count:       0b01000001 0x41 'A'  65\n"
                    "0x11 busy.7:      0b1------- 0x01 '.'   1\n"
                    "     mode[5:4]:   0b--11---- 0x03 '.'   3\n"
                    "0x12                   0b01000011 0x43 'C'  67\n");
}

TEST_F(Output, LabelledDumpOfTheCodeMemoryDisassembles)
{
  // Here the rows follow the instruction lengths, not the 8 words asked for: 1, 2, 3 and 1 bytes
  // at addresses 0, 1, 3 and 6, which leaves 7 as the next address.
  fill(uc().rom(), 0, { 0x00, 0x03, 0x40, 0x12, 0x34, 0x56, 0x00 });
  cl_dump_ads r;
  r.set_range(0, 6);
  EXPECT_EQ(uc().rom()->dump_default(df_labelled, &r, 8, con), 7u);
  std::string t = text();
  EXPECT_EQ(count_lines(t), 4);
  EXPECT_EQ(t.substr(0, 4), "0x00");
  EXPECT_NE(t.find("\n0x01    03 40    STORE"), std::string::npos);
  EXPECT_NE(t.find("\n0x03    12 34 56 CALL"), std::string::npos);
  EXPECT_NE(t.find("\n0x06    00       NOP"), std::string::npos);
}

TEST_F(Output, PrintTextEscapesWhatDoesNotPrint)
{
  struct row
  {
    std::initializer_list<t_mem> bytes;
    const char *text;
  };
  // The zero at the end of each list stops the printing. The last case overwrites just the first
  // cell and leaves older bytes behind it, so its empty result depends on that stop. Bytes without
  // a letter escape become three octal digits: 0xC8 is 200, or 310 in octal.
  const row rows[] = {
    { { 0x41, 0x0A, 0x00 }, "A\\n" },
    { { 0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x22, 0x27, 0x3F, 0x5C, 0x01, 0xC8, 0x00 },
      "\\a\\b\\t\\v\\f\\r\\\"\\'\\?\\\\\\001\\310\n" },
    { { 0x00 }, "" },
  };
  for (const row &r : rows) {
    fill(ram, 0x20, r.bytes);
    cl_dump_ads a;
    a.set_start(0x20);
    ram->print_text(&a, 8, con);
    EXPECT_EQ(text(), r.text);
  }
}

TEST_F(Output, RawTextWritesTheLowBytes)
{
  fill(ram, 0x20, { 'a', '\n', 'b', 0 });
  cl_dump_ads r;
  r.set_range(0x20, 0x22);
  EXPECT_EQ(ram->write_raw_text(&r, 8, con), 0x23u);
  EXPECT_EQ(text(), "a\nb");
  cl_dump_ads open_end;
  open_end.set_start(0x7C);   // ten lines of 2 from 0x7c, cut at the end of the space
  ram->write_raw_text(&open_end, 2, con);
  // The computed stop, 0x8F, is written back to the range uncut, although the space ends at 0x7F
  // and only the four cells from 0x7C are output.
  EXPECT_EQ(open_end.stop, 0x7Cu + 19);
  EXPECT_EQ(text().size(), 4u);
}

TEST_F(Output, SearchComparesRawWordsOptionallyIgnoringCase)
{
  fill(ram, 0x30, { 'x', 'A', 'b', 'C' });
  const t_mem ab[] = { 'a', 'B' };
  t_addr pos = 0;
  // The first argument says whether case matters. pos is the starting address on entry and the
  // match on success; a failed search leaves it at the last address, 0x7F. An empty pattern
  // matches right where the search starts.
  EXPECT_TRUE(ram->search_next(false, ab, 2, &pos));
  EXPECT_EQ(pos, 0x31u);
  pos = 0;
  EXPECT_FALSE(ram->search_next(true, ab, 2, &pos));
  EXPECT_EQ(pos, 0x7Fu);
  pos = 5;
  EXPECT_TRUE(ram->search_next(true, ab, 0, &pos));
  EXPECT_EQ(pos, 5u);
  pos = 0x7F;
  EXPECT_FALSE(ram->search_next(false, ab, 2, &pos));
  EXPECT_EQ(pos, 0x7Fu);
}

TEST_F(Output, NoOutputStreamPrintsNothing)
{
  text_console s(&app);
  cl_dump_ads r;
  r.set_range(0, 3);
  EXPECT_EQ(ram->dump_default(df_hex, &r, 8, &s), 0u);
  EXPECT_EQ(ram->write_ihex(&r, 16, &s), 0u);
  EXPECT_STREQ(s.get_text(), "");
}

// ----------------------------------------------------- disassembly lines

TEST_F(Output, DisassemblyLineWithLabelsMarksBytesAndComment)
{
  cl_uc &u = uc();
  fill(u.rom(), 0, { 0x00, 0x03, 0x40, 0x12, 0x34, 0x56 });
  u.vars->add_var("start", u.rom(), 0, "");
  u.vars->add_var("entry", u.rom(), 0, "");
  // The permanent breakpoint shows as F in the mark column and the temporary one as D.
  u.fbrk->add_bp(new cl_fetch_brk(u.rom(), u.next_brk_number(), 1, brk_permanent, 1));
  u.fbrk->add_bp(new cl_fetch_brk(u.rom(), u.next_brk_number(), 3, brk_temporary, 1));

  // Black and white: padded with blanks to 69 characters.
  u.print_disassembly_line(0, con);
  u.print_disassembly_line(1, con);
  u.print_disassembly_line(3, con);
  // s must not be longer than 69 characters: the subtraction is unsigned and would wrap to a huge
  // count.
  auto line = [](std::string s) { return s + std::string(69 - s.size(), ' ') + "\n"; };
  EXPECT_EQ(text(), "\n0x00    <entry>:\n0x00    <start>:\n" + line("0x00    00       NOP") +
                      line("0x01 F  03 40    STORE                     ; [$64]") +
                      line("0x03 D  12 34 56 CALL"));
  EXPECT_EQ(u.instruction_length(3), 3);
  EXPECT_EQ(u.branch_kind(3), 'a');
  EXPECT_EQ(u.is_call(3), 1);
  EXPECT_EQ(u.instruction_length(0x20), 1);   // no row: one byte
  EXPECT_EQ(u.longest_instruction(), 3);

  // With colours on the rest of the line is erased instead; without the
  // line end the count of printed characters is the answer.
  app.option("black_and_white")->set_bool(false);
  u.print_disassembly_line(3, con);
  EXPECT_EQ(text(), "0x03 D  12 34 56 CALL\033[0K\n");
  // The count is 8 characters up to the bytes, 8 for the bytes, one blank and 4 for CALL.
  EXPECT_EQ(u.print_disassembly(3, con, false), 21);
  text();
}

TEST_F(Output, HistoryPrintsOldestFirstWithRepeatCounts)
{
  cl_uc &u = uc();
  fill(u.rom(), 0, { 0x00, 0x00, 0x03, 0x40 });
  cl_exec_hist *h = u.hist;
  // Records at an unchanged PC fold into one entry with a repeat count; moving PC to 2 starts the
  // second entry.
  for (int i = 0; i < 4; i++)
    h->record();            // PC 0, four times
  u.PC = 2;
  h->record();
  h->print(con, true, 3);   // more than there are: both
  // 20 characters before the count are padded to 24.
  EXPECT_EQ(text(), "0x00    00       NOP    (4 times)\n"
                    "0x02    03 40    STORE                     ; [$64]\n");
  h->print(con, false, 1);  // backwards: every entry, newest first
  std::string t = text();
  EXPECT_EQ(t.find("0x02"), 0u);
  EXPECT_NE(t.find("\n0x00"), std::string::npos);
  h->print(con, true, 0);
  EXPECT_EQ(text(), "");
}

}  // namespace
