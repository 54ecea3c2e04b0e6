#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/vars.h"
#include "test_support.h"
#include "toy_uc.h"

namespace {

// An element that logs what it is told and how often it ticks.
struct logging_hw : cl_hw
{
  logging_hw(cl_uc *u, int id, int nr, const char *n, int size = 1)
    : cl_hw(u, id, nr, n), size(size) {}
  int cfg_size() override { return size; }
  void new_hw_added(cl_hw *h) override
  {
    told.push_back(h);
    cl_hw::new_hw_added(h);
  }
  int tick(int cycles) override
  {
    ticked += cycles;
    return 0;
  }
  void partner_event(cl_hw *from, unsigned int what, uintptr_t param) override
  {
    char b[96];
    snprintf(b, sizeof b, "%s<-%s %u %lx", get_hw_name(), from->get_hw_name(), what,
             (unsigned long)param);
    if (heard)
      heard->push_back(b);
  }
  int size;
  int ticked = 0;
  std::vector<cl_hw *> told;
  std::vector<std::string> *heard = nullptr;
};

struct Elements : ::testing::Test
{
  Elements() { uc.init(); }
  test_app app;
  toy::controller uc{ nullptr };
};

TEST_F(Elements, ConfigurationCellAccess)
{
  auto *h = new logging_hw(&uc, 4, 1, "uart", 3);
  uc.init_and_add_hw(h);
  ASSERT_NE(h->cfg, nullptr);
  EXPECT_STREQ(h->cfg->get_name(), "uart_1_cfg");
  EXPECT_TRUE(h->cfg->is_hidden());
  EXPECT_EQ(uc.address_space("uart_1_cfg"), h->cfg);
  EXPECT_NE(uc.var_by_name("uart1_on"), nullptr);

  // cfg_put and cfg_peek pass cfg_write; cfg_set and cfg_get do not.
  h->cfg_put(0, 0);
  EXPECT_FALSE(h->on);
  h->cfg_put(0, 5);
  EXPECT_TRUE(h->on);
  EXPECT_EQ(h->cfg_get(0), 5u);
  EXPECT_EQ(h->cfg_peek(0), 1u);
  EXPECT_EQ(h->cfg_get(0), 1u);
  h->cfg_set(0, 0);
  EXPECT_TRUE(h->on);
  EXPECT_EQ(h->cfg_peek(0), 1u);
  h->cfg_put(2, 0xABCD);
  EXPECT_EQ(h->cfg_get(2), 0xABCDu);   // other cells are plain storage

  EXPECT_STREQ(h->cfg_help(0), "Turn ticking of this peripheral on/off (bool, RW)");
  EXPECT_STREQ(h->cfg_help(1), "N/A");
  EXPECT_EQ(h->cfg_cell(3), nullptr);
  EXPECT_EQ(h->cfg_cell(1), h->cfg->get_cell(1));

  h->print_info(&app.out.console);
  h->cfg_put(0, 0);
  h->print_info(&app.out.console);
  EXPECT_EQ(app.text(), "uart[1] ON\nuart[1] OFF\n");
}

TEST_F(Elements, TickedWhileOn)
{
  auto *h = new logging_hw(&uc, 4, 0, "uart");
  uc.init_and_add_hw(h);
  uc.tick_hardware(3);
  h->cfg_put(0, 0);
  uc.tick_hardware(2);
  EXPECT_EQ(h->ticked, 3);
}

// An element that ticks the one after it on when its cycle count reaches 2,
// and one whose tick is the base's.
struct switching_hw : cl_hw
{
  switching_hw(cl_uc *u, cl_hw *next) : cl_hw(u, 5, 0, "switch"), next(next) {}
  int tick(int cycles) override
  {
    calls.push_back(cycles);
    if (calls.size() == 2)
      next->on = true;
    return 0;
  }
  cl_hw *next;
  std::vector<int> calls;
};

// Elements whose tick is the base's are not ticked at all; one with a tick
// of its own gets one call per cycle, and an element it switches on inside
// an instruction's cycles is ticked from then on (in that cycle too, as it
// comes later in the list), as by the loop of one call per cycle and element.
TEST_F(Elements, OneTickPerCycleOnlyForElementsWithATickOfTheirOwn)
{
  auto *plain = new cl_hw(&uc, 6, 0, "plain");
  uc.init_and_add_hw(plain);
  EXPECT_TRUE(plain->tick_is_empty());
  auto *counted = new logging_hw(&uc, 4, 0, "uart");
  auto *first = new switching_hw(&uc, counted);
  EXPECT_FALSE(first->tick_is_empty());
  uc.init_and_add_hw(first);
  uc.init_and_add_hw(counted);
  counted->on = false;
  first->on = false;
  uc.tick_hardware(4);            // only the plain element is on
  EXPECT_EQ(counted->ticked, 0);
  first->on = true;
  uc.tick_hardware(4);
  EXPECT_EQ(first->calls, (std::vector<int>{ 1, 1, 1, 1 }));
  EXPECT_EQ(counted->ticked, 3);  // on from the second cycle
}

// Which elements have a tick of their own is looked up again whenever the
// list changed: an element taken out between two ticks is not ticked by the
// next one, and ticked again once it is back. The stand-ins keep the base's
// tick and say so.
TEST_F(Elements, AnElementTakenOutOrPutBackBetweenTicksCountsFromTheNextTick)
{
  auto *h = new logging_hw(&uc, 4, 0, "uart");
  uc.init_and_add_hw(h);
  uc.tick_hardware(3);
  EXPECT_EQ(h->ticked, 3);
  uc.hws->remove_item(h);
  uc.tick_hardware(4);
  EXPECT_EQ(h->ticked, 3);
  uc.hws->add(h);
  uc.tick_hardware(2);
  EXPECT_EQ(h->ticked, 5);

  cl_simif_standin simif(&uc);
  cl_vcd_standin vcd(&uc, 0, 0, "vcd");
  EXPECT_TRUE(simif.tick_is_empty());
  EXPECT_TRUE(vcd.tick_is_empty());
  EXPECT_FALSE(h->tick_is_empty());
}

TEST_F(Elements, WithoutConfigurationMemory)
{
  auto *h = new logging_hw(&uc, 4, 2, nullptr, 0);
  uc.init_and_add_hw(h);
  EXPECT_STREQ(h->get_name(), "unknown hw element");
  EXPECT_EQ(h->cfg, nullptr);
  EXPECT_TRUE(h->on);
  EXPECT_EQ(uc.var_by_name("unknown hw element2_on"), nullptr);
  EXPECT_EQ(h->cfg_peek(0), 0u);
  EXPECT_EQ(h->cfg_cell(0), nullptr);
  h->print_cfg_info(&app.out.console);
  EXPECT_EQ(app.text(), "");
}

TEST_F(Elements, PartnersBindWhenTheirElementJoins)
{
  auto *a = new logging_hw(&uc, 4, 0, "a");
  uc.init_and_add_hw(a);
  EXPECT_EQ(a->make_partner(8, 1), nullptr);
  uc.init_and_add_hw(new logging_hw(&uc, 8, 0, "other number"));
  auto *p = static_cast<cl_partner_hw *>(a->partners->at(0));
  EXPECT_EQ(p->hw(), nullptr);
  auto *b = new logging_hw(&uc, 8, 1, "b");
  uc.init_and_add_hw(b);
  EXPECT_EQ(p->hw(), b);
  EXPECT_EQ(b->told, std::vector<cl_hw *>{ b });   // told about itself as well
  EXPECT_EQ(a->make_partner(8, 1), b);
  EXPECT_EQ(uc.find_hw(8, 1, nullptr), b);
  int pos = 0;
  EXPECT_EQ(uc.find_named_hw("b", 1, &pos), b);
  EXPECT_EQ(pos, uc.hw_count() - 1);
  EXPECT_EQ(uc.hw_at(uc.hw_count()), nullptr);
}

// Cell 4 counts the reads that reach it; the others keep what was stored.
struct listed_hw : logging_hw
{
  listed_hw(cl_uc *u) : logging_hw(u, 4, 1, "uart", 5) {}
  t_mem cfg_write(cl_memory_cell *cell, int index, t_mem *val) override
  {
    if (index == 4 && !val)
      cell->set(++reads);
    return index == 4 ? cell->get() : cl_hw::cfg_write(cell, index, val);
  }
  const char *cfg_help(t_addr index) override
  {
    static const char *const help[] = { nullptr, "Letter", "Wide", "Bell", "Reads" };
    return index && index < 5 ? help[index] : cl_hw::cfg_help(index);
  }
  t_mem reads = 0;
};

TEST_F(Elements, ConfigurationListingReadsEveryCellThroughItsHooks)
{
  auto *h = new listed_hw(&uc);
  uc.init_and_add_hw(h);
  h->set_name("serial one");   // the listing names the object, not the element
  h->cfg_set(0, 0);            // raw: still ticking, so the listing reads 1
  h->cfg_set(1, 'A');
  h->cfg_set(2, 0x1C1);        // no character, though its low byte is one
  h->cfg_set(3, 7);
  tagged_console con;
  h->print_cfg_info(&con);
  h->print_cfg_info(&con);
  const std::string row0 = "{dump_address:0x00 }{dump_number:00000001 }{dump_char:.} "
                           "Turn ticking of this peripheral on/off (bool, RW)\n";
  const std::string rows = "{dump_address:0x01 }{dump_number:00000041 }{dump_char:A} Letter\n"
                           "{dump_address:0x02 }{dump_number:000001c1 }{dump_char:.} Wide\n"
                           "{dump_address:0x03 }{dump_number:00000007 }{dump_char:.} Bell\n";
  EXPECT_EQ(con.text, "Configuration memory of serial one\n" + row0 + rows +
                        "{dump_address:0x04 }{dump_number:00000001 }{dump_char:.} Reads\n"
                        "Configuration memory of serial one\n" + row0 + rows +
                        "{dump_address:0x04 }{dump_number:00000002 }{dump_char:.} Reads\n");
  EXPECT_EQ(h->cfg_get(0), 1u);   // the read refreshed the on cell
}

TEST_F(Elements, PartnersHearEventsInTheirListOrder)
{
  std::vector<std::string> heard;
  auto *a = new logging_hw(&uc, 4, 0, "a");
  auto *b = new logging_hw(&uc, 8, 1, "b");
  auto *c = new logging_hw(&uc, 8, 2, "c");
  for (logging_hw *h : { a, b, c }) {
    h->heard = &heard;
    uc.init_and_add_hw(h);
  }
  EXPECT_EQ(a->make_partner(8, 2), c);
  EXPECT_EQ(a->make_partner(9, 0), nullptr);   // never bound: forwards nothing
  EXPECT_EQ(a->make_partner(8, 1), b);
  a->inform_partners(7, 0xBEEF);
  EXPECT_EQ(heard, (std::vector<std::string>{ "c<-a 7 beef", "b<-a 7 beef" }));
  heard.clear();
  b->inform_partners(1, 2);   // b has no partners of its own
  EXPECT_TRUE(heard.empty());

  // A reference forwards for the element of its own choosing, naming the
  // element it was given as the sender.
  cl_partner_hw p(&uc, 8, 1);
  p.forward_event(c, 3, 4);
  EXPECT_TRUE(heard.empty());   // unbound
  p.offer(b);
  p.forward_event(c, 3, 4);
  EXPECT_EQ(heard, std::vector<std::string>{ "b<-c 3 4" });
}

TEST_F(Elements, PartnerRefreshLooksTheElementUpAgain)
{
  auto *b = new logging_hw(&uc, 8, 1, "b");
  uc.init_and_add_hw(b);
  uc.init_and_add_hw(new logging_hw(&uc, 8, 2, "c"));
  const struct
  {
    int id, number;
    bool bind_first;   // offered b before the refresh
    bool b_listed;     // b still in the controller's list
    cl_hw *found, *bound;
  } cases[] = {
    { 8, 1, false, true, b, b },        // never offered: found and bound
    { 8, 3, false, true, nullptr, nullptr },
    { 9, 1, false, true, nullptr, nullptr },
    { 8, 1, true, false, nullptr, b },  // gone from the list: the binding stays
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.id * 100 + k.number);
    cl_partner_hw p(&uc, k.id, k.number);
    if (k.bind_first)
      p.offer(b);
    if (!k.b_listed)
      uc.hws->remove_item(b);
    EXPECT_EQ(p.refresh(), k.found);
    EXPECT_EQ(p.hw(), k.bound);
    if (!k.b_listed)
      uc.hws->add(b);
  }
}

