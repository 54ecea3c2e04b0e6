/*
 * Checks the registry of error classes and how an error derives its on-state, type name and output
 * console from its class. Errors point to a class found by name or to a local one built for the
 * test, and a class can take its on-state from its parent. The registry is shared by all these
 * tests, so a test that changes a registered class has to put it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app_base.h"
#include "framework/tests/test_support.h"
#include "framework/commander_base.h"
#include "framework/console_base.h"
#include "framework/errors.h"

namespace {

class error_classes_env : public ::testing::Environment
{
public:
  void SetUp() override { init_error_classes(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new error_classes_env);

struct classed_error : cl_error
{
  // An unknown name leaves classification null, which the tests use to get an error without a
  // class.
  explicit classed_error(const char *class_name) { classification = find_error_class(class_name); }
};

// Restores the on-states the test changed.
struct on_state_guard
{
  // As a destructor this also runs when a failed assertion leaves the test early, so later tests
  // still find the start-up states.
  ~on_state_guard()
  {
    find_error_class("invalid_address")->on = err_inherit;
    find_error_class("memory")->on = err_off;
  }
};

TEST(ErrorRegistry, StartUpContents)
{
  cl_list *r = registered_error_classes();
  ASSERT_NE(r, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < r->count; i++)
    names.push_back(static_cast<cl_error_class *>(r->at(i))->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"non-classified", "unknown_code", "memory",
                                              "invalid_address", "non_decoded"}));
  EXPECT_EQ(root_error_class(), r->at(0));
  EXPECT_EQ(r->count, 5);

  cl_error_class *root = find_root_error_class();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->first_child()->get_name(), "unknown_code");
  EXPECT_STREQ(root->next_child(root->first_child())->get_name(), "memory");
  EXPECT_EQ(find_error_class("invalid_address")->get_parent(), find_error_class("memory"));
  EXPECT_EQ(find_error_class("non_decoded")->get_parent(), find_error_class("invalid_address"));
  for (int i = 0; i < r->count; i++)
    EXPECT_EQ(static_cast<cl_error_class *>(r->at(i))->type, err_error);
}

TEST(ErrorRegistry, OnStateIsInheritedThroughParents)
{
  on_state_guard guard;
  struct on_case
  {
    const char *class_name;
    bool on;
  };
  // memory is off, and invalid_address and non_decoded below it inherit that. An error without a
  // class counts as on.
  for (on_case c : {on_case{"non-classified", true}, {"unknown_code", false}, {"memory", false},
                    {"invalid_address", false}, {"non_decoded", false}, {"no such class", true}})
    EXPECT_EQ(classed_error(c.class_name).is_on(), c.on) << c.class_name;

  find_error_class("invalid_address")->on = err_on;
  EXPECT_TRUE(classed_error("non_decoded").is_on());
  EXPECT_TRUE(classed_error("invalid_address").is_on());
  EXPECT_FALSE(classed_error("memory").is_on());

  // A state of 7 with no parent to ask reads as off. The error only points to odd, so odd is
  // declared first and outlives it.
  cl_error_class odd("odd", nullptr, 7);
  classed_error e("x");
  e.classification = &odd;
  EXPECT_FALSE(e.is_on());
}

TEST(ErrorRegistry, TypeNamesAndClassNames)
{
  cl_error_class empty("", nullptr, err_on);
  EXPECT_STREQ(empty.get_name(), "not-known");

  classed_error none("no such class");
  EXPECT_EQ(none.get_class(), nullptr);
  EXPECT_EQ(none.get_type(), err_unclassified);
  EXPECT_STREQ(none.get_type_name(), "unclassified");

  cl_error_class three("three", nullptr, err_on);
  // typed holds a pointer to three, so each change of three.type shows at once in the error's type
  // name.
  three.type = 3;
  classed_error typed("x");
  typed.classification = &three;
  EXPECT_STREQ(typed.get_type_name(), "untyped");
  three.type = err_warning;
  EXPECT_STREQ(typed.get_type_name(), "warning");

  // A default-constructed error belongs to the root class, unlike one whose class lookup failed.
  EXPECT_EQ(cl_error().get_class(), find_root_error_class());
}

TEST(ErrorPrint, GoesToTheExecutingElseTheFrozenConsole)
{
  plain_app app;
  cl_commander_base commander(&app, nullptr);
  classed_error e("memory");
  e.print(&commander);   // no console: nothing, no crash

  text_console frozen(&app), executing(&app);
  commander.frozen_console = &frozen;
  e.print(&commander);
  EXPECT_STREQ(frozen.get_text(), "error");
  // Once an executing console is set it takes the output alone: frozen still holds just its first
  // message.
  commander.actual_console = &executing;
  classed_error("no such class").print(&commander);
  EXPECT_STREQ(executing.get_text(), "unclassified");
  EXPECT_STREQ(frozen.get_text(), "error");
}

}  // namespace
