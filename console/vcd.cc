/*
 * Records writes to chosen memory cells as a value change dump, or reads such a dump and writes
 * its values back into cells at their times. The list of items is shared by both directions, and a
 * negative mode means output. In output each item sits on its cell as an operator, and every write
 * passes through it to write_change; in input the items are made from the file's header, and tick
 * reads records and hands them to apply. The commands in set_cmd drive both, and items, file and
 * module name must be settled before the start. Note that timescale holds stamps per second in
 * output but seconds per stamp in input.
 */
#include "console/vcd.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <cstring>
#include <ctime>

#include "console/app.h"
#include "console/cmdline.h"
#include "framework/app_base.h"
#include "framework/console_base.h"
#include "framework/memory.h"
#include "framework/uc.h"
#include "framework/vars.h"

// ------------------------------------------------------------------ items

cl_vcd_var::cl_vcd_var(cl_vcd *avcd, cl_memory_cell *acell, char aid, int ahigh, int alow)
  : cl_memory_operator(acell), vcd(avcd), bitnr_high(ahigh), bitnr_low(alow), id(aid), attached(false),
    next(nullptr)
{
  // Bits 6 to 2 give n = 5 and the mask 31 << 2 = 0x7c. A width of 32 is handled apart because
  // shifting a 32-bit 1 by 32 is undefined.
  const int n = ahigh - alow + 1;
  bit_mask = n >= 32 ? ~t_mem(0) : t_mem(((1u << n) - 1) << alow);
  set_name(avcd->get_name());
}

// Hands the value on unchanged, so tracing does not alter what is stored. A write that repeats the
// old value is recorded as well.
t_mem cl_vcd_var::write(t_mem v)
{
  if (vcd->started && !vcd->paused)
    vcd->write_change(this, v);
  return v;
}

// ---------------------------------------------------------------- tracer

cl_vcd::cl_vcd(cl_uc *auc, int anumber, const char *aname)
  : cl_hw(auc, 0, anumber, aname), modul("", "Vimtel_vcd_%d", anumber), fd(nullptr), mode(-1),
    time_origin(0), timescale(0), timescale_set(false), unit_seconds(0), unit_count(0), event_time(0),
    pause_limit(-1), pause_start(0), started(false), paused(false), break_on_events(false), vars(nullptr),
    next_id('!')
{
}

cl_vcd::~cl_vcd()
{
  if (fd)
    fclose(fd);
  delete_vars();
}

void cl_vcd::delete_vars()
{
  // The head moves on before the item is deleted. An attached item must first leave its cell,
  // which would otherwise keep a pointer to freed memory.
  while (vars) {
    cl_vcd_var *v = vars;
    vars = v->next;
    if (v->attached)
      v->var_cell()->remove_operator(v);
    delete v;
  }
}

int cl_vcd::init()
{
  cl_hw::init();
  // The code here raises this flag only for a replay and for a pause with a limit, the two states
  // in which tick has work. Recording does not depend on it.
  on = false;
  return 0;
}

double cl_vcd::sim_time() { return uc && uc->ticks ? uc->ticks->time : 0; }

// An identifier of 0 asks for the next free one; a replay passes the one from its file. Negative
// bit numbers mean the ends of the cell, so -1, -1 is the whole cell. Every refusal comes before
// anything changes.
void cl_vcd::add_var(cl_console_base *con, char aid, cl_memory_cell *c, int high, int low)
{
  if (!c)
    return;
  if (c->get_flag(NDC)) {
    if (con)
      con->printf("Cell is not decoded\n");
    return;
  }
  if (started) {
    if (con)
      con->printf("Already started\n");
    return;
  }
  if (high < 0)
    high = c->get_width() - 1;
  if (low < 0)
    low = 0;
  // Walks the links rather than the items, so that after the search for a duplicate it points at
  // the null link where the new item goes. Items thus stay in the order they were added.
  cl_vcd_var **end = &vars;
  for (; *end; end = &(*end)->next)
    if ((*end)->var_cell() == c && (*end)->bitnr_high == high && (*end)->bitnr_low == low) {
      if (con)
        con->printf("Already exists\n");
      return;
    }
  if (!aid) {
    // One printable character per item: "~" is the last.
    if (next_id > '~') {
      if (con)
        con->printf("No free identifier\n");
      return;
    }
    // Taken only after the duplicate check, so a refused add costs no identifier.
    aid = next_id++;
  }
  cl_vcd_var *v = new cl_vcd_var(this, c, aid, high, low);
  // Items of a replay stay off their cells, as apply writes to those cells itself.
  if (mode < 0) {
    c->append_operator(v);
    v->attached = true;
  }
  *end = v;
}

