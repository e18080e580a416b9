// Solution history of the nonlinear systems: ordering, replacement and
// trimming, and the start vectors it hands out for a time.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "solvers/nonlinearValuesList.h"
#include "util/list.h"

namespace {

struct History {
  VALUE_LIST* lists = allocValueList(1);
  LIST* list() { return lists[0]; }
  ~History() { freeValueList(lists, 1); }

  void add(double time, std::vector<double> values) {
    addListElement(list(), createValueElement((unsigned)values.size(), time, values.data()));
  }
  std::vector<double> times() {
    std::vector<double> result;
    for (LIST_NODE* node = list()->first; node != nullptr; node = node->next) {
      result.push_back(static_cast<VALUE_ELEMENT*>(node->data)->time);
    }
    return result;
  }
  std::vector<double> newestValues() {
    auto* element = static_cast<VALUE_ELEMENT*>(list()->first->data);
    return std::vector<double>(element->oldValues, element->oldValues + element->size);
  }
};

TEST(ValuesList, NewTimesGoFirstWhetherLaterOrEarlier) {
  History history;
  history.add(1.0, {1.0});
  EXPECT_EQ(history.times(), (std::vector<double>{1.0}));
  history.add(2.0, {2.0});
  history.add(0.5, {0.5});
  EXPECT_EQ(history.times(), (std::vector<double>{0.5, 2.0, 1.0}));
  EXPECT_EQ(history.list()->length, 3);
}

TEST(ValuesList, SameTimeReplacesNewestAndHistoriesStayBounded) {
  struct Case {
    int added;
    int lengthAfter;
  };
  // Ten elements at most, whatever the number of time points: the newest
  // ones, since a time that only moves forward needs the two newest.
  for (const Case c : {Case{2, 2}, Case{10, 10}, Case{11, 10}, Case{300, 10}}) {
    History history;
    for (int i = 0; i < c.added; ++i) {
      history.add(i, {double(i)});
      ASSERT_LE(history.list()->length, 10) << "after " << i + 1;
    }
    const double newest = c.added - 1;
    // Within 1e-12 counts as the same time.
    history.add(newest + 5e-13, {42.0});
    EXPECT_EQ(history.list()->length, c.lengthAfter) << "added " << c.added;
    EXPECT_EQ(history.newestValues(), (std::vector<double>{42.0}));
    EXPECT_DOUBLE_EQ(history.times().front(), newest + 5e-13);
    // The survivors are the newest ones, still newest first.
    std::vector<double> times = history.times();
    for (size_t k = 1; k < times.size(); ++k) {
      EXPECT_EQ(times[k], newest - double(k));
    }
  }
}

// The pattern of a coupled run: two solves at the step's time replace the
// newest element, one at the next time adds an element, and the history
// cuts itself back now and then. A replaced element keeps its array, an
// added one takes the array of the element that left last, and what the
// history holds is what addListElement would hold.
TEST(ValuesList, AHistoryThatKeepsItsLengthReusesItsArrays) {
  History reused;
  History fresh;
  int replaced = 0, pushedIntoSpare = 0;
  for (int step = 0; step < 60; ++step) {
    for (int solve = 0; solve < 3; ++solve) {
      const double time = step + (solve == 2 ? 1.0 : 0.0);
      std::vector<double> values = {time, 10.0 * step + solve, -1.0 * solve};
      LIST* list = reused.list();
      const int lengthBefore = list->length;
      const double* newestBefore = list->first ? static_cast<VALUE_ELEMENT*>(list->first->data)->oldValues : nullptr;
      const double* spareBefore = list->spare ? static_cast<VALUE_ELEMENT*>(list->spare->data)->oldValues : nullptr;
      const bool sameTime = list->first && static_cast<VALUE_ELEMENT*>(list->first->data)->time == time;
      addListValues(list, (unsigned)values.size(), time, values.data());
      fresh.add(time, values);
      const double* newestAfter = static_cast<VALUE_ELEMENT*>(list->first->data)->oldValues;
      if (sameTime) {
        EXPECT_EQ(newestAfter, newestBefore) << "step " << step;
        ++replaced;
      } else if (spareBefore != nullptr) {
        EXPECT_EQ(newestAfter, spareBefore) << "step " << step;
        EXPECT_GE(list->length, lengthBefore);
        ++pushedIntoSpare;
      }
    }
    ASSERT_EQ(reused.times(), fresh.times()) << "step " << step;
    ASSERT_EQ(reused.newestValues(), fresh.newestValues()) << "step " << step;
  }
  EXPECT_EQ(replaced, 119);  // all but the first solve at each time
  EXPECT_GT(pushedIntoSpare, 40);
}

TEST(ValuesList, StartVectorsForATime) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::vector<double>>> added;  // in insertion order
    double time;
    std::vector<double> extrapolated;
    std::vector<double> old;
  };
  const std::vector<Case> cases = {
      {"same time within 1e-12", {{0.5, {2.0, 7.0}}, {1.0, {3.0, 8.0}}}, 0.5 + 1e-13, {2.0, 7.0}, {2.0, 7.0}},
      {"linear extrapolation from the two newest older elements",
       {{0.5, {2.0, 5.0}}, {1.0, {3.0, 5.0}}},
       1.5,
       {4.0, 5.0},
       {3.0, 5.0}},
      {"later than the only element", {{1.0, {3.0}}}, 2.0, {3.0}, {3.0}},
      {"earlier than every element", {{0.5, {2.0}}, {1.0, {3.0}}}, 0.1, {2.0}, {2.0}},
      {"between elements uses the next older pair", {{0.0, {0.0}}, {1.0, {1.0}}, {2.0, {4.0}}}, 1.5, {1.5}, {1.0}},
      // The line through two solutions reaches twice their interval beyond
      // the newer one; farther out (a close pair, then a long gap) the
      // newest solution is the start.
      {"twice the interval beyond the newer element", {{0.9, {2.0}}, {1.0, {3.0}}}, 1.2, {5.0}, {3.0}},
      {"beyond twice the interval", {{0.9, {2.0}}, {1.0, {3.0}}}, 1.2 + 1e-9, {3.0}, {3.0}},
      {"39 intervals beyond", {{0.001, {245.0}}, {0.0011, {229.0}}}, 0.005, {229.0}, {229.0}},
  };
  for (const Case& c : cases) {
    History history;
    for (const auto& element : c.added) {
      history.add(element.first, element.second);
    }
    std::vector<double> extrapolated(c.extrapolated.size(), -1.0), old(c.old.size(), -1.0);
    getValues(history.list(), c.time, extrapolated.data(), old.data());
    EXPECT_EQ(extrapolated, c.extrapolated) << c.what;
    EXPECT_EQ(old, c.old) << c.what;
  }
}

