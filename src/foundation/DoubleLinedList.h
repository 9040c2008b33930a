#pragma once
// A doubly linked list whose nodes come from one shared pool per item type: the pool of
// DoubleLinkedListNode<T> in the process's class-pool table (500 nodes, made when the first
// list of T is made). Items are referred to by pointer and compared by identity; the list
// owns none of them.
//
// A linked node belongs to its list; RemoveNode hands it back to the pool with its fields
// cleared (the pool keeps at most 500 idle nodes and frees the rest). A node that this list
// does not link is refused with an error line, so a node removed twice never enters the pool
// twice. Destroying a list hands its nodes back. Main thread only.

#include <string>
#include <typeinfo>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/ClassPoolTable.h>

namespace hotstart {

template <class T>
class DoubleLinedList;

template <class T>
class DoubleLinkedListNode {
 public:
  DoubleLinkedListNode() = default;
  DoubleLinkedListNode(const DoubleLinkedListNode&) = delete;
  DoubleLinkedListNode& operator=(const DoubleLinkedListNode&) = delete;

  // The node before this one; nullptr at the head.
  DoubleLinkedListNode* prev = nullptr;
  // The node after this one; nullptr at the tail.
  DoubleLinkedListNode* next = nullptr;
  T* t = nullptr;

 private:
  friend class DoubleLinedList<T>;
  // The list that links this node; nullptr while it is linked nowhere.
  const DoubleLinedList<T>* m_List = nullptr;
};

template <class T>
class DoubleLinedList {
 public:
  using Node = DoubleLinkedListNode<T>;

  // First node, nullptr when empty.
  Node* Head = nullptr;
  // Last node, nullptr when empty.
  Node* Tail = nullptr;

  // Takes the node pool of T from the class-pool table (made with 500 nodes on first use).
  DoubleLinedList() : m_DoubleLinkNodePool(ClassPoolTable::Shared().GetOrCreatClassPool<Node>(500)) {}
  ~DoubleLinedList() {
    while (Tail) RemoveNode(Tail);
  }
  DoubleLinedList(const DoubleLinedList&) = delete;
  DoubleLinedList& operator=(const DoubleLinedList&) = delete;

  [[nodiscard]] int Count() const { return m_Count; }

  // Links a pooled node holding `t` first (last) and returns it.
  Node* AddToHeader(T* t) { return AddToHeader(SpawnNode(t)); }
  Node* AddToTail(T* t) { return AddToTail(SpawnNode(t)); }

  // Links `pNode`, a node that no list links, first (last); this list then owns it.
  // Returns it; nullptr for nullptr, and for a linked node (refused, logged).
  Node* AddToHeader(Node* pNode) {
    if (!pNode || !Unlinked(pNode, "AddToHeader")) return nullptr;
    pNode->prev = nullptr;
    pNode->next = Head;
    if (Head)
      Head->prev = pNode;
    else
      Tail = pNode;
    Head = pNode;
    pNode->m_List = this;
    ++m_Count;
    return pNode;
  }
  Node* AddToTail(Node* pNode) {
    if (!pNode || !Unlinked(pNode, "AddToTail")) return nullptr;
    pNode->next = nullptr;
    pNode->prev = Tail;
    if (Tail)
      Tail->next = pNode;
    else
      Head = pNode;
    Tail = pNode;
    pNode->m_List = this;
    ++m_Count;
    return pNode;
  }

  // Unlinks a node of this list and hands it back to the pool, cleared. nullptr does
  // nothing; a node that this list does not link is refused (logged).
  void RemoveNode(Node* pNode) {
    if (!pNode) return;
    if (pNode->m_List != this) {
      Refuse("RemoveNode");
      return;
    }
    Unlink(pNode);
    pNode->t = nullptr;
    pNode->m_List = nullptr;
    --m_Count;
    m_DoubleLinkNodePool.Recycle(pNode);
  }

  // Relinks a node of this list first. Nothing for nullptr, the head or a node that no list
  // links; a node of another list is refused (logged).
  void MoveToHead(Node* pNode) {
    if (!pNode || pNode == Head || !pNode->m_List) return;
    if (pNode->m_List != this) {
      Refuse("MoveToHead");
      return;
    }
    Unlink(pNode);
    pNode->next = Head;
    Head->prev = pNode;
    Head = pNode;
  }

 protected:
  ClassObjectPool<Node>& m_DoubleLinkNodePool;
  int m_Count = 0;

 private:
  Node* SpawnNode(T* t) {
    Node* node = m_DoubleLinkNodePool.Spawn(true);
    node->prev = nullptr;
    node->next = nullptr;
    node->t = t;
    return node;
  }
  // Takes `pNode` out of the chain and clears its links; the count is the caller's.
  void Unlink(Node* pNode) {
    if (pNode == Head) Head = pNode->next;
    if (pNode == Tail) Tail = pNode->prev;
    if (pNode->prev) pNode->prev->next = pNode->next;
    if (pNode->next) pNode->next->prev = pNode->prev;
    pNode->prev = nullptr;
    pNode->next = nullptr;
  }
  bool Unlinked(const Node* pNode, const char* operation) const {
    if (!pNode->m_List) return true;
    Refuse(operation);
    return false;
  }
  static void Refuse(const char* operation) {
    Log::Error(ReadableTypeName(typeid(DoubleLinedList)) + "::" + operation +
               ": the node is not linked where the call expects it; refused");
  }
};

}  // namespace hotstart
