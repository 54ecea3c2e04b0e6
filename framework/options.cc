/*
 * Keeps the application's named settings as typed option objects in a registry sorted by name, and
 * lets other objects reach them through references. A setter stores the value in the option, then
 * walks its user list and calls option_changed on every reference bound to it. A reference gets
 * its option by name or makes one with create, which registers and binds it. When a reference
 * owned by the option's creator is destroyed, the option goes too, and its other users are told
 * first. The registry is looked up afresh on each use, so without an application references stay
 * unbound and read as zero, false or null.
 */
#include "framework/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/app_base.h"
#include "framework/console_base.h"

// ------------------------------------------------------------- cl_option

cl_option::cl_option(cl_base *the_creator, const char *aname, const char *ahelp)
  : creator(the_creator), help(strdup(ahelp ? ahelp : "")), hidden(false), text_owned(false)
{
  // Zeroing the whole union makes an option that was never set read as false, 0, 0.0 or null,
  // whichever getter is used.
  memset(&value, 0, sizeof(value));
  set_name(aname);
  chars users_name("", "users of option \"%s\"", aname ? aname : "");
  users = new cl_list(2, 2, users_name.c_str());
}

cl_option::~cl_option()
{
  // The listed references belong to their owners, so the count is cleared first and the list's
  // destructor finds no entries to work on.
  users->count = 0;
  delete users;
  free(help);
  drop_text();
}

void cl_option::drop_text()
{
  // Leaves value.sval as it was, so a caller must overwrite the value at once or, like the
  // destructor, be finished with it.
  if (text_owned)
    free(value.sval);
  text_owned = false;
}

void cl_option::store_text(const char *text)
{
  // The copy is made before the old text is freed, so the argument may point into this option's
  // own current text. Null is stored as an empty string.
  char *copy = strdup(text ? text : "");
  drop_text();
  value.sval = copy;
  text_owned = true;
}

void cl_option::copy_from(cl_option *other)
{
  if (!other)
    return;
  // Copies the raw union without conversion, so both options should have the same type: an int 3
  // does not arrive in a float option as 3.0. After drop_text the ownership flag is off, so a
  // copied text pointer would only be borrowed; the string and pointer options override this
  // method for that reason.
  drop_text();
  value = *other->get_value_ptr();
  inform_users();
}

void cl_option::inform_users_removed()
{
  for (int i = 0; i < users->count; i++)
    static_cast<cl_optref *>(users->at(i))->option_removed();
}

void cl_option::print(cl_console_base *) {}

void cl_option::get_bool(bool *out)
{
  if (out)
    *out = value.bval;
}

void cl_option::get_string(char **out)
{
  if (out)
    *out = value.sval;
}

void cl_option::get_pointer(void **out)
{
  if (out)
    *out = value.pval;
}

void cl_option::get_int(int *out)
{
  if (out)
    *out = value.ival;
}

void cl_option::get_double(double *out)
{
  if (out)
    *out = value.dval;
}

void cl_option::set_bool(bool v)
{
  drop_text();
  value.bval = v;
  inform_users();
}

void cl_option::set_value_text(const char *text)
{
  store_text(text);
  inform_users();
}

void cl_option::set_pointer(void *p)
{
  // Clearing the text ownership here is what keeps the option from ever freeing the object that p
  // points to.
  drop_text();
  value.pval = p;
  inform_users();
}

void cl_option::set_int(int v)
{
  drop_text();
  value.ival = v;
  inform_users();
}

void cl_option::set_double(double v)
{
  drop_text();
  value.dval = v;
  inform_users();
}

void cl_option::add_user(cl_optref *user) { users->add(user); }

void cl_option::remove_user(cl_optref *user) { users->remove_item(user); }

void cl_option::inform_users()
{
  // Read the list again after each call: a user may change it.
  for (int i = 0; i < users->count; i++)
    static_cast<cl_optref *>(users->at(i))->option_changed();
}

// ---------------------------------------------------------- typed options

void cl_number_option::print(cl_console_base *con)
{
  if (con)
    con->printf("%ld", long(value.ival));
}

void cl_number_option::set_value_text(const char *text)
{
  // Null text leaves the number unchanged, but the users are still informed.
  if (text) {
    drop_text();
    value.ival = int(strtol32(text, nullptr, 0));
  }
  inform_users();
}

void cl_float_option::print(cl_console_base *con)
{
  if (con)
    con->printf("%.3f", value.dval);
}

void cl_float_option::set_value_text(const char *text)
{
  // strtod reads the longest numeric start, so "1.5x" gives 1.5 and text without a number gives
  // 0.0.
  if (text) {
    drop_text();
    value.dval = strtod(text, nullptr);
  }
  inform_users();
}

void cl_bool_option::print(cl_console_base *con)
{
  if (con)
    con->printf("%s", value.bval ? "TRUE" : "FALSE");
}

