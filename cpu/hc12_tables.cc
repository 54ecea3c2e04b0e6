/*
 * Holds the process-wide row and cycle tables and the functions that fill them. The setters pick a
 * table by page and drop a page or code out of range before touching it. Cycle codes of page 0 go
 * to two tables, which differ only at the prefix bytes.
 */
#include "cpu/hc12_tables.h"

dis_row hc12_dis_rows[hc12_rows_per_page];
dis_row hc12_dis_rows18[hc12_rows_per_page];
int32_t hc12_cycles[256];
int32_t hc12_cycles18[256];
// The prefix marks are in place before any code runs; other entries stay 0 until
// hc12_set_cycle_code stores them.
constinit std::array<int32_t, 256> hc12_step_cycles = [] {
  std::array<int32_t, 256> cycles{};
  for (int i = 0; i < 256; i++)
    if (hc12_is_prefix(i))
      cycles[i] = hc12_prefix_mark;
  return cycles;
}();

namespace {

// The table of page 0 or page 0x18; no table for any other page.
template <class T>
T *table_of_page(int page, T *page0, T *page18)
{
  return page == 0 ? page0 : page == 0x18 ? page18 : nullptr;
}

}  // namespace

void hc12_set_default_rows()
{
  for (int i = 0; i < hc12_rows_per_page; i++) {
    hc12_dis_rows[i] = hc12_default_row(i);
    hc12_dis_rows18[i] = hc12_default_row(i);
  }
}

void hc12_set_trap_rows()
{
  for (int i = 0; i < 256; i++) {
    dis_row &row = hc12_dis_rows18[i];
    row.code = uint64_t(i);
    row.branch = ' ';
    row.length = hc12_trap_length;
    row.mnemonic = hc12_trap_texts[i].data();
    hc12_cycles18[i] = hc12_trap_cycle_code;
  }
}

void hc12_set_disassembly_row(int page, int code, const char *mnemonic, char branch, int8_t length)
{
  dis_row *rows = table_of_page(page, hc12_dis_rows, hc12_dis_rows18);
  if (rows == nullptr || code < 0 || code > 255)
    return;
  dis_row &row = rows[code];
  row.code = uint64_t(code);
  row.branch = branch;
  row.length = length;
  row.mnemonic = mnemonic;
  row.is_call = hc12_is_call(mnemonic);
}

void hc12_set_cycle_code(int page, int code, int32_t cycle_code)
{
  int32_t *cycles = table_of_page(page, hc12_cycles, hc12_cycles18);
  if (cycles == nullptr || code < 0 || code > 255)
    return;
  cycles[code] = cycle_code;
  // Writing a prefix byte here would erase its negative mark, and the step could no longer tell it
  // from an ordinary opcode.
  if (page == 0 && !hc12_is_prefix(code))
    hc12_step_cycles[code] = cycle_code;
}