// This overload takes low before high, the reverse of add_var and of the overload for a memory.
void cl_vcd::del_var(cl_console_base *con, cl_memory_cell *c, int low, int high)
{
  if (!c)
    return;
  if (high < 0)
    high = c->get_width() - 1;
  if (low < 0)
    low = 0;
  // Holding the address of the link lets the first item be unlinked in the same way as a later
  // one.
  for (cl_vcd_var **p = &vars; *p; p = &(*p)->next) {
    cl_vcd_var *v = *p;
    if (v->var_cell() == c && v->bitnr_high == high && v->bitnr_low == low) {
      *p = v->next;
      if (v->attached)
        c->remove_operator(v);
      delete v;
      // Identifiers start over only with an empty list, since any item left could already own a
      // reused one.
      if (!vars && !started)
        next_id = '!';
      return;
    }
  }
  if (con)
    con->printf("Not found\n");
}

namespace {

bool unit_of(const char *u, double *seconds);

// The cell at the address; null, with the message, outside the space.
cl_memory_cell *cell_in_range(cl_console_base *con, cl_address_space *as, t_addr a)
{
  // Both limits belong to the space.
  if (a >= as->lowest_valid_address() && a <= as->highest_valid_address())
    return as->get_cell(a);
  if (con)
    con->printf("Address must be between 0x%x and 0x%x\n", unsigned(as->lowest_valid_address()),
                unsigned(as->highest_valid_address()));
  return nullptr;
}

}  // namespace

void cl_vcd::add_var(cl_console_base *con, cl_memory *m, t_addr a, int high, int low)
{
  if (!m || !m->is_address_space()) {
    if (con)
      con->printf("Not an address space\n");
    return;
  }
  // The cast is valid only because of the is_address_space test above.
  if (cl_memory_cell *c = cell_in_range(con, static_cast<cl_address_space *>(m), a))
    add_var(con, 0, c, high, low);
}

void cl_vcd::del_var(cl_console_base *con, cl_memory *m, t_addr a, int high, int low)
{
  if (!m || !m->is_address_space()) {
    if (con && m)
      con->printf("%s is not an address space\n", m->get_name());
    return;
  }
  if (cl_memory_cell *c = cell_in_range(con, static_cast<cl_address_space *>(m), a))
    del_var(con, c, low, high);
}

// Prefers a variable defined for exactly these bits and uses its name alone. Next comes a variable
// for the whole cell, then space and address as in "rom_0x2000"; both get the bits added. In an
// 8-bit cell, bit 3 adds ".3", bits 6 to 2 add "[6:2]" and the full width adds nothing.
chars cl_vcd::var_name(cl_vcd_var *v)
{
  cl_memory_cell *c = v->var_cell();
  t_addr a = 0;
  cl_address_space *as = uc ? uc->locate_cell(c, &a) : nullptr;
  chars n;
  int i = 0;
  const int w = c->get_width();
  cl_var_by_addr_list *list = uc && uc->vars ? &uc->vars->by_addr : nullptr;
  if (as && list && list->search_addr(as, a, v->bitnr_high, v->bitnr_low, i))
    return chars(static_cast<cl_var *>(list->at(i))->get_name());
  if (as && list && (list->search_addr(as, a, w - 1, 0, i) || list->search_addr(as, a, -1, -1, i)))
    n = static_cast<cl_var *>(list->at(i))->get_name();
  else if (as) {
    n = chars("", "%s_", as->get_name());
    n.append(chars("", as->get_addr_format(), unsigned(a)).c_str());
  } else
    n = chars("", "?_0x%06x", unsigned(a));
  if (v->bitnr_high == v->bitnr_low)
    n.append(chars("", ".%d", v->bitnr_low).c_str());
  else if (v->bitnr_low != 0 || v->bitnr_high + 1 != w)
    n.append(chars("", "[%d:%d]", v->bitnr_high, v->bitnr_low).c_str());
  return n;
}

// Takes the value of the whole cell and picks the item's bits. One bit is written as "1!" without
// a space; a range goes high bit first with leading zeros kept, as in "b00000 #".
void cl_vcd::write_value(cl_vcd_var *v, t_mem value)
{
  if (v->bitnr_high == v->bitnr_low)
    fprintf(fd, "%c%c\n", (value & v->bit_mask) ? '1' : '0', v->id);
  else {
    fputc('b', fd);
    for (int b = v->bitnr_high; b >= v->bitnr_low; b--)
      fputc((value >> b) & 1 ? '1' : '0', fd);
    fprintf(fd, " %c\n", v->id);
  }
}

