/* Solution history of the nonlinear systems: newest element first, stored
 * by value in the list nodes; the history owns each element's value array.
 * An element that leaves the history keeps its array in the list's spare
 * node, and the next element takes it from there, so a history that keeps
 * its length allocates nothing. */
#include "solvers/nonlinearValuesList.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "util/list.h"
#include "util/vnk_error.h"

/* Two solution times are the same when they differ by at most this. */
static const double TIME_EPSILON = 1e-12;

/* Most elements a history holds. A start vector needs the stored solution
 * at or just before the time asked for and the one before that; on a run
 * whose time moves forward those are the two newest. The others only serve
 * a host that goes back in time, so a few are kept for that and the oldest
 * is dropped beyond them: a host that evaluates every time point once (Model
 * Exchange) would otherwise grow the history by one element per point. */
static const int HISTORY_MAX_ELEMENTS = 10;
/* How far beyond the newest solution the history extrapolates, in lengths
 * of the interval between the two solutions it draws the line through;
 * even steps stay well inside. */
static const double EXTRAPOLATION_REACH = 2.0;

static int sameTime(double t1, double t2) { return fabs(t1 - t2) <= TIME_EPSILON; }

/* Releases the value array of the element held by a node (the node itself
 * and its copy of the element record belong to the list). */
static void releaseNodeValues(LIST_NODE* node) {
  VALUE_ELEMENT* element = (VALUE_ELEMENT*)node->data;
  if (element != NULL) {
    free(element->oldValues);
    element->oldValues = NULL;
  }
}

static void releaseValuesFrom(LIST_NODE* node) {
  for (; node != NULL; node = node->next) {
    releaseNodeValues(node);
  }
}

/* The value array the next inserted node brings from the spare chain (the
 * node listPushFront takes next), when it has the size asked for; it is
 * taken out of the spare record, so that nothing else owns it. */
static double* takeSpareArray(LIST* list, unsigned int size) {
  if (list->spare == NULL) {
    return NULL;
  }
  VALUE_ELEMENT* spare = (VALUE_ELEMENT*)list->spare->data;
  double* array = spare->oldValues;
  spare->oldValues = NULL;
  if (array != NULL && spare->size != size) {
    free(array);
    array = NULL;
  }
  return array;
}

/* A new value array holding a copy of the values; NULL without memory. */
static double* newArrayWith(unsigned int size, const double* values) {
  double* array = (double*)malloc((size > 0 ? size : 1) * sizeof(double));
  if (array != NULL) {
    memcpy(array, values, size * sizeof(double));
  }
  return array;
}

/* Without memory for an element the group of insertElement is closed before
 * "out of memory" is raised. */
static void outOfMemory(void) {
  messageClose(LOG_NLS_EXTRAPOLATE);
  throwStreamPrint(NULL, "out of memory");
}

