// Options: named, typed settings in the application's registry, and the
// references through which code uses them.
#ifndef FRAMEWORK_OPTIONS_H
#define FRAMEWORK_OPTIONS_H

#include "framework/base.h"

class cl_console_base;
class cl_optref;

union option_value
{
  bool bval;
  int ival;
  double dval;
  char *sval;
  void *pval;
};

// Identifiers of the option types for cl_optref::create.
enum option_type_id
{
  opt_number = 1,
  opt_float = 2,
  opt_bool = 3,
  opt_string = 4,
  opt_pointer = 5,
};

class cl_option : public cl_base
{
public:
  cl_option(cl_base *the_creator, const char *aname, const char *ahelp);
  virtual ~cl_option();

  virtual void copy_from(cl_option *other);
  virtual void inform_users_removed();
  virtual cl_base *get_creator() { return creator; }
  virtual void hide() { hidden = true; }
  virtual void show() { hidden = false; }
  virtual void print(cl_console_base *con);
  virtual const char *get_type_name() { return "none"; }
  virtual option_value *get_value_ptr() { return &value; }
  virtual void get_bool(bool *out);
  virtual void get_string(char **out);
  virtual void get_pointer(void **out);
  virtual void get_int(int *out);
  virtual void get_double(double *out);
  virtual void set_bool(bool v);
  virtual void set_value_text(const char *text);
  virtual void set_pointer(void *p);
  virtual void set_int(int v);
  virtual void set_double(double v);
  virtual void add_user(cl_optref *user);
  virtual void remove_user(cl_optref *user);
  virtual void inform_users();

  const char *get_help() const { return help; }
  bool is_hidden() const { return hidden; }
  // The value is a text copy that this option made and will free.
  bool owns_text() const { return text_owned; }
  cl_list *get_users() { return users; }

protected:
  // Replaces the value with a heap copy of the text, freeing an old text
  // only when this option made it.
  void store_text(const char *text);
  void drop_text();

  option_value value;
  cl_base *creator;
  cl_list *users;
  char *help;
  bool hidden;
  bool text_owned;   // value.sval is a heap copy made by this option
};

class cl_number_option : public cl_option
{
public:
  using cl_option::cl_option;
  void print(cl_console_base *con) override;
  const char *get_type_name() override { return "integer"; }
  void set_value_text(const char *text) override;
};

class cl_float_option : public cl_option
{
public:
  using cl_option::cl_option;
  void print(cl_console_base *con) override;
  const char *get_type_name() override { return "float"; }
  void set_value_text(const char *text) override;
};

class cl_bool_option : public cl_option
{
public:
  using cl_option::cl_option;
  void print(cl_console_base *con) override;
  const char *get_type_name() override { return "boolean"; }
  void set_value_text(const char *text) override;
};

class cl_string_option : public cl_option
{
public:
  using cl_option::cl_option;
  void copy_from(cl_option *other) override;
  void print(cl_console_base *con) override;
  const char *get_type_name() override { return "string"; }
};

// The value is an object pointer, never owned. A text assignment stores a
// copy of the text (which the option frees later); it never touches the
// object a pointer designates. Taking over another option's own text takes
// a copy, so that the text outlives a change of the other option.
class cl_pointer_option : public cl_option
{
public:
  using cl_option::cl_option;
  void copy_from(cl_option *other) override;
  void print(cl_console_base *con) override;
  const char *get_type_name() override { return "pointer"; }
};

// The registry, sorted by name; several options may share a name. It does
// not own the options.
class cl_options : public cl_sorted_list
{
public:
  explicit cl_options(const char *aname = "options");

  const void *key_of(void *item) override;
  int compare(const void *entry_key, const void *key) override;

  virtual int add_option(cl_option *opt);
  virtual void del_option(cl_option *opt);
  virtual cl_option *get_option(const char *aname);
  virtual cl_option *get_option_of(const char *aname, cl_base *the_creator);
  virtual cl_option *get_option_by_creator_name(const char *aname, const char *creator_name);
  virtual cl_option *get_option_at(int index);
  virtual int count_named(const char *aname);
  virtual int count_named_by_creator(const char *aname, const char *creator_name);
  virtual cl_option *set_bool_of(const char *aname, cl_base *the_creator, bool v);
  virtual cl_option *set_text_of(const char *aname, cl_base *the_creator, const char *v);
  virtual cl_option *set_pointer_of(const char *aname, cl_base *the_creator, void *v);
  virtual cl_option *set_int_of(const char *aname, cl_base *the_creator, int v);
  virtual cl_option *set_double_of(const char *aname, cl_base *the_creator, double v);

  cl_option *option_at(int index) { return static_cast<cl_option *>(at(index)); }

private:
  // Leftmost index of the name, or -1.
  int first_named(const char *aname);
};

// The application's registry (null while there is no application).
cl_options *application_options();

// A reference from an owner object to one option of the application.
class cl_optref : public cl_base
{
public:
  cl_optref(cl_base *the_owner, const char *aname = nullptr);
  virtual ~cl_optref();

  virtual cl_option *create(cl_base *the_creator, int type, const char *aname, const char *ahelp);
  virtual cl_option *use(const char *aname);
  virtual cl_option *ensure_user();
  virtual cl_option *rebind(const char *aname);
  virtual void option_changed() {}
  virtual void option_removed() { option = nullptr; }
  virtual cl_base *get_owner() { return owner; }
  virtual bool get_bool();
  virtual bool get_bool_into(bool *out);
  virtual char *get_string();
  virtual void *get_pointer();
  virtual int get_int();
  virtual bool get_int_into(int *out);
  virtual double get_double();

  cl_option *get_option() { return option; }

protected:
  void bind(cl_option *opt);

  cl_option *option;
  cl_base *owner;
};

#endif