TEST_F(Elements, RegisteredCellsCallTheHooks)
{
  auto *h = new test_hw("reg");
  h->uc = &uc;
  h->answer = 0x42;
  cl_memory_cell *c = h->register_named_cell(uc.rom(), 0x20, "PORTA", "Port A");
  EXPECT_EQ(c, uc.rom()->get_cell(0x20));
  EXPECT_EQ(uc.rom()->read(0x20), 0x42u);
  cl_var *v = static_cast<cl_var *>(uc.var_by_name("PORTA"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->bit_high, 7);
  EXPECT_EQ(v->bit_low, 0);
  h->detach_cell(c);
  EXPECT_EQ(uc.rom()->read(0x20), 0u);
  EXPECT_EQ(h->register_cell(nullptr, 0), nullptr);
  delete h;
}

// A guarded cell reads its stored byte without the hook while the guard is
// 0; writes always pass the hook.
TEST_F(Elements, GuardedReadsSkipTheHookWhileTheGuardIsZero)
{
  test_hw h("flash");
  h.answer = 0x42;
  uint32_t guard = 0;
  uc.rom()->set(0x30, 0x17);
  h.register_cell(uc.rom(), 0x30)->guard_hw_reads(&h, &guard);
  EXPECT_EQ(uc.rom()->read(0x30), 0x17u);
  EXPECT_TRUE(h.log.empty());
  guard = 5;
  EXPECT_EQ(uc.rom()->read(0x30), 0x42u);
  guard = 0;
  uc.rom()->write(0x30, 0x99);
  EXPECT_EQ(h.log, (std::vector<std::string>{ "flash.read", "flash.write(99)" }));
  h.detach_cell(uc.rom()->get_cell(0x30));
}

// Guards may change between two reads without any change of a cell; cells
// of one page with guards of their own each follow theirs; a read
// breakpoint on a guarded cell counts every read.
TEST_F(Elements, GuardedReadsFollowTheirOwnGuards)
{
  test_hw h("flash");
  h.answer = 0x42;
  uint32_t first = 0, second = 0;
  cl_address_space *rom = uc.rom();
  rom->set(0x40, 0x17);
  rom->set(0x41, 0x18);
  h.register_cell(rom, 0x40)->guard_hw_reads(&h, &first);
  h.register_cell(rom, 0x41)->guard_hw_reads(&h, &second);
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(rom->read(0x40), 0x17u);
    EXPECT_EQ(rom->read(0x41), 0x18u);
    second = 1;
    EXPECT_EQ(rom->read(0x40), 0x17u);
    EXPECT_EQ(rom->read(0x41), 0x42u);
    second = 0;
    EXPECT_EQ(rom->read(0x41), 0x18u);
  }
  EXPECT_EQ(h.log, (std::vector<std::string>{ "flash.read", "flash.read" }));

  cl_ev_brk *b = uc.make_event_brk_at(brk_permanent, rom, 'r', 0x40, 1);
  uc.ebrk->add_bp(b);
  EXPECT_EQ(rom->read(0x40), 0x17u);
  EXPECT_EQ(uc.events->count, 1);
  h.detach_cell(rom->get_cell(0x40));
  h.detach_cell(rom->get_cell(0x41));
}

