/*
 * Checks the JSON lists of cockpit models and sensor-fault presets, comparing both their contents
 * and their order.
 */
#include <gtest/gtest.h>

#include "vehicle/cockpit_lists.h"

using nlohmann::json;

namespace {

TEST(CockpitLists, ModelsFollowTheSelectedImage)
{
  const json both = {"da660x", "da660r"};
  EXPECT_EQ(cockpit_models(nullptr), both);
  EXPECT_EQ(cockpit_models({{"id", "da660-2004-2006-companion"}}), both);
  EXPECT_EQ(cockpit_models({{"id", "da660-5vk-1x-2008"}}), both);
  EXPECT_EQ(cockpit_models({{"id", "da660-2c1-10"}}), json({"da660r"}));
  // Ids are compared exactly: with a trailing space this one no longer matches, so the list
  // shrinks to the da660r alone.
  EXPECT_EQ(cockpit_models({{"id", "da660-5vk-1x-2008 "}}), json({"da660r"}));
}

TEST(CockpitLists, PresetsInTheirOrderWithLabels)
{
  const json list = sensor_fault_list();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0], json({{"id", "none"}, {"label", "Healthy sensors"}}));
  EXPECT_EQ(list[5], json({{"id", "combined"}, {"label", "Coolant + throttle faults"}}));
  EXPECT_EQ(list[3].at("label"), "Intake pressure circuit low");
}

}  // namespace
