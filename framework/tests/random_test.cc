#include <gtest/gtest.h>

#include "framework/cells.h"

namespace {

// Expected values past the first 4096 draws and after seeding come from an
// independent model of the generator written from its definition.
TEST(RandomWords, DrawsFromTheStartStateThenFromASeed)
{
  cl_dummy_cell dummy(8);
  EXPECT_EQ(dummy.write(0x12), 0x3Au);   // 0xFFFFFFFE - 362436, low byte
  EXPECT_EQ(dummy_word, 0x3Au);
  EXPECT_EQ(dummy.set(0x99), 0xFEu);
  EXPECT_EQ(dummy.read(), 0xFEu);
  for (int n = 2; n < 4096; n++)
    ASSERT_EQ(random_word(), 0xFFFFFFFEu) << n;
  EXPECT_EQ(random_word(), 0x95BF0756u);
  EXPECT_EQ(random_word(), 0x00000001u);
  EXPECT_EQ(random_word(), 0x00000000u);

  seed_random_words(0);   // carry and index keep their values
  EXPECT_EQ(random_word(), 0xFFFEDA87u);
  EXPECT_EQ(random_word(), 0x2BD5E359u);
  EXPECT_EQ(random_word(), 0xDA8A53E0u);
}

}  // namespace
