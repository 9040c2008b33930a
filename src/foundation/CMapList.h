#pragma once
// A linked list with an index from item to node: a least-recently-used list. Items enter at
// the head and the oldest sits at the tail; finding, refreshing and removing an item take
// constant time. Items are referred to by pointer, compared and hashed by identity, never
// nullptr; the list owns none of them.
//
// Nodes come from the shared node pool of DoubleLinedList<T>; the index keeps its entries in
// memory of its own that it reuses, so once both are warm the list allocates nothing.
// Destroying the list clears it (its nodes go back to the pool). Main thread only.

#include <memory_resource>
#include <unordered_map>

#include <hotstart/foundation/DoubleLinedList.h>

namespace hotstart {

template <class T>
class CMapList {
 public:
  CMapList() = default;
  ~CMapList() { Clear(); }
  CMapList(const CMapList&) = delete;
  CMapList& operator=(const CMapList&) = delete;

  // Puts `t` first; an item already listed moves to the head.
  void InsertToHead(T* t) {
    if (Reflesh(t)) return;
    m_FindMap.emplace(t, m_DLink.AddToHeader(t));
  }
  // Takes `t` off the list; an absent item is ignored.
  void Remove(T* t) {
    auto it = m_FindMap.find(t);
    if (it == m_FindMap.end()) return;
    m_DLink.RemoveNode(it->second);
    m_FindMap.erase(it);
  }
  // Removes the tail item (read it with Back() first); nothing when empty.
  void Pop() {
    if (m_DLink.Tail) Remove(m_DLink.Tail->t);
  }
  // Removes every item, the oldest first.
  void Clear() {
    while (m_DLink.Tail) Remove(m_DLink.Tail->t);
  }
  // The tail (oldest) item; nullptr when empty.
  [[nodiscard]] T* Back() const { return m_DLink.Tail ? m_DLink.Tail->t : nullptr; }
  [[nodiscard]] int Size() const { return static_cast<int>(m_FindMap.size()); }
  [[nodiscard]] bool Find(const T* t) const { return m_FindMap.contains(t); }
  // Moves `t` to the head; false (nothing changes) when it is not listed.
  bool Reflesh(const T* t) {
    auto it = m_FindMap.find(t);
    if (it == m_FindMap.end()) return false;
    m_DLink.MoveToHead(it->second);
    return true;
  }

 private:
  DoubleLinedList<T> m_DLink;
  // Declared before the index, which keeps its entries in it.
  std::pmr::unsynchronized_pool_resource m_IndexMemory;
  std::pmr::unordered_map<const T*, DoubleLinkedListNode<T>*> m_FindMap{&m_IndexMemory};
};

}  // namespace hotstart
