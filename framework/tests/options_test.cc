/*
 * Tests typed options, the registry that holds them and the references that reach them by name.
 * The fixture publishes its application as current_application, so references whose owner is not
 * the application can still find its options. Option tests set a value as text or by type and read
 * it back by printing it or through a getter. Reference tests follow an option from its creation
 * through change notices to its deletion, when the creator's reference takes the option with it
 * and the others are left unbound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/app_base.h"
#include "framework/tests/test_support.h"
#include "framework/console_base.h"
#include "framework/options.h"

namespace {

// An application for the option references to reach.
class OptionsTest : public ::testing::Test
{
protected:
  void SetUp() override { current_application = &app; }
  // The application is a member of the fixture and dies with it, so the global pointer is cleared
  // before that.
  void TearDown() override { current_application = nullptr; }
  cl_options &registry() { return *app.options; }

  plain_app app;
};

// Counts change notices, which lets a test tell a silent change from one that was announced, and
// one notice from two.
struct counting_ref : cl_optref
{
  using cl_optref::cl_optref;
  void option_changed() override { changes++; }
  int changes = 0;
};

// Prints through a console that keeps its text and trims white space at both ends, so expected
// strings carry no padding or line end.
std::string printed(cl_option &o)
{
  text_console out(nullptr);
  o.print(&out);
  return out.get_text();
}

TEST_F(OptionsTest, ValuesFromTextAndPrinting)
{
  struct text_case
  {
    const char *text;
    const char *printed;
  };
  cl_bool_option b(&app, "b", "");
  // Only the first entry names text_case: it fixes the element type of the braced list, and the
  // bare entries after it convert to that type.
  for (text_case c : {text_case{"yes", "TRUE"}, {"n", "FALSE"}, {"True", "TRUE"}, {"0", "FALSE"},
                      {"1", "TRUE"}, {"", "FALSE"}}) {
    b.set_value_text(c.text);
    EXPECT_EQ(printed(b), c.printed) << c.text;
  }
  cl_number_option n(&app, "n", "");
  // The prefix selects the base, so 010 is octal 8, and reading ends at the first character that
  // does not fit, as in 12abc. 0x1FFFFFFFF is 8589934591 and is held at the largest int.
  for (text_case c : {text_case{"0x10", "16"}, {"010", "8"}, {"12abc", "12"}, {"-3", "-3"},
                      {"0x1FFFFFFFF", "2147483647"}}) {
    n.set_value_text(c.text);
    EXPECT_EQ(printed(n), c.printed) << c.text;
  }
  cl_float_option f(&app, "f", "");
  for (text_case c : {text_case{"2.5", "2.500"}, {"16e6", "16000000.000"}, {"abc", "0.000"}}) {
    f.set_value_text(c.text);
    EXPECT_EQ(printed(f), c.printed) << c.text;
  }
  cl_string_option s(&app, "s", "");
  EXPECT_EQ(printed(s), "(null)");
  s.set_value_text("abc");
  EXPECT_EQ(printed(s), "\"abc\"");
  // Null text does not bring back the unset state: from here on the option prints as a quoted
  // empty value instead of (null).
  s.set_value_text(nullptr);
  EXPECT_EQ(printed(s), "\"\"");

  cl_pointer_option p(&app, "p", "");
  EXPECT_EQ(printed(p), "(null)");
  int target = 0;
  p.set_pointer(&target);
  char expect[64];
  // The form of %p is left to the C library, so the expected text is made with the same
  // conversion.
  snprintf(expect, sizeof expect, "\"%p\"", static_cast<void *>(&target));
  EXPECT_EQ(printed(p), expect);

  struct type_case
  {
    cl_option *o;
    const char *name;
  };
  cl_option none(&app, "x", "");
  for (type_case c : {type_case{&none, "none"}, {&n, "integer"}, {&f, "float"}, {&b, "boolean"},
                      {&s, "string"}, {&p, "pointer"}})
    EXPECT_STREQ(c.o->get_type_name(), c.name);
}

TEST_F(OptionsTest, NullTextKeepsTheValueButInformsUsers)
{
  cl_optref maker(&app);
  cl_option *o = maker.create(&app, opt_bool, "flag", "a flag");
  o->set_bool(true);
  // Bound after set_bool(), so the single change counted below comes from the null text alone.
  counting_ref user(nullptr, "flag");
  o->set_value_text(nullptr);
  EXPECT_TRUE(user.get_bool());
  EXPECT_EQ(user.changes, 1);
  cl_number_option n(&app, "n", "");
  n.set_int(5);
  n.set_value_text(nullptr);
  int v = 0;
  n.get_int(&v);
  EXPECT_EQ(v, 5);
}

// A pointer option holds either an object it does not own or text it keeps itself. Replacing the
// object must not free it, while replacing text with other text is the second case tried here.
TEST_F(OptionsTest, TextWrittenToAPointerOptionLeavesTheObjectAlone)
{
  int *object = new int(42);
  cl_pointer_option p(&app, "serial1_in_file", "");
  p.set_pointer(object);
  p.set_value_text("in.txt");   // must not free the object
  char *text = nullptr;
  p.get_string(&text);
  EXPECT_STREQ(text, "in.txt");
  EXPECT_EQ(*object, 42);
  p.set_pointer(object);
  p.set_value_text("again.txt");
  p.set_value_text("last.txt");
  // The option holds text by now, so the test is the sole owner of the object and frees it once.
  delete object;
}

TEST_F(OptionsTest, CopiedPointerOptionTextOutlivesTheSource)
{
  // A file name given as text to the application's option, taken over by
  // an element's option of the same name.
  cl_pointer_option from(&app, "serial1_in_file", "");
  cl_pointer_option to(&app, "serial1_in_file", "");
  from.set_value_text("in.txt");
  to.copy_from(&from);
  // Changing the source afterwards shows that the target has its own copy and does not share the
  // buffer.
  from.set_value_text("new.txt");
  char *text = nullptr;
  to.get_string(&text);
  EXPECT_STREQ(text, "in.txt");

  // Taking over its own text keeps it.
  to.copy_from(&to);
  to.get_string(&text);
  EXPECT_STREQ(text, "in.txt");

  // An object pointer is copied as it is.
  int object = 1;
  from.set_pointer(&object);
  to.copy_from(&from);
  void *p = nullptr;
  to.get_pointer(&p);
  EXPECT_EQ(p, &object);
}

TEST_F(OptionsTest, RegistryLookupsByNameAndCreator)
{
  // The third creator makes no option, so a lookup with it must fail although the name itself
  // exists.
  cl_base a, b, c;
  a.set_name("application");
  b.set_name("controller");
  cl_option *early = new cl_number_option(&a, "aaa", "");
  cl_option *xa = new cl_float_option(&a, "xtal", "");
  cl_option *xb = new cl_float_option(&b, "xtal", "");
  registry().add_option(early);
  registry().add_option(xa);
  registry().add_option(xb);
  ASSERT_EQ(registry().count, 3);
  EXPECT_EQ(registry().get_option("xtal"), xb);   // added last
  EXPECT_EQ(registry().get_option_of("xtal", &a), xa);
  EXPECT_EQ(registry().get_option_of("xtal", &b), xb);
  EXPECT_EQ(registry().get_option_of("xtal", &c), nullptr);
  EXPECT_EQ(registry().get_option_of("nope", &a), nullptr);
  EXPECT_EQ(registry().get_option_by_creator_name("xtal", "application"), xa);
  EXPECT_EQ(registry().count_named("xtal"), 2);
  EXPECT_EQ(registry().count_named_by_creator("xtal", display_name_of(&b)), 1);
  EXPECT_EQ(registry().count_named_by_creator("xtal", "(unknown)"), 0);
  // The setter returns the option it changed, or null when that creator has no option of the name.
  EXPECT_EQ(registry().set_int_of("aaa", &a, 7), early);
  EXPECT_EQ(registry().set_int_of("aaa", &b, 7), nullptr);

  // Any index outside the list is no option; a console may type -1.
  EXPECT_EQ(registry().get_option_at(0), early);
  // With three options the valid indexes are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(registry().get_option_at(3), nullptr);
  EXPECT_EQ(registry().get_option_at(-1), nullptr);
  EXPECT_EQ(registry().get_option_at(-1000), nullptr);
  // The creators are locals and go away before the fixture's registry, so their options are taken
  // out while they still exist.
  registry().del_option(xa);
  registry().del_option(xb);
  registry().del_option(early);
}

TEST_F(OptionsTest, UnboundReferencesReadAsEmpty)
{
  cl_optref r(&app, "does_not_exist");
  EXPECT_EQ(r.get_option(), nullptr);
  EXPECT_EQ(r.get_int(), 0);
  // A failed read must leave the output alone; 77 would be lost if a default were stored.
  int out = 77;
  EXPECT_FALSE(r.get_int_into(&out));
  EXPECT_EQ(out, 77);
  EXPECT_FALSE(r.get_bool());
  EXPECT_EQ(r.get_string(), nullptr);
  // A type that create() does not accept gives null and adds nothing to the registry.
  EXPECT_EQ(r.create(&app, 9, "bad", ""), nullptr);
  EXPECT_EQ(registry().count, 0);
}

TEST_F(OptionsTest, ReferenceLifeCycle)
{
  cl_base controller, element;
  // A creator's reference owns the option; other references only use it.
  counting_ref *owner_ref = new counting_ref(&controller);
  cl_option *o = owner_ref->create(&controller, opt_number, "var_size", "help");
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(owner_ref->get_name(), "var_size");
  counting_ref user1(&element, "var_size"), user2(&element, "var_size");
  EXPECT_EQ(user1.get_option(), o);
  o->set_int(256);
  EXPECT_EQ(user2.get_int(), 256);
  EXPECT_EQ(owner_ref->changes, 1);
  EXPECT_EQ(user1.changes, 1);

  // user1 was bound before user2 yet ends up at index 2 of three: repeated calls leave the
  // reference last in the list and listed once.
  user1.ensure_user();
  user1.ensure_user();
  EXPECT_EQ(o->get_users()->count, 3);
  EXPECT_EQ(o->get_users()->at(2), &user1);

  {
    counting_ref passer_by(&element, "var_size");   // not the creator
  }
  EXPECT_EQ(registry().count, 1);
  EXPECT_EQ(o->get_users()->count, 3);

  delete owner_ref;   // its owner created the option: option deleted
  EXPECT_EQ(registry().count, 0);
  // Deleting the option clears the references that still used it, so none of them keeps a dangling
  // pointer.
  EXPECT_EQ(user1.get_option(), nullptr);
  EXPECT_EQ(user2.get_option(), nullptr);

  // Re-binding finds another option of the name when one remains.
  cl_optref maker(&element);
  cl_option *other = maker.create(&element, opt_number, "var_size", "again");
  EXPECT_EQ(user1.rebind("var_size"), other);
  EXPECT_EQ(user2.rebind("var_size"), other);
  // A failed rebind keeps the old name but gives up the old option, so the two users counted below
  // are maker and user2.
  EXPECT_EQ(user1.rebind("missing"), nullptr);
  EXPECT_STREQ(user1.get_name(), "var_size");
  EXPECT_EQ(other->get_users()->count, 2);
}

TEST_F(OptionsTest, UseCopiesTheApplicationsOwnOption)
{
  cl_optref app_ref(&app);
  app_ref.create(&app, opt_float, "xtal", "Frequency of XTAL in Hz")->set_double(16e6);
  cl_base controller;
  counting_ref mine(&controller);
  mine.create(&controller, opt_float, "xtal", "controller copy");
  // use() returns the reference's own option, not the application's: the value 16e6 is copied into
  // it and the two options stay separate.
  EXPECT_EQ(mine.use("xtal"), mine.get_option());
  EXPECT_DOUBLE_EQ(mine.get_double(), 16e6);
  EXPECT_EQ(mine.changes, 2);   // told by the copy and once more
  EXPECT_EQ(mine.use("absent"), nullptr);
}

}  // namespace