// A page whose cells the table cannot read as a whole (a plain cell, two
// guarded cells with guards of their own, a cell whose read always takes
// its hook) is read cell by cell: each guarded cell by its own guard, the
// hooked cell through its hook on every read, plain cells from storage, a
// pair as its two reads; a read breakpoint added to a guarded cell counts
// from its next read, and a guard given to the hooked cell holds from then.
TEST_F(Elements, MixedPagesReadEachCellByItsOwnGuard)
{
  test_hw h("mix");
  h.answer = 0x42;
  uint32_t first = 0, second = 0;
  cl_address_space *rom = uc.rom();
  const t_addr plain = 0x50, guarded = 0x51, other = 0x52, hooked = 0x53;
  rom->set(plain, 0x10);
  rom->set(guarded, 0x11);
  rom->set(other, 0x12);
  rom->set(hooked, 0x13);
  h.register_cell(rom, guarded)->guard_hw_reads(&h, &first);
  h.register_cell(rom, other)->guard_hw_reads(&h, &second);
  h.register_cell(rom, hooked);
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(rom->read(plain), 0x10u);
    EXPECT_EQ(rom->read(guarded), 0x11u);
    EXPECT_EQ(rom->read(other), 0x12u);
    EXPECT_EQ(rom->read(hooked), 0x42u);
    EXPECT_EQ(rom->read_pair(plain, guarded), 0x1011u);
    EXPECT_EQ(rom->read_pair(other, hooked), 0x1242u);
    EXPECT_EQ(rom->get(hooked), 0x13u);
  }
  EXPECT_EQ(h.log, (std::vector<std::string>(4, "mix.read")));
  h.log.clear();
  first = 7;
  EXPECT_EQ(rom->read(guarded), 0x42u);
  EXPECT_EQ(rom->read(other), 0x12u);
  first = 0;
  EXPECT_EQ(rom->read(guarded), 0x11u);
  EXPECT_EQ(h.log, (std::vector<std::string>{ "mix.read" }));

  cl_ev_brk *b = uc.make_event_brk_at(brk_permanent, rom, 'r', guarded, 1);
  uc.ebrk->add_bp(b);
  EXPECT_EQ(rom->read(guarded), 0x11u);
  EXPECT_EQ(rom->read_pair(plain, guarded), 0x1011u);
  EXPECT_EQ(uc.events->count, 2);

  h.log.clear();
  rom->get_cell(hooked)->guard_hw_reads(&h, &second);
  EXPECT_EQ(rom->read(hooked), 0x13u);
  second = 1;
  EXPECT_EQ(rom->read(hooked), 0x42u);
  EXPECT_EQ(h.log, (std::vector<std::string>{ "mix.read" }));
  for (t_addr a : { guarded, other, hooked })
    h.detach_cell(rom->get_cell(a));
}

