// Symbol files and name tables: the CDB reader's waiting records and the
// entries of a name table searched by controller type.
#ifndef FRAMEWORK_SYMBOLS_H
#define FRAMEWORK_SYMBOLS_H

#include "framework/base.h"

// One entry of a name table; a table ends with a null name.
struct name_entry
{
  int cpu_type;        // controller types the name applies to, as a flag mask
  const char *name;
};

// A CDB symbol waiting for its partner record.
class cl_cdb_rec : public cl_base
{
public:
  cl_cdb_rec(const char *aname, int aaddr) : name(aname), addr(aaddr) {}

  chars name;
  int addr;
};

// The waiting symbols by name, without duplicates.
class cl_cdb_recs : public cl_sorted_list
{
public:
  cl_cdb_recs() : cl_sorted_list(2, 2, "cdb_recs_list", false) {}

  const void *key_of(void *item) override;
  int compare(const void *entry_key, const void *key) override;
  virtual cl_cdb_rec *find(const char *aname);
  virtual void remove(const char *aname);

  cl_cdb_rec *rec_at(int i) { return static_cast<cl_cdb_rec *>(at(i)); }
};

#endif
