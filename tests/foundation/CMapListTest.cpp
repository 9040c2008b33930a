/*
 * Tests two layers of list: DoubleLinedList, which takes its nodes from a pool shared by lists of
 * one item type, and CMapList, which keeps the most recently used item at the head and the oldest
 * at the back. Order walks a list and verifies its links, while NodePool gives access to the
 * shared pool. That pool outlives the single test, so node counts are compared with an idle count
 * read beforehand, not with fixed numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/CMapList.h>
#include <hotstart/foundation/DoubleLinedList.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

// Lists hold pointers to items, so an item is identified by its address and the name just makes
// failures readable.
struct Item {
  std::string name;
};

using List = DoubleLinedList<Item>;
using Node = DoubleLinkedListNode<Item>;

// Head-to-tail names, checking the back links and the count on the way.
std::vector<std::string> Order(const List& list) {
  std::vector<std::string> names;
  const Node* previous = nullptr;
  for (const Node* node = list.Head; node; node = node->next) {
    // The first node must have no prev, and each later one must point back to the node just
    // visited.
    EXPECT_EQ(node->prev, previous);
    names.push_back(node->t->name);
    previous = node;
  }
  // After the walk this is the last node, or null for an empty list, whose Tail must then be null
  // too.
  EXPECT_EQ(list.Tail, previous);
  EXPECT_EQ(static_cast<int>(names.size()), list.Count());
  return names;
}

// The shared node pool, as the first list made it.
ClassObjectPool<Node>& NodePool() {
  // Creating a list first makes the pool exist with the size the list chooses. The 1 passed below
  // then does not set the limit, as the test for 500 shows.
  const List made;
  return ClassPoolTable::Shared().GetOrCreatClassPool<Node>(1);
}

TEST(DoubleLinedListTest, AllListsOfOneItemTypeShareOnePoolOf500Nodes) {
  List first;
  List second;
  EXPECT_EQ(NodePool().MaxCount(), 500);
  const int idle = NodePool().IdleCount();
  Item a{"a"};
  Node* node = first.AddToHeader(&a);
  EXPECT_EQ(NodePool().IdleCount(), idle - 1);
  first.RemoveNode(node);
  EXPECT_EQ(NodePool().IdleCount(), idle);

  Item b{"b"};
  Node* again = second.AddToTail(&b);
  EXPECT_EQ(again, node) << "the node given back is the next one handed out";
  // A reused node must carry the new item, not the one it held before.
  EXPECT_EQ(again->t, &b);
  second.RemoveNode(again);
}

TEST(DoubleLinedListTest, LinksAtBothEndsAndMovesToHead) {
  Item a{"a"}, b{"b"}, c{"c"};
  List list;
  Node* nb = list.AddToHeader(&b);
  list.AddToHeader(&a);
  Node* nc = list.AddToTail(&c);
  EXPECT_EQ(Order(list), (std::vector<std::string>{"a", "b", "c"}));

  // The tail moves first, then the new tail, then the head itself, which must leave the order as
  // it is.
  list.MoveToHead(nc);
  EXPECT_EQ(Order(list), (std::vector<std::string>{"c", "a", "b"}));
  list.MoveToHead(nb);
  EXPECT_EQ(Order(list), (std::vector<std::string>{"b", "c", "a"}));
  list.MoveToHead(list.Head);
  EXPECT_EQ(Order(list), (std::vector<std::string>{"b", "c", "a"}));

  // Taking b from the head and a from the tail leaves c, the former middle node. Removing that one
  // must clear both ends.
  list.RemoveNode(list.Head);
  list.RemoveNode(list.Tail);
  EXPECT_EQ(Order(list), (std::vector<std::string>{"c"}));
  list.RemoveNode(list.Head);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(list.Tail, nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DoubleLinedListTest, NullAndUnlinkedNodesChangeNothing) {
  Item a{"a"};
  List list;
  list.AddToHeader(&a);
  // The cast selects the overload that takes a node; AddToHeader also accepts an item pointer.
  EXPECT_EQ(list.AddToHeader(static_cast<Node*>(nullptr)), nullptr);
  EXPECT_EQ(list.AddToTail(static_cast<Node*>(nullptr)), nullptr);
  list.RemoveNode(nullptr);
  list.MoveToHead(nullptr);
  // This node was never added to a list, so moving it must not link it in or count it.
  Node loose;
  list.MoveToHead(&loose);
  EXPECT_EQ(Order(list), (std::vector<std::string>{"a"}));
  EXPECT_EQ(loose.prev, nullptr);
  EXPECT_EQ(loose.next, nullptr);
}

TEST(DoubleLinedListTest, NodeRemovedTwiceOrFromAnotherListIsRefusedAndThePoolStaysSound) {
  Item a{"a"}, b{"b"};
  List list;
  List other;
  Node* na = list.AddToHeader(&a);
  other.AddToHeader(&b);
  // The node is back in the pool now, while na still points to it for the misuse below.
  list.RemoveNode(na);
  const int idle = NodePool().IdleCount();

  test::LogCapture log;
  list.RemoveNode(na);
  other.RemoveNode(na);
  list.MoveToHead(other.Head);
  list.AddToTail(other.Head);
  // One error for each refused call: two removals of a node already given back, then a move and an
  // add of a node that belongs to the other list.
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 4u);
  EXPECT_EQ(NodePool().IdleCount(), idle) << "the node is in the pool once";
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Order(other), (std::vector<std::string>{"b"}));

  Item c{"c"}, d{"d"};
  Node* first = list.AddToHeader(&c);
  Node* second = list.AddToHeader(&d);
  // A node returned to the pool twice could be handed out for both c and d.
  EXPECT_NE(first, second) << "two spawns never share a node";
}

TEST(DoubleLinedListTest, DestroyingAListGivesItsNodesBack) {
  const int idle = NodePool().IdleCount();
  // The items live outside the inner scope, so they outlast the list that points to them.
  std::vector<Item> items(3);
  {
    List list;
    for (auto& item : items) list.AddToTail(&item);
    EXPECT_EQ(NodePool().IdleCount(), idle - 3);
  }
  EXPECT_EQ(NodePool().IdleCount(), idle);
}

TEST(CMapListTest, InsertRefreshAndRemoveKeepTheLeastRecentAtTheBack) {
  Item a{"a"}, b{"b"}, c{"c"};
  CMapList<Item> list;
  list.InsertToHead(&a);
  list.InsertToHead(&b);
  list.InsertToHead(&c);
  EXPECT_EQ(list.Back(), &a);
  // Inserting an item already present moves it to the head: the size stays 3 and b becomes the
  // oldest.
  list.InsertToHead(&a);
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Back(), &b);  // a, c, b

  EXPECT_TRUE(list.Reflesh(&b));  // b, a, c
  EXPECT_EQ(list.Back(), &c);
  Item absent{"x"};
  EXPECT_FALSE(list.Reflesh(&absent));
  EXPECT_FALSE(list.Find(&absent));
  list.Remove(&absent);
  EXPECT_EQ(list.Size(), 3);

  list.Pop();  // c goes
  EXPECT_FALSE(list.Find(&c));
  EXPECT_EQ(list.Back(), &a);
  list.Remove(&a);
  list.Remove(&b);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(list.Back(), nullptr);
  // Pop and Clear on an empty list do nothing, and the size must not drop below 0.
  list.Pop();
  list.Clear();
  EXPECT_EQ(list.Size(), 0);
}

TEST(CMapListTest, RefleshOfTheTailOfTwoSwapsThem) {
  Item a{"a"}, b{"b"};
  CMapList<Item> list;
  list.InsertToHead(&a);
  list.InsertToHead(&b);
  // With two nodes the one before the tail is also the head, so this move changes both ends at
  // once.
  EXPECT_TRUE(list.Reflesh(&a));
  EXPECT_EQ(list.Back(), &b);
}

TEST(CMapListTest, ClearAndDestructionHandEveryNodeBack) {
  const int idle = NodePool().IdleCount();
  std::vector<Item> items(10);
  {
    CMapList<Item> list;
    for (auto& item : items) list.InsertToHead(&item);
    EXPECT_EQ(NodePool().IdleCount(), idle - 10);
    list.Clear();
    EXPECT_EQ(NodePool().IdleCount(), idle);
    // Filled again after Clear, so that the destructor has nodes of its own to return.
    for (auto& item : items) list.InsertToHead(&item);
  }
  EXPECT_EQ(NodePool().IdleCount(), idle);
}

TEST(CMapListTest, NullIsNoItem) {
  Item a{"a"};
  // Runs once on an empty list and once with one item, since a null must neither match an entry
  // nor change the count in either state.
  for (const bool empty : {true, false}) {
    CMapList<Item> list;
    if (!empty) list.InsertToHead(&a);
    const int size = list.Size();
    test::LogCapture log;
    list.InsertToHead(nullptr);
    EXPECT_EQ(log.Texts(LogLevel::Error),
              (std::vector<std::string>{"hotstart::CMapList<hotstart::(anonymous namespace)::Item>::"
                                        "InsertToHead: no item; refused"}));
    EXPECT_FALSE(list.Find(nullptr)) << empty;
    EXPECT_FALSE(list.Reflesh(nullptr)) << empty;
    list.Remove(nullptr);
    EXPECT_EQ(list.Size(), size) << empty;
    EXPECT_EQ(list.Back(), empty ? nullptr : &a);
    list.Clear();
    EXPECT_EQ(list.Size(), 0) << "never below 0";
    EXPECT_EQ(list.Back(), nullptr);
  }
}

}  // namespace
}  // namespace hotstart
