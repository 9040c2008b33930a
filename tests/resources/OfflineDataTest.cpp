/*
 * Checks the recording that lets a reused object be put back into its prepared state. A JSON tree
 * is built, recorded with BindData and stored as a template; clones of it are then changed and
 * restored with ResetProp. The recording consists of parallel arrays with one value per node in
 * depth-first order, so one index, such as 2 for Weapon, means the same node throughout. The same
 * tree serves the plain, effect and UI variants, and the closing test damages the arrays to see
 * that loading refuses them.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/RectLayout.h>
#include <hotstart/resources/EffectOfflineData.h>
#include <hotstart/resources/UIOfflineData.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

// Enemy (recording) -> [Body (physics), Weapon (inactive) -> [Tip], Fx (effect, trail)]
nlohmann::json EnemyTemplate(const char* recording) {
  // `recording` names the component type put on the root. The nodes come out depth first as Enemy
  // 0, Body 1, Weapon 2, Tip 3, Fx 4, Sparks 5, and the tests below rely on these indices.
  auto tree = nlohmann::json::parse(R"({"name": "Enemy", "position": [1, 2, 3], "children": [
      {"name": "Body", "scale": [2, 2, 2], "components": [{"type": "PhysicsBody"}, {"type": "CollisionShape"}]},
      {"name": "Weapon", "active": false, "rotation": [0, 0, 0.70710678, 0.70710678],
       "children": [{"name": "Tip", "position": [0, 5, 0]}]},
      {"name": "Fx", "components": [{"type": "ParticleEffect"}, {"type": "Trail"}],
       "children": [{"name": "Sparks", "components": [{"type": "ParticleEffect"}]}]}]})");
  // The nested braces give an array with one object in it, so the recording is the root's
  // component 0.
  tree["components"] = {{{"type", recording}}};
  return tree;
}

// What preparing a template does: record, then store the tree with its recording.
std::shared_ptr<SceneObject> Prepare(const nlohmann::json& tree) {
  // The root must carry a recording component. The lookup by the base type also finds the effect
  // and UI variants, so this serves all three. Building again from the saved form gives a tree
  // whose recording refers to its own nodes.
  auto built = ObjectData::BuildTemplate(tree);
  EXPECT_TRUE(built) << built.Error();
  // EXPECT_TRUE does not leave the function, so the failure must be caught here before the value
  // is used.
  if (!built) return nullptr;
  built.Value()->GetComponent<OfflineData>()->BindData();
  auto stored = ObjectData::BuildTemplate(ObjectData::Save(*built.Value()));
  EXPECT_TRUE(stored) << stored.Error();
  return stored ? stored.Value() : nullptr;
}

std::vector<std::string> Names(const std::vector<Handle<SceneObject>>& points) {
  std::vector<std::string> names;
  for (const auto& p : points) names.push_back(p ? p->Name() : "<absent>");
  return names;
}

// Moves, turns, scales and flips the active flag of every node of `root`.
void Disturb(SceneObject& root) {
  // The argument makes the walk include inactive nodes, so that Weapon and the Tip below it are
  // changed as well.
  for (SceneObject* node : root.SelfAndDescendants(true)) {
    node->localPosition = node->localPosition + Vector3{7, 7, 7};
    node->localRotation = Quaternion::AngleAxis(33, {1, 1, 0});
    node->localScale = {9, 9, 9};
    // Flipping makes each flag differ from the recorded one; a fixed value would leave some nodes
    // as they were.
    node->SetActive(!node->ActiveSelf());
  }
}

class OfflineDataTest : public ::testing::Test {
 protected:
  Engine engine{std::make_shared<ManualClock>()};
};

TEST_F(OfflineDataTest, RecordingCoversEveryNodeInactiveOnesIncluded) {
  auto tpl = Prepare(EnemyTemplate("OfflineData"));
  ASSERT_TRUE(tpl);
  const auto* data = tpl->GetComponent<OfflineData>();
  EXPECT_EQ(Names(data->m_AllPoint), (std::vector<std::string>{"Enemy", "Body", "Weapon", "Tip", "Fx", "Sparks"}));
  EXPECT_EQ(data->m_AllPoint[3].Get(), tpl->FindChild("Weapon/Tip")) << "points refer to the stored tree's own nodes";
  // Enemy has 3 direct children (Body, Weapon, Fx), Weapon has Tip and Fx has Sparks; the leaves
  // have 0.
  EXPECT_EQ(data->m_AllPointChildCount, (std::vector<int>{3, 0, 1, 0, 1, 0}));
  // Each node's own flag is recorded: Tip is true although its parent Weapon is inactive.
  EXPECT_EQ(data->m_AllPointActive, (std::vector<bool>{true, true, false, true, true, true}));
  EXPECT_EQ(data->m_Pos[0], (Vector3{1, 2, 3}));
  EXPECT_EQ(data->m_Scale[1], (Vector3{2, 2, 2}));
  EXPECT_EQ(data->m_Rot[2], tpl->FindChild("Weapon")->localRotation);
  EXPECT_EQ(data->m_Rigidbody.Get(), tpl->FindChild("Body")->GetComponent<PhysicsBody>());
  EXPECT_EQ(data->m_Collider.Get(), tpl->FindChild("Body")->GetComponent<CollisionShape>());
}

TEST_F(OfflineDataTest, ResetPropRestoresEveryPointTheLastIncluded) {
  for (const char* recording : {"OfflineData", "EffectOfflineData", "UIOfflineData"}) {
    SCOPED_TRACE(recording);
    auto tpl = Prepare(EnemyTemplate(recording));
    ASSERT_TRUE(tpl);
    SceneObject* clone = engine.Instantiate(*tpl);
    ASSERT_NE(clone, nullptr);
    const nlohmann::json before = ObjectData::Save(*clone);

    Disturb(*clone);
    // Guards the test itself: if Disturb changed nothing, the comparison after the reset would
    // prove nothing.
    ASSERT_NE(ObjectData::Save(*clone), before);
    clone->GetComponent<OfflineData>()->ResetProp();
    nlohmann::json after = ObjectData::Save(*clone);
    // Compare the nodes only: the effects' and layouts' own state is checked elsewhere.
    auto strip = [](nlohmann::json tree) {
      // Held in a std::function so that the lambda can call itself. On a node without children,
      // n["children"] adds a null, which the loop passes over; both trees are treated alike, so
      // the comparison still holds.
      std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& n) {
        n.erase("components");
        for (auto& c : n["children"]) walk(c);
      };
      walk(tree);
      return tree;
    };
    EXPECT_EQ(strip(after), strip(before));
  }
}

TEST_F(OfflineDataTest, ExtraChildrenAreDestroyedAtTheFrameEndAndMissingOnesStayMissing) {
  auto tpl = Prepare(EnemyTemplate("OfflineData"));
  SceneObject* clone = engine.Instantiate(*tpl);
  SceneObject* weapon = clone->FindChild("Weapon");
  Handle<SceneObject> extra1(engine.CreateObject("extra1", weapon));
  Handle<SceneObject> extra2(engine.CreateObject("extra2", weapon));
  // Sparks must be gone before the reset, so a frame runs in between; the reset then meets a node
  // with fewer children than recorded.
  engine.Destroy(clone->FindChild("Fx/Sparks"));
  engine.RunFrame();

  clone->GetComponent<OfflineData>()->ResetProp();
  EXPECT_TRUE(extra1) << "destruction waits for the frame's end";
  // Tip and the two extras are all still attached: one child was recorded, so two are waiting to
  // be destroyed.
  EXPECT_EQ(weapon->ChildCount(), 3);
  engine.RunFrame();
  EXPECT_FALSE(extra1);
  EXPECT_FALSE(extra2);
  EXPECT_EQ(weapon->ChildCount(), 1);
  // The child that stays must be the recorded one, not one of the extras.
  EXPECT_EQ(weapon->Child(0)->Name(), "Tip");
  EXPECT_EQ(clone->FindChild("Fx")->ChildCount(), 0) << "a missing child is not made again";
}

TEST_F(OfflineDataTest, EffectVariantRestartsParticlesFromEmptyAndEmptiesTrails) {
  auto tpl = Prepare(EnemyTemplate("EffectOfflineData"));
  const auto* recorded = tpl->GetComponent<EffectOfflineData>();
  EXPECT_EQ(recorded->m_Particle.size(), 2u);
  EXPECT_EQ(recorded->m_TrailRe.size(), 1u);

  SceneObject* clone = engine.Instantiate(*tpl);
  auto* fx = clone->FindChild("Fx")->GetComponent<ParticleEffect>();
  auto* sparks = clone->FindChild("Fx/Sparks")->GetComponent<ParticleEffect>();
  auto* trail = clone->FindChild("Fx")->GetComponent<Trail>();
  // A few frames give the effect particles and the trail points, so that the reset has something
  // to empty.
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  // Stopped on purpose, so that finding it playing afterwards shows that the reset started it.
  fx->Stop(true);
  ASSERT_GT(fx->ParticleCount(), 0);
  ASSERT_FALSE(trail->Points().empty());
  const int fxPlays = fx->PlayCount();
  const int sparksPlays = sparks->PlayCount();

  clone->GetComponent<OfflineData>()->ResetProp();
  EXPECT_TRUE(fx->IsPlaying());
  EXPECT_TRUE(sparks->IsPlaying());
  EXPECT_EQ(fx->ParticleCount(), 0);
  EXPECT_EQ(sparks->ParticleCount(), 0);
  EXPECT_EQ(fx->PlayCount(), fxPlays + 1);
  // Playing an effect also plays those below it. Fx is played once; Sparks is played with Fx and
  // once more in its own turn, hence 2.
  EXPECT_EQ(sparks->PlayCount(), sparksPlays + 2) << "its own replay and the one with the effect above it";
  EXPECT_TRUE(trail->Points().empty());
  EXPECT_EQ(trail->ClearCount(), 1);
}

TEST_F(OfflineDataTest, UiVariantMakesLayoutNodesAndRestoresTheLayout) {
  auto tree = EnemyTemplate("UIOfflineData");
  // Child 0 is Body, which is point 1 of the recording. It is the one node that brings its own
  // layout.
  tree["children"][0]["components"].push_back(
      {{"type", "RectLayout"}, {"fields", {{"pivot", {0, 1}}, {"anchorMax", {1, 1}}}}});
  auto tpl = Prepare(tree);
  const auto* recorded = tpl->GetComponent<UIOfflineData>();
  EXPECT_EQ(recorded->m_AllPoint.size(), 6u);
  // Recording adds a layout where a node has none and must not add a second one to Body.
  for (SceneObject* node : tpl->SelfAndDescendants(true)) {
    EXPECT_EQ(node->GetComponents<RectLayout>().size(), 1u) << node->Name();
  }
  EXPECT_FALSE(recorded->m_Rigidbody) << "no physics in the UI recording";
  EXPECT_FALSE(recorded->m_Collider);
  EXPECT_EQ(recorded->m_Pivot[1], (Vector2{0, 1})) << "an existing layout is recorded as it is";
  EXPECT_EQ(recorded->m_Particle.size(), 2u);

  SceneObject* clone = engine.Instantiate(*tpl);
  std::vector<RectLayout*> layouts;
  // Collected in the same depth-first order as the recording, so layouts[i] belongs to point i.
  for (SceneObject* node : clone->SelfAndDescendants(true)) layouts.push_back(node->GetComponent<RectLayout>());
  for (RectLayout* l : layouts) {
    l->anchorMin = {0.1f, 0.2f};
    l->anchorMax = {0.3f, 0.4f};
    l->pivot = {0.9f, 0.9f};
    l->sizeDelta = {1, 2};
    l->anchoredPosition3D = {3, 4, 5};
  }
  auto* sparks = clone->FindChild("Fx/Sparks")->GetComponent<ParticleEffect>();
  engine.RunFrame();
  // Destroys the layout component, not the node. After the next frame layouts[2] points to a dead
  // component and must not be used.
  engine.Destroy(layouts[2]);  // Weapon is a layout node no more: skipped
  engine.RunFrame();
  // If the reset did not skip this point, it would overwrite the 5s.
  clone->FindChild("Weapon")->localScale = {5, 5, 5};

  clone->GetComponent<OfflineData>()->ResetProp();
  EXPECT_EQ(layouts[1]->pivot, (Vector2{0, 1}));
  EXPECT_EQ(layouts[1]->anchorMax, (Vector2{1, 1}));
  const std::size_t last = layouts.size() - 1;
  // The last point is Sparks, which had no layout before recording, so these are the values of a
  // newly made one: centred anchors and a size of 100 by 100.
  EXPECT_EQ(layouts[last]->anchorMin, (Vector2{0.5f, 0.5f}));
  EXPECT_EQ(layouts[last]->sizeDelta, (Vector2{100, 100}));
  EXPECT_EQ(layouts[last]->anchoredPosition3D, (Vector3{0, 0, 0}));
  EXPECT_EQ(clone->FindChild("Weapon")->localScale, (Vector3{5, 5, 5})) << "a point that is no layout node is skipped";
  EXPECT_EQ(sparks->ParticleCount(), 0);
  EXPECT_TRUE(sparks->IsPlaying());
}

TEST_F(OfflineDataTest, DamagedRecordingIsRefusedNamingTheTemplate) {
  auto tpl = Prepare(EnemyTemplate("UIOfflineData"));
  const nlohmann::json good = ObjectData::Save(*tpl);
  struct Case {
    const char* field;
    int extra;  // values added (> 0) or removed (< 0)
    const char* reason;
  };
  // The arrays are measured against the number of points. Taking one value from m_Pos gives 5 for
  // 6 points; taking one from m_AllPoint lowers the point count itself to 5, so the message names
  // m_AllPointChildCount with its 6 values.
  const Case cases[] = {
      {"m_Pos", -1, "m_Pos holds 5 values for 6 points"},
      {"m_Rot", 1, "m_Rot holds 7 values for 6 points"},
      {"m_AllPointActive", -6, "m_AllPointActive holds 0 values for 6 points"},
      {"m_AllPoint", -1, "m_AllPointChildCount holds 6 values for 5 points"},
      {"m_SizeDelta", -2, "m_SizeDelta holds 4 values for 6 points"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the damage does not add up.
    nlohmann::json damaged = good;
    auto& array = damaged["components"][0]["fields"][c.field];
    // Only one of the two loops runs, depending on the sign: -6 removes six values and leaves the
    // array empty, 1 repeats the last value.
    for (int i = 0; i < c.extra; ++i) array.push_back(array.back());
    for (int i = 0; i > c.extra; --i) array.erase(array.size() - 1);

    AssetBundleWriter writer;
    // The writer accepts the damaged tree; the refusal has to come when the template is loaded.
    ASSERT_TRUE(writer.AddTemplate("Enemy.prefab", damaged));
    auto bundle = AssetBundle::LoadFromMemory(writer.Finish(), "enemies");
    test::LogCapture log;
    // The load gives an empty handle, and the log line carries the path to the cause: template,
    // bundle, component type, node and then the array that does not fit.
    EXPECT_FALSE(bundle->LoadAsset<SceneObject>("Enemy")) << c.field;
    EXPECT_TRUE(
        log.ContainsSubstring("cannot load template 'Enemy.prefab' from bundle 'enemies': cannot read the "
                              "fields of 'UIOfflineData' on 'Enemy': damaged recording: " +
                              std::string(c.reason)))
        << (log.Lines().empty() ? "" : log.Lines().back().text);
  }
}

}  // namespace
}  // namespace hotstart
