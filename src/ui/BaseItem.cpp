/*
 * Rebinds a button or toggle by emptying its event, then adding the caller's action and a sound
 * hook as two separate listeners.
 */
#include <hotstart/ui/BaseItem.h>

namespace hotstart {

void BaseItem::AddButtonClickListener(Handle<Button> btn, std::function<void()> action) {
  Button* button = btn.Get();
  if (!button) return;
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener(std::move(action));
  // The listener can outlive the item, so it holds a handle and skips the hook once the item is
  // gone.
  button->onClick.AddListener([self = Handle<BaseItem>(this)] {
    if (BaseItem* item = self.Get()) item->BtnPlaySound();
  });
}

void BaseItem::AddToggleClickListener(Handle<Toggle> toggle, std::function<void(bool)> action) {
  Toggle* widget = toggle.Get();
  if (!widget) return;
  widget->onValueChanged.RemoveAllListeners();
  widget->onValueChanged.AddListener(std::move(action));
  widget->onValueChanged.AddListener([self = Handle<BaseItem>(this)](bool isOn) {
    if (BaseItem* item = self.Get()) item->TogglePlaySound(isOn);
  });
}

}  // namespace hotstart
