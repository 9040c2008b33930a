/*
 * Drives the engine frame by frame on a manual clock and checks object lifetime, component steps,
 * scene loading, copying, templates and time. Recorder components write their steps to a shared
 * journal, whose order the tests compare. Destruction and quitting are requested first and applied
 * by a later RunFrame, so several tests check the state on both sides of that call.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include "support/LogCapture.h"
#include "support/TestComponents.h"

namespace hotstart {
namespace {

using test::Journal;
using test::Recorder;

class EngineTest : public ::testing::Test {
 protected:
  // The journal outlives a single test, so entries left by an earlier one would break the exact
  // comparisons.
  void SetUp() override { Journal().clear(); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{clock};
};

TEST_F(EngineTest, DestroyDuringAWalkOverChildrenTakesEffectAtTheFrameEnd) {
  SceneObject* parent = engine.CreateObject("parent");
  for (int i = 0; i < 4; ++i) engine.CreateObject("c" + std::to_string(i), parent);
  Handle<SceneObject> first(parent->Child(0));

  std::vector<std::string> seen;
  // Destroy leaves the child list alone until the frame ends, so ChildCount stays 4 and the
  // indices hold. Were children removed at once, the walk would see only c0 and c2.
  for (int i = 0; i < parent->ChildCount(); ++i) {
    seen.push_back(parent->Child(i)->Name());
    engine.Destroy(parent->Child(i));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c0", "c1", "c2", "c3"}));
  EXPECT_TRUE(first);  // still alive until the frame ends
  const int id = first->InstanceId();
  EXPECT_GT(id, 0);

  engine.RunFrame();
  EXPECT_FALSE(first);
  EXPECT_EQ(parent->ChildCount(), 0);
}

TEST_F(EngineTest, StepsRunInOrderAndAwakeWaitsForActivation) {
  SceneObject* object = engine.CreateObject("a");
  // Deactivated before the component is added, since adding it to an active object would run Awake
  // right away.
  object->SetActive(false);
  auto* recorder = object->AddComponent<Recorder>();
  EXPECT_TRUE(Journal().empty()) << "no Awake on an inactive object";

  object->SetActive(true);
  engine.RunFrame();
  engine.RunFrame();
  EXPECT_EQ(recorder->updates, 2);
  // Start appears once although two frames ran: it comes before the first Update and is not
  // repeated.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start"}));

  recorder->SetEnabled(false);
  engine.RunFrame();
  EXPECT_EQ(recorder->updates, 2) << "no Update while disabled";

  // Enabled again so that the missing update below can only be due to the destruction.
  recorder->SetEnabled(true);
  auto keepMemory = recorder->shared_from_this();  // read the counter after destruction
  Handle<Recorder> handle(recorder);
  engine.Destroy(object);
  engine.RunFrame();
  EXPECT_EQ(recorder->updates, 2) << "no Update once destroy was requested";
  // The handle is empty although keepMemory still holds the object, so handles report destruction
  // rather than freed memory.
  EXPECT_FALSE(handle);
  EXPECT_EQ(Journal().back(), "a.OnDestroy");
}

TEST_F(EngineTest, SceneLoadBuildsTheWholeTreeBeforeAwakeAndAwakesInHierarchyOrder) {
  SceneObject* kept = engine.CreateObject("kept");
  kept->KeepAcrossSceneLoads();
  SceneObject* dropped = engine.CreateObject("dropped");
  Handle<SceneObject> droppedHandle(dropped);

  std::vector<int> childCountsAtAwake;
  // The reference {"object": 0} stands for the first object of the scene, Canvas, as the check on
  // target below shows.
  const nlohmann::json scene = nlohmann::json::parse(R"([
    {"name": "Canvas", "components": [{"type": "Recorder"}], "children": [
      {"name": "WndRoot", "components": [{"type": "Recorder", "fields": {"target": {"object": 0}}}]},
      {"name": "Hidden", "active": false, "components": [{"type": "Recorder"}]}]},
    {"name": "VerInfo", "components": [{"type": "Recorder"}]}])");
  ASSERT_TRUE(engine.LoadScene(scene));

  // Loading a scene ends the old objects within the call; no frame has to run first.
  EXPECT_FALSE(droppedHandle);
  EXPECT_NE(engine.Find("kept"), nullptr);
  // Each object gets Awake and OnEnable before the next one, parents before children. Hidden is
  // missing because it is inactive, and no Start is listed because no frame has run yet.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Canvas.Awake", "Canvas.OnEnable", "WndRoot.Awake", "WndRoot.OnEnable",
                                                 "VerInfo.Awake", "VerInfo.OnEnable"}));
  SceneObject* wndRoot = engine.Find("/Canvas/WndRoot");
  ASSERT_NE(wndRoot, nullptr);
  EXPECT_EQ(wndRoot->GetComponent<Recorder>()->target.Get(), engine.Find("Canvas"));
  EXPECT_EQ(engine.Find("Canvas/Hidden"), nullptr) << "Find sees only active objects";
  EXPECT_NE(engine.Find("Canvas")->FindChild("Hidden"), nullptr) << "FindChild sees inactive ones";
}

TEST_F(EngineTest, ParentingKeepsLocalOrWorldPlacement) {
  SceneObject* a = engine.CreateObject("a");
  a->localPosition = {10, 0, 0};
  a->localScale = {2, 2, 2};
  struct Case {
    bool keepWorld;
    Vector3 local;
    Vector3 world;
  };
  // The parent sits at x = 10 with scale 2, so world x = 10 + 2 * local x. Keeping the world place
  // 2 gives local (2 - 10) / 2 = -4; keeping the local 2 gives world 10 + 2 * 2 = 14.
  for (const Case& c : {Case{true, {-4, 0, 0}, {2, 0, 0}}, Case{false, {2, 0, 0}, {14, 0, 0}}}) {
    SceneObject* b = engine.CreateObject("b");
    b->localPosition = {2, 0, 0};
    b->SetParent(a, c.keepWorld);
    EXPECT_EQ(b->localPosition, c.local);
    EXPECT_EQ(b->Position(), c.world);
    EXPECT_EQ(b->Parent(), a);
  }
  SceneObject* first = a->Child(0);
  first->SetAsLastSibling();
  // The loop left two children under a, so the former first one is now at index 1.
  EXPECT_EQ(a->Child(1), first);
}

TEST_F(EngineTest, CopyRemapsReferencesInsideTheTreeAndKeepsOutsideOnes) {
  SceneObject* outside = engine.CreateObject("outside");
  SceneObject* original = engine.CreateObject("Panel");
  SceneObject* child = engine.CreateObject("Button", original);
  auto* rootRecorder = original->AddComponent<Recorder>();
  auto* childRecorder = child->AddComponent<Recorder>();
  // Two references point inside the copied tree, to an object and to a component, and one points
  // outside it. Only the first two may change in the copy.
  rootRecorder->target = child;
  rootRecorder->buddy = childRecorder;
  childRecorder->target = outside;
  childRecorder->label = "press";

  SceneObject* copy = engine.Instantiate(*original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Panel(Clone)");
  SceneObject* copiedChild = copy->FindChild("Button");
  ASSERT_NE(copiedChild, nullptr);
  auto* copiedRoot = copy->GetComponent<Recorder>();
  EXPECT_EQ(copiedRoot->target.Get(), copiedChild);
  EXPECT_EQ(copiedRoot->buddy.Get(), copiedChild->GetComponent<Recorder>());
  EXPECT_EQ(copiedChild->GetComponent<Recorder>()->target.Get(), outside);
  EXPECT_EQ(copiedChild->GetComponent<Recorder>()->label, "press");
  EXPECT_NE(copy->InstanceId(), original->InstanceId());
}

TEST_F(EngineTest, TemplatesGetNoStepsAndTheirCopiesDo) {
  auto built =
      ObjectData::BuildTemplate(nlohmann::json::parse(R"({"name": "Tpl", "components": [{"type": "Recorder"}]})"));
  ASSERT_TRUE(built) << built.Error();
  EXPECT_TRUE(Journal().empty());
  EXPECT_FALSE(built.Value()->ActiveInHierarchy());
  // Instantiate runs Awake and OnEnable on the copy before it returns, so the journal is filled
  // without a frame.
  SceneObject* copy = engine.Instantiate(*built.Value());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Tpl(Clone).Awake", "Tpl(Clone).OnEnable"}));
}

TEST_F(EngineTest, BadTemplatesAreRefusedWithTheReason) {
  struct Case {
    const char* data;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"components": []})", "has no \"name\""},
      {R"({"name": "x", "components": [{"type": "NoSuchType"}]})", "unknown component type 'NoSuchType'"},
      {R"({"name": "x", "children": 3})", "\"children\" of 'x' is not an array"},
      {R"({"name": "x", "components": [{"type": "Recorder", "fields": {"label": 5}}]})", "cannot read the fields"},
  };
  for (const Case& c : cases) {
    auto built = ObjectData::BuildTemplate(nlohmann::json::parse(c.data));
    EXPECT_FALSE(built) << c.data;
    // Only a part of the message is compared, so wording around the reason may change freely.
    EXPECT_NE(built.Error().find(c.reason), std::string::npos) << built.Error();
  }
}

TEST_F(EngineTest, ClocksAndQuit) {
  clock->Advance(1.0);
  engine.RunFrame();
  clock->Advance(0.5);
  engine.SetTimeScale(2);
  // The step of 0.5 seconds is doubled by the time scale to a deltaTime of 1.0. Scaled time is
  // also 1.0, so the second before the first frame is not in it, while unscaledTime counts both
  // steps: 1.0 + 0.5 = 1.5.
  engine.RunFrame();
  EXPECT_DOUBLE_EQ(engine.Time().unscaledDeltaTime, 0.5);
  EXPECT_DOUBLE_EQ(engine.Time().deltaTime, 1.0);
  EXPECT_DOUBLE_EQ(engine.Time().time, 1.0);
  EXPECT_DOUBLE_EQ(engine.Time().unscaledTime, 1.5);
  clock->Advance(0.25);
  EXPECT_DOUBLE_EQ(engine.RealtimeSinceStartup(), 1.75) << "read at the moment of the call";
  // 1.75 seconds make 17,500,000 ticks, so a tick is 100 nanoseconds.
  EXPECT_EQ(engine.WallTicks(), 17'500'000);

  engine.App().Quit();
  EXPECT_FALSE(engine.QuitApplied());
  engine.RunFrame();
  EXPECT_TRUE(engine.QuitApplied());
}

TEST_F(EngineTest, ErrorsInStepsAreLoggedAndTheFrameGoesOn) {
  struct Thrower : Component {
    void Update() override { throw std::runtime_error("boom"); }
  };
  test::LogCapture log;
  engine.CreateObject("bad")->AddComponent<Thrower>();
  auto* good = engine.CreateObject("good")->AddComponent<Recorder>();
  engine.RunFrame();
  // The exception is caught per component, so a failing Update does not cost the other component
  // its own.
  EXPECT_EQ(good->updates, 1);
  EXPECT_TRUE(log.ContainsSubstring("Update of 'bad' failed:"));
}

}  // namespace
}  // namespace hotstart