TEST(ValuesList, ExtrapolationKeepsEqualValuesAndEqualTimes) {
  EXPECT_EQ(extrapolateValues(3.0, 5.0, 1.0, 5.0, 0.0), 5.0);
  EXPECT_EQ(extrapolateValues(3.0, 5.0, 1.0, 2.0, 1.0), 5.0);
  EXPECT_DOUBLE_EQ(extrapolateValues(1.5, 3.0, 1.0, 2.0, 0.5), 4.0);
  // NaN values compare unequal, so they take the formula (and stay NaN).
  EXPECT_TRUE(std::isnan(extrapolateValues(1.5, NAN, 1.0, NAN, 0.5)));
}

TEST(ValuesList, CleaningByTimeDropsNewerElementsButKeepsTheOldest) {
  History history;
  for (double t : {0.0, 1.0, 2.0, 3.0}) {
    history.add(t, {t});
  }
  // The first element not newer than the time stays, everything older goes.
  cleanValueListbyTime(history.list(), 1.5);
  EXPECT_EQ(history.times(), (std::vector<double>{1.0}));

  History older;
  for (double t : {0.0, 1.0, 2.0}) {
    older.add(t, {t});
  }
  cleanValueListbyTime(older.list(), -1.0);
  EXPECT_EQ(older.times(), (std::vector<double>{0.0}));

  cleanValueList(history.list(), nullptr);
  EXPECT_EQ(history.list()->length, 0);
  EXPECT_EQ(history.list()->first, nullptr);
}

}  // namespace

namespace {

// A long forward run still extrapolates from its two newest solutions, and
// a step back in time within the kept window finds its neighbours.
TEST(ValuesList, BoundedHistoryKeepsTheStartVectorsOfForwardAndShortBackwardSteps) {
  History history;
  for (int i = 0; i < 300; ++i) {
    history.add(0.1 * i, {double(i) * double(i)});
  }
  double extrapolated = -1.0, old = -1.0;
  getValues(history.list(), 0.1 * 299 + 0.05, &extrapolated, &old);
  EXPECT_EQ(old, 299.0 * 299.0);
  EXPECT_EQ(extrapolated, extrapolateValues(0.1 * 299 + 0.05, 299.0 * 299.0, 0.1 * 299, 298.0 * 298.0, 0.1 * 298));
  getValues(history.list(), 0.1 * 295 + 0.05, &extrapolated, &old);
  EXPECT_EQ(old, 295.0 * 295.0);
  EXPECT_EQ(extrapolated, extrapolateValues(0.1 * 295 + 0.05, 295.0 * 295.0, 0.1 * 295, 294.0 * 294.0, 0.1 * 294));
}

}  // namespace
