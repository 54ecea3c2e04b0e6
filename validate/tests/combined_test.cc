// The workshop scenario's pieces on the registered firmware: the walk to an
// item ends after one lap when the item is not on the menu.
#include <gtest/gtest.h>

#include "engine/tests/registry_cockpit.h"
#include "validate/combined.h"

namespace {

using namespace cockpit_test;

void enter_diagnostics(NativeCockpit& cockpit)
{
  cockpit.set_diagnostic_mode(true);
  for (int i = 0; i < 240 && cockpit.meter.mode != "diagnostic"; i++)
    cockpit.step();
  ASSERT_EQ(cockpit.meter.mode, "diagnostic");
  ASSERT_EQ(cockpit.meter.diagnostic_id, 1);
}

TEST(DiagnosticWalk, AnItemOffTheMenuEndsAfterOneLapAndOneOnItIsReached)
{
  NativeCockpit cockpit(build_root());
  cockpit.select_image(registry_entry("da660-2c1-10"));
  enter_diagnostics(cockpit);
  const std::size_t lap = diagnostic_menu_order(cockpit.engine->entry_variant).size();
  EXPECT_EQ(error_of([&] { walk_to_diagnostic_item(cockpit, 31, lap); }), "Firmware condition not reached");
  // One whole lap: back on the first item.
  EXPECT_EQ(cockpit.meter.diagnostic_id, 1);
  walk_to_diagnostic_item(cockpit, 30, lap);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 30);
  // Already there: no step.
  walk_to_diagnostic_item(cockpit, 30, 0);
  EXPECT_EQ(cockpit.meter.diagnostic_id, 30);
}

}  // namespace