VALUE_LIST* allocValueList(unsigned int numberOfLists) {
  VALUE_LIST* lists = (VALUE_LIST*)calloc(numberOfLists > 0 ? numberOfLists : 1, sizeof(VALUE_LIST));
  if (lists == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  for (unsigned int i = 0; i < numberOfLists; ++i) {
    lists[i] = tryAllocList((int)sizeof(VALUE_ELEMENT));
    if (lists[i] == NULL) {
      /* Nothing is handed out yet: release what was built before raising. */
      for (unsigned int j = 0; j < i; ++j) {
        freeList(lists[j]);
      }
      free(lists);
      throwStreamPrint(NULL, "out of memory");
    }
  }
  return lists;
}

void freeValueList(VALUE_LIST* lists, unsigned int numberOfLists) {
  if (lists == NULL) {
    return;
  }
  for (unsigned int i = 0; i < numberOfLists; ++i) {
    if (lists[i] != NULL) {
      releaseValuesFrom(lists[i]->first);
      releaseValuesFrom(lists[i]->spare);
      freeList(lists[i]);
      lists[i] = NULL;
    }
  }
  free(lists);
}

VALUE_ELEMENT* createValueElement(unsigned int size, double time, double* values) {
  VALUE_ELEMENT* element = (VALUE_ELEMENT*)malloc(sizeof(VALUE_ELEMENT));
  if (element == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  element->oldValues = (double*)malloc((size > 0 ? size : 1) * sizeof(double));
  if (element->oldValues == NULL) {
    free(element);
    throwStreamPrint(NULL, "out of memory");
  }
  element->time = time;
  element->size = size;
  if (size > 0) {
    memcpy(element->oldValues, values, size * sizeof(double));
  }
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Create Element");
  messageClose(LOG_NLS_EXTRAPOLATE);
  return element;
}

void freeValue(VALUE_ELEMENT* element) {
  if (element != NULL) {
    free(element->oldValues);
    free(element);
  }
}

void printValueElement(VALUE_ELEMENT* element) {
  if (!ACTIVE_STREAM(LOG_NLS_EXTRAPOLATE)) {
    return;
  }
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Element(size %d) at time %g ", (int)element->size, element->time);
  for (unsigned int i = 0; i < element->size; ++i) {
    infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, " oldValues[%d] = %g", (int)i, element->oldValues[i]);
  }
  messageClose(LOG_NLS_EXTRAPOLATE);
}

void printValuesListTimes(LIST* list) {
  if (!ACTIVE_STREAM(LOG_NLS_EXTRAPOLATE)) {
    return;
  }
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Print all elements");
  if (listLen(list) == 0) {
    infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "List is empty!");
  } else {
    int position = 0;
    for (LIST_NODE* node = listFirstNode(list); node != NULL; node = listNextNode(node), ++position) {
      VALUE_ELEMENT* element = (VALUE_ELEMENT*)listNodeData(node);
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "Element %d at time %g", position, element->time);
    }
  }
  messageClose(LOG_NLS_EXTRAPOLATE);
}

void cleanValueList(LIST* list, LIST_NODE* startNode) {
  if (startNode != NULL) {
    infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "cleanValueList length: %d", listLen(list));
    listCutAfter(list, startNode);
  } else {
    listClear(list);
  }
}

/* Inserts the element (see addListElement). With values given, the element
 * record only describes the new solution (its oldValues may be the caller's
 * array) and the history copies the values into an array of its own, the
 * newest element's when it is replaced, else one that a spare node brings;
 * without, the history takes over the record's array. */
static void insertElement(LIST* list, const VALUE_ELEMENT* element, const double* values) {
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Adding element in a list of size %d", listLen(list));
  printValueElement((VALUE_ELEMENT*)element);

  int pushFront = 1;
  if (listLen(list) == 0) {
    infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "List is empty add just.");
  } else {
    LIST_NODE* firstNode = listFirstNode(list);
    VALUE_ELEMENT* newest = (VALUE_ELEMENT*)listNodeData(firstNode);
    if (!sameTime(newest->time, element->time)) {
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "First Value list element is:");
      printValueElement(newest);
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "so new element is added before.");
    } else {
      pushFront = 0;
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "Search position of new element");
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "Next node of list is element:");
      printValueElement(newest);
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "replace element.");
      if (values != NULL && newest->oldValues != NULL && newest->size == element->size) {
        newest->time = element->time;
        memcpy(newest->oldValues, values, element->size * sizeof(double));
      } else {
        VALUE_ELEMENT replacement = *element;
        if (values != NULL) {
          replacement.oldValues = newArrayWith(element->size, values);
          if (replacement.oldValues == NULL) {
            outOfMemory();
          }
        }
        releaseNodeValues(firstNode);
        updateNodeData(list, firstNode, &replacement);
      }
    }
  }
  if (pushFront) {
    VALUE_ELEMENT inserted = *element;
    double* spare = takeSpareArray(list, element->size);
    if (values != NULL) {
      if (spare != NULL) {
        memcpy(spare, values, element->size * sizeof(double));
        inserted.oldValues = spare;
      } else if ((inserted.oldValues = newArrayWith(element->size, values)) == NULL) {
        outOfMemory();
      }
    } else {
      free(spare);
    }
    if (!listTryPushFront(list, &inserted)) {
      /* Nothing of the element is lost: a handed-over element is released,
       * a copy of the values goes. */
      if (values != NULL) {
        free(inserted.oldValues);
      } else {
        freeValue((VALUE_ELEMENT*)element);
      }
      outOfMemory();
    }
    if (listLen(list) > HISTORY_MAX_ELEMENTS) {
      cleanValueList(list, listNodeAt(list, HISTORY_MAX_ELEMENTS - 1));
    }
  }
  closeStreamLevel(LOG_NLS_EXTRAPOLATE);
}

