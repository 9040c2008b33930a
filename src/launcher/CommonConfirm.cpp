/*
 * Binds a dialog's two buttons to the caller's actions and removes the dialog after the first
 * answer. Show stores the actions in the click handlers, and both handlers end in Answer, where
 * `answered_` lets only one through.
 */
#include <hotstart/launcher/CommonConfirm.h>

#include <memory>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(CommonConfirm);

// `answered_` is not reset here, so a dialog that has answered ignores clicks even if it is shown
// again.
void CommonConfirm::Show(const std::string& title, const std::string& des, std::function<void()> confirmEvent,
                         std::function<void()> cancleEvent) {
  if (Text* text = m_Title.Get()) text->text = title;
  if (Text* text = m_Des.Get()) text->text = des;
  // One record of the two actions, shared by both handlers.
  struct Actions {
    std::function<void()> confirm;
    std::function<void()> cancel;
  };
  auto actions = std::make_shared<Actions>(Actions{std::move(confirmEvent), std::move(cancleEvent)});
  // The handlers hold a handle instead of `this`, so a click arriving after the dialog is gone
  // finds nullptr and does nothing.
  const Handle<CommonConfirm> self(this);
  AddButtonClickListener(m_ConfirmBtn, [self, actions] {
    if (CommonConfirm* dialog = self.Get()) dialog->Answer(actions->confirm);
  });
  AddButtonClickListener(m_CancleBtn, [self, actions] {
    if (CommonConfirm* dialog = self.Get()) dialog->Answer(actions->cancel);
  });
}

void CommonConfirm::Answer(const std::function<void()>& action) {
  if (answered_) return;
  // Set before the action runs, so a click raised from inside the action is ignored too.
  answered_ = true;
  // Taken before the action, which may itself destroy the object and this dialog with it. After
  // the action only this local handle is used, no member.
  const Handle<SceneObject> object(Owner());
  auto destroy = [&object] {
    if (SceneObject* o = object.Get(); o && o->GetEngine()) o->GetEngine()->Destroy(o);
  };
  try {
    if (action) action();
  } catch (...) {
    // The dialog is removed before the exception goes on to the caller.
    destroy();
    throw;
  }
  destroy();
}

void CommonConfirm::BindFields(FieldVisitor& f) {
  f.Ref("m_Title", m_Title);
  f.Ref("m_Des", m_Des);
  f.Ref("m_ConfirmBtn", m_ConfirmBtn);
  f.Ref("m_CancleBtn", m_CancleBtn);
}

}  // namespace hotstart
