/*
 * Implements the object tree, its event broadcast and the pointer lists the framework stores
 * things in. An object keeps its children in a list made on demand, and events travel down the
 * tree depth first until one is marked handled. Insertions pass through one routine that grows the
 * array and counts the change; removals count it too, so watchers can notice. Sorted lists add a
 * bisection search that supplies the insertion index, and the string lists vary the comparison and
 * the way an entry is freed.
 */
#include "framework/base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// ---------------------------------------------------------------- cl_base

cl_base::cl_base() : parent(nullptr), children(nullptr) {}

cl_base::~cl_base()
{
  if (children) {
    children->count = 0;
    delete children;
  }
}

int cl_base::init() { return 0; }

const char *cl_base::get_name() { return name.c_str(); }

const char *cl_base::get_name_or(const char *def)
{
  return name.c_str() ? name.c_str() : def;
}

bool cl_base::has_name() { return name.c_str() != nullptr; }

bool cl_base::has_nonempty_name() { return name.len() != 0; }

bool cl_base::name_is(const char *text) { return str_equal(name.c_str(), text); }

bool cl_base::name_is_nocase(const char *text)
{
  if (name.len() == 0 || !text)
    return false;
  return strcasecmp(name.c_str(), text) == 0;
}

// A null text leaves the object unnamed, as after construction.
void cl_base::set_name(const char *text) { name.assign(text); }

// Sets the child's parent but does not take it out of a former parent's list; a child that moves
// has to be removed there first.
void cl_base::add_child(cl_base *child)
{
  if (!children) {
    chars n("", "children of %s", name.c_str() ? name.c_str() : "?");
    children = new cl_list(1, 1, n.c_str());
  }
  if (child) {
    children->add(child);
    child->parent = this;
  }
}

void cl_base::remove_child(cl_base *child)
{
  if (!child || !children)
    return;
  child->unlink_parent();
  children->remove_item(child);
}

void cl_base::remove_from_parent()
{
  if (parent)
    parent->remove_child(this);
}

void cl_base::unlink_parent() { parent = nullptr; }

cl_base *cl_base::first_child()
{
  if (!children || children->count == 0)
    return nullptr;
  return static_cast<cl_base *>(children->at(0));
}

// Finds the given child again by searching, so the walk needs no stored position. A child removed
// meanwhile ends the walk with null.
cl_base *cl_base::next_child(cl_base *child)
{
  if (!child || !children)
    return nullptr;
  return static_cast<cl_base *>(children->next_item(child));
}

bool cl_base::handle_event(cl_event &event) { return pass_event_to_children(event); }

bool cl_base::pass_event_to_children(cl_event &event)
{
  if (!children)
    return false;
  // The list is read again after every call: a handler may change it.
  for (int i = 0; i < children->count; i++) {
    cl_base *child = static_cast<cl_base *>(children->at(i));
    if (!child)
      continue;
    child->handle_event(event);
    if (event.handled)
      return true;
  }
  return false;
}

const char *display_name_of(cl_base *object)
{
  if (!object)
    return "(unknown)";
  const char *n = object->get_name();
  if (!n || !*n)
    return "(unknown)";
  return n;
}

// ---------------------------------------------------------------- cl_list

void collection_index_error(int info)
{
  fprintf(stderr, "Collection index error. Code= %d, Info= %d.\n", 1, info);
  exit(1);
}

cl_list::cl_list(int alimit, int adelta, const char *aname)
  : count(0), items(nullptr), limit(0), delta(adelta), iterator(0)
{
  set_name(aname && *aname ? aname : "unnamed list");
  if (alimit > max_limit)
    alimit = max_limit;
  if (alimit > 0) {
    items = static_cast<void **>(calloc(size_t(alimit), sizeof(void *)));
    limit = alimit;
  }
}

cl_list::cl_list(const char *aname) : cl_list(2, 2, aname) {}

cl_list::~cl_list() { free(items); }