void cl_vcd::write_change(cl_vcd_var *v, t_mem value)
{
  if (!fd)
    return;
  const double t = sim_time();
  // A stamp is written only when the time has moved since the last one, so two bytes written by
  // one instruction share it.
  if (t != event_time) {
    event_time = t;
    fprintf(fd, "#%.0f\n", stamp(t));
  }
  write_value(v, value);
  // Flushing after each change lets a reader of the file see everything up to the latest one.
  fflush(fd);
}

// The closing $end belongs to the $dumpvars or $dumpon section that the caller has opened.
void cl_vcd::write_values()
{
  for (cl_vcd_var *v = vars; v; v = v->next)
    write_value(v, v->var_cell()->get());
  fprintf(fd, "$end\n");
  fflush(fd);
}

bool cl_vcd::open_file(cl_console_base *con, const char *fmode)
{
  fd = fopen(filename.c_str(), fmode);
  if (!fd && con)
    con->printf("%s: %s\n", filename.c_str(), strerror(errno));
  return fd != nullptr;
}

void cl_vcd::start(cl_console_base *con)
{
  if (filename.empty() || filename.c_str()[0] == '|') {
    if (con)
      con->printf("Piped output (e.g. to gtkwave) is not supported on this platform\n");
    return;
  }
  if (!open_file(con, "w"))
    return;
  const double now = sim_time();
  // Added rather than assigned, so an offset given earlier with starttime is kept.
  time_origin += now;
  event_time += now;
  if (timescale_set)
    timescale = 1 / unit_seconds;
  else if (timescale == 0 && uc) {
    // Looks for a unit in which one clock cycle is a whole number. At 16 MHz, 1e9 is the first to
    // reach 1 with 62.5; that is not whole, so 1e12 is taken and a cycle is 62500. Only one such
    // extra step is made, so with other clocks the stamps may be rounded. The result stays for
    // later starts until the time scale is set again.
    double h = 1000;
    while (h / uc->xtal < 1)
      h *= 1000;
    const double q = h / uc->xtal;
    if (q != double(int64_t(q)))
      h *= 1000;
    timescale = h;
  }
  const bool quiet = current_application && current_application->is_quiet();
  if (quiet)
    fprintf(fd, "$date\n\tDate is omitted in quiet mode\n$end\n");
  else {
    time_t now_wall = ::time(nullptr);
    char buf[64];
    // The text from ctime_r ends with a line feed, so none is written before $end.
    fprintf(fd, "$date\n\t%s$end\n", ctime_r(&now_wall, buf));
  }
  fprintf(fd, "$version\n\tVimtel\n$end\n$timescale ");
  // With 1e12 stamps per second this prints "1ps". A scale set by command is printed as the user
  // gave it.
  const double s = timescale;
  if (timescale_set)
    fprintf(fd, "%ld%s", unit_count, unit_name.c_str());
  else if (s >= 1e15)
    fprintf(fd, "%.0ffs", s * 1e-15);
  else if (s >= 1e12)
    fprintf(fd, "%.0fps", s * 1e-12);
  else if (s >= 1e9)
    fprintf(fd, "%.0fns", s * 1e-9);
  else if (s >= 1e6)
    fprintf(fd, "%.0fus", s * 1e-6);
  else if (s >= 1000)
    fprintf(fd, "%.0fms", s * 0.001);
  else
    fprintf(fd, "%.0fms", s * 1000);
  fprintf(fd, " $end\n$scope module %s $end\n", modul.c_str());
  for (cl_vcd_var *v = vars; v; v = v->next)
    fprintf(fd, "$var wire %d %c %s $end\n", v->bitnr_high - v->bitnr_low + 1, v->id, var_name(v).c_str());
  fprintf(fd, "$upscope $end\n$enddefinitions $end\n");
  fprintf(fd, "#%.0f\n$dumpvars\n", stamp(now));
  write_values();
  // The first stamp is already in the file, so a change at this same moment needs no second one.
  // Setting started last keeps writes out of the file until the header is complete.
  event_time = now;
  started = true;
  paused = false;
}

