// Singly linked list: ordering, copies by value, the end pointers after
// every change, and the misuse texts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "runtime_test_support.h"
#include "util/list.h"

namespace {

using namespace runtime_test;

// Builds small lists of ints through the list API and compares the chain, walked node by node,
// with the first, last and length fields the list keeps. The helpers read those fields directly,
// so a wrong accessor cannot hide a broken link. The tests then push, insert, pop, cut and clear,
// and check that the list still agrees with itself. The last part runs a table of wrong calls,
// each under a guard that reports how the call ended, and compares the captured message with the
// expected one.
std::vector<int> items(LIST* list) {
  std::vector<int> out;
  for (LIST_NODE* n = list->first; n != NULL; n = n->next) out.push_back(*(int*)n->data);
  return out;
}

// first, last, length and the chain agree
void expect_consistent(LIST* list) {
  int count = 0;
  // Stays NULL for an empty chain, so an emptied list must also have a NULL last and a length of 0
  // to pass.
  LIST_NODE* last = NULL;
  for (LIST_NODE* n = list->first; n != NULL; n = n->next) {
    ++count;
    last = n;
  }
  EXPECT_EQ(count, list->length);
  EXPECT_EQ(last, list->last);
}

// Passes the address of a loop variable that is gone after each round, which works only because
// the list copies the bytes. The caller frees the result.
LIST* list_of(std::initializer_list<int> values) {
  LIST* list = allocList(sizeof(int));
  for (int v : values) listPushBack(list, &v);
  return list;
}

TEST(List, PushFrontAndBack) {
  LIST* list = allocList(sizeof(int));
  int a = 1, b = 2, c = 0;
  listPushFront(list, &a);
  listPushBack(list, &b);
  listPushFront(list, &c);
  EXPECT_EQ(items(list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(*(int*)listFirstData(list), 0);
  EXPECT_EQ(*(int*)listLastData(list), 2);
  EXPECT_EQ(listLen(list), 3);
  expect_consistent(list);
  freeList(list);

  // The node pushed to the front of an empty list is both first and last, so the back push must
  // link behind it.
  list = allocList(sizeof(int));
  listPushFront(list, &a);
  listPushBack(list, &b);
  EXPECT_EQ(*(int*)listFirstData(list), 1);
  EXPECT_EQ(*(int*)listLastData(list), 2);
  EXPECT_EQ(listLen(list), 2);
  freeList(list);
}

// The variable changes after each call, so a list that kept its address would read 6 and then 7
// instead of 5 and then 6.
TEST(List, StoresCopies) {
  LIST* list = allocList(sizeof(int));
  int v = 5;
  listPushBack(list, &v);
  v = 6;
  EXPECT_EQ(*(int*)listFirstData(list), 5);
  updateNodeData(list, listFirstNode(list), &v);
  v = 7;
  EXPECT_EQ(*(int*)listNodeData(listFirstNode(list)), 6);
  freeList(list);
}

TEST(List, InsertAfterLastMovesLast) {
  LIST* list = list_of({1, 3});
  int two = 2, four = 4;
  listInsert(list, list->first, &two);
  EXPECT_EQ(items(list), (std::vector<int>{1, 2, 3}));
  // Inserting behind the last node must move list->last to the new one; the insert in the middle
  // above leaves it alone.
  listInsert(list, list->last, &four);
  EXPECT_EQ(*(int*)listLastData(list), 4);
  expect_consistent(list);
  freeList(list);
}

TEST(List, PopFrontToEmpty) {
  LIST* list = list_of({1, 2});
  listPopFront(list);
  EXPECT_EQ(items(list), (std::vector<int>{2}));
  // Removing the only node has to clear last as well as first, or the later push would link to a
  // node no longer in the list.
  listPopFront(list);
  EXPECT_EQ(list->first, nullptr);
  EXPECT_EQ(list->last, nullptr);
  EXPECT_EQ(list->length, 0);
  listPopFront(list);  // empty: nothing
  // A NULL list is ignored here, while the push functions reject it in the misuse table.
  listPopFront(NULL);
  int v = 9;
  listPushBack(list, &v);  // usable again
  EXPECT_EQ(items(list), (std::vector<int>{9}));
  freeList(list);
}

struct RemoveCase {
  int from;  // position of the first removed node
  std::vector<int> left;
};

TEST(List, RemoveNodesEndsTheListAtThePredecessor) {
  // The given node and everything behind it go. From 2, the nodes 12 and 13 leave, so 11 becomes
  // last and the length is 2. From 0 there is no predecessor, so both end pointers must become
  // NULL.
  const RemoveCase cases[] = {{0, {}}, {1, {10}}, {2, {10, 11}}, {3, {10, 11, 12}}};
  for (const RemoveCase& c : cases) {
    LIST* list = list_of({10, 11, 12, 13});
    LIST_NODE* node = list->first;
    for (int i = 0; i < c.from; ++i) node = node->next;
    removeNodes(list, node);
    EXPECT_EQ(items(list), c.left) << c.from;
    expect_consistent(list);
    int v = 99;  // appending after the cut links to the new last node
    listPushBack(list, &v);
    std::vector<int> expected = c.left;
    expected.push_back(99);
    EXPECT_EQ(items(list), expected) << c.from;
    expect_consistent(list);
    freeList(list);
  }
}

TEST(List, NodeAtCountsFromTheFirst) {
  LIST* list = list_of({10, 11, 12, 13});
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(*(int*)listNodeAt(list, index)->data, 10 + index) << index;
  }
  // Compares addresses: index 3 of four nodes must be the last node itself.
  EXPECT_EQ(listNodeAt(list, 3), list->last);
  freeList(list);
}

TEST(List, ClearAndNodeUpdates) {
  LIST* list = list_of({1, 2, 3});
  LIST_NODE* second = listNextNode(listFirstNode(list));
  // Returns the old successor, which the test needs in order to free the detached node. It then
  // sets last and length by hand to match the shortened chain.
  LIST_NODE* third = updateNodeNext(list, second, NULL);
  EXPECT_EQ(*(int*)third->data, 3);
  freeNode(third);
  list->last = second;
  updatelistLength(list, 2);
  expect_consistent(list);
  listClear(list);
  EXPECT_EQ(list->first, nullptr);
  EXPECT_EQ(list->last, nullptr);
  EXPECT_EQ(listLen(list), 0);
  listClear(NULL);
  freeList(list);
  freeList(NULL);
}

struct MisuseCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and reach their data
  // through the globals below.
  void (*call)(void*);
  const char* text;
};

// Set afresh for every row before its call; the lambdas read it only when they run, not when the
// table is built.
LIST* g_empty;
// A valid node with NULL data gets past the node check and reaches the data check.
LIST_NODE g_nodeWithoutData = {NULL, NULL};
int g_item = 1;

// The text depends on the function as well as the mistake: an empty list gives one text for its
// first data and another for its first node, and listNodeAt reports a NULL list as a bad node.
MisuseCase misuse[] = {
    {"push_front_null", [](void*) { listPushFront(NULL, &g_item); }, "invalid list-pointer"},
    {"push_back_null", [](void*) { listPushBack(NULL, &g_item); }, "invalid list-pointer"},
    {"len_null", [](void*) { listLen(NULL); }, "invalid list-pointer"},
    {"first_data_null", [](void*) { listFirstData(NULL); }, "invalid list-pointer"},
    {"last_data_null", [](void*) { listLastData(NULL); }, "invalid list-pointer"},
    {"first_node_null", [](void*) { listFirstNode(NULL); }, "invalid list-pointer"},
    {"update_length_null", [](void*) { updatelistLength(NULL, 1); }, "invalid list-pointer"},
    {"first_data_empty", [](void*) { listFirstData(g_empty); }, "empty list"},
    {"last_data_empty", [](void*) { listLastData(g_empty); }, "empty list"},
    {"first_node_empty", [](void*) { listFirstNode(g_empty); }, "invalid fist list-pointer"},
    {"next_null_node", [](void*) { listNextNode(NULL); }, "invalid list-node"},
    {"data_null_node", [](void*) { listNodeData(NULL); }, "invalid list-node"},
    {"update_first_null_node", [](void*) { updatelistFirst(g_empty, NULL); }, "invalid list-node"},
    {"update_next_null_node", [](void*) { updateNodeNext(g_empty, NULL, NULL); },
     "invalid list-node"},
    {"node_at_null", [](void*) { listNodeAt(NULL, 0); }, "invalid list-node"},
    {"node_at_empty", [](void*) { listNodeAt(g_empty, 0); }, "invalid list-node"},
    {"node_at_negative", [](void*) { listNodeAt(g_empty, -1); }, "invalid list-node"},
    {"data_without_data", [](void*) { listNodeData(&g_nodeWithoutData); }, "invalid data node"},
    {"update_without_data", [](void*) { updateNodeData(g_empty, &g_nodeWithoutData, &g_item); },
     "invalid data node"},
};

class ListMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(ListMisuse, ThrowsItsText) {
  reset_log_state();
  g_empty = allocList(sizeof(int));
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  THREAD_DATA* saved = qrl_get_thread_data();
  // The zeroed thread data must be in place before the call, and the saved pointer goes back
  // before td is freed, so the thread never keeps a pointer to released memory.
  qrl_set_thread_data(td);
  testing::internal::CaptureStdout();
  Reached r = run_guarded(td, SET_QRL, GetParam().call, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  qrl_set_thread_data(saved);
  // A call that simply returned would give another result, so this proves the misuse left through
  // the jump.
  EXPECT_EQ(r, REACHED_QRL_JUMPER);
  EXPECT_EQ(out, std::string("assert            | debug   | ") + GetParam().text + "\n");
  freeList(g_empty);
  free(td);
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ListMisuse, ::testing::ValuesIn(misuse),
    [](const ::testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

}  // namespace
