// Object base, events and the framework's pointer lists.
#ifndef FRAMEWORK_BASE_H
#define FRAMEWORK_BASE_H

#include <atomic>
#include <cstdint>

#include "framework/chars.h"

class cl_list;
class cl_event;
class cl_address_space;
class cl_app_base;


// Root of the object tree and of the memory-cell tree.
class cl_abs_base
{
public:
  virtual ~cl_abs_base() {}
};

// A named object with a parent and a list of children. A parent does not
// own its children: destroying it leaves them alive and untold.
class cl_base : public cl_abs_base
{
public:
  cl_base();
  virtual ~cl_base();

  virtual int init();
  virtual const char *get_name();
  virtual const char *get_name_or(const char *def);
  virtual bool has_name();
  virtual bool has_nonempty_name();
  virtual bool name_is(const char *text);
  virtual bool name_is_nocase(const char *text);
  virtual void add_child(cl_base *child);
  virtual void remove_child(cl_base *child);
  virtual void remove_from_parent();
  virtual void unlink_parent();
  virtual cl_base *first_child();
  virtual cl_base *next_child(cl_base *child);
  virtual bool handle_event(cl_event &event);
  virtual bool pass_event_to_children(cl_event &event);

  void set_name(const char *text);
  cl_base *get_parent() const { return parent; }
  cl_list *get_children() const { return children; }

protected:
  chars name;
  cl_base *parent;
  cl_list *children;
};

// "(unknown)" for a missing object or one without a name, else its name.
const char *display_name_of(cl_base *object);

// Broadcast through the object tree, made on the sender's stack.
class cl_event : public cl_base
{
public:
  explicit cl_event(int an_id) : handled(false), id(an_id) {}
  virtual void set_handled() { handled = true; }

  bool handled;
  int id;
};

enum { ev_address_space_added = 1 };

class cl_event_address_space_added : public cl_event
{
public:
  explicit cl_event_address_space_added(cl_address_space *space)
    : cl_event(ev_address_space_added), as(space) {}
  cl_address_space *as;
};

// Prints "Collection index error. Code= %d, Info= %d.\n" on the standard
// error stream and ends the process with exit status 1.
[[noreturn]] void collection_index_error(int info);

// Changes of everything a step's plans are made from, over all controllers
// of the process: the ticker fields that decide how a ticker counts (its
// run flag, kind and direction), the lists a step looks at ("counters", the
// interrupt levels and sources, the hardware list, the errors and events of
// an instruction; each list counts its changes here), the controllers' run
// states and what a core adds (the DA660 block's model fault and reference
// stepping). A controller rebuilds its tick plan and its list of ticking
// elements when the number moved, so that a step tests one number; a
// settled run tests it in place of all of them.
extern std::atomic<uint32_t> step_setting_changes;

// A field that reads and assigns like the value itself; every assignment is
// counted in step_setting_changes.
template <class T> class step_setting
{
public:
  step_setting(T v) : value(v) {}
  step_setting(const step_setting &) = delete;
  step_setting &operator=(const step_setting &other) { return *this = T(other); }
  step_setting &operator=(T v)
  {
    value = v;
    step_setting_changes.fetch_add(1, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return value; }

private:
  T value;
};

// An ordered, growable array of pointers (at most max_limit entries). The
// list owns its array, never its items: only free_item, free_at and
// free_all delete items. An insertion into a list that cannot grow stores
// nothing (an index result is then -1).
class cl_list : public cl_base
{
public:
  static constexpr int max_limit = 8192;

  cl_list(int alimit, int adelta, const char *aname);
  explicit cl_list(const char *aname);
  virtual ~cl_list();

  virtual int index_of(void *item);
  virtual bool find_index(void *item, int *index);
  virtual void *next_item(void *item);
  virtual void *pop_first();
  virtual void *first_item();
  virtual void set_limit(int n);
  virtual int add(void *item);
  virtual int add_with_parent(cl_base *item, cl_base *aparent);
  virtual void add_first(void *item);
  virtual void *iter_first();
  virtual void *iter_restart();
  virtual void *iter_next();
  virtual void *iter_current();
  virtual void free_item(void *item);

  void *at(int index)
  {
    if (index < 0 || index >= count)
      collection_index_error(index);
    return items[index];
  }
  void add_at(int index, void *item);
  void remove_at(int index);
  void remove_item(void *item);
  void free_at(int index);
  void free_all();

  int count;
  // Number of insertions and removals so far: a reader that keeps something
  // made from the entries can tell that they changed.
  uint32_t changes = 0;
  // Counts every insertion and removal too while set: the owner of several
  // lists tells that any of them changed by one number.
  std::atomic<uint32_t> *watch = nullptr;
  // The entries 0 .. count - 1, unchecked; valid until the list changes.
  void *const *item_array() const { return items; }

  int get_limit() const { return limit; }
  int get_delta() const { return delta; }

protected:
  // Makes room for one more entry; false when the array cannot grow.
  bool room_for_one();
  // Inserts at 0..count; false (nothing stored) when refused.
  bool insert_at(int index, void *item);

  void count_change()
  {
    changes++;
    if (watch)
      watch->fetch_add(1, std::memory_order_relaxed);
  }

  void **items;
  int limit;
  int delta;
  int iterator;
};

// A list kept in the order of a key and searched by bisection. Abstract:
// subclasses give the key and the comparison.
class cl_sorted_list : public cl_list
{
public:
  cl_sorted_list(int alimit, int adelta, const char *aname, bool duplicates);

  int index_of(void *item) override;
  int add(void *item) override;

  virtual bool search(const void *key, int &index);
  virtual const void *key_of(void *item);
  virtual int compare(const void *entry_key, const void *key) = 0;

  bool duplicates_allowed() const { return duplicates; }

protected:
  bool duplicates;
};

// Sorted list of heap C strings (malloc'ed); freeing an entry frees its text.
class cl_strings : public cl_sorted_list
{
public:
  cl_strings(int alimit, int adelta, const char *aname);
  int compare(const void *entry_key, const void *key) override;
  void free_item(void *item) override;
};

// Strings in insertion order: nothing compares equal, so add appends and
// searches never find an entry.
class cl_ustrings : public cl_strings
{
public:
  cl_ustrings(int alimit, int adelta, const char *aname);
  int compare(const void *entry_key, const void *key) override;
  bool search(const void *key, int &index) override;
};

// A list of heap chars objects.
class cl_chars_list : public cl_list
{
public:
  cl_chars_list(int alimit, int adelta, const char *aname);
  virtual int add_chars(chars *item);
  virtual int add_copy(const chars &item);
  void free_item(void *item) override;
  chars *chars_at(int index) { return static_cast<chars *>(at(index)); }
};

#endif
