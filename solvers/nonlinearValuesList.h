/* Time-stamped history of the solutions of a nonlinear system.
 *
 * Each nonlinear system keeps its earlier solutions, newest first, so that a
 * solve can start from the solution of the same time or from a linear
 * extrapolation of the two solutions just before it. */
#ifndef SOLVERS_NONLINEARVALUESLIST_H
#define SOLVERS_NONLINEARVALUESLIST_H

#ifdef __cplusplus
extern "C" {
#endif

struct LIST;
struct LIST_NODE;

/* One stored solution; kept by value in the list node. The history owns
 * oldValues. */
typedef struct VALUE_ELEMENT {
  double time;
  unsigned int size;
  double* oldValues;
} VALUE_ELEMENT;

/* One history is one list of VALUE_ELEMENT items; an array of them is made by
 * allocValueList. */
typedef struct LIST* VALUE_LIST;

VALUE_LIST* allocValueList(unsigned int numberOfLists);
void freeValueList(VALUE_LIST* lists, unsigned int numberOfLists);

VALUE_ELEMENT* createValueElement(unsigned int size, double time, double* values);
/* Hands the element over to the list (the element record itself is released
 * here, its values are owned by the list from now on). */
void addListElement(struct LIST* list, VALUE_ELEMENT* element);
/* createValueElement(size, time, values) and addListElement in one, with the
 * same log, without a temporary element: the history copies the values into
 * an array it has (the replaced newest element's, or one a spare node
 * brings) and allocates only while it grows. */
void addListValues(struct LIST* list, unsigned int size, double time, const double* values);
/* The list must not be empty. */
void getValues(struct LIST* list, double time, double* extrapolatedValues, double* oldOutput);
double extrapolateValues(const double time, const double newValue, const double newTime, const double oldValue,
                         const double oldTime);
void cleanValueList(struct LIST* list, struct LIST_NODE* startNode);
void cleanValueListbyTime(struct LIST* list, double time);
void printValuesListTimes(struct LIST* list);
void printValueElement(VALUE_ELEMENT* element);
void freeValue(VALUE_ELEMENT* element);

#ifdef __cplusplus
}
#endif

#endif