void cl_vcd::pause(cl_console_base *con)
{
  paused = true;
  if (mode >= 0) {
    if (con)
      con->printf("Paused\n");
    // A replay needs only the moment of the pause; unpause moves the remaining events by its
    // length.
    pause_start = sim_time();
    on = false;
    return;
  }
  if (con) {
    if (pause_limit >= 0)
      con->printf("Paused (pause limit %.15f s)\n", pause_limit);
    else
      con->printf("Paused\n");
  }
  const double t = sim_time();
  event_time = pause_start = t;
  fprintf(fd, "#%.0f\n$comment Paused $end\n$dumpoff\n", stamp(t));
  // Under $dumpoff every item becomes unknown: "x" for one bit, and as many x digits as it has
  // bits for a range.
  for (cl_vcd_var *v = vars; v; v = v->next)
    if (v->bitnr_high == v->bitnr_low)
      fprintf(fd, "x%c\n", v->id);
    else {
      fputc('b', fd);
      for (int b = v->bitnr_high; b >= v->bitnr_low; b--)
        fputc('x', fd);
      fprintf(fd, " %c\n", v->id);
    }
  fprintf(fd, "$end\n");
  fflush(fd);
  // Without a limit there is nothing for tick to watch.
  on = pause_limit >= 0;
}

void cl_vcd::unpause(cl_console_base *con)
{
  if (con)
    con->printf("Unpaused\n");
  const double t = sim_time();
  if (mode >= 0) {
    // Moving the origin and the next event by the same length keeps the distances between the
    // remaining events.
    time_origin += t - pause_start;
    event_time += t - pause_start;
    paused = false;
    on = true;
    return;
  }
  const double length = t - pause_start;
  // The part of the pause that the dump shows. For 5 ms with a limit of 1 ms, 1 ms is counted and
  // the origin moves by 4 ms; without a limit the whole pause counts and the origin stays.
  const double counted = pause_limit >= 0 && pause_limit < length ? pause_limit : length;
  time_origin += length - counted;
  fprintf(fd, "#%.0f\n", stamp(t));
  if (pause_limit >= 0)
    fprintf(fd, "$comment Unpaused. Real duration was %.15f seconds $end\n$dumpon\n", length);
  else
    fprintf(fd, "$comment Unpaused $end\n$dumpon\n");
  // Writes made during the pause were not recorded, so the current values are written afresh.
  write_values();
  event_time = t;
  paused = false;
  on = false;
}

void cl_vcd::stop()
{
  if (started) {
    if (fd) {
      fprintf(fd, "#%.0f\n", stamp(sim_time()));
      fclose(fd);
      fd = nullptr;
    }
    on = false;
    // This also clears an offset from starttime, which therefore has to be given again before each
    // start.
    time_origin = event_time = 0;
    // Items of a replay came from its file and go with it; those of a recording stay for the next
    // start.
    if (mode >= 0)
      delete_vars();
    if (!vars)
      next_id = '!';
  }
  started = paused = false;
}

// Splits the file at blanks, tabs and line ends. A word longer than max is cut but still read to
// its end, so its rest does not turn up as the next word. The buffer has to hold max + 1
// characters. The answer is false only if the file ends before a word begins.
bool cl_vcd::read_word(int max)
{
  int c;
  while ((c = fgetc(fd)) != EOF && (c == ' ' || c == '\n' || c == '\r' || c == '\t'))
    ;
  if (c == EOF)
    return false;
  int n = 0;
  for (; c != EOF && c != ' ' && c != '\n' && c != '\r' && c != '\t'; c = fgetc(fd))
    if (n < max)
      word[n++] = char(c);
  word[n] = 0;
  return true;
}

void cl_vcd::add_input_var(cl_console_base *con, char aid, int width, const char *ref)
{
  // The reference is put behind a dummy command word, so the command line's own parser can resolve
  // it as it would a typed one.
  const std::string text = std::string("x ") + ref;
  cl_cmdline line(dynamic_cast<cl_app *>(current_application), text.c_str(), con);
  line.init();
  if (line.param_count() != 1) {
    if (con)
      con->printf("Unable to interpret %s, ignoring\n", ref);
    return;
  }
  cl_cmd_arg *a = line.param(0);
  if (a->as_bit(uc)) {
    cl_memory *m = a->converted.bit.mem;
    if (!m || !m->is_address_space()) {
      if (con)
        con->printf("Unable to interpret %s as a memory/bit reference in an address space\n", ref);
      return;
    }
    // The reference gives the low bit and the file the width: "rom[0x2101].3" with width 1 becomes
    // bits 3 to 3.
    const int low = a->converted.bit.low < 0 ? 0 : a->converted.bit.low;
    add_var(con, aid, static_cast<cl_address_space *>(m)->get_cell(a->converted.bit.address),
            low + width - 1, low);
  } else if (a->as_cell(uc))
    add_var(con, aid, a->converted.cell, width - 1, 0);
  else if (con)
    con->printf("Unable to interpret %s as a memory/bit reference\n", ref);
}

