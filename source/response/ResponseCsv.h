// A measured response as CSV: comment lines (#) saying how it was measured and what could not be, then
// frequency in Hz, magnitude in dB and phase in degrees (wrapped to +-180) of each measurable point. A point
// too weak to trust has no row: the comments name the ranges left out. A refused measurement has comments
// only, the refusal among them.
#pragma once

#include <ostream>
#include <string>

#include "Response.h"

struct TCsvDescription {
    std::string method;  // "exponential sine sweep, 1 s", "stepped sine, 48 points a decade"
    TResponseSettings settings;
};

void WriteResponseCsv(std::ostream& out, const TResponse& response, const TCsvDescription& description);
