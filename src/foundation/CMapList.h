#pragma once
// A linked list with an index from item to node: a least-recently-used list. Items enter at
// the head and the oldest sits at the tail; finding, refreshing and removing an item take
// constant time. Items are referred to by pointer, compared and hashed by identity; the list
// owns none of them. nullptr is no item: it is never inserted, found or removed.
//
// Nodes come from the shared node pool of DoubleLinedList<T> and the index is one flat table
// (IdentityIndex), so once the pool and the table have grown to the list's size, the list
// allocates nothing.
// Destroying the list clears it (its nodes go back to the pool). Main thread only.

#include <typeinfo>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/DoubleLinedList.h>
#include <hotstart/foundation/IdentityIndex.h>

namespace hotstart {

template <class T>
class CMapList {
 public:
  CMapList() = default;
  ~CMapList() { Clear(); }
  CMapList(const CMapList&) = delete;
  CMapList& operator=(const CMapList&) = delete;

  // Puts `t` first; an item already listed moves to the head. nullptr is refused (logged).
  void InsertToHead(T* t) {
    if (!t) {
      Log::Error(ReadableTypeName(typeid(CMapList)) + "::InsertToHead: no item; refused");
      return;
    }
    if (Reflesh(t)) return;
    m_FindMap.Add(t, m_DLink.AddToHeader(t));
  }
  // Takes `t` off the list; an absent item is ignored.
  void Remove(T* t) {
    if (!t) return;
    DoubleLinkedListNode<T>** node = m_FindMap.Find(t);
    if (!node) return;
    m_DLink.RemoveNode(*node);
    m_FindMap.Remove(t);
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
  [[nodiscard]] int Size() const { return static_cast<int>(m_FindMap.Size()); }
  [[nodiscard]] bool Find(const T* t) const { return t && m_FindMap.Find(t) != nullptr; }
  // Moves `t` to the head; false (nothing changes) when it is not listed.
  bool Reflesh(const T* t) {
    if (!t) return false;
    DoubleLinkedListNode<T>** node = m_FindMap.Find(t);
    if (!node) return false;
    m_DLink.MoveToHead(*node);
    return true;
  }

 private:
  DoubleLinedList<T> m_DLink;
  IdentityIndex<const T*, DoubleLinkedListNode<T>*> m_FindMap;
};

}  // namespace hotstart
