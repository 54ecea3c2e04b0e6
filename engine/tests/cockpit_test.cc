/*
 * Checks a cockpit without running any firmware: the values it has when built with the key off,
 * and the ownership by which destroying it also destroys its engine and clears
 * current_application.
 */
#include <gtest/gtest.h>


#include "engine/cockpit.h"
#include "framework/app_base.h"

namespace {

TEST(Cockpit, NewCockpitIsKeyedOffWithItsInitialControls)
{
  NativeCockpit c("/srv/root");
  EXPECT_EQ(c.root, std::filesystem::path("/srv/root"));
  EXPECT_EQ(c.engine, nullptr);
  EXPECT_EQ(c.ecu(), nullptr);
  EXPECT_TRUE(c.selected_image.is_null());
  EXPECT_TRUE(c.storage_fixture.empty());
  EXPECT_EQ(c.meter.mode, "normal");
  EXPECT_TRUE(c.plant.run);
  // Compared exactly: the literal is pi as a double, so a value of lower precision would fail.
  EXPECT_EQ(c.plant.stroke_angle, 3.141592653589793);
  EXPECT_EQ(c.plant.combustion_test_cycle, -1);
  EXPECT_FALSE(c.crank_fixture_running);
  EXPECT_FALSE(c.model_da660r);
  EXPECT_EQ(c.gear, 0);
  EXPECT_EQ(c.throttle, 0);
  EXPECT_EQ(c.coolant, 512);
  EXPECT_EQ(c.crank_pitch, 2800);
  EXPECT_TRUE(c.run);
  EXPECT_FALSE(c.rotating);
  EXPECT_FALSE(c.starting);
  EXPECT_FALSE(c.reference_stepping);
  EXPECT_EQ(c.authentication, "Key off");
  EXPECT_EQ(c.sensor_fault, "none");
  EXPECT_EQ(c.start_cycle, 0u);
  EXPECT_EQ(c.start_combustions, 0u);
  EXPECT_NO_THROW(c.apply_sensor_inputs());  // key off: nothing to write
}

// Destroying the cockpit destroys its engine, and with it the application.
TEST(Cockpit, DestroyedWithItsEngine)
{
  {
    // The engine is assigned directly instead of through power(), so no image is needed, and the
    // inner block destroys the cockpit before the global is checked.
    NativeCockpit c("/");
    c.engine = std::make_unique<NativeEngine>();
    EXPECT_EQ(c.ecu(), c.engine.get());
    EXPECT_NE(current_application, nullptr);
  }
  EXPECT_EQ(current_application, nullptr);
}

}  // namespace
