#pragma once
// The event of a UI widget (a button's click, a toggle's value change): a list of listeners
// that code replaces wholesale rather than one by one. Main thread only.
//
// Invoke calls the listeners that the event held when it began, every one of them, even when
// a listener removes or adds listeners meanwhile: a click handler may rebind its own button,
// and the new listeners answer the next click.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hotstart {

template <class... Args>
class WidgetEvent {
 public:
  using Listener = std::function<void(Args...)>;

  WidgetEvent() = default;
  WidgetEvent(const WidgetEvent&) = delete;
  WidgetEvent& operator=(const WidgetEvent&) = delete;

  // Appends `listener`; an empty one is ignored.
  void AddListener(Listener listener) {
    if (listener) listeners_.push_back(std::make_shared<Listener>(std::move(listener)));
  }
  void RemoveAllListeners() { listeners_.clear(); }
  [[nodiscard]] std::size_t ListenerCount() const { return listeners_.size(); }

  // Calls the listeners held at the start, in the order they were added.
  void Invoke(Args... args) const {
    const auto snapshot = listeners_;  // shared listeners: a copy of pointers
    for (const auto& listener : snapshot) (*listener)(args...);
  }

 private:
  std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace hotstart
