/*
 * Drives the window manager through opening, hiding, closing, updating and messaging windows, and
 * compares the steps each window receives with an expected list. The test windows write every step
 * they override into one shared journal, which TakeCalls empties, so an expectation covers only
 * what happened since the last take. Templates come from two sources, built-in files and bundles
 * in a template folder, and what closing does to a window's object depends on the source. The
 * fixture works on the manager's single instance, so SetUp clears the journal and registers the
 * window classes again for each test. Destroyed objects are checked only after the engine has run
 * a frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <hotstart/core/Log.h>
#include <hotstart/engine/HeadlessView.h>
#include <hotstart/ui/UIManager.h>
#include <hotstart/ui/UIView.h>
#include "support/LogCapture.h"
#include "support/UIScene.h"

namespace hotstart {
namespace {

using test::UIScene;

// The journal is one function-local static because the manager creates the windows from registered
// classes, with no chance to hand them a pointer to the fixture. It outlives each test, so SetUp
// has to clear it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Joins the three parameters with commas and writes "-" for an empty one: "d" with two empty
// values gives "d,-,-". A value must hold a std::string, since any_cast throws on another type;
// that is why the tests pass std::string("a") and not a bare literal.
std::string Params(const std::any& a, const std::any& b, const std::any& c) {
  std::string out;
  for (const std::any* p : {&a, &b, &c}) {
    if (!out.empty()) out += ",";
    out += p->has_value() ? std::any_cast<std::string>(*p) : "-";
  }
  return out;
}

// Notes every step as "<name>.<step>"; hooks let a test act inside a step.
class Journaled : public Window {
 public:
  std::function<void(Journaled&)> onUpdate;
  std::function<void(Journaled&)> onClose;
  // What OnMessage returns, so a test can see whether the manager passes a window's answer on to
  // the sender.
  bool answer = true;

  // Writes the id as a number and only the size of the list, so id 7 with two values is noted as
  // "OnMessage(7,2)".
  bool OnMessage(UIMsgID id, const std::vector<std::any>& list) override {
    Note("OnMessage(" + std::to_string(static_cast<int>(id)) + "," + std::to_string(list.size()) + ")");
    return answer;
  }
  void Awake(const std::any& a, const std::any& b, const std::any& c) override {
    Note("Awake(" + Params(a, b, c) + ")");
  }
  void OnShow(const std::any& a, const std::any& b, const std::any& c) override {
    Note("OnShow(" + Params(a, b, c) + ")");
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnUpdate() override {
    Note("OnUpdate");
    // The hook runs after the step is noted, so whatever it opens or closes stands behind this
    // window's "OnUpdate" in the journal.
    if (onUpdate) onUpdate(*this);
  }
  void OnClose() override {
    Note("OnClose");
    // The base class unbinds the tracked widgets before the hook runs, and the step is already
    // noted, so windows closed by the hook appear after this window's "OnClose".
    Window::OnClose();
    if (onClose) onClose(*this);
  }

 private:
  void Note(const std::string& step) { Calls().push_back(Name() + "." + step); }
};

// Marked as hot-fix from its constructor, before the manager calls any step on it. The tests
// expect such a window to get OnClose and messages, but no Awake, OnShow, OnDisable or OnUpdate.
class HotFixWindow : public Journaled {
 public:
  HotFixWindow() { SetIsHotFix(true); }
};

// Adds nothing to Journaled; being a separate type is enough to make a lookup by class tell the
// two apart.
class OtherWindow : public Journaled {};

// Binds its "Close" button in OnShow: the handler closes this window, then opens the next.
class ClosesItself : public Journaled {
 public:
  void OnShow(const std::any& a, const std::any& b, const std::any& c) override {
    Journaled::OnShow(a, b, c);
    SceneObject* close = GetSceneObject()->FindChild("Close");
    AddButtonClickListener(close->GetComponent<Button>(), [this] {
      // This closes the window while its own click handler is still running, and the lines after
      // it go on using `this`. The window therefore has to stay alive until the handler returns,
      // although the manager has already let go of its name.
      UIManager::Instance().CloseWnd(this);
      Calls().push_back("closed " + Name());  // the window is still there to ask
      UIManager::Instance().PopUpWnd("Shop.prefab", true, true);
    });
  }
};

// Closes itself in Awake, and binds its "Close" button in OnShow.
class ClosesInAwake : public Journaled {
 public:
  void Awake(const std::any& a, const std::any& b, const std::any& c) override {
    Journaled::Awake(a, b, c);
    // When this returns the window is already closed, so the manager has to notice that after
    // Awake and must not go on to show it.
    UIManager::Instance().CloseWnd(this);
  }
  void OnShow(const std::any& a, const std::any& b, const std::any& c) override {
    Journaled::OnShow(a, b, c);
    // GetSceneObject() is null once a window is closed, so the button is looked up only while
    // there is an object.
    if (SceneObject* object = GetSceneObject())
      AddButtonClickListener(object->FindChild("Close")->GetComponent<Button>(), [] {});
  }
};

class UIManagerTest : public ::testing::Test {
 protected:
  // Templates are written under the bare name, while classes are registered under the name with
  // ".prefab", which is also the name the windows are opened by. "Hot" differs from the other four
  // only in its class.
  void SetUp() override {
    Calls().clear();
    for (const char* name : {"Bag", "Shop", "Mail", "Quest"}) {
      UIScene::WriteTemplate(name, UIScene::WindowTree(name, std::string(name) + " title"));
      ui.Register<Journaled>(std::string(name) + ".prefab");
    }
    ui.Register<HotFixWindow>("Hot.prefab");
    UIScene::WriteTemplate("Hot", UIScene::WindowTree("Hot", "hot"));
  }

  // Passes true as the third argument, so windows opened through this helper use the built-in
  // template and need no bundle.
  std::shared_ptr<Window> Open(const std::string& name, bool bTop = true) {
    return ui.PopUpWnd(name + ".prefab", bTop, true);
  }
  std::shared_ptr<Journaled> Find(const std::string& name) { return ui.FindWndByName<Journaled>(name + ".prefab"); }
  // The window panels of the view, back to front.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    // Keeps the part after the last slash: "Canvas/WndRoot/Bag(Clone)" becomes "Bag(Clone)".
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    for (const auto& panel : UIView(ui).windows) out.push_back(panel.path.substr(panel.path.rfind('/') + 1));
    return out;
  }
  // Hands out the journal and leaves an empty one behind. A bare call, with the result ignored, is
  // how the tests throw away the steps of their preparation.
  std::vector<std::string> TakeCalls() { return std::exchange(Calls(), {}); }

  UIScene scene;
  UIManager& ui = UIManager::Instance();
};

using V = std::vector<std::string>;

TEST_F(UIManagerTest, WindowLifeCycleFromBothTemplateSources) {
  scene.WriteWindowBundle({"Bag", "Hot"});
  const V steps = {"Bag.prefab.Awake(a,b,c)", "Bag.prefab.OnShow(a,b,c)"};
  // One row for each window and template source, with the steps expected after each stage of the
  // loop below. The rows of one window are equal because the source changes only what happens to
  // the object, not which steps are called. Reopening gives OnShow alone, as Awake belongs to the
  // first opening.
  const struct {
    const char* name;
    bool builtIn;
    V opened, reopened, hidden, shown, closed;
  } cases[] = {
      {"Bag",
       true,
       steps,
       {"Bag.prefab.OnShow(d,-,-)"},
       {"Bag.prefab.OnDisable"},
       {"Bag.prefab.OnShow(-,-,-)"},
       {"Bag.prefab.OnDisable", "Bag.prefab.OnClose"}},
      {"Bag",
       false,
       steps,
       {"Bag.prefab.OnShow(d,-,-)"},
       {"Bag.prefab.OnDisable"},
       {"Bag.prefab.OnShow(-,-,-)"},
       {"Bag.prefab.OnDisable", "Bag.prefab.OnClose"}},
      {"Hot", true, {}, {}, {}, {}, {"Hot.prefab.OnClose"}},
      {"Hot", false, {}, {}, {}, {}, {"Hot.prefab.OnClose"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.builtIn ? " built-in" : " from the template folder"));
    const std::string wndName = std::string(c.name) + ".prefab";
    auto wnd = ui.PopUpWnd(wndName, true, c.builtIn, std::string("a"), std::string("b"), std::string("c"));
    ASSERT_TRUE(wnd);
    EXPECT_EQ(TakeCalls(), c.opened);
    EXPECT_EQ(ui.FindWndByName(wndName), wnd);
    EXPECT_EQ(wnd->Name(), wndName);
    EXPECT_EQ(wnd->Resource(), c.builtIn);
    ASSERT_NE(wnd->GetSceneObject(), nullptr);
    EXPECT_EQ(wnd->GetTransform(), wnd->GetSceneObject());
    EXPECT_EQ(wnd->GetSceneObject()->Parent(), scene.WndRoot());
    const std::string shownName = std::string(c.name) + "(Clone)";
    EXPECT_EQ(Shown(), V{shownName});
    EXPECT_NE(scene.Render().find("text Canvas/WndRoot/" + shownName + "/Title"), std::string::npos);

    // The source flag is turned round on purpose: for a window that is already open it makes no
    // difference, and the same window comes back.
    EXPECT_EQ(ui.PopUpWnd(wndName, true, !c.builtIn, std::string("d")), wnd) << "an open window is shown again";
    EXPECT_EQ(TakeCalls(), c.reopened);
    ui.HideWnd(wndName);
    EXPECT_EQ(TakeCalls(), c.hidden);
    EXPECT_FALSE(wnd->GetSceneObject()->ActiveSelf());
    EXPECT_TRUE(Shown().empty());
    ui.ShowWnd(wndName);
    EXPECT_EQ(TakeCalls(), c.shown);
    EXPECT_EQ(Shown().size(), 1u);

    // The handle watches the object without keeping it alive. The window forgets its object on
    // closing, so this is the only way left to see whether the object was destroyed or pooled.
    Handle<SceneObject> object(wnd->GetSceneObject());
    // False asks for the object to be kept; only an object from the template folder is, as the two
    // branches below show.
    ui.CloseWnd(wndName, false);
    EXPECT_EQ(TakeCalls(), c.closed);
    EXPECT_EQ(ui.FindWndByName(wndName), nullptr);
    EXPECT_EQ(wnd->GetSceneObject(), nullptr);
    EXPECT_EQ(wnd->GetTransform(), nullptr);
    scene.GetEngine().RunFrame();
    EXPECT_TRUE(Shown().empty());
    if (c.builtIn) {
      EXPECT_FALSE(object) << "a built-in window's object is destroyed whatever destory says";
    } else {
      ASSERT_TRUE(object) << "pooled";
      EXPECT_FALSE(object->ActiveSelf());
      EXPECT_EQ(object->Parent(), scene.WndRoot()) << "deactivated where it stands";
    }

    auto again = ui.PopUpWnd(wndName, true, c.builtIn);
    ASSERT_TRUE(again);
    EXPECT_NE(again, wnd) << "a new window object after a close";
    // For a template-folder window both sides are true, as the pooled object is reused. For a
    // built-in one the old object is destroyed, so the new window has another and both sides are
    // false.
    EXPECT_EQ(again->GetSceneObject() == object.Get(), !c.builtIn) << "the pooled clone comes back";
    EXPECT_EQ(Shown().empty(), !c.builtIn) << "a pooled clone comes back deactivated; PopUpWnd leaves it so";
    // Needed for the pooled clone, which is still inactive here; the built-in one is already on
    // show.
    ui.ShowWnd(again.get());
    EXPECT_EQ(Shown(), V{shownName});
    Handle<SceneObject> second(again->GetSceneObject());
    ui.CloseWnd(again.get(), true);
    scene.GetEngine().RunFrame();
    EXPECT_FALSE(second) << "closed with destory";
    // Drops the steps of the second opening and closing, so that the next row starts with an empty
    // journal.
    TakeCalls();
  }
}

TEST_F(UIManagerTest, TemplateFolderPaths) {
  test::LogCapture log;
  const std::string folder = scene.Folder();
  // The folder and the window name are joined as they stand. With a folder set as "x/ui", the name
  // "Bag.prefab" leads to "x/uiBag.prefab", so the bundle written inside the folder is not found,
  // and the one written under the joined name is.
  ui.SetUIPrefabPath(folder.substr(0, folder.size() - 1));  // no trailing slash
  scene.WriteWindowBundle({"Bag"});
  EXPECT_FALSE(ui.PopUpWnd("Bag.prefab"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "创建窗口Prefab失败：Bag.prefab"));
  scene.WriteWindowBundle(folder.substr(0, folder.size() - 1), {"Bag"});
  EXPECT_TRUE(ui.PopUpWnd("Bag.prefab")) << "the folder's last name and the window name run together";
  ui.CloseWnd("Bag.prefab", true);

  // A manager made afresh looks under the default folder.
  scene.WriteWindowBundle(std::string(UIManager::kDefaultUIPrefabPath), {"Bag"});
  // A separate instance has its own folder, roots and registered classes, so the path set above
  // does not reach it, and it needs its own Init and Register before it can open a window.
  UIManager fresh;
  fresh.Init(scene.Canvas(), scene.WndRoot(), scene.UICamera(), scene.Events());
  fresh.Register<Journaled>("Bag.prefab");
  auto bag = fresh.PopUpWnd("Bag.prefab");
  ASSERT_TRUE(bag);
  fresh.CloseWnd(bag.get(), true);
}

TEST_F(UIManagerTest, FrontAndBackOrder) {
  Open("Bag");
  Open("Shop");
  // Without bTop a new window still ends up in front, because a new child is added last; the flag
  // matters only for a window that already has a place.
  Open("Mail", false);
  EXPECT_EQ(Shown(), (V{"Bag(Clone)", "Shop(Clone)", "Mail(Clone)"})) << "a new object is the last child anyway";
  Open("Bag");
  EXPECT_EQ(Shown(), (V{"Shop(Clone)", "Mail(Clone)", "Bag(Clone)"}));
  // The window is shown but keeps its place at the back. The same call without the false, two
  // lines on, moves it to the front.
  ui.ShowWnd("Shop.prefab", false);
  EXPECT_EQ(Shown(), (V{"Shop(Clone)", "Mail(Clone)", "Bag(Clone)"}));
  ui.ShowWnd("Shop.prefab");
  EXPECT_EQ(Shown(), (V{"Mail(Clone)", "Bag(Clone)", "Shop(Clone)"}));
}

TEST_F(UIManagerTest, OpeningFailuresLeaveTheNameClosed) {
  test::LogCapture log;
  // No class is registered under this name, which is logged as an error. A known class without a
  // template, the next case, is logged only as information.
  EXPECT_EQ(ui.PopUpWnd("Nobody.prefab", true, true), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "找不到窗口对应的脚本，窗口名是：Nobody.prefab"));

  ui.Register<Journaled>("NoTemplate.prefab");
  EXPECT_EQ(ui.PopUpWnd("NoTemplate.prefab", true, true), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "创建窗口Prefab失败：NoTemplate.prefab"));
  EXPECT_EQ(ui.FindWndByName("NoTemplate.prefab"), nullptr);
  EXPECT_TRUE(TakeCalls().empty()) << "the dropped window got no step";

  // The factory itself is valid but returns no window, so this shows up only when the name is
  // opened.
  ui.Register("Broken.prefab", [] { return std::shared_ptr<Window>(); });
  EXPECT_EQ(ui.PopUpWnd("Broken.prefab", true, true), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot make the window class of Broken.prefab: its factory made none"));
  // An empty factory is refused when it is registered, so the message is in the log without any
  // attempt to open the window.
  ui.Register("Empty.prefab", UIManager::WindowFactory());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot register the window class of Empty.prefab: no factory"));

  // Operations by name on names that are not open do nothing.
  ui.ShowWnd("Bag.prefab");
  ui.HideWnd("Bag.prefab");
  ui.CloseWnd("Bag.prefab");
  // False here means that no window is open under the name; a window's own refusal looks the same
  // to the sender.
  EXPECT_FALSE(ui.SendMessageToWnd("Bag.prefab"));
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(UIManagerTest, TheBuiltInNameDropsEveryTemplateSuffix) {
  UIScene::WriteTemplate("Twice", UIScene::WindowTree("Twice", "t"));
  // With every ".prefab" taken out, "Twi.prefabce.prefab" becomes "Twice", which has a template.
  // Dropping only the last one would leave "Twi.prefabce", which has none.
  ui.Register<Journaled>("Twi.prefabce.prefab");
  EXPECT_TRUE(ui.PopUpWnd("Twi.prefabce.prefab", true, true));
}

TEST_F(UIManagerTest, CloseAllClosesTheNewestFirstEvenWhenClosingClosesOthers) {
  Open("Bag");
  Open("Shop");
  Open("Mail");
  Open("Quest");
  // Closing Mail closes Bag and Shop too: each window still closes once.
  Find("Mail")->onClose = [this](Journaled&) {
    // Bag is closed before Shop here, the reverse of newest first, so their order in the expected
    // steps shows that this hook closed them and not the walk of CloseAllWnd. That walk has to
    // cope with three windows leaving the list in one step.
    ui.CloseWnd("Bag.prefab");
    ui.CloseWnd("Shop.prefab");
  };
  TakeCalls();
  ui.CloseAllWnd();
  EXPECT_EQ(TakeCalls(),
            (V{"Quest.prefab.OnDisable", "Quest.prefab.OnClose", "Mail.prefab.OnDisable", "Mail.prefab.OnClose",
               "Bag.prefab.OnDisable", "Bag.prefab.OnClose", "Shop.prefab.OnDisable", "Shop.prefab.OnClose"}));
  scene.GetEngine().RunFrame();
  EXPECT_TRUE(Shown().empty());
}

TEST_F(UIManagerTest, SwitchStateClosesEverythingAndOpensAfresh) {
  // Holding the old window keeps its memory in use, so the later comparison cannot be confused by
  // a new window at the same address.
  auto bag = Open("Bag");
  Open("Shop");
  TakeCalls();
  // Bag is open already, yet it is closed with the rest and made anew, so it gets Awake again
  // instead of only OnShow. The closing steps of both windows come before the first step of the
  // new one.
  ui.SwitchStateByName("Bag.prefab", true, true, std::string("p"));
  EXPECT_EQ(TakeCalls(), (V{"Shop.prefab.OnDisable", "Shop.prefab.OnClose", "Bag.prefab.OnDisable",
                            "Bag.prefab.OnClose", "Bag.prefab.Awake(p,-,-)", "Bag.prefab.OnShow(p,-,-)"}));
  EXPECT_NE(ui.FindWndByName("Bag.prefab"), bag);
  EXPECT_EQ(ui.FindWndByName("Shop.prefab"), nullptr);

  test::LogCapture log;
  // The old windows are closed before the new name is looked up, so an unknown name leaves no
  // window open at all.
  ui.SwitchStateByName("Nobody.prefab");
  EXPECT_EQ(ui.FindWndByName("Bag.prefab"), nullptr) << "closed all the same";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "找不到窗口对应的脚本，窗口名是：Nobody.prefab"));
}

TEST_F(UIManagerTest, UpdateWalkReachesWindowsOpenedDuringItAndSkipsTheOneAfterAClose) {
  Open("Bag");
  Open("Shop");
  Open("Mail");
  ui.PopUpWnd("Hot.prefab", true, true);
  Find("Bag")->onUpdate = [this](Journaled&) { Open("Quest"); };
  Find("Shop")->onUpdate = [this](Journaled& self) { ui.CloseWnd(&self); };
  TakeCalls();
  // The list starts as Bag, Shop, Mail, Hot. Bag's hook adds Quest at the end, then Shop, at index
  // 1, removes itself and Mail slides into index 1. The walk goes on at index 2, which is Hot, and
  // ends with Quest at index 3.
  ui.OnUpdate();
  EXPECT_EQ(TakeCalls(),
            (V{"Bag.prefab.OnUpdate", "Quest.prefab.Awake(-,-,-)", "Quest.prefab.OnShow(-,-,-)", "Shop.prefab.OnUpdate",
               "Shop.prefab.OnDisable", "Shop.prefab.OnClose", "Quest.prefab.OnUpdate"}))
      << "Mail moved into Shop's place and missed this walk; the hot-fix window gets none";
  // Without this, Bag would open Quest again in the second walk and add an OnShow to the steps.
  Find("Bag")->onUpdate = nullptr;
  ui.OnUpdate();
  EXPECT_EQ(TakeCalls(), (V{"Bag.prefab.OnUpdate", "Mail.prefab.OnUpdate", "Quest.prefab.OnUpdate"}));
}

TEST_F(UIManagerTest, MessagesReachOpenWindowsOnly) {
  Open("Bag");
  ui.PopUpWnd("Hot.prefab", true, true);
  TakeCalls();
  EXPECT_TRUE(ui.SendMessageToWnd("Bag.prefab"));
  Find("Bag")->answer = false;
  EXPECT_FALSE(ui.SendMessageToWnd("Bag.prefab", static_cast<UIMsgID>(7), {1, 2}));
  // The id is None and the list has one value, so the window notes "OnMessage(0,1)".
  EXPECT_TRUE(ui.SendMessageToWnd("Hot.prefab", UIMsgID::None, {std::string("x")})) << "hot-fix windows get messages";
  EXPECT_FALSE(ui.SendMessageToWnd("Shop.prefab"));
  EXPECT_EQ(TakeCalls(), (V{"Bag.prefab.OnMessage(0,0)", "Bag.prefab.OnMessage(7,2)", "Hot.prefab.OnMessage(0,1)"}));

  // A plain window that no manager opened: the base class answers true for both ids tried here,
  // even a negative one.
  Window base;
  EXPECT_TRUE(base.OnMessage(UIMsgID::None, {}));
  EXPECT_TRUE(base.OnMessage(static_cast<UIMsgID>(-3), {}));
}

TEST_F(UIManagerTest, ReRegisteringAnOpenNameAffectsOnlyLaterOpenings) {
  auto bag = Open("Bag");
  // Only the registration changes. The open window stays a Journaled, so a lookup as OtherWindow
  // finds nothing until the name has been closed and opened again.
  ui.Register<OtherWindow>("Bag.prefab");
  EXPECT_EQ(ui.FindWndByName<Journaled>("Bag.prefab"), bag);
  EXPECT_EQ(ui.FindWndByName<OtherWindow>("Bag.prefab"), nullptr) << "not of the asked class";
  ui.CloseWnd("Bag.prefab");
  EXPECT_TRUE(ui.FindWndByName<OtherWindow>("Bag.prefab") == nullptr);
  Open("Bag");
  EXPECT_NE(ui.FindWndByName<OtherWindow>("Bag.prefab"), nullptr);
}

TEST_F(UIManagerTest, AStaleWindowNeitherClosesNorShowsItsSuccessor) {
  auto old = Open("Bag");
  // `old` still owns the window after this, so the test can go on passing a closed window to the
  // manager.
  ui.CloseWnd(old.get());
  auto fresh = Open("Bag");
  TakeCalls();

  // Both windows carry the name "Bag.prefab", so these calls must go by the window itself and not
  // by its name; otherwise they would close, show or hide `fresh`.
  ui.CloseWnd(old.get());
  ui.ShowWnd(old.get());
  ui.HideWnd(old.get());
  EXPECT_TRUE(TakeCalls().empty()) << "a closed window closes once and is neither shown nor hidden";
  EXPECT_EQ(ui.FindWndByName("Bag.prefab"), fresh);
  scene.GetEngine().RunFrame();
  EXPECT_EQ(Shown(), V{"Bag(Clone)"});

  // A window renamed to another open name: closing it leaves the other's entry.
  auto shop = Open("Shop");
  // The window now calls itself by a name whose entry belongs to `fresh`. Closing it must remove
  // the entry it was opened under, "Shop.prefab", whatever its name says now.
  shop->SetName("Bag.prefab");
  ui.CloseWnd(shop.get());
  EXPECT_EQ(ui.FindWndByName("Bag.prefab"), fresh);
  EXPECT_EQ(ui.FindWndByName("Shop.prefab"), nullptr);
  ui.CloseWnd("Bag.prefab");
  EXPECT_EQ(ui.FindWndByName("Bag.prefab"), nullptr);
}

TEST_F(UIManagerTest, RootsShowHideAndSelect) {
  ui.ShowOrHideUI(false);
  EXPECT_FALSE(scene.Canvas()->ActiveSelf());
  // With the canvas inactive the view has no root, which shows up as an empty path.
  EXPECT_EQ(UIView(ui).root.path, "");
  ui.ShowOrHideUI(true);
  EXPECT_TRUE(scene.Canvas()->ActiveSelf());

  SceneObject* button = scene.GetEngine().CreateObject("Start", scene.Canvas());
  ui.SetNormalSelectObj(button);
  EXPECT_EQ(scene.Events()->FirstSelected(), button);
  ui.SetNormalSelectObj(nullptr);
  EXPECT_EQ(scene.Events()->FirstSelected(), nullptr);
}

TEST(UIManagerRoots, BeforeInitAndAfterTheirObjectsAreGone) {
  test::UIScene scene;
  UIManager& ui = UIManager::Instance();
  // Null roots replace any the manager had, which puts it in the state the following checks need.
  ui.Init(nullptr, nullptr, nullptr, nullptr);
  ui.ShowOrHideUI(false);
  EXPECT_TRUE(scene.Canvas()->ActiveSelf()) << "no UI root: nothing";

  // Without a stored event system the current one is taken and kept.
  SceneObject* button = scene.GetEngine().CreateObject("Start");
  // With none stored, the manager takes the event system that is current at this moment, the
  // scene's own.
  ui.SetNormalSelectObj(button);
  EXPECT_EQ(scene.Events()->FirstSelected(), button);
  EventSystem* other = scene.GetEngine().CreateObject("Other")->AddComponent<EventSystem>();
  ui.Init(scene.Canvas(), scene.WndRoot(), scene.UICamera(), other);
  // The null selection goes to `other`; the scene's event system keeps the button it was given
  // before, which shows that it is no longer the one in use.
  ui.SetNormalSelectObj(nullptr);
  EXPECT_EQ(other->FirstSelected(), nullptr);
  EXPECT_EQ(scene.Events()->FirstSelected(), button) << "Init replaced the kept one";

  // Without any event system nothing changes.
  ui.Init(nullptr, nullptr, nullptr, nullptr);
  // Both have to be disabled, since either of them could otherwise be taken as the current one.
  scene.Events()->SetEnabled(false);
  other->SetEnabled(false);
  ui.SetNormalSelectObj(button);
  EXPECT_EQ(other->FirstSelected(), nullptr);

  // Windows opened before Init stand at the top level of the scene.
  UIScene::WriteTemplate("Bag", UIScene::WindowTree("Bag", "b"));
  ui.Register<Window>("Bag.prefab");
  // The window root is null here, so the new object gets no parent, and the canvas destroyed
  // further down does not take it along.
  auto bag = ui.PopUpWnd("Bag.prefab", true, true);
  ASSERT_TRUE(bag);
  EXPECT_EQ(bag->GetSceneObject()->Parent(), nullptr);

  ui.Init(scene.Canvas(), scene.WndRoot(), scene.UICamera(), scene.Events());
  scene.GetEngine().Destroy(scene.Canvas());
  scene.GetEngine().RunFrame();
  ui.ShowOrHideUI(false);  // the canvas is gone: nothing
  // The manager outlives this test, so the window still open is closed here and not left to later
  // tests.
  ui.CloseAllWnd();
}

TEST_F(UIManagerTest, AWindowClosedFromItsOwnButtonLivesUntilTheClickIsHandled) {
  ui.Register<ClosesItself>("Bag.prefab");
  auto opened = ui.PopUpWnd("Bag.prefab", true, true);
  ASSERT_TRUE(opened);
  // Fetched while the window is still held, because the pointer to it is given up before the
  // click.
  Button* close = opened->GetSceneObject()->FindChild("Close")->GetComponent<Button>();
  // A weak pointer does not prolong the window's life, so it can show that the window was still
  // there during the handler and gone afterwards.
  const std::weak_ptr<Window> watch = opened;
  opened.reset();  // the manager holds the only owner, as a game's code holds none
  TakeCalls();
  close->onClick.Invoke();
  EXPECT_EQ(TakeCalls(), (V{"Bag.prefab.OnDisable", "Bag.prefab.OnClose", "closed Bag.prefab",
                            "Shop.prefab.Awake(-,-,-)", "Shop.prefab.OnShow(-,-,-)"}));
  EXPECT_TRUE(watch.expired()) << "gone once the click was handled";
  EXPECT_EQ(ui.FindWndByName("Bag.prefab"), nullptr);
  EXPECT_TRUE(ui.FindWndByName("Shop.prefab"));
}

TEST_F(UIManagerTest, AWindowThatClosesInAwakeIsNotOpened) {
  ui.Register<ClosesInAwake>("Bag.prefab");
  scene.WriteWindowBundle({"Bag"});
  // Both sources are tried, since the object a window leaves behind on closing is destroyed for
  // one and pooled for the other.
  for (const bool builtIn : {true, false}) {
    SCOPED_TRACE(builtIn ? "built-in" : "from the template folder");
    test::LogCapture log;
    EXPECT_EQ(ui.PopUpWnd("Bag.prefab", true, builtIn), nullptr);
    EXPECT_EQ(TakeCalls(), (V{"Bag.prefab.Awake(-,-,-)", "Bag.prefab.OnDisable", "Bag.prefab.OnClose"}))
        << "no OnShow for a closed window";
    EXPECT_EQ(ui.FindWndByName("Bag.prefab"), nullptr);
    // The log must not hold the message that an object was not made by the ObjectManager, which
    // would mean that the object was handed back the wrong way.
    EXPECT_FALSE(log.ContainsSubstring("对象不是ObjectManager创建的！"));
    // A built-in object disappears only once a frame has run, so the checks for leftover copies
    // come after it.
    scene.GetEngine().RunFrame();
    EXPECT_TRUE(Shown().empty());
    for (const auto& root : scene.GetEngine().Roots())
      EXPECT_TRUE(root->Name() != "Bag(Clone)" || !root->ActiveSelf()) << "no copy left shown at the top";
  }
}

}  // namespace
}  // namespace hotstart