void addListElement(LIST* list, VALUE_ELEMENT* element) {
  insertElement(list, element, NULL);
  /* The list holds its own copy of the record; the values now belong to it. */
  free(element);
}

void addListValues(LIST* list, unsigned int size, double time, const double* values) {
  /* What createValueElement logs. */
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Create Element");
  closeStreamLevel(LOG_NLS_EXTRAPOLATE);
  const VALUE_ELEMENT element = {time, size, (double*)values};
  insertElement(list, &element, values);
}

static void copyElementValues(const VALUE_ELEMENT* element, double* extrapolatedValues, double* oldOutput) {
  memcpy(extrapolatedValues, element->oldValues, element->size * sizeof(double));
  memcpy(oldOutput, element->oldValues, element->size * sizeof(double));
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "take just old values.");
}

void getValues(LIST* list, double time, double* extrapolatedValues, double* oldOutput) {
  infoStreamPrint(LOG_NLS_EXTRAPOLATE, 1, "Get values for time %g in a list of size %d", time, listLen(list));
  LIST_NODE* node = listFirstNode(list); /* throws on an empty history */
  for (;;) {
    VALUE_ELEMENT* element = (VALUE_ELEMENT*)listNodeData(node);
    infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "Searching current element:");
    printValueElement(element);

    if (sameTime(element->time, time)) {
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "take element with the same time.");
      copyElementValues(element, extrapolatedValues, oldOutput);
      break;
    }
    if (time > element->time) {
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "found element to use for extrapolation.");
      LIST_NODE* next = listNextNode(node);
      VALUE_ELEMENT* older = next != NULL ? (VALUE_ELEMENT*)listNodeData(next) : NULL;
      if (next == NULL) {
        copyElementValues(element, extrapolatedValues, oldOutput);
      } else if (time - element->time > EXTRAPOLATION_REACH * (element->time - older->time)) {
        /* Far beyond the interval it is drawn from, the line through the two
         * solutions says nothing of the answer (an input step between two
         * close time points makes it point anywhere): the newest solution
         * is the better start. */
        infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "time %g is beyond the reach of the extrapolation.", time);
        copyElementValues(element, extrapolatedValues, oldOutput);
      } else {
        infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "Use following elements for calculation:");
        printValueElement(element);
        printValueElement(older);
        for (unsigned int i = 0; i < element->size; ++i) {
          extrapolatedValues[i] =
              extrapolateValues(time, element->oldValues[i], element->time, older->oldValues[i], older->time);
        }
        memcpy(oldOutput, element->oldValues, element->size * sizeof(double));
      }
      break;
    }
    LIST_NODE* next = listNextNode(node);
    if (next == NULL) {
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "reached end of list.");
      copyElementValues(element, extrapolatedValues, oldOutput);
      break;
    }
    node = next;
  }
  closeStreamLevel(LOG_NLS_EXTRAPOLATE);
}

double extrapolateValues(const double time, const double newValue, const double newTime, const double oldValue,
                         const double oldTime) {
  if (newValue == oldValue || newTime == oldTime) {
    return newValue;
  }
  return oldValue + (newValue - oldValue) * ((time - oldTime) / (newTime - oldTime));
}

void cleanValueListbyTime(LIST* list, double time) {
  if (listLen(list) == 0) {
    return;
  }
  printValuesListTimes(list);
  LIST_NODE* node = listFirstNode(list);
  while (node != NULL) {
    VALUE_ELEMENT* element = (VALUE_ELEMENT*)listNodeData(node);
    if (listNextNode(node) == NULL) {
      break; /* the oldest element always stays */
    }
    if (time >= element->time) {
      cleanValueList(list, node);
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "New list length %d: ", listLen(list));
      printValuesListTimes(list);
      infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "Done!");
      break;
    }
    infoStreamPrint(LOG_NLS_EXTRAPOLATE, 0, "cleanValueListbyTime %g check element: ", time);
    printValueElement(element);
    listPopFront(list);
    node = listFirstNode(list);
  }
}