void cl_bool_option::set_value_text(const char *text)
{
  if (text) {
    // Only the first character decides: "1", "true" and "Yes" are true, while "on" and an empty
    // text are false. The cast is needed because toupper is undefined for negative char values.
    char c = char(toupper((unsigned char)text[0]));
    drop_text();
    value.bval = c == '1' || c == 'T' || c == 'Y';
  }
  inform_users();
}

void cl_string_option::copy_from(cl_option *other)
{
  if (!other)
    return;
  char *text = nullptr;
  other->get_string(&text);
  set_value_text(text);
}

void cl_string_option::print(cl_console_base *con)
{
  if (!con)
    return;
  // A string option that was never set prints (null); one set from null text holds an empty string
  // and prints a pair of quotes.
  if (value.sval)
    con->printf("\"%s\"", value.sval);
  else
    con->printf("(null)");
}

void cl_pointer_option::copy_from(cl_option *other)
{
  if (!other)
    return;
  // pval shares its storage with sval, so when the other option owns its text, p is the address of
  // that text and can be copied as such.
  void *p = nullptr;
  other->get_pointer(&p);
  if (other->owns_text())
    set_value_text(static_cast<const char *>(p));
  else
    set_pointer(p);
}

void cl_pointer_option::print(cl_console_base *con)
{
  if (!con)
    return;
  if (value.pval)
    con->printf("\"%p\"", value.pval);
  else
    con->printf("(null)");
}

// ------------------------------------------------------------ cl_options

cl_options::cl_options(const char *aname) : cl_sorted_list(2, 2, aname, true) {}

const void *cl_options::key_of(void *item)
{
  return static_cast<cl_option *>(item)->get_name();
}

// Null names sort before real ones and equal each other: null against "a" gives 0 - 1 = -1.
int cl_options::compare(const void *entry_key, const void *key)
{
  const char *a = static_cast<const char *>(entry_key);
  const char *b = static_cast<const char *>(key);
  if (!a || !b)
    return (a ? 1 : 0) - (b ? 1 : 0);
  return strcmp(a, b);
}

int cl_options::add_option(cl_option *opt) { return add(opt); }

void cl_options::del_option(cl_option *opt)
{
  if (!opt)
    return;
  // Users are told while the option still exists, so that they drop their pointers before the
  // delete. The caller's own pointer is dead afterwards.
  opt->inform_users_removed();
  remove_item(opt);
  delete opt;
}

// The search may land on any of several equal names, so this steps back to the leftmost. With
// names a, b, b, b, c and a hit at index 2, it returns 1.
int cl_options::first_named(const char *aname)
{
  int index;
  if (!search(aname, index))
    return -1;
  while (index > 0 && str_equal(option_at(index - 1)->get_name(), aname))
    index--;
  return index;
}

cl_option *cl_options::get_option(const char *aname)
{
  int index = first_named(aname);
  return index < 0 ? nullptr : option_at(index);
}

cl_option *cl_options::get_option_of(const char *aname, cl_base *the_creator)
{
  int index = first_named(aname);
  if (index < 0)
    return nullptr;
  // Equal names lie side by side in the sorted list, so the scan can end at the first different
  // name.
  for (; index < count && str_equal(option_at(index)->get_name(), aname); index++)
    if (option_at(index)->get_creator() == the_creator)
      return option_at(index);
  return nullptr;
}

cl_option *cl_options::get_option_by_creator_name(const char *aname, const char *creator_name)
{
  int index = first_named(aname);
  if (index < 0)
    return nullptr;
  for (; index < count && str_equal(option_at(index)->get_name(), aname); index++)
    if (str_equal(display_name_of(option_at(index)->get_creator()), creator_name))
      return option_at(index);
  return nullptr;
}

// Any index outside the list answers null: console users type these
// numbers, so a negative one must not end the process.
cl_option *cl_options::get_option_at(int index)
{
  if (index < 0 || index >= count)
    return nullptr;
  return option_at(index);
}

int cl_options::count_named(const char *aname)
{
  int n = 0;
  for (int i = 0; i < count; i++)
    if (str_equal(option_at(i)->get_name(), aname))
      n++;
  return n;
}

int cl_options::count_named_by_creator(const char *aname, const char *creator_name)
{
  int n = 0;
  for (int i = 0; i < count; i++)
    if (str_equal(option_at(i)->get_name(), aname) &&
        str_equal(display_name_of(option_at(i)->get_creator()), creator_name))
      n++;
  return n;
}

// Like the other setters by name and creator below, this changes only an existing option and
// returns it; null means there was no such pair, and nothing is created.
cl_option *cl_options::set_bool_of(const char *aname, cl_base *the_creator, bool v)
{
  cl_option *o = get_option_of(aname, the_creator);
  if (o)
    o->set_bool(v);
  return o;
}