// A pair of neighbours in a page read cell by cell is the two reads in
// order whatever their two guards say: each cell by its own guard.
TEST_F(Elements, PairsOfAMixedPageFollowBothGuards)
{
  test_hw h("mix");
  h.answer = 0x42;
  uint32_t first = 0, second = 0;
  cl_address_space *rom = uc.rom();
  const t_addr guarded = 0x61, other = 0x62, hooked = 0x63;
  rom->set(guarded, 0x11);
  rom->set(other, 0x12);
  h.register_cell(rom, guarded)->guard_hw_reads(&h, &first);
  h.register_cell(rom, other)->guard_hw_reads(&h, &second);
  h.register_cell(rom, hooked);
  const struct
  {
    uint32_t first, second;
    t_mem word;
    size_t hook_reads;
  } cases[] = { { 0, 0, 0x1112, 0 }, { 1, 0, 0x4212, 1 }, { 0, 1, 0x1142, 1 }, { 1, 1, 0x4242, 2 } };
  for (const auto &c : cases) {
    first = c.first;
    second = c.second;
    h.log.clear();
    EXPECT_EQ(rom->read_pair(guarded, other), c.word) << c.first << c.second;
    EXPECT_EQ(h.log.size(), c.hook_reads) << c.first << c.second;
  }
  for (t_addr a : { guarded, other, hooked })
    h.detach_cell(rom->get_cell(a));
}

