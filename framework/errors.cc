/*
 * Keeps run-time error classes in one shared list and links them into a tree through their
 * parents, so that an error can find its class by name and learn from the tree whether it is
 * switched on. init_error_classes builds the standard set through root_error_class and
 * register_error_class. A cl_error looks its class up once, in its constructor, so one built
 * before the root is registered starts without a class and counts as unclassified and on.
 */
#include "framework/errors.h"

#include "framework/commander_base.h"
#include "framework/console_base.h"

static cl_list *registry = nullptr;

cl_error_class::cl_error_class(const char *aname, cl_error_class *aparent, int on_state)
  : type(err_error), on(on_state)
{
  set_class_name(aname, "not-known");
  if (aparent)
    aparent->add_child(this);
}

void cl_error_class::set_class_name(const char *aname, const char *def)
{
  set_name(aname && *aname ? aname : def);
}

cl_list *registered_error_classes() { return registry; }

cl_error_class *register_error_class(cl_error_class *error_class)
{
  if (!registry)
    registry = new cl_list(2, 2, "registered errors");
  registry->add(error_class);
  return error_class;
}

cl_error_class *find_error_class(const char *aname)
{
  if (!registry)
    return nullptr;
  for (int i = 0; i < registry->count; i++) {
    cl_error_class *c = static_cast<cl_error_class *>(registry->at(i));
    if (c && c->name_is(aname))
      return c;
  }
  return nullptr;
}

cl_error_class *find_root_error_class() { return find_error_class("non-classified"); }

cl_error_class *root_error_class()
{
  cl_error_class *root = find_root_error_class();
  if (!root)
    root = register_error_class(new cl_error_class("non-classified", nullptr, err_on));
  return root;
}

void init_error_classes()
{
  // The presence of unknown_code stands for the whole set, so a repeated call adds no duplicates.
  if (find_error_class("unknown_code"))
    return;
  cl_error_class *root = root_error_class();
  register_error_class(new cl_error_class("unknown_code", root, err_off));
  root = root_error_class();
  cl_error_class *memory = register_error_class(new cl_error_class("memory", root, err_off));
  cl_error_class *invalid =
    register_error_class(new cl_error_class("invalid_address", memory, err_inherit));
  register_error_class(new cl_error_class("non_decoded", invalid, err_inherit));
}

const char *error_type_name(int type)
{
  switch (type) {
  case err_unclassified: return "unclassified";
  case err_error: return "error";
  case err_warning: return "warning";
  default: return "untyped";
  }
}

cl_error::cl_error()
  : classification(find_error_class("non-classified")), in_instruction(false),
    instruction_address(0)
{
}

int cl_error::get_type() { return classification ? classification->type : err_unclassified; }

// Gives the raw state, which may be err_inherit; is_on is what resolves it.
int cl_error::get_on() { return classification ? classification->on : err_on; }

// Climbs from the error's class to the first one with a state of its own. For non_decoded it
// passes the inheriting non_decoded and invalid_address, reaches memory with err_off and returns
// false; the root's err_on is not consulted.
bool cl_error::is_on()
{
  for (cl_error_class *c = classification; c; c = c->parent_class())
    if (c->on != err_inherit)
      return c->on == err_on;
  // Reached with no class, or when every class up to the top inherits.
  return true;
}

cl_error_class *cl_error::get_class() { return classification; }

const char *cl_error::get_type_name() { return error_type_name(get_type()); }

static void color_print(cl_console_base *con, const char *color, const char *format, ...)
  __attribute__((format(printf, 3, 4)));

static void color_print(cl_console_base *con, const char *color, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  con->color_vprintf(color, format, ap);
  va_end(ap);
}

void cl_error::print(cl_commander_base *commander)
{
  cl_console_base *con = commander ? commander->printing_console() : nullptr;
  if (con)
    color_print(con, "error", "%s\n", get_type_name());
}