// A small state machine: 0 is between sections, 2 the time scale, 3 the first values, 4 to 7 the
// parts of a $var in order, and 8 skips the rest until $end. It stops at the first stamp and
// leaves the records after it to tick. If there is no stamp, event_time keeps the caller's -1.
void cl_vcd::read_header(cl_console_base *con)
{
  int state = 0, width = 0;
  char id = 0;
  while (read_word(61)) {
    if (strcmp(word, "$end") == 0) {
      state = 0;
      continue;
    }
    switch (state) {
    case 0:
      // Tested only between sections, because '#' is also a valid identifier within a $var.
      if (word[0] == '#') {
        event_time = timescale * strtod(word + 1, nullptr) + time_origin;
        return;
      }
      if (strcmp(word, "$timescale") == 0)
        state = 2;
      else if (strcmp(word, "$dumpvars") == 0)
        state = 3;
      else if (strcmp(word, "$var") == 0)
        state = 4;
      break;
    case 2: {
      const char *unit = word;
      // Number and unit may be one word or two: "1ps" is handled at once, while "10" waits for
      // "ns" in the next word. Either way the result is seconds per stamp, here 1e-12 or 1e-8.
      if (isdigit((unsigned char)word[0])) {
        char *rest = nullptr;
        timescale = strtod(word, &rest);
        unit = rest;
        if (!*unit)
          break;
      }
      double u = 1;
      unit_of(unit, &u);
      timescale *= u;
      break;
    }
    case 3: break;
    case 4: state = strcmp(word, "wire") == 0 ? 5 : 8; break;
    case 5: width = int(strtol(word, nullptr, 0)); state = 6; break;
    case 6: id = word[0]; state = 7; break;
    // Only the first word of the name is used; a bit range standing as a word of its own is
    // skipped by state 8.
    case 7: add_input_var(con, id, width, word); state = 8; break;
    default: break;
    }
  }
}

void cl_vcd::start_input(cl_console_base *con)
{
  if (filename.empty()) {
    if (con)
      con->printf("No file specified\n");
    return;
  }
  if (!open_file(con, "r"))
    return;
  // Items added by hand are dropped as well; a replay works only with those its header names.
  delete_vars();
  // The header is read with the plain offset as origin, and the current time is added to both
  // origin and first event afterwards. If the simulation is at 2 ms and the first stamp is 0, the
  // first event is due at 2 ms.
  const double origin = time_origin;
  event_time = -1;
  read_header(con);
  const double now = sim_time();
  time_origin = origin + now;
  event_time = event_time < 0 ? time_origin : event_time + now;
  // Set after the header has been read, because add_var refuses items once started.
  started = true;
  paused = false;
  on = true;
}

namespace {

// How far a lies below b, in units in the last place.
int64_t ulps_below(double a, double b)
{
  // For doubles that are not negative, the bit patterns read as integers have the same order, and
  // neighbouring values differ by 1. The result is positive when a is the smaller.
  int64_t ia, ib;
  memcpy(&ia, &a, sizeof ia);
  memcpy(&ib, &b, sizeof ib);
  return ib - ia;
}

}  // namespace

void cl_vcd::apply(char aid, t_mem value)
{
  for (cl_vcd_var *v = vars; v; v = v->next)
    if (v->id == aid) {
      cl_memory_cell *c = v->var_cell();
      const double saved = uc->ticks->time;
      // The clock is set to the time of the event during the write, so that other operators on the
      // cell see the dump's time; it is put back right after.
      uc->ticks->time = event_time;
      // Only the item's own bits change. For bit 3 a value of 1 becomes 8, and the other seven
      // bits of a byte keep what the cell holds.
      c->write((c->get() & ~v->bit_mask) | ((value << v->bitnr_low) & v->bit_mask));
      uc->ticks->time = saved;
      return;
    }
}

