/*
 * Copies the constant row arrays into lookup maps at program start, after compile-time checks of
 * their size and order.
 */
#include "vehicle/tables.h"

#include <iterator>


namespace {

// Equal neighbours fail too, which rules out duplicate keys; emplace would otherwise keep the
// first row and silently drop the second.
template <typename Row, std::size_t N, typename Key>
constexpr bool strictly_ascending(const Row (&rows)[N], Key Row::*key)
{
  for (std::size_t i = 1; i < N; ++i)
    if (!(rows[i - 1].*key < rows[i].*key))
      return false;
  return true;
}

static_assert(std::size(fault_name_rows) == 24);
static_assert(std::size(diagnostic_item_rows) == 22);
static_assert(strictly_ascending(fault_name_rows, &FaultNameRow::code));
static_assert(strictly_ascending(diagnostic_item_rows, &DiagnosticItemRow::item));

std::map<std::int32_t, std::string> build_fault_names()
{
  std::map<std::int32_t, std::string> table;
  for (const auto& row : fault_name_rows)
    table.emplace(row.code, std::string(row.name));
  return table;
}

std::map<std::int32_t, DiagnosticItem> build_diagnostic_items()
{
  std::map<std::int32_t, DiagnosticItem> table;
  for (const auto& row : diagnostic_item_rows)
    table.emplace(row.item, DiagnosticItem{std::string(row.name), std::string(row.kind)});
  return table;
}

}  // namespace

// Filled during static initialisation, so initialisers of globals in other source files must not
// rely on these maps.
const std::map<std::int32_t, std::string> fault_name_table = build_fault_names();
const std::map<std::int32_t, DiagnosticItem> diagnostic_item_table = build_diagnostic_items();
