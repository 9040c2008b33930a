#pragma once
// The two-button confirmation dialog of the start-up: a title, a description and a confirm and
// a cancel button, each bound to an action of the caller. A click runs its action and then
// destroys the dialog's object; the dialog answers once, so a second click before the object
// is gone (two in one frame) does nothing. Its template is the built-in resource
// "CommonConfirm" (kTemplateName), whose four fields point at its own widgets.
// Main thread only.

#include <functional>
#include <string>

#include <hotstart/engine/Object.h>
#include <hotstart/engine/Widgets.h>
#include <hotstart/ui/BaseItem.h>

namespace hotstart {

class CommonConfirm : public BaseItem {
 public:
  static constexpr const char* kTemplateName = "CommonConfirm";

  // Stored fields of the template, by these names.
  Handle<Text> m_Title;
  Handle<Text> m_Des;
  Handle<Button> m_ConfirmBtn;
  Handle<Button> m_CancleBtn;

  // Sets both texts and binds both buttons (replacing earlier bindings); a widget that the
  // template does not set is left out. An empty action only removes the dialog.
  void Show(const std::string& title, const std::string& des, std::function<void()> confirmEvent,
            std::function<void()> cancleEvent);

  void BindFields(FieldVisitor& fields) override;

 private:
  // Runs `action` once per dialog, then destroys the dialog's object (also when it throws).
  void Answer(const std::function<void()>& action);

  bool answered_ = false;
};

}  // namespace hotstart
