/*
 * Checks how scene objects turn local position, rotation and scale into world placement, from bare
 * quaternion arithmetic up to parent chains, reparenting, copying and the JSON form. Expected
 * values are worked out by hand and compared through two helpers, one for vectors and one for
 * rotations. The fixture gives each of its tests a fresh Engine, so the objects made in one test
 * are not seen by the next.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <hotstart/engine/Engine.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/Quaternion.h>

namespace hotstart {
namespace {

constexpr float kTolerance = 1e-4f;

// Compares one component at a time with EXPECT, so a failure reports each axis that is off and the
// test goes on.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

// The same rotation (q and -q rotate alike): compared by what they do to two axes.
void ExpectSameRotation(Quaternion actual, Quaternion expected, const std::string& what) {
  // Two axes are enough: a rotation carries z to the cross product of the turned x and y, so z
  // cannot differ if these agree.
  ExpectNear(actual * Vector3{1, 0, 0}, expected * Vector3{1, 0, 0}, what + " (x axis)");
  ExpectNear(actual * Vector3{0, 1, 0}, expected * Vector3{0, 1, 0}, what + " (y axis)");
}

TEST(Quaternion, RotatesComposesAndInverts) {
  const Quaternion z90 = Quaternion::AngleAxis(90, {0, 0, 1});
  const Quaternion x90 = Quaternion::AngleAxis(90, {2, 0, 0});  // the axis need not be unit length
  ExpectNear(z90 * Vector3{1, 0, 0}, {0, 1, 0}, "z90 turns x into y");
  // The right factor acts first: z90 takes x to y, then x90 takes y to z. The opposite order would
  // leave the result at y.
  ExpectNear((x90 * z90) * Vector3{1, 0, 0}, {0, 0, 1}, "z90 first, then x90");
  ExpectNear(x90 * (z90 * Vector3{1, 2, 3}), (x90 * z90) * Vector3{1, 2, 3}, "composition");
  ExpectNear(Inverse(z90) * (z90 * Vector3{4, 5, 6}), {4, 5, 6}, "inverse");
  // A zero axis has no direction to normalise, so the result is the identity rather than NaN
  // components.
  EXPECT_EQ(Quaternion::AngleAxis(30, {0, 0, 0}), Quaternion::Identity());
}

class PlacementTest : public ::testing::Test {
 protected:
  Engine engine{std::make_shared<ManualClock>()};
};

TEST_F(PlacementTest, WorldPlacementComposesThroughRotatedAndScaledParents) {
  SceneObject* root = engine.CreateObject("root");
  root->localPosition = {10, 0, 0};
  root->localRotation = Quaternion::AngleAxis(90, {0, 0, 1});
  root->localScale = {2, 2, 2};
  SceneObject* mid = engine.CreateObject("mid", root);
  mid->localPosition = {1, 0, 0};  // root's x axis points along world y, scaled 2
  mid->localRotation = Quaternion::AngleAxis(90, {0, 0, 1});
  mid->localScale = {1, 3, 1};
  SceneObject* leaf = engine.CreateObject("leaf", mid);
  leaf->localPosition = {0, 1, 0};  // mid's y axis: scaled 3, then turned twice to world -y, scaled 2

  ExpectNear(mid->Position(), {10, 2, 0}, "mid");
  // From the leaf up: (0,1,0) scaled by mid is (0,3,0), turned is (-3,0,0), plus mid's position is
  // (-2,0,0). Root doubles that to (-4,0,0), turns it to (0,-4,0) and adds 10 to x.
  ExpectNear(leaf->Position(), {10, -4, 0}, "leaf");
  ExpectSameRotation(leaf->Rotation(), Quaternion::AngleAxis(180, {0, 0, 1}), "leaf rotation");
  ExpectNear(leaf->LossyScale(), {2, 6, 2}, "leaf scale");
  ExpectNear(mid->InverseTransformPoint(mid->TransformPoint({3, -1, 2})), {3, -1, 2}, "round trip");

  // The setters take world values, so the local ones must be solved back through both parents,
  // whose turns add up to 180 degrees about z.
  leaf->SetPosition({0, 0, 0});
  ExpectNear(leaf->Position(), {0, 0, 0}, "SetPosition");
  leaf->SetRotation(Quaternion::AngleAxis(45, {0, 1, 0}));
  ExpectSameRotation(leaf->Rotation(), Quaternion::AngleAxis(45, {0, 1, 0}), "SetRotation");
}

TEST_F(PlacementTest, ReparentingKeepsLocalOrWorldPlacement) {
  SceneObject* parent = engine.CreateObject("parent");
  parent->localPosition = {5, 5, 0};
  parent->localRotation = Quaternion::AngleAxis(90, {0, 0, 1});
  parent->localScale = {2, 2, 2};
  const Quaternion childTurn = Quaternion::AngleAxis(30, {1, 0, 0});

  struct Case {
    bool keepWorld;
    Vector3 world;  // child's world position afterwards
    Vector3 local;  // and its local one
    Quaternion worldRot;
    Vector3 scale;  // local scale afterwards
  };
  // World kept: (1,2,3) less the parent's position is (-4,-3,3), turned back is (-3,4,3), halved
  // is (-1.5,2,1.5). Local kept: (1,2,3) doubled is (2,4,6), turned is (-4,2,6), plus (5,5,0) is
  // (1,7,6).
  const Case cases[] = {
      {true, {1, 2, 3}, {-1.5f, 2, 1.5f}, childTurn, {2, 1, 1.5f}},
      {false, {1, 7, 6}, {1, 2, 3}, Quaternion::AngleAxis(90, {0, 0, 1}) * childTurn, {4, 2, 3}},
  };
  for (const Case& c : cases) {
    const std::string what = c.keepWorld ? "world kept" : "local kept";
    // Each case starts from a new child at the root, where its local and world placement are
    // equal.
    SceneObject* child = engine.CreateObject("child");
    child->localPosition = {1, 2, 3};
    child->localRotation = childTurn;
    child->localScale = {4, 2, 3};
    child->SetParent(parent, c.keepWorld);
    EXPECT_EQ(child->Parent(), parent);
    ExpectNear(child->Position(), c.world, what + ": world position");
    ExpectNear(child->localPosition, c.local, what + ": local position");
    ExpectSameRotation(child->Rotation(), c.worldRot, what + ": world rotation");
    ExpectNear(child->localScale, c.scale, what + ": local scale");

    // And back to the root: world placement restored exactly (the parent scales evenly).
    child->SetParent(nullptr, true);
    ExpectNear(child->Position(), c.world, what + ": back at the root");
    ExpectSameRotation(child->Rotation(), c.worldRot, what + ": rotation back at the root");
  }
}

TEST_F(PlacementTest, CopiesKeepRotationAndInstantiateInWorldSpaceKeepsWorldRotation) {
  SceneObject* parent = engine.CreateObject("parent");
  parent->localRotation = Quaternion::AngleAxis(90, {0, 1, 0});
  SceneObject* original = engine.CreateObject("original", parent);
  original->localPosition = {1, 0, 0};
  original->localRotation = Quaternion::AngleAxis(45, {0, 0, 1});

  // Without the world flag the copy takes over the original's local values, although it no longer
  // has the parent that turned them.
  SceneObject* local = engine.Instantiate(*original);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->localRotation, original->localRotation);
  // With the flag set and no parent, the world placement must move into the copy's own local
  // fields: position (0,0,-1), and the parent's turn combined with the original's.
  SceneObject* world = engine.Instantiate(*original, nullptr, true);
  ASSERT_NE(world, nullptr);
  ExpectSameRotation(world->Rotation(), original->Rotation(), "world rotation");
  ExpectNear(world->Position(), original->Position(), "world position");
}

TEST_F(PlacementTest, DataFormCarriesRotationAndRefusesBadPlacement) {
  auto built = ObjectData::BuildTemplate(
      nlohmann::json::parse(R"({"name": "t", "rotation": [0, 0, 0.70710678, 0.70710678], "scale": [1, 2, 3]})"));
  ASSERT_TRUE(built) << built.Error();
  // The four numbers are in x, y, z, w order, so this one is 90 degrees about z and takes x to y.
  ExpectNear(built.Value()->localRotation * Vector3{1, 0, 0}, {0, 1, 0}, "loaded rotation");
  const nlohmann::json saved = ObjectData::Save(*built.Value());
  EXPECT_EQ(saved["rotation"].size(), 4u);
  auto again = ObjectData::BuildTemplate(saved);
  ASSERT_TRUE(again) << again.Error();
  EXPECT_EQ(again.Value()->localRotation, built.Value()->localRotation);

  struct Case {
    const char* data;
    const char* reason;
  };
  // The second case has the right count but holds a string, so both the length and the type of
  // each entry matter.
  const Case cases[] = {
      {R"({"name": "t", "rotation": [0, 0, 1]})", "rotation of 't' is not four numbers"},
      {R"({"name": "t", "rotation": [0, 0, "1", 0]})", "rotation of 't' is not four numbers"},
      {R"({"name": "t", "position": [0, 0]})", "placement of 't' is not three numbers"},
  };
  for (const Case& c : cases) {
    auto bad = ObjectData::BuildTemplate(nlohmann::json::parse(c.data));
    EXPECT_FALSE(bad) << c.data;
    EXPECT_NE(bad.Error().find(c.reason), std::string::npos) << bad.Error();
  }
}

}  // namespace
}  // namespace hotstart
