/* Singly linked list of fixed-size items copied by value (heap-allocated).
 * Misuse is reported by throwStreamPrint on the current thread data. */
#ifndef UTIL_LIST_H
#define UTIL_LIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LIST_NODE {
  void* data;             /* own malloc copy of itemSize bytes */
  struct LIST_NODE* next; /* NULL at the end */
} LIST_NODE;

typedef struct LIST {
  LIST_NODE* first; /* NULL when empty */
  LIST_NODE* last;  /* NULL when empty */
  uint32_t itemSize;
  int32_t length;
  /* Nodes taken out of the list, each with its data block as it was, kept
   * for the next insertions (so a list that keeps its length allocates
   * nothing); freed with the list. */
  LIST_NODE* spare;
} LIST;

LIST* allocList(int itemSize);
/* allocList that answers NULL instead of raising "out of memory", for
 * callers that must release their own data first. */
LIST* tryAllocList(int itemSize);
void freeList(LIST* list);  /* NULL accepted */
void listClear(LIST* list); /* NULL accepted */
void freeNode(LIST_NODE* node);

void listPushFront(LIST* list, const void* data);
/* listPushFront that answers 0 instead of raising "out of memory" (the list
 * is unchanged then), 1 when the item is in. */
int listTryPushFront(LIST* list, const void* data);
void listPushBack(LIST* list, const void* data);
void listInsert(LIST* list, LIST_NODE* prevNode, const void* data);

int listLen(LIST* list);
void* listFirstData(LIST* list);
void* listLastData(LIST* list);
void listPopFront(LIST* list);

/* Takes node and every node after it out of the list. The node before it (found from
 * first) becomes last with no successor; when node was first the list
 * becomes empty. */
void removeNodes(LIST* list, LIST_NODE* node);
/* Takes every node after node (a node of the list) out of it; node becomes
 * last. Needs no walk to a predecessor. */
void listCutAfter(LIST* list, LIST_NODE* node);
/* The node at position index (0 first) of a list longer than index, by a
 * walk without per-node calls. */
LIST_NODE* listNodeAt(LIST* list, int index);

LIST_NODE* listFirstNode(LIST* list);
LIST_NODE* listNextNode(LIST_NODE* node);
void* listNodeData(LIST_NODE* node);
void updateNodeData(LIST* list, LIST_NODE* node, const void* data);
LIST_NODE* updateNodeNext(LIST* list, LIST_NODE* node, LIST_NODE* newNext);
void updatelistFirst(LIST* list, LIST_NODE* node);
void updatelistLength(LIST* list, int newLength);

#ifdef __cplusplus
}
#endif

#endif
