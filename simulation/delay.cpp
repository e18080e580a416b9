/*
 * Lets a model read an expression's value as it was some time ago. storeDelayedExpression appends
 * the current value to the expression's ring and drops samples older than the longest delay needs,
 * while delayImpl looks up or interpolates the value at time minus delayTime. Both find their
 * place through findTime, which relies on the samples lying in ascending time order. Both also
 * compare with tStart, so initDelay has to run before either of them.
 */
#include "simulation/delay.h"

#include <float.h>

#include "util/ringbuffer.h"
#include "util/vnk_error.h"

extern "C" {

void initDelay(SIM_DATA* data, double startTime) { data->simulationInfo->tStart = startTime; }

static const DELAY_SAMPLE* vnk_sample(RINGBUFFER* ring, int i) { return (const DELAY_SAMPLE*)getRingData(ring, i); }

// Keeps the answer within lo and hi, hi being exclusive. For samples at 0, 1, 2, 3 and time 2.5,
// mid is 2 and lo becomes 2, then mid is 3 and hi becomes 3, so 2 is returned. An exact hit ends
// the search at once, so among equal time stamps the first one hit is returned.
int findTime(double time, RINGBUFFER* delayStruct) {
  int lo = 0;
  int hi = ringBufferLength(delayStruct);
  int mid = 0;
  double x = 0.0;
  infoStreamPrint(LOG_EVENTS_V, 0, "findTime %e", time);
  if (hi == 0) {
    return 0;
  }
  do {
    mid = (lo + hi) / 2;
    x = vnk_sample(delayStruct, mid)->time;
    infoStreamPrint(LOG_EVENTS_V, 0, "time(%d, %d)[%d] = %e", lo, hi, mid, x);
    if (x > time) {
      hi = mid;
    } else {
      lo = mid;
    }
  } while (x != time && hi > lo + 1);
  infoStreamPrint(LOG_EVENTS_V, 0, "return time[%d, %d] = %e", lo, hi, x);
  return lo;
}

void storeDelayedExpression(SIM_DATA* data, THREAD_DATA* threadData, int exprNumber, double exprValue, double time,
                            double delayTime, double delayMax) {
  SIMULATION_STATE* s = data->simulationInfo;
  if (exprNumber < 0 || exprNumber >= data->model->numDelays) {
    throwStreamPrint(threadData, "storeDelayedExpression: invalid expression number %d", exprNumber);
  }
  // Written as a negation so that a NaN time is refused too.
  if (!(time >= s->tStart)) {
    throwStreamPrint(threadData, "storeDelayedExpression: time is smaller than starting time. Value ignored");
  }
  RINGBUFFER* ring = s->delayBuffers[exprNumber];
  DELAY_SAMPLE sample;
  sample.time = time;
  sample.value = exprValue;
  appendRingData(ring, &sample);
  infoStreamPrint(LOG_EVENTS_V, 0, "storeDelayed[%d] %g:%g position=%d", exprNumber, time, exprValue,
                  ringBufferLength(ring));

  // The search runs after the append, so the ring is not empty. One sample before the found
  // position is kept as well: with samples at 6, 7, 8, 9, 10 and delayMax 2, t is 8, i is 2, and
  // only the sample at 6 is dropped.
  double t = time - delayMax + DBL_EPSILON;
  int i = findTime(t, ring);
  if (i > 0) {
    dequeueNFirstRingDatas(ring, i - 1);
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: dequeueNFirstRingDatas[%d] %g = %g", i, t, delayTime);
  }
}

double delayImpl(SIM_DATA* data, THREAD_DATA* threadData, int exprNumber, double exprValue, double time,
                 double delayTime) {
  SIMULATION_STATE* s = data->simulationInfo;
  infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: exprNumber = %d, exprValue = %g, time = %g, delayTime = %g", exprNumber,
                  exprValue, time, delayTime);
  if (exprNumber < 0 || exprNumber >= data->model->numDelays) {
    throwStreamPrint(threadData, "invalid exprNumber = %d", exprNumber);
  }
  // Up to the start there is no past to read, so the current value stands in, before delayTime is
  // even checked.
  if (time <= s->tStart) {
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: Entered at time < starting time: %g.", exprValue);
    return exprValue;
  }
  if (delayTime < 0.0) {
    throwStreamPrint(threadData, "Negative delay requested %g", delayTime);
  }
  RINGBUFFER* ring = s->delayBuffers[exprNumber];
  int length = ringBufferLength(ring);
  if (length == 0) {
    infoStreamPrint(LOG_EVENTS, 0, "delayImpl: Missing initial value, using argument value %g instead.", exprValue);
    return exprValue;
  }
  // The requested time is not past the start, so the oldest sample answers.
  if (time <= s->tStart + delayTime) {
    double v0 = vnk_sample(ring, 0)->value;
    infoStreamPrint(LOG_EVENTS_V, 0, "findTime: time <= tStart + delayTime: [%d] = %g", exprNumber, v0);
    return v0;
  }

  double t = time - delayTime;
  double ta, va, tb, vb;
  const DELAY_SAMPLE* last = vnk_sample(ring, length - 1);
  // The requested time is newer than the last sample, so the current call serves as the right end.
  // With a last sample of 10 at time 4, a value of 20 at time 6 and a delay of 1, t is 5 and the
  // result is 15.
  if (t > last->time) {
    ta = last->time;
    va = last->value;
    tb = time;
    vb = exprValue;
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: find the row  %g = %g", t, ta);
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: times %g and %g", ta, time);
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: values %g and  %g", va, exprValue);
  } else {
    int i = findTime(t, ring);
    if (i >= length) {
      throwStreamPrint(threadData, "%d = i < length = %d", i, length);
    }
    ta = vnk_sample(ring, i)->time;
    va = vnk_sample(ring, i)->value;
    // There is no right neighbour to interpolate with.
    if (i == length - 1) {
      return va;
    }
    tb = vnk_sample(ring, i + 1)->time;
    vb = vnk_sample(ring, i + 1)->value;
  }
  // Exact hits return before the division, so two samples stamped with t itself cannot lead to a
  // zero divisor.
  if (ta == t) {
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: Exact match at %g = %g", t, va);
    return va;
  }
  if (tb == t) {
    infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: Exact match at %g = %g", t, vb);
    return vb;
  }
  double result = ((t - ta) * vb + (tb - t) * va) / (tb - ta);
  infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: Linear interpolation of %g between %g and %g", t, ta, tb);
  infoStreamPrint(LOG_EVENTS_V, 0, "delayImpl: Linear interpolation of %g value: %g and %g = %g", t, va, vb, result);
  return result;
}

} /* extern "C" */