// An element whose read hook runs a given change first.
struct changing_hw : test_hw
{
  using test_hw::test_hw;
  uint32_t read(cl_memory_cell *cell) override
  {
    if (change)
      change();
    return test_hw::read(cell);
  }
  std::function<void()> change;
};

// Code reads of a page whose cells share a guard follow the guard on every
// read, byte pairs too. A code read that passes the hook, whose hook
// changes a cell of the page, leaves no copy of the page behind: the next
// code read of that cell reads its new storage.
TEST_F(Elements, CodeReadsFollowTheGuardAndWhatAHookChanges)
{
  auto *space = new cl_address_space("code", 0, 0x200, 8);
  space->init();
  uc.address_spaces->add_memory(space);
  cl_memory_chip *chip = new_memory_chip("code_chip", 0x200, 8, 0);
  uc.memchips->add_memory(chip);
  auto *d = new cl_address_decoder(space, chip, 0, 0x1FF, 0);
  space->get_decoders()->add(d);
  d->activate(nullptr);
  for (t_addr a = 0; a < 0x200; a++)
    space->set(a, (a * 3 + 1) & 0xFF);
  changing_hw h("code");
  h.answer = 0x42;
  uint32_t guard = 0;
  for (t_addr a = 0x100; a < 0x200; a++)
    h.register_cell(space, a)->guard_hw_reads(&h, &guard);

  EXPECT_EQ(space->read_code(0x100), 0x01u);
  EXPECT_EQ(space->read_code(0x102), 0x07u);
  t_mem word = 0;
  EXPECT_TRUE(space->code_pair(0x102, 0x103, word));
  EXPECT_EQ(word, 0x070Au);
  guard = 3;
  EXPECT_EQ(space->read_code(0x102), 0x42u);
  EXPECT_FALSE(space->code_pair(0x102, 0x103, word));
  guard = 0;
  EXPECT_EQ(space->read_code(0x102), 0x07u);
  EXPECT_EQ(h.log, (std::vector<std::string>{ "code.read" }));

  chip->set(0x1F0, 0x99);
  bool changed = false;
  h.change = [&] {
    if (changed)
      return;
    changed = true;
    guard = 0;
    space->decode_cell(0x105, chip, 0x1F0);
  };
  guard = 1;
  EXPECT_EQ(space->read_code(0x101), 0x42u);
  EXPECT_EQ(space->read_code(0x105), 0x99u);
  EXPECT_EQ(space->read_code(0x104), 0x0Du);
  for (t_addr a = 0x100; a < 0x200; a++)
    h.detach_cell(space->get_cell(a));
}