int cl_vcd::tick(int)
{
  if (mode < 0) {
    // Once the limit has passed, ticks are no longer needed. The dump itself stays paused until it
    // is unpaused.
    if (started && paused && pause_limit >= 0 && sim_time() - pause_start >= pause_limit)
      on = false;
    return 0;
  }
  if (!started || !fd || paused)
    return 0;
  const double t = sim_time();
  bool applied = false;
  // An event is due once it lies clearly before now; the margin absorbs rounding and is about
  // 2e-14 s at 1 ms. The test comes before each read, so after a stamp in the future the values
  // behind it stay in the file for a later tick.
  while (ulps_below(event_time, t) > 100000) {
    if (!read_word(63)) {
      // The end of the file stops the ticks, but the tracer remains started and its items exist
      // until stop.
      on = false;
      break;
    }
    if (word[0] == '#') {
      event_time = timescale * strtod(word + 1, nullptr) + time_origin;
      continue;
    }
    if ((word[0] == '0' || word[0] == '1') && word[1]) {
      apply(word[1], word[0] == '1');
      applied = true;
    } else if (word[0] == 'b' || word[0] == 'B') {
      t_mem v = 0;
      // Every digit other than 1 counts as 0, including x and z.
      for (const char *d = word + 1; *d; d++)
        v = (v << 1) | (*d == '1');
      if (read_word(63)) {
        apply(word[0], v);
        applied = true;
      }
    } else if (word[0] == 'r' || word[0] == 'R')
      read_word(63);   // a real value: skipped like x and z
  }
  // One request per tick is enough, however many values were applied.
  if (applied && break_on_events && uc)
    uc->break_request = true;
  return 0;
}

namespace {

// Compares the whole name, case included, and leaves *seconds alone when it is unknown.
bool unit_of(const char *u, double *seconds)
{
  static const struct
  {
    const char *name;
    double s;
  } units[] = { { "fs", 1e-15 }, { "ps", 1e-12 }, { "ns", 1e-9 }, { "us", 1e-6 }, { "\xc2\xb5s", 1e-6 },
                { "ms", 1e-3 } };
  for (auto &e : units)
    if (u && strcmp(u, e.name) == 0) {
      *seconds = e.s;
      return true;
    }
  return false;
}

// Lets commands be shortened or extended: "del" accepts "delete", and a null word matches nothing.
bool starts(const char *word, const char *prefix) { return word && strncmp(word, prefix, strlen(prefix)) == 0; }

}  // namespace