// A missing item ends the process here; use find_index when absence is possible. The sorted list's
// override returns -1 instead.
int cl_list::index_of(void *item)
{
  int i;
  if (find_index(item, &i))
    return i;
  collection_index_error(0);
}

bool cl_list::find_index(void *item, int *index)
{
  for (int i = 0; i < count; i++)
    if (items[i] == item) {
      if (index)
        *index = i;
      return true;
    }
  return false;
}

void *cl_list::next_item(void *item)
{
  for (int i = 0; i < count; i++)
    if (items[i] == item)
      return (i + 1 < count) ? items[i + 1] : nullptr;
  return nullptr;
}

void *cl_list::pop_first()
{
  if (count == 0)
    return nullptr;
  void *item = items[0];
  remove_at(0);
  return item;
}

void *cl_list::first_item() { return count ? items[0] : nullptr; }

// Never shrinks below count, so no entry is lost, and never exceeds max_limit: with 8191 entries
// and a delta of 2, the request for 8193 becomes 8192.
void cl_list::set_limit(int n)
{
  int a = n > count ? n : count;
  int capacity = a > max_limit ? max_limit : a;
  if (capacity == limit)
    return;
  if (a <= 0) {
    free(items);
    items = nullptr;
    limit = 0;
    return;
  }
  void **grown = static_cast<void **>(calloc(size_t(capacity), sizeof(void *)));
  if (count)
    memcpy(grown, items, size_t(count) * sizeof(void *));
  free(items);
  items = grown;
  limit = capacity;
}

// With a delta of 0 a full list asks for the limit it already has, set_limit returns at once, and
// the insertion is refused. The same happens at max_limit.
bool cl_list::room_for_one()
{
  if (count == limit)
    set_limit(count + delta);
  return count < limit;
}

bool cl_list::insert_at(int index, void *item)
{
  if (index < 0 || index > count || !room_for_one())
    return false;
  if (index < count)
    memmove(items + index + 1, items + index, size_t(count - index) * sizeof(void *));
  items[index] = item;
  count++;
  count_change();
  return true;
}

int cl_list::add(void *item)
{
  int index = count;
  return insert_at(index, item) ? index : -1;
}

int cl_list::add_with_parent(cl_base *item, cl_base *aparent)
{
  if (item && aparent)
    aparent->add_child(item);
  return add(item);
}

void cl_list::add_first(void *item)
{
  if (count == 0)
    add(item);
  else
    insert_at(0, item);
}

// The list holds a single iterator, so nested walks disturb each other. Insertions and removals do
// not adjust it: removing the current entry moves its successor into that place, and iter_next
// then skips it.
void *cl_list::iter_first()
{
  iterator = 0;
  return count ? items[0] : nullptr;
}

void *cl_list::iter_restart() { return iter_first(); }

void *cl_list::iter_next()
{
  if (iterator < count)
    iterator++;
  return iterator < count ? items[iterator] : nullptr;
}

void *cl_list::iter_current()
{
  return (iterator >= 0 && iterator < count) ? items[iterator] : nullptr;
}

// The pointer is taken as a cl_abs_base, whose virtual destructor finishes the job. Lists holding
// anything else must override this, as the string lists do.
void cl_list::free_item(void *item)
{
  if (item)
    delete static_cast<cl_abs_base *>(item);
}

void cl_list::add_at(int index, void *item)
{
  if (index < 0)
    collection_index_error(0);
  // An index above count is never given; it stores nothing.
  insert_at(index, item);
}

// Only takes the entry out; the item stays alive and belongs to the caller.
void cl_list::remove_at(int index)
{
  if (index < 0 || index >= count)
    collection_index_error(0);
  if (index + 1 < count)
    memmove(items + index, items + index + 1, size_t(count - index - 1) * sizeof(void *));
  count--;
  count_change();
}

void cl_list::remove_item(void *item)
{
  int i;
  if (find_index(item, &i))
    remove_at(i);
}

void cl_list::free_at(int index)
{
  if (index < 0 || index >= count)
    collection_index_error(index);
  void *item = items[index];
  // Taken out before it is deleted, so the item's destructor no longer finds itself in the list.
  remove_at(index);
  free_item(item);
}