// The run window of a guarded page: open from the code read that takes
// the page while the guard is 0, over the same addresses as code_window.
// An announced raise closes it; a code read or the start of a run while the
// guard is up leave it closed, and the next code read once the guard is 0
// opens it. A raise that is not announced is seen when a run begins, which
// opens it again once the guard is 0. A run that begins after the guard's
// cells were detached and the guard is gone does not look at it.
TEST_F(Elements, RunWindowsOpenOnlyWhileTheGuardIsZero)
{
  auto *space = new cl_address_space("code", 0, 0x200, 8);
  space->init();
  uc.address_spaces->add_memory(space);
  cl_memory_chip *chip = new_memory_chip("code_chip", 0x200, 8, 0);
  uc.memchips->add_memory(chip);
  auto *d = new cl_address_decoder(space, chip, 0, 0x1FF, 0);
  space->get_decoders()->add(d);
  d->activate(nullptr);
  for (t_addr a = 0; a < 0x200; a++)
    space->set(a, (a * 5 + 2) & 0xFF);
  test_hw h("code");
  h.answer = 0x42;
  uint32_t &guard = *new uint32_t(0);
  for (t_addr a = 0x100; a < 0x200; a++)
    h.register_cell(space, a)->guard_hw_reads(&h, &guard);
  const auto open_at = [space](t_addr a) {
    t_mem byte = 0xDEAD;
    uintptr_t window = 0;
    if (!space->run_code_window(a, byte, window))
      return false;
    EXPECT_EQ(byte, space->get(a)) << a;
    EXPECT_EQ(*reinterpret_cast<const uint8_t *>(window + a), space->get(a)) << a;
    return true;
  };
  constexpr t_addr n = cl_address_space::code_window_bytes;

  EXPECT_EQ(space->read_code(0x100), 0x02u);
  EXPECT_TRUE(open_at(0x100));
  EXPECT_TRUE(open_at(0x200 - n));
  EXPECT_FALSE(open_at(0x201 - n));
  EXPECT_FALSE(open_at(0x0FF));

  guard = 3;
  read_guard_raised();
  EXPECT_FALSE(open_at(0x100));
  EXPECT_EQ(space->read_code(0x100), 0x42u);
  EXPECT_FALSE(open_at(0x100));
  space->begin_code_run();
  EXPECT_FALSE(open_at(0x100));
  guard = 0;
  EXPECT_FALSE(open_at(0x100));
  EXPECT_EQ(space->read_code(0x100), 0x02u);
  EXPECT_TRUE(open_at(0x100));

  guard = 5;   // not announced: seen when a run begins
  space->begin_code_run();
  EXPECT_FALSE(open_at(0x100));
  guard = 0;
  space->begin_code_run();
  EXPECT_TRUE(open_at(0x100));
  EXPECT_EQ(h.log, (std::vector<std::string>{ "code.read" }));
  for (t_addr a = 0x100; a < 0x200; a++)
    h.detach_cell(space->get_cell(a));
  delete &guard;
  space->begin_code_run();
  EXPECT_FALSE(open_at(0x100));
}