// Answers false when the words form no known command. A command that is understood but refused
// prints its reason and answers true.
bool cl_vcd::set_cmd(cl_cmdline *cmdline, cl_console_base *con)
{
  if (!cmdline || !cmdline->param(0) || !cmdline->param(0)->as_string())
    return false;
  const chars key(cmdline->param(0)->converted.string.text);
  const char *k = key.c_str();
  const bool add = strcmp(k, "add") == 0, del = starts(k, "del");
  auto p = [&](int i) { return cmdline->param(i); };
  auto item = [&](cl_memory_cell *c, int high, int low) {
    if (add)
      add_var(con, 0, c, high, low);
    else
      del_var(con, c, low, high);
  };
  auto item_at = [&](cl_memory *m, t_addr a, int high, int low) {
    if (add)
      add_var(con, m, a, high, low);
    else
      del_var(con, m, a, high, low);
  };
  const int n = cmdline->param_count();
  // Each letter asks for the kind of one parameter: s a string, n a number, c a cell, b a bit, m a
  // memory and a an address.
  if (strcmp(k, "new") == 0 && n == 2 && cmdline->syntax_match(uc, "sn")) {
    const int nr = int(p(1)->converted.number);
    if (!uc || uc->find_named_hw(hwname.c_str(), nr, nullptr)) {
      if (con)
        con->printf("Already exists\n");
      return true;
    }
    uc->init_and_add_hw(new cl_vcd(uc, nr, hwname.c_str()));
    return true;
  }
  // The forms are told apart by parameter count and then by kind. Without bit numbers -1, -1
  // selects the whole cell, and a single number is passed as both high and low.
  if (add || del) {
    if (n == 2 && cmdline->syntax_match(uc, "sc"))
      item(p(1)->converted.cell, -1, -1);
    else if (n == 2 && cmdline->syntax_match(uc, "sb")) {
      cl_memory *m = p(1)->converted.bit.mem;
      item_at(m, p(1)->converted.bit.address, p(1)->converted.bit.high, p(1)->converted.bit.low);
    } else if (n == 5 && cmdline->syntax_match(uc, "smann"))
      item_at(p(1)->converted.memory.memory, p(2)->converted.number, int(p(3)->converted.number),
              int(p(4)->converted.number));
    else if (n == 4 && cmdline->syntax_match(uc, "sman"))
      item_at(p(1)->converted.memory.memory, p(2)->converted.number, int(p(3)->converted.number),
              int(p(3)->converted.number));
    else if (n == 3 && cmdline->syntax_match(uc, "sma"))
      item_at(p(1)->converted.memory.memory, p(2)->converted.number, -1, -1);
    else if (n == 4 && cmdline->syntax_match(uc, "scnn"))
      item(p(1)->converted.cell, int(p(2)->converted.number), int(p(3)->converted.number));
    else if (n == 3 && cmdline->syntax_match(uc, "scn"))
      item(p(1)->converted.cell, int(p(2)->converted.number), int(p(2)->converted.number));
    else
      return false;
    return true;
  }
  if (n == 3 && cmdline->syntax_match(uc, "sns") &&
      (strcmp(k, "timescale") == 0 || strcmp(k, "pausetime") == 0 || strcmp(k, "starttime") == 0)) {
    // The low 32 bits are read as signed, so a pause time can be negative, which means no limit.
    const long count = long(int32_t(p(1)->converted.number));
    const char *u = p(2)->converted.string.text;
    double unit = 0;
    if (!unit_of(u, &unit)) {
      if (con)
        con->printf("Units must be ms, us, ns, ps or fs\n");
      return true;
    }
    const double v = double(count) * unit;
    // The three words differ in their first letter. Only the time scale is refused after the
    // start.
    if (k[0] == 't') {
      if (started) {
        if (con)
          con->printf("Already started\n");
        return true;
      }
      // For 10 ns the unit is 1e-8 s and the scale 1e8 stamps per second. Count and unit name are
      // kept so that the header can repeat them as typed.
      timescale_set = true;
      unit_seconds = v;
      unit_count = count;
      unit_name = u;
      timescale = 1 / v;
    } else if (k[0] == 'p')
      pause_limit = v;
    else {
      // Repeated commands add up.
      time_origin += v;
      event_time += v;
    }
    return true;
  }
  if (n == 2 && strcmp(k, "timescale") == 0 && cmdline->syntax_match(uc, "ss") &&
      strcmp(p(1)->converted.string.text, "auto") == 0) {
    // Zero makes the next start derive the scale from the clock.
    timescale = 0;
    timescale_set = false;
    return true;
  }
  if (n == 2 && cmdline->syntax_match(uc, "ss")) {
    const char *name = p(1)->converted.string.text;
    // "info" begins with "in" too and has to be kept from counting as the input command.
    const bool mod = starts(k, "mod"), out = starts(k, "out") || starts(k, "file"),
               in = starts(k, "in") && strcmp(k, "info") != 0;
    if (!mod && !out && !in)
      return false;
    if (started) {
      if (con)
        con->printf("Already started\n");
      return true;
    }
    if (mod) {
      if (!name || !*name) {
        if (con)
          con->printf("Name missing\n");
      } else
        modul = name;
    } else if (in) {
      // Naming a file also chooses the direction: input sets mode 0, output sets -1.
      mode = 0;
      filename = name ? name : "";
      if (filename.empty() && con)
        con->printf("Name missing\n");
    } else {
      mode = -1;
      filename = name ? name : "";
    }
    return true;
  }
  if (n != 1)
    return false;
  if (starts(k, "out") || starts(k, "file") || starts(k, "view")) {
    if (!started) {
      mode = -1;
      filename = chars();
    }
  } else if (strcmp(k, "start") == 0 || starts(k, "re")) {
    // Starting while running does nothing, and starting while paused resumes; the same word thus
    // serves for both.
    if (!started)
      mode < 0 ? start(con) : start_input(con);
    else if (paused)
      unpause(con);
  } else if (starts(k, "paus")) {
    // Pausing twice resumes, so the command works as a switch.
    if (!started) {
      if (con)
        con->printf("Not started");
    } else if (!paused)
      pause(con);
    else
      unpause(con);
  } else if (strcmp(k, "stop") == 0)
    stop();
  else if (strcmp(k, "break") == 0) {
    break_on_events = !break_on_events;
    if (con)
      con->printf("Break on events %s\n", break_on_events ? "enabled" : "disabled");
  } else if (strcmp(k, "info") == 0) {
    if (con)
      print_info(con);
  } else
    return false;
  return true;
}

