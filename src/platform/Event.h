#pragma once
// A multicast notification: handlers are added and removed by id and all run, in the order
// they were added, when the event is raised. Main thread only.
//
//   int id = manager.ItemError.Add([](const std::string& names) { ... });
//   manager.ItemError.Remove(id);
//
// A handler may add or remove handlers while it runs; the raise in progress calls the
// handlers that were present when it began and skips those removed meanwhile.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace hotstart {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Adds `handler` (an empty one is ignored and gives 0); the id is > 0.
  int Add(Handler handler) {
    if (!handler) return 0;
    handlers_.push_back({++lastId_, std::move(handler)});
    return lastId_;
  }
  // Removing an unknown id does nothing.
  void Remove(int id) {
    std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
  }
  void Clear() { handlers_.clear(); }
  [[nodiscard]] bool Empty() const { return handlers_.empty(); }
  [[nodiscard]] std::size_t Count() const { return handlers_.size(); }

  void Raise(Args... args) const {
    const std::vector<Entry> snapshot = handlers_;
    for (const Entry& entry : snapshot) {
      bool present = std::any_of(handlers_.begin(), handlers_.end(), [&](const Entry& e) { return e.id == entry.id; });
      if (present) entry.handler(args...);
    }
  }
  void operator()(Args... args) const { Raise(args...); }

 private:
  struct Entry {
    int id;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  int lastId_ = 0;
};

}  // namespace hotstart
