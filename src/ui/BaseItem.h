#pragma once
// The base of UI item components (scene components on a window's or dialog's objects, as
// opposed to Window, which UIManager drives). Its binding replaces whatever a widget's event
// held and adds a sound hook behind the caller's action. It keeps no record of what it bound:
// nothing unbinds when the item goes. Main thread only.

#include <functional>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {

class BaseItem : public Component {
 public:
  // Removes every listener of the button's click event, then adds `action` and the click-sound
  // hook. An absent button (none, or destroyed) changes nothing.
  void AddButtonClickListener(const Handle<Button>& btn, std::function<void()> action);
  // The same on the toggle's value-changed event; `action` gets the new value.
  void AddToggleClickListener(const Handle<Toggle>& toggle, std::function<void(bool)> action);

 private:
  // The sound hooks; they do nothing.
  void BtnPlaySound() {}
  void TogglePlaySound(bool /*isOn*/) {}
};

}  // namespace hotstart