void cl_vcd::print_set_help(cl_console_base *con)
{
  static const char *const lines[] = {
    "set hardware vcd[id] add memory address [ [bit_high] bit_low]\n",
    "set hardware vcd[id] del[ete] memory address [ [bit_high] bit_low]\n",
    "set hardware vcd[id] timescale n [ms|us|ns|ps|fs]\n",
    "set hardware vcd[id] starttime n [ms|us|ns|ps|fs]\n",
    "set hardware vcd[id] input \"vcd_file_name\"\n",
    "set hardware vcd[id] output|file \"vcd_file_name\"\n",
    "set hardware vcd[id] mod[ule] module_name\n",
    "set hardware vcd[id] start\n",
    "set hardware vcd[id] pause\n",
    "set hardware vcd[id] [re]start\n",
    "set hardware vcd[id] stop\n",
    "set hardware vcd[id] break\n",
    "set hardware vcd[id] new id\n",
  };
  for (const char *l : lines)
    con->printf("%s", l);
}

void cl_vcd::print_info(cl_console_base *con)
{
  con->printf("%s[%d] value change dump\n", get_name(), number);
  con->printf("  Modul:      %s\n", modul.c_str());
  con->printf("  Started:    %s\n", started ? "YES" : "no");
  con->printf("  Paused:     %s\n", paused ? "YES" : "no");
  if (!(current_application && current_application->is_quiet()))
    con->printf("  File:       %s\n", filename.empty() ? "(none)" : filename.c_str());
  // The same member is read in two ways: 1e-12 in input and 1e12 in output both print as 1 ps.
  const double s = timescale;
  if (mode >= 0) {
    con->printf("  Mode:       input\n");
    con->printf("  Break:      %s\n", break_on_events ? "enabled" : "disabled");
    if (s >= 0.001)
      con->printf("  Time scale: %.0f ms\n", s * 1000);
    else if (s >= 1e-6)
      con->printf("  Time scale: %.0f us\n", s * 1e6);
    else if (s >= 1e-9)
      con->printf("  Time scale: %.0f ns\n", s * 1e9);
    else if (s >= 1e-12)
      con->printf("  Time scale: %.0f ps\n", s * 1e12);
    else
      con->printf("  Time scale: %.0f fs\n", s * 1e15);
  } else
    con->printf("  Mode:       output\n");
  if (mode >= 0)
    ;
  else if (timescale_set)
    con->printf("  Time scale: %ld %s\n", unit_count, unit_name.c_str());
  else if (s == 0)
    con->printf("  Time scale: auto set on start\n");
  else if (s >= 1e15)
    con->printf("  Time scale: %.0f fs\n", s * 1e-15);
  else if (s >= 1e12)
    con->printf("  Time scale: %.0f ps\n", s * 1e-12);
  else if (s >= 1e9)
    con->printf("  Time scale: %.0f ns\n", s * 1e-9);
  else if (s >= 1e6)
    con->printf("  Time scale: %.0f us\n", s * 1e-6);
  else
    con->printf("  Time scale: %.0f ms\n", s * 0.001);
  con->printf("  Start time: %.15f s\n", time_origin);
  // In output this is the time of the last stamp written; in input it is that of the record group
  // due next.
  con->printf("  %s event: %.15f s\n", mode < 0 ? "Last" : "Next", event_time);
  con->printf("  Pause time: ");
  if (pause_limit >= 0)
    con->printf("%.15f s", pause_limit);
  con->printf("\n  Simul time: %.15f s\n", sim_time());
  con->printf("  Variables:\n");
  con->printf("    Address           Symbol\n");
  for (cl_vcd_var *v = vars; v; v = v->next) {
    t_addr a = 0;
    cl_address_space *as = uc ? uc->locate_cell(v->var_cell(), &a) : nullptr;
    con->printf("    %s[", as ? as->get_name() : "?");
    if (as && as->get_addr_format())
      con->printf(as->get_addr_format(), unsigned(a));
    else
      con->printf("0x%x", unsigned(a));
    con->printf("]");
    const int w = v->var_cell()->get_width();
    if (v->bitnr_high == v->bitnr_low)
      con->printf(".%d    ", v->bitnr_low);
    else if (v->bitnr_low != 0 || v->bitnr_high + 1 != w)
      con->printf("[%d:%d] ", v->bitnr_high, v->bitnr_low);
    else
      con->printf("      ");
    // This is the name the item has in the header of a dump.
    con->printf("%s\n", var_name(v).c_str());
  }
}
