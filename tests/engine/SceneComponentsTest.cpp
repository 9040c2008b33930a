/*
 * Builds small object trees and checks how components are found in them and how effects, trails
 * and layout rectangles behave there. One tree with an inactive branch serves both the lookup
 * tests and the particle tests, because the question in each is whether that branch is reached.
 * The trail test moves a single object from frame to frame. The last test goes from JSON to a
 * template and on to a live clone, and checks that field values survive each step.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Effects.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/Physics.h>
#include <hotstart/engine/RectLayout.h>

namespace hotstart {
namespace {

// Turns a lookup result into owner names in the order found, so one comparison covers both content
// and order.
std::vector<std::string> OwnerNames(const std::vector<ParticleEffect*>& effects) {
  std::vector<std::string> names;
  for (const auto* e : effects) names.push_back(e->Owner()->Name());
  return names;
}

class SceneComponentsTest : public ::testing::Test {
 protected:
  // root(a) -> [b -> [c], d(inactive) -> [e]], f ; effects on every object but c
  SceneObject* BuildTree() {
    SceneObject* root = engine.CreateObject("a");
    SceneObject* b = engine.CreateObject("b", root);
    SceneObject* c = engine.CreateObject("c", b);
    SceneObject* d = engine.CreateObject("d", root);
    // Switched off before any effect is added below, so the effects on d and e do not wake and do
    // not start by themselves.
    d->SetActive(false);
    SceneObject* e = engine.CreateObject("e", d);
    SceneObject* f = engine.CreateObject("f", root);
    for (SceneObject* o : {root, b, d, e, f}) o->AddComponent<ParticleEffect>();
    c->AddComponent<CollisionShape>();
    return root;
  }
  Engine engine{std::make_shared<ManualClock>()};
};

TEST_F(SceneComponentsTest, LookUpBelowAnObjectIsDepthFirstPreOrder) {
  SceneObject* root = BuildTree();
  EXPECT_EQ(OwnerNames(root->GetComponentsInChildren<ParticleEffect>(true)),
            (std::vector<std::string>{"a", "b", "d", "e", "f"}));
  // The object e was never switched off itself; it is left out because its parent d is inactive.
  EXPECT_EQ(OwnerNames(root->GetComponentsInChildren<ParticleEffect>(false)),
            (std::vector<std::string>{"a", "b", "f"}));
  std::vector<std::string> nodes;
  for (SceneObject* n : root->SelfAndDescendants(true)) nodes.push_back(n->Name());
  EXPECT_EQ(nodes, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(root->GetComponentInChildren<CollisionShape>(true)->Owner()->Name(), "c");
  EXPECT_TRUE(root->FindChild("d")->GetComponentsInChildren<ParticleEffect>(false).empty())
      << "an inactive object hides itself";

  // No frame runs between the destroy and the lookup, so b must drop out as soon as its
  // destruction is requested.
  engine.Destroy(root->FindChild("b"));
  EXPECT_EQ(OwnerNames(root->GetComponentsInChildren<ParticleEffect>(true)),
            (std::vector<std::string>{"a", "d", "e", "f"}))
      << "objects being destroyed are left out";
}

TEST_F(SceneComponentsTest, ParticleEffectsClearAndReplayWithTheEffectsBelow) {
  SceneObject* root = BuildTree();
  auto* top = root->GetComponent<ParticleEffect>();
  // FindChild follows a path with slashes, and reaches objects in an inactive branch.
  auto* hidden = root->FindChild("d/e")->GetComponent<ParticleEffect>();
  auto* side = root->FindChild("f")->GetComponent<ParticleEffect>();
  EXPECT_TRUE(top->IsPlaying()) << "play on awake";
  EXPECT_FALSE(hidden->IsPlaying()) << "an inactive object has not woken";
  engine.RunFrame();
  engine.RunFrame();
  // One particle for each of the two frames, with the default emission.
  EXPECT_EQ(top->ParticleCount(), 2);

  // The argument says whether the effects below are included. With false only this one stops, and
  // the effect on f plays on.
  top->Stop(false);
  EXPECT_FALSE(top->IsPlaying());
  EXPECT_TRUE(side->IsPlaying());
  top->Clear(true);
  // Clear empties an effect whether it is stopped, as here, or still playing, as on f.
  EXPECT_EQ(top->ParticleCount(), 0);
  EXPECT_EQ(side->ParticleCount(), 0);
  EXPECT_EQ(hidden->ClearCount(), 1) << "inactive effects below are cleared too";
  top->Play(true);
  // The start on awake was the first play and this is the second. The hidden effect never woke, so
  // its count is only 1.
  EXPECT_EQ(top->PlayCount(), 2);
  EXPECT_EQ(hidden->PlayCount(), 1);
  // Being marked as playing and running are separate: the hidden effect accepts Play, but emits
  // nothing in the next frame while its object is inactive.
  EXPECT_TRUE(hidden->IsPlaying());
  engine.RunFrame();
  EXPECT_EQ(top->ParticleCount(), 1);
  EXPECT_EQ(hidden->ParticleCount(), 0) << "an inactive object does not run";
}

TEST_F(SceneComponentsTest, TrailsFollowTheirObjectAndClear) {
  SceneObject* object = engine.CreateObject("o");
  auto* trail = object->AddComponent<Trail>();
  // The object moves before each frame and the trail records one point per frame, so two frames
  // give exactly these two positions in order.
  for (float x : {1.0f, 2.0f}) {
    object->localPosition = {x, 0, 0};
    engine.RunFrame();
  }
  EXPECT_EQ(trail->Points(), (std::vector<Vector3>{{1, 0, 0}, {2, 0, 0}}));
  trail->Clear();
  EXPECT_TRUE(trail->Points().empty());
  EXPECT_EQ(trail->ClearCount(), 1);
}

TEST_F(SceneComponentsTest, TemplatesCarryTheStandInComponents) {
  // Templates name their components by these strings, so each type must be known to the registry.
  for (const char* type : {"RectLayout", "ParticleEffect", "Trail", "PhysicsBody", "CollisionShape"})
    EXPECT_TRUE(ComponentRegistry::Instance().Has(type)) << type;

  auto built = ObjectData::BuildTemplate(nlohmann::json::parse(R"({"name": "Panel", "components": [
      {"type": "RectLayout", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 1],
                                        "sizeDelta": [-20, 40], "anchoredPosition3D": [5, 6, 7]}},
      {"type": "ParticleEffect", "fields": {"playOnAwake": false, "emitPerFrame": 3}}]})"));
  ASSERT_TRUE(built) << built.Error();
  auto* rect = built.Value()->GetComponent<RectLayout>();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->anchorMax, (Vector2{1, 1}));
  EXPECT_EQ(rect->pivot, (Vector2{0, 1}));
  EXPECT_EQ(rect->sizeDelta, (Vector2{-20, 40}));
  EXPECT_EQ(rect->anchoredPosition3D, (Vector3{5, 6, 7}));

  // The template is the source and the clone is the object living in the engine; frames are run on
  // the clone.
  SceneObject* clone = engine.Instantiate(*built.Value());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetComponent<RectLayout>()->anchoredPosition3D, (Vector3{5, 6, 7}));
  auto* effect = clone->GetComponent<ParticleEffect>();
  // The stored playOnAwake of false came along, so nothing plays before the explicit call.
  EXPECT_FALSE(effect->IsPlaying());
  effect->Play();
  engine.RunFrame();
  // One frame at the stored emitPerFrame of 3, not the default of 1.
  EXPECT_EQ(effect->ParticleCount(), 3);

  // The pivot takes two numbers and gets three. One unreadable field refuses the whole template,
  // and the message names both the component type and the object.
  auto bad = ObjectData::BuildTemplate(nlohmann::json::parse(
      R"({"name": "Panel", "components": [{"type": "RectLayout", "fields": {"pivot": [0, 1, 2]}}]})"));
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.Error().find("cannot read the fields of 'RectLayout' on 'Panel'"), std::string::npos) << bad.Error();
}

}  // namespace
}  // namespace hotstart
