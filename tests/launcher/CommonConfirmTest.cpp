#include <gtest/gtest.h>

#include <stdexcept>

#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/launcher/CommonConfirm.h>
#include <hotstart/ui/UIManager.h>
#include "support/LogCapture.h"
#include "support/UIScene.h"

namespace hotstart {
namespace {

class CommonConfirmTest : public ::testing::Test {
 protected:
  // A copy of the built-in template under the window root, as the start-up makes one.
  CommonConfirm* Open() {
    SceneObject* original = engine.Resources().LoadTemplate(CommonConfirm::kTemplateName);
    EXPECT_NE(original, nullptr);
    SceneObject* copy = engine.Instantiate(*original, UIManager::Instance().m_WndRoot.Get());
    return copy->GetComponent<CommonConfirm>();
  }
  void ShowRecorded(CommonConfirm* dialog, const std::string& title, const std::string& tag) {
    dialog->Show(
        title, "说明", [this, tag] { ran.push_back(tag + " confirm"); },
        [this, tag] { ran.push_back(tag + " cancel"); });
  }
  std::string Dialog(int n = 0) const {
    return "Canvas/WndRoot/CommonConfirm(Clone)" + (n ? "[" + std::to_string(n) + "]" : "");
  }

  test::UIScene scene;
  Engine& engine = scene.GetEngine();
  std::vector<std::string> ran;
};

TEST_F(CommonConfirmTest, EachButtonRunsItsOwnActionOnceThenTheDialogGoes) {
  const struct {
    const char* button;
    const char* action;
  } cases[] = {{"ConfirmBtn", "net confirm"}, {"CancleBtn", "net cancel"}};
  for (const auto& [button, action] : cases) {
    ran.clear();
    CommonConfirm* dialog = Open();
    ShowRecorded(dialog, "网络连接失败", "net");
    EXPECT_EQ(scene.Render(),
              "ui Canvas\n"
              "window " +
                  Dialog() +
                  " (front)\n"
                  "  text " +
                  Dialog() +
                  "/Title \"网络连接失败\"\n"
                  "  text " +
                  Dialog() +
                  "/Des \"说明\"\n"
                  "  button " +
                  Dialog() +
                  "/ConfirmBtn \"确定\"\n"
                  "  button " +
                  Dialog() + "/CancleBtn \"取消\"\n");
    ASSERT_TRUE(scene.Click(Dialog() + "/" + button).Ok());
    // A second click before the object is gone (both in one frame) is not answered again.
    ASSERT_TRUE(scene.Click(Dialog() + "/" + button).Ok());
    ASSERT_TRUE(scene.Click(Dialog() + "/ConfirmBtn").Ok());
    EXPECT_EQ(ran, std::vector<std::string>{action});
    engine.RunFrame();
    EXPECT_EQ(scene.Render(), "ui Canvas\n") << "destroyed at the end of the frame";
  }
}

TEST_F(CommonConfirmTest, ASecondShowReplacesTextsAndBindings) {
  CommonConfirm* dialog = Open();
  ShowRecorded(dialog, "first", "1");
  ShowRecorded(dialog, "second", "2");
  EXPECT_NE(scene.Render().find("Title \"second\""), std::string::npos);
  EXPECT_EQ(dialog->m_ConfirmBtn->onClick.ListenerCount(), 2u) << "one action and one sound hook";
  ASSERT_TRUE(scene.Click(Dialog() + "/CancleBtn").Ok());
  EXPECT_EQ(ran, std::vector<std::string>{"2 cancel"});
}

TEST_F(CommonConfirmTest, TwoDialogsAnswerIndependently) {
  ShowRecorded(Open(), "one", "1");
  ShowRecorded(Open(), "two", "2");
  ASSERT_TRUE(scene.Click(Dialog(2) + "/ConfirmBtn").Ok());
  engine.RunFrame();
  EXPECT_EQ(ran, std::vector<std::string>{"2 confirm"});
  ASSERT_TRUE(scene.Click(Dialog() + "/ConfirmBtn").Ok()) << "the first is the only one left";
  EXPECT_EQ(ran, (std::vector<std::string>{"2 confirm", "1 confirm"}));
}

TEST_F(CommonConfirmTest, AnActionMayOpenTheNextDialogBeforeThisOneGoes) {
  CommonConfirm* first = Open();
  first->Show(
      "retry?", "", [this] { ShowRecorded(Open(), "again", "next"); }, [] {});
  ASSERT_TRUE(scene.Click(Dialog() + "/ConfirmBtn").Ok());
  EXPECT_NE(scene.Render().find(Dialog(2) + " (front)"), std::string::npos) << "both there in this frame";
  engine.RunFrame();
  EXPECT_NE(scene.Render().find("window " + Dialog() + " (front)\n  text " + Dialog() + "/Title \"again\""),
            std::string::npos)
      << scene.Render();
}

TEST_F(CommonConfirmTest, AMissingCancelButtonStillShowsTheTextsAndTheConfirmButton) {
  CommonConfirm* dialog = Open();
  dialog->m_CancleBtn = nullptr;
  test::LogCapture log;
  ShowRecorded(dialog, "title", "x");
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_NE(scene.Render().find("Title \"title\""), std::string::npos);
  EXPECT_EQ(dialog->m_ConfirmBtn->onClick.ListenerCount(), 2u);
  ASSERT_TRUE(scene.Click(Dialog() + "/CancleBtn").Ok()) << "the button is there, bound to nothing";
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(scene.Click(Dialog() + "/ConfirmBtn").Ok());
  EXPECT_EQ(ran, std::vector<std::string>{"x confirm"});
}

TEST_F(CommonConfirmTest, AnActionThatThrowsStillRemovesTheDialog) {
  Open()->Show(
      "t", "d", [] { throw std::runtime_error("boom"); }, [] {});
  EXPECT_THROW((void)scene.Click(Dialog() + "/ConfirmBtn"), std::runtime_error);
  engine.RunFrame();
  EXPECT_EQ(scene.Render(), "ui Canvas\n");
}

}  // namespace
}  // namespace hotstart