cl_option *cl_options::set_text_of(const char *aname, cl_base *the_creator, const char *v)
{
  cl_option *o = get_option_of(aname, the_creator);
  if (o)
    o->set_value_text(v);
  return o;
}

cl_option *cl_options::set_pointer_of(const char *aname, cl_base *the_creator, void *v)
{
  cl_option *o = get_option_of(aname, the_creator);
  if (o)
    o->set_pointer(v);
  return o;
}

cl_option *cl_options::set_int_of(const char *aname, cl_base *the_creator, int v)
{
  cl_option *o = get_option_of(aname, the_creator);
  if (o)
    o->set_int(v);
  return o;
}

cl_option *cl_options::set_double_of(const char *aname, cl_base *the_creator, double v)
{
  cl_option *o = get_option_of(aname, the_creator);
  if (o)
    o->set_double(v);
  return o;
}

cl_options *application_options() { return current_application ? current_application->options : nullptr; }

// ------------------------------------------------------------- cl_optref

cl_optref::cl_optref(cl_base *the_owner, const char *aname) : option(nullptr), owner(the_owner)
{
  cl_options *registry = application_options();
  if (registry && aname && *aname)
    bind(registry->get_option(aname));
}

cl_optref::~cl_optref()
{
  if (!option)
    return;
  cl_option *o = option;
  // The reference leaves the user list first, so that del_option does not call option_removed on
  // an object already being destroyed.
  o->remove_user(this);
  option = nullptr;
  cl_options *registry = application_options();
  if (registry && o->get_creator() == owner)
    registry->del_option(o);
}

// Does not leave a previous option; callers must have removed this reference from its old user
// list before.
void cl_optref::bind(cl_option *opt)
{
  option = opt;
  if (opt) {
    opt->add_user(this);
    set_name(opt->get_name());
  }
}

cl_option *cl_optref::create(cl_base *the_creator, int type, const char *aname, const char *ahelp)
{
  // The old binding is given up before anything can fail, so a missing registry or an unknown type
  // leaves the reference unbound.
  if (option)
    option->remove_user(this);
  option = nullptr;
  cl_options *registry = application_options();
  if (!registry)
    return nullptr;
  cl_option *o;
  switch (type) {
  case opt_number: o = new cl_number_option(the_creator, aname, ahelp); break;
  case opt_float: o = new cl_float_option(the_creator, aname, ahelp); break;
  case opt_bool: o = new cl_bool_option(the_creator, aname, ahelp); break;
  case opt_string: o = new cl_string_option(the_creator, aname, ahelp); break;
  case opt_pointer: o = new cl_pointer_option(the_creator, aname, ahelp); break;
  default: return nullptr;
  }
  registry->add_option(o);
  bind(o);
  return o;
}

cl_option *cl_optref::use(const char *aname)
{
  cl_options *registry = application_options();
  // Only an option created by the application itself qualifies. Its value is copied into the
  // option already bound here; the binding stays as it is, and an unbound reference gets null even
  // if the name exists.
  cl_option *found = registry ? registry->get_option_of(aname, current_application) : nullptr;
  if (!found)
    return nullptr;
  if (option) {
    option->copy_from(found);
    option->inform_users();
  }
  return option;
}

cl_option *cl_optref::ensure_user()
{
  // Removing before adding keeps repeated calls from listing this reference twice.
  if (option) {
    option->remove_user(this);
    option->add_user(this);
  }
  return option;
}

// Takes the first option of that name, whoever created it. A null or unknown name leaves the
// reference unbound.
cl_option *cl_optref::rebind(const char *aname)
{
  if (option)
    option->remove_user(this);
  option = nullptr;
  cl_options *registry = application_options();
  if (registry && aname)
    bind(registry->get_option(aname));
  return option;
}

bool cl_optref::get_bool()
{
  bool v = false;
  if (option)
    option->get_bool(&v);
  return v;
}

bool cl_optref::get_bool_into(bool *out)
{
  if (option)
    option->get_bool(out);
  return false;
}

// The result is the option's own storage, not a copy: text the option owns is freed by its next
// change.
char *cl_optref::get_string()
{
  char *v = nullptr;
  if (option)
    option->get_string(&v);
  return v;
}

void *cl_optref::get_pointer()
{
  void *v = nullptr;
  if (option)
    option->get_pointer(&v);
  return v;
}

int cl_optref::get_int()
{
  int v = 0;
  if (option)
    option->get_int(&v);
  return v;
}

// The result tells whether an option is bound, even when out is null; unbound, *out keeps its old
// value.
bool cl_optref::get_int_into(int *out)
{
  if (!option)
    return false;
  if (out)
    option->get_int(out);
  return true;
}

double cl_optref::get_double()
{
  double v = 0;
  if (option)
    option->get_double(&v);
  return v;
}