void cl_list::free_all()
{
  while (count > 0) {
    void *item = items[count - 1];
    // The entry leaves the list before its item is deleted, and count is read afresh each round,
    // so a destructor may itself remove entries. The array stays allocated for reuse.
    count--;
    count_change();
    free_item(item);
  }
}

// --------------------------------------------------------- cl_sorted_list

cl_sorted_list::cl_sorted_list(int alimit, int adelta, const char *aname, bool dups)
  : cl_list(alimit, adelta, aname), duplicates(dups)
{
}

const void *cl_sorted_list::key_of(void *item) { return item; }

// Gives the index of a match, or the place where the key would be inserted. With duplicates
// allowed, a hit keeps searching to the left for the first equal entry: for "b" in a, b, b, c, the
// middle 1 matches, 0 is too small, and index ends at 1. For "bb" nothing matches and index is 3.
bool cl_sorted_list::search(const void *key, int &index)
{
  int lo = 0, hi = count - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) >> 1;
    int c = compare(key_of(items[mid]), key);
    if (c < 0)
      lo = mid + 1;
    else {
      hi = mid - 1;
      if (c == 0) {
        if (!duplicates) {
          index = mid;
          return true;
        }
        found = true;
      }
    }
  }
  index = lo;
  return found;
}

// A new duplicate goes in front of its equals. Where duplicates are not allowed, the existing
// entry's index is returned and the item is not stored, so it remains the caller's to free.
int cl_sorted_list::add(void *item)
{
  int index;
  bool found = search(key_of(item), index);
  if (!found || duplicates) {
    if (!insert_at(index, item))
      return -1;
  }
  return index;
}

int cl_sorted_list::index_of(void *item)
{
  int index;
  if (!search(key_of(item), index))
    return -1;
  if (!duplicates)
    return index;
  // Equal keys do not mean the same item, so the pointer itself is sought from the first equal
  // entry onward.
  for (int i = index; i < count; i++)
    if (items[i] == item)
      return i;
  return -1;
}

// ------------------------------------------------------------ string lists

cl_strings::cl_strings(int alimit, int adelta, const char *aname)
  : cl_sorted_list(alimit, adelta, aname, true)
{
}

int cl_strings::compare(const void *entry_key, const void *key)
{
  const char *a = static_cast<const char *>(entry_key);
  const char *b = static_cast<const char *>(key);
  // A null text sorts before any other, and two nulls are equal; strcmp must not see either.
  if (!a || !b)
    return (a ? 1 : 0) - (b ? 1 : 0);
  return strcmp(a, b);
}

void cl_strings::free_item(void *item) { free(item); }

cl_ustrings::cl_ustrings(int alimit, int adelta, const char *aname)
  : cl_strings(alimit, adelta, aname)
{
}

int cl_ustrings::compare(const void *, const void *) { return -1; }

// Insertion order rules out bisection, so this scans. As compare never yields 0 here, index ends
// at count and add appends; a subclass with a real comparison would get the first match. The
// inherited index_of relies on this search and so returns -1 even for a stored item.
bool cl_ustrings::search(const void *key, int &index)
{
  if (key)
    for (int i = 0; i < count; i++) {
      const void *k = key_of(items[i]);
      if (k && compare(k, key) == 0) {
        index = i;
        return true;
      }
    }
  index = count;
  return false;
}

cl_chars_list::cl_chars_list(int alimit, int adelta, const char *aname)
  : cl_list(alimit, adelta, aname)
{
}

// Stores the pointer itself, so the object must come from new: free_item deletes it.
int cl_chars_list::add_chars(chars *item) { return add(item); }

int cl_chars_list::add_copy(const chars &item)
{
  chars *copy = new chars(item);
  int index = add(copy);
  // A refused copy has no other owner and is deleted here.
  if (index < 0)
    delete copy;
  return index;
}

// Entries are chars objects, which are not part of the object tree.
void cl_chars_list::free_item(void *item) { delete static_cast<chars *>(item); }
