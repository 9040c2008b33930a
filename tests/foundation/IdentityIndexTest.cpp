#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include <hotstart/foundation/IdentityIndex.h>

namespace hotstart {
namespace {

// Random adds and removes over a small population, so that runs collide and wrap around the
// table and removals shift entries back; the index must agree with a std::unordered_map.
TEST(IdentityIndexTest, AgreesWithAHashMapThroughGrowthAndRemovals) {
  std::vector<int> objects(3000);
  IdentityIndex<const int*, int> index;
  std::unordered_map<const int*, int> expected;
  std::mt19937 rng(5);
  for (int step = 0; step < 200000; ++step) {
    const int* key = &objects[rng() % (step < 100000 ? objects.size() : 40)];
    if (rng() % 2 && !expected.contains(key)) {
      index.Add(key, step);
      expected[key] = step;
    } else {
      EXPECT_EQ(index.Remove(key), expected.erase(key) == 1);
    }
    if (step % 997 == 0) {
      ASSERT_EQ(index.Size(), expected.size());
      for (const int& object : objects) {
        const int* found = index.Find(&object);
        auto it = expected.find(&object);
        ASSERT_EQ(found != nullptr, it != expected.end());
        if (found) {
          ASSERT_EQ(*found, it->second);
        }
      }
    }
  }
}

}  // namespace
}  // namespace hotstart
