// Where an axis puts its ticks: at a round step, so that the labels stay readable at every range.
#pragma once

// The step between ticks for an axis from `minimum` to `maximum`: 1, 2 or 5 times a power of ten, giving
// about eight intervals. A range of no width (or not a finite one) has no interval to divide: it gets a step
// of 1, so that whoever draws the ticks never meets a zero or NaN step.
double TickStep(double minimum, double maximum);
