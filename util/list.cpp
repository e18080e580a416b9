/* Singly linked list of items copied by value; every node and every item
 * copy comes from the system heap. Nodes taken out of a list wait in its
 * spare chain for the next insertion instead of going back to the heap. */
#include "util/list.h"

#include <stdlib.h>
#include <string.h>

#include "util/vnk_error.h"

extern "C" {

LIST* tryAllocList(int itemSize) {
  LIST* list = (LIST*)malloc(sizeof *list);
  if (list == NULL) {
    return NULL;
  }
  list->first = NULL;
  list->last = NULL;
  list->itemSize = (uint32_t)itemSize;
  list->length = 0;
  list->spare = NULL;
  return list;
}

LIST* allocList(int itemSize) {
  LIST* list = tryAllocList(itemSize);
  if (list == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  return list;
}

void freeNode(LIST_NODE* node) {
  free(node->data);
  free(node);
}

static void free_nodes_from(LIST_NODE* node) {
  while (node != NULL) {
    LIST_NODE* next = node->next;
    freeNode(node);
    node = next;
  }
}

/* Puts a node that left the list (and its data block) into the spare chain. */
static void park_node(LIST* list, LIST_NODE* node) {
  node->next = list->spare;
  list->spare = node;
}

static void park_nodes_from(LIST* list, LIST_NODE* node) {
  while (node != NULL) {
    LIST_NODE* next = node->next;
    park_node(list, node);
    node = next;
  }
}

/* Parks node and every node after it, counting them out of the list; the
 * caller mends first/last. */
static void park_tail(LIST* list, LIST_NODE* node) {
  while (node != NULL) {
    LIST_NODE* next = node->next;
    park_node(list, node);
    list->length--;
    node = next;
  }
}

void listClear(LIST* list) {
  if (list == NULL) {
    return;
  }
  park_nodes_from(list, list->first);
  list->first = NULL;
  list->last = NULL;
  list->length = 0;
}

void freeList(LIST* list) {
  if (list == NULL) {
    return;
  }
  listClear(list);
  free_nodes_from(list->spare);
  free(list);
}

/* Node holding a copy of the item, not yet linked: the first spare node,
 * else a new one; NULL without memory. */
static LIST_NODE* try_new_node(LIST* list, const void* data) {
  LIST_NODE* node = list->spare;
  if (node != NULL) {
    list->spare = node->next;
  } else {
    node = (LIST_NODE*)malloc(sizeof *node);
    if (node == NULL) {
      return NULL;
    }
    node->data = malloc(list->itemSize);
    if (node->data == NULL) {
      free(node);
      return NULL;
    }
  }
  memcpy(node->data, data, list->itemSize);
  node->next = NULL;
  return node;
}

static LIST_NODE* new_node(LIST* list, const void* data) {
  LIST_NODE* node = try_new_node(list, data);
  if (node == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  return node;
}

int listTryPushFront(LIST* list, const void* data) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  LIST_NODE* node = try_new_node(list, data);
  if (node == NULL) {
    return 0;
  }
  node->next = list->first;
  list->first = node;
  if (list->last == NULL) {
    list->last = node;
  }
  list->length++;
  return 1;
}

void listPushFront(LIST* list, const void* data) {
  if (!listTryPushFront(list, data)) {
    throwStreamPrint(NULL, "out of memory");
  }
}

void listPushBack(LIST* list, const void* data) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  LIST_NODE* node = new_node(list, data);
  if (list->last != NULL) {
    list->last->next = node;
  }
  list->last = node;
  if (list->first == NULL) {
    list->first = node;
  }
  list->length++;
}

void listInsert(LIST* list, LIST_NODE* prevNode, const void* data) {
  LIST_NODE* node = new_node(list, data);
  node->next = prevNode->next;
  prevNode->next = node;
  if (list->last == prevNode) {
    list->last = node;
  }
  list->length++;
}

int listLen(LIST* list) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  return list->length;
}

void* listFirstData(LIST* list) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  if (list->first == NULL) {
    throwStreamPrint(NULL, "empty list");
  }
  return list->first->data;
}

void* listLastData(LIST* list) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  if (list->last == NULL) {
    throwStreamPrint(NULL, "empty list");
  }
  return list->last->data;
}

void listPopFront(LIST* list) {
  if (list == NULL || list->first == NULL) {
    return;
  }
  LIST_NODE* node = list->first;
  list->first = node->next;
  park_node(list, node);
  list->length--;
  if (list->first == NULL) {
    list->last = NULL;
  }
}

void removeNodes(LIST* list, LIST_NODE* node) {
  /* Find the predecessor first so the list never keeps a pointer into the
   * freed tail. */
  LIST_NODE* previous = NULL;
  for (LIST_NODE* it = list->first; it != NULL && it != node; it = it->next) {
    previous = it;
  }
  park_tail(list, node);
  if (previous == NULL) {
    list->first = NULL;
  } else {
    previous->next = NULL;
  }
  list->last = previous;
}

void listCutAfter(LIST* list, LIST_NODE* node) {
  park_tail(list, node->next);
  node->next = NULL;
  list->last = node;
}

LIST_NODE* listNodeAt(LIST* list, int index) {
  if (list == NULL || index < 0 || index >= list->length) {
    throwStreamPrint(NULL, "invalid list-node");
  }
  LIST_NODE* node = list->first;
  for (int i = 0; i < index; ++i) {
    node = node->next;
  }
  return node;
}

LIST_NODE* listFirstNode(LIST* list) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  if (list->first == NULL) {
    throwStreamPrint(NULL, "invalid fist list-pointer");
  }
  return list->first;
}

LIST_NODE* listNextNode(LIST_NODE* node) {
  if (node == NULL) {
    throwStreamPrint(NULL, "invalid list-node");
  }
  return node->next;
}

void* listNodeData(LIST_NODE* node) {
  if (node == NULL) {
    throwStreamPrint(NULL, "invalid list-node");
  }
  if (node->data == NULL) {
    throwStreamPrint(NULL, "invalid data node");
  }
  return node->data;
}

void updateNodeData(LIST* list, LIST_NODE* node, const void* data) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  if (node == NULL) {
    throwStreamPrint(NULL, "invalid list-node");
  }
  if (node->data == NULL) {
    throwStreamPrint(NULL, "invalid data node");
  }
  memcpy(node->data, data, list->itemSize);
}

LIST_NODE* updateNodeNext(LIST* list, LIST_NODE* node, LIST_NODE* newNext) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  if (node == NULL) {
    throwStreamPrint(NULL, "invalid list-node");
  }
  LIST_NODE* old = node->next;
  node->next = newNext;
  return old;
}

void updatelistFirst(LIST* list, LIST_NODE* node) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  if (node == NULL) {
    throwStreamPrint(NULL, "invalid list-node");
  }
  list->first = node;
}

void updatelistLength(LIST* list, int newLength) {
  if (list == NULL) {
    throwStreamPrint(NULL, "invalid list-pointer");
  }
  list->length = newLength;
}

} /* extern "C" */