// ------------------------------------------------------------ variables

TEST_F(Elements, VariablesInPlaceOrderAndPlaceholders)
{
  cl_var_list &vars = *uc.vars;
  cl_address_space *rom = uc.rom();
  vars.add_bit_var("bit3", rom, 0x10, 3, 3, "");
  vars.add_bit_var("low", rom, 0x10, 0, 3, "");
  vars.add_bit_var("high", rom, 0x10, 7, 4, "");
  vars.add_bit_var("byte", rom, 0x10, 7, 0, "");
  vars.add_var("whole", rom, 0x10, "");
  var_cursor cur;
  std::vector<std::string> names;
  for (cl_var *v = cur.first(&vars, rom, 0x10); v; v = cur.next())
    names.push_back(v->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{ "whole", "byte", "high", "low", "bit3" }));

  vars.add_var(".dot", rom, 0x11, "");
  vars.add_bit_var("part", rom, 0x11, 3, 0, "");
  EXPECT_NE(vars.find(".dot"), nullptr);   // another bit range leaves it
  vars.add_var("named", rom, 0x11, "");
  EXPECT_EQ(vars.find(".dot"), nullptr);
  vars.add_var("second", rom, 0x11, "");
  EXPECT_NE(vars.find("named"), nullptr);   // only placeholders are replaced
  vars.add_var("named", rom, 0x12, "moved");
  EXPECT_EQ(static_cast<cl_var *>(vars.find("named"))->addr, 0x12u);
  EXPECT_EQ(vars.read_by_name("absent"), 0u);
}

TEST_F(Elements, VariablePrinting)
{
  cl_address_space *rom = uc.rom();
  rom->set(0, 0x41);
  rom->set(1, 4);
  uc.vars->add_var("A", rom, 0, "Letter")->print_info(&app.out.console);
  uc.vars->add_bit_var("b2", rom, 1, 2, 2, "")->print_info(&app.out.console);
  uc.vars->add_bit_var("r", rom, 1, 3, 1, "")->print_info(&app.out.console);
  EXPECT_EQ(app.text(), "A rom[0x00] = 0x41,65U,65,'A'\n  Letter\n"
                        "b2 rom[0x01].2 = 1,4U,4\n"
                        "r rom[0x01][3:1] = 0b010,4U,4\n");
}

}  // namespace
