#pragma once
// A multicast notification, in two halves: the Event, which its owner keeps private and alone
// raises, and the EventSink the owner hands out, through which subscribers connect. Connect gives
// a Connection; a ScopedConnection made from it removes the handler when it goes, so a component
// that subscribes holds one as a member. Main thread only.
//
//   class Owner {
//    public:
//     EventSink<const std::string&> ItemError() { return m_ItemError.Sink(); }
//    private:
//     Event<const std::string&> m_ItemError;  // Owner raises it: m_ItemError.Raise(names)
//   };
//   ScopedConnection onItemError = owner.ItemError().Connect([](const std::string& names) { ... });
//
// Handlers run in the order they were connected. A handler may connect or disconnect handlers
// while it runs; the raise in progress calls the handlers present when it began, less those
// disconnected meanwhile. A connection outliving its event does nothing.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hotstart {

namespace detail {
// What a Connection reaches of its event without knowing the handler type.
class EventSlots {
 public:
  virtual ~EventSlots() = default;
  virtual void Disconnect(int id) = 0;
  [[nodiscard]] virtual bool Holds(int id) const = 0;
};
}  // namespace detail

// One handler of one event. Copyable; every copy names the same handler.
class Connection {
 public:
  Connection() = default;
  // Removes the handler; does nothing when it is gone already or the event no longer exists.
  void Disconnect() {
    if (auto slots = slots_.lock()) slots->Disconnect(id_);
    slots_.reset();
  }
  [[nodiscard]] bool Connected() const {
    auto slots = slots_.lock();
    return slots && slots->Holds(id_);
  }

 private:
  template <class... Args>
  friend class EventSink;
  Connection(std::weak_ptr<detail::EventSlots> slots, int id) : slots_(std::move(slots)), id_(id) {}
  std::weak_ptr<detail::EventSlots> slots_;
  int id_ = 0;
};

// Owns a Connection and disconnects it when destroyed or assigned over. Move-only.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection connection) : connection_(std::move(connection)) {}  // NOLINT: implicit by design
  ~ScopedConnection() { connection_.Disconnect(); }
  ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      connection_.Disconnect();
      connection_ = std::exchange(other.connection_, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;

  void Disconnect() { connection_.Disconnect(); }
  [[nodiscard]] bool Connected() const { return connection_.Connected(); }
  // Gives up ownership: the handler stays connected.
  Connection Release() { return std::exchange(connection_, {}); }

 private:
  Connection connection_;
};

template <class... Args>
class EventSink;

// The raising half: held by its owner, out of the subscribers' reach.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // What the owner hands to subscribers.
  [[nodiscard]] EventSink<Args...> Sink() { return EventSink<Args...>(*this); }
  void Clear() {
    for (const auto& e : slots_->entries) e->removed = true;
    slots_->entries.clear();
  }
  [[nodiscard]] bool Empty() const { return slots_->entries.empty(); }
  [[nodiscard]] std::size_t Count() const { return slots_->entries.size(); }

  void Raise(Args... args) const {
    const auto snapshot = slots_->entries;  // shared entries: a copy of pointers
    for (const auto& entry : snapshot)
      if (!entry->removed) entry->handler(args...);
  }
  void operator()(Args... args) const { Raise(args...); }

 private:
  friend class EventSink<Args...>;
  struct Entry {
    int id;
    Handler handler;
    bool removed = false;
  };
  struct Slots final : detail::EventSlots {
    std::vector<std::shared_ptr<Entry>> entries;
    int lastId = 0;
    int Add(Handler handler) {
      entries.push_back(std::make_shared<Entry>(Entry{++lastId, std::move(handler)}));
      return lastId;
    }
    void Disconnect(int id) override {
      std::erase_if(entries, [id](const std::shared_ptr<Entry>& e) {
        if (e->id != id) return false;
        e->removed = true;  // a raise in progress skips it
        return true;
      });
    }
    [[nodiscard]] bool Holds(int id) const override {
      for (const auto& e : entries)
        if (e->id == id) return true;
      return false;
    }
  };
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

// The subscribing half: connects handlers to one Event and cannot raise it. A small value that
// refers to its event, so it is used while the event lives (the Connections it gives may
// outlive it).
template <class... Args>
class EventSink {
 public:
  using Handler = typename Event<Args...>::Handler;

  explicit EventSink(Event<Args...>& event) : event_(&event) {}

  // Adds `handler`; an empty one is ignored and gives an unconnected Connection.
  [[nodiscard]] Connection Connect(Handler handler) const {
    if (!handler) return {};
    const int id = event_->slots_->Add(std::move(handler));
    return Connection(event_->slots_, id);
  }
  [[nodiscard]] bool Empty() const { return event_->Empty(); }
  [[nodiscard]] std::size_t Count() const { return event_->Count(); }

 private:
  Event<Args...>* event_;
};

}  // namespace hotstart
