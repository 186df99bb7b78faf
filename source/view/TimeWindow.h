// The part of a sweep that the time axis shows, as a bench scope's horizontal scale and position: zoomed in
// or out about a time (the pointer's, or the trigger point's while sweeps come), panned by a time, kept
// within the sweep and never narrower than a few samples. Held as parts of the sweep, the same window shows
// the next sweep, of whatever length, at the same zoom and place. Plain arithmetic without Qt.
#pragma once

struct TTimeWindow {
    double fromMs = 0, toMs = 0;

    double WidthMs() const { return toMs - fromMs; }
    bool operator==(const TTimeWindow&) const = default;
};

// Within a sweep from 0 to `endMs`: as wide as asked but at least `shortestMs` (or the whole sweep, if that
// is shorter) and at most the whole sweep, moved inside it where it reaches beyond an end.
TTimeWindow WithinSweep(TTimeWindow window, double endMs, double shortestMs);

// Narrower by `factor` (below 1 zooms in, above 1 out) about `anchorMs`, which stays where it is on screen.
TTimeWindow ZoomedAbout(const TTimeWindow& window, double anchorMs, double factor);

// Moved later by `byMs` (earlier where negative), as wide as it was.
TTimeWindow Panned(const TTimeWindow& window, double byMs);

// The window as parts (0 to 1) of a sweep from 0 to `endMs`, and back.
struct TSweepPart {
    double from = 0, to = 1;
    bool operator==(const TSweepPart&) const = default;
};
TSweepPart PartOf(const TTimeWindow& window, double endMs);
TTimeWindow WindowOf(const TSweepPart& part, double endMs);
