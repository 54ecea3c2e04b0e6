/*
 * Checks how the pointer lists and the object tree of framework/base.h behave at their edges:
 * growth, insertion order, bisection, removal, naming and event passing. Lists hold bare pointers,
 * so most tests store addresses of locals and compare addresses; lists emptied with free_all are
 * filled through new, strdup or add_copy instead. A refused insert shows as -1 from add, or as an
 * unchanged count where a call's result is not used. Index errors end the process and therefore
 * run as death tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base.h"

namespace {

struct keyed : cl_base
{
  explicit keyed(int k) : key(k) {}
  int key;
};

// The list asks key_of for an item's key and compare for the order of two keys, so a search takes
// the address of an int and not of a keyed.
class keyed_list : public cl_sorted_list
{
public:
  keyed_list(bool dups, int limit = 2, int delta = 2)
    : cl_sorted_list(limit, delta, "keyed", dups) {}
  const void *key_of(void *item) override { return &static_cast<keyed *>(item)->key; }
  int compare(const void *a, const void *b) override
  {
    // Negative, zero or positive like strcmp: 10 against 20 gives -10. The difference of two keys
    // has to fit an int.
    return *static_cast<const int *>(a) - *static_cast<const int *>(b);
  }
};

TEST(ListNames, EmptyNamesAndChildrenOfUnnamed)
{
  cl_list l(2, 2, "");
  EXPECT_STREQ(l.get_name(), "unnamed list");
  cl_list n(nullptr);
  EXPECT_STREQ(n.get_name(), "unnamed list");

  cl_base parent, child;
  parent.add_child(&child);
  // A parent without a name appears as "?" in the name of its child list.
  EXPECT_STREQ(parent.get_children()->get_name(), "children of ?");
  cl_base named;
  named.set_name("cpu");
  named.add_child(&child);
  EXPECT_STREQ(named.get_children()->get_name(), "children of cpu");
}

TEST(ListGrowth, GrowsByDeltaUpTo8192ThenRefuses)
{
  // From limit 1 with delta 1, each add after the first has to grow the list by one, so limit and
  // count stay equal up to 8192.
  cl_list l(1, 1, "grow");
  // One element more than the list can take, so the refused address is not already in it.
  int v[8193];
  for (int i = 0; i < 8192; i++) {
    ASSERT_EQ(l.add(&v[i]), i);
    ASSERT_EQ(l.get_limit(), i + 1);
  }
  EXPECT_EQ(l.get_limit(), 8192);
  EXPECT_EQ(l.add(&v[8192]), -1);
  l.add_first(&v[8192]);
  l.add_at(5, &v[8192]);
  EXPECT_EQ(l.count, 8192);
  EXPECT_EQ(l.get_limit(), 8192);
  // An insert that moved entries before finding no room would show here, at the front, at index 5
  // or at the end.
  EXPECT_EQ(l.at(0), &v[0]);
  EXPECT_EQ(l.at(5), &v[5]);
  EXPECT_EQ(l.at(8191), &v[8191]);
}

TEST(ListGrowth, FullListThatCannotGrowStoresNothing)
{
  // A full list with a delta that is not positive, and full sorted lists.
  struct full_case
  {
    const char *what;
    int delta;
  };
  for (full_case c : {full_case{"delta 0", 0}, full_case{"delta -3", -3}}) {
    SCOPED_TRACE(c.what);
    int a = 1, b = 2, x = 3;
    cl_list l(2, c.delta, "fixed");
    l.add(&a);
    l.add(&b);
    EXPECT_EQ(l.add(&x), -1);
    l.add_first(&x);
    l.add_at(1, &x);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.at(0), &a);
    EXPECT_EQ(l.at(1), &b);
  }
  keyed k1(1), k3(3), k2(2);
  // Limit 2 and delta 0: full after k1 and k3. Key 2 belongs at index 1, so finding k3 still there
  // proves nothing was shifted.
  keyed_list s(true, 2, 0);
  s.add(&k1);
  s.add(&k3);
  EXPECT_EQ(s.add(&k2), -1);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.at(1), &k3);
}

TEST(ListGrowth, SetLimitBelowCountKeepsEntries)
{
  int v[5];
  cl_list l(8, 2, "l");
  for (int &x : v)
    l.add(&x);
  // A limit below the count is raised to the count, 5, instead of cutting entries off.
  l.set_limit(2);
  EXPECT_EQ(l.get_limit(), 5);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(l.at(i), &v[i]);
  l.set_limit(100000);
  EXPECT_EQ(l.get_limit(), 8192);
}

TEST(ListItems, NextItemPopAndIteration)
{
  int a, b, c, absent;
  cl_list l("l");
  EXPECT_EQ(l.next_item(&a), nullptr);
  EXPECT_EQ(l.pop_first(), nullptr);
  EXPECT_EQ(l.count, 0);
  // &a goes in twice to show which occurrence the calls act on.
  for (int *p : {&a, &b, &a, &c})
    l.add(p);
  EXPECT_EQ(l.next_item(&a), &b);   // first occurrence
  EXPECT_EQ(l.next_item(&c), nullptr);
  EXPECT_EQ(l.next_item(&absent), nullptr);

  EXPECT_EQ(l.iter_first(), &a);
  std::vector<void *> seen;
  // iter_next steps before it returns, so after iter_first the loop starts at the second entry.
  while (void *p = l.iter_next())
    seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<void *>{&b, &a, &c}));
  EXPECT_EQ(l.iter_current(), nullptr);

  EXPECT_EQ(l.pop_first(), &a);
  EXPECT_EQ(l.count, 3);
  l.remove_item(&absent);
  // pop_first took the first &a; this removes the other one and leaves &b, &c.
  l.remove_item(&a);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.at(0), &b);
  EXPECT_EQ(l.at(1), &c);
}

TEST(ListItems, FreeAllDeletesLastFirst)
{
  // Static, since a local class cannot use automatic variables of the function around it. It
  // therefore outlives one run of the test and is cleared before use.
  static std::vector<int> order;
  struct noisy : cl_base
  {
    explicit noisy(int n) : n(n) {}
    ~noisy() override { order.push_back(n); }
    int n;
  };
  order.clear();
  cl_list l("l");
  for (int i = 0; i < 3; i++)
    l.add(new noisy(i));
  l.free_all();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(SortedList, InsertionAndBisection)
{
  keyed k10(10), k20(20), k30(30), dup20(20);
  keyed_list nodup(false);
  EXPECT_EQ(nodup.add(&k30), 0);
  EXPECT_EQ(nodup.add(&k10), 0);
  EXPECT_EQ(nodup.add(&k20), 1);
  EXPECT_EQ(nodup.add(&dup20), 1);   // found: nothing inserted
  EXPECT_EQ(nodup.count, 3);
  EXPECT_EQ(nodup.index_of(&dup20), 1);   // the entry with the equal key

  keyed_list dups(true);
  dups.add(&k10);
  dups.add(&k20);
  dups.add(&k30);
  EXPECT_EQ(dups.add(&dup20), 1);   // before the equal key
  EXPECT_EQ(dups.at(1), &dup20);
  EXPECT_EQ(dups.at(2), &k20);
  EXPECT_EQ(dups.index_of(&k20), 2);

  // Hits give the leftmost equal entry, misses the insertion index.
  struct probe
  {
    int key;
    bool found;
    int index;
  };
  // dups holds 10, 20 (dup20), 20 (k20), 30 at indexes 0 to 3. Key 20 gives 1, the left one of the
  // pair; 25 misses at 3, between k20 and 30; 99 misses at 4, the count.
  for (probe p : {probe{5, false, 0}, probe{10, true, 0}, probe{15, false, 1},
                  probe{20, true, 1}, probe{25, false, 3}, probe{30, true, 3},
                  probe{99, false, 4}}) {
    int index = -1;
    EXPECT_EQ(dups.search(&p.key, index), p.found) << p.key;
    EXPECT_EQ(index, p.index) << p.key;
  }
  keyed absent(20);
  // With duplicates allowed an equal key is not enough, the object itself must be in the list. The
  // list without duplicates answered 1 for &dup20 though it holds k20.
  EXPECT_EQ(dups.index_of(&absent), -1);
  keyed other(21);
  EXPECT_EQ(dups.index_of(&other), -1);
}

TEST(SortedList, StringLists)
{
  cl_strings s(2, 2, "s");
  for (const char *t : {"b", "a", "c", "a"})
    s.add(strdup(t));
  ASSERT_EQ(s.count, 4);
  EXPECT_STREQ(static_cast<char *>(s.at(0)), "a");
  EXPECT_STREQ(static_cast<char *>(s.at(3)), "c");
  s.free_all();

  cl_ustrings u(2, 2, "u");
  char *texts[] = {strdup("b"), strdup("a"), strdup("b")};
  for (char *t : texts)
    u.add(t);
  ASSERT_EQ(u.count, 3);
  EXPECT_EQ(u.at(0), texts[0]);
  EXPECT_EQ(u.at(1), texts[1]);
  EXPECT_EQ(u.at(2), texts[2]);
  int index = -1;
  EXPECT_FALSE(u.search("b", index));
  // Entries keep the order of adding and a search finds none of them, even "b"; it reports the
  // count, 3, where the next add goes.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(u.index_of(texts[1]), -1);
  u.free_all();

  cl_chars_list cl(2, 2, "input files");
  EXPECT_EQ(cl.add_copy(chars("prog.hex")), 0);
  EXPECT_STREQ(cl.chars_at(0)->c_str(), "prog.hex");
  cl.free_all();
}

using ListDeathTest = ::testing::Test;

TEST_F(ListDeathTest, IndexErrorsEndTheProcess)
{
  int a = 0, absent = 0;
  cl_list l("l");
  l.add(&a);
  // Each statement runs in a child process, so l still holds just &a for the next one.
  EXPECT_EXIT(l.index_of(&absent), ::testing::ExitedWithCode(1),
              "^Collection index error\\. Code= 1, Info= 0\\.\n$");
  EXPECT_EXIT(l.at(7), ::testing::ExitedWithCode(1), "Code= 1, Info= 7\\.");
  EXPECT_EXIT(l.at(-2), ::testing::ExitedWithCode(1), "Code= 1, Info= -2\\.");
  EXPECT_EXIT(l.free_at(3), ::testing::ExitedWithCode(1), "Code= 1, Info= 3\\.");
  EXPECT_EXIT(l.remove_at(1), ::testing::ExitedWithCode(1), "Code= 1, Info= 0\\.");
  EXPECT_EXIT(l.add_at(-1, &a), ::testing::ExitedWithCode(1), "Code= 1, Info= 0\\.");
}

TEST(Events, HandledEventStopsTheWalk)
{
  struct child : cl_base
  {
    explicit child(bool h) : handles(h) {}
    bool handle_event(cl_event &e) override
    {
      calls++;
      if (handles)
        e.set_handled();
      // False even after handling: the walk has to go by the mark on the event, not by this
      // result.
      return false;
    }
    bool handles;
    int calls = 0;
  };
  cl_base parent;
  child c1(false), c2(true), c3(false);
  parent.add_child(&c1);
  // The walk must get past a null child to reach c2.
  parent.add_child(nullptr);
  parent.add_child(&c2);
  parent.add_child(&c3);
  cl_event ev(1);
  EXPECT_TRUE(parent.pass_event_to_children(ev));
  EXPECT_EQ(c1.calls, 1);
  EXPECT_EQ(c2.calls, 1);
  EXPECT_EQ(c3.calls, 0);
}

TEST(Objects, ParentsDoNotOwnChildren)
{
  cl_base *child = new cl_base;
  child->set_name("kid");
  {
    cl_base parent;
    parent.add_child(child);
    EXPECT_EQ(child->get_parent(), &parent);
    EXPECT_EQ(parent.first_child(), child);
  }
  // The parent is gone by now; the child must still be usable, and the test deletes it itself.
  EXPECT_STREQ(child->get_name(), "kid");
  delete child;

  cl_base p, c;
  p.add_child(&c);
  c.remove_from_parent();
  EXPECT_EQ(c.get_parent(), nullptr);
  EXPECT_EQ(p.first_child(), nullptr);
}

TEST(Objects, NamesAndDisplayNames)
{
  cl_base o;
  EXPECT_FALSE(o.has_name());
  // Asking for a null name means asking for no name at all, while an empty text does not match an
  // unnamed object.
  EXPECT_TRUE(o.name_is(nullptr));
  EXPECT_FALSE(o.name_is_nocase(""));
  EXPECT_STREQ(display_name_of(&o), "(unknown)");
  EXPECT_STREQ(display_name_of(nullptr), "(unknown)");
  EXPECT_STREQ(o.get_name_or("dflt"), "dflt");
  o.set_name("Rom");
  EXPECT_FALSE(o.name_is(nullptr));
  EXPECT_TRUE(o.name_is("Rom"));
  EXPECT_FALSE(o.name_is("rom"));
  EXPECT_TRUE(o.name_is_nocase("ROM"));
  EXPECT_STREQ(display_name_of(&o), "Rom");

  // A null text leaves no name at all; an empty text is a name of length 0.
  o.set_name(nullptr);
  EXPECT_FALSE(o.has_name());
  EXPECT_EQ(o.get_name(), nullptr);
  EXPECT_STREQ(o.get_name_or("dflt"), "dflt");
  EXPECT_TRUE(o.name_is(nullptr));
  o.set_name("");
  EXPECT_TRUE(o.has_name());
  EXPECT_FALSE(o.has_nonempty_name());
  EXPECT_STREQ(o.get_name_or("dflt"), "");
}

}  // namespace
