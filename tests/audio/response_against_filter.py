#!/usr/bin/env python3
"""Compares a frequency response CSV with the one-pole low-pass of LADSPA's `filter` plugin at a corner
frequency: H(z) = (1 - a) / (1 - a z^-1), a = b - sqrt(b^2 - 1), b = 2 - cos(2 pi fc / fs). Checks every
row within the magnitude and phase tolerances, that the rows reach both ends of the range, and that the
-3 dB point of the comments lies within 1 % of the filter's own (3 dB below its largest over the rows).

usage: response_against_filter.py FILE CORNER_HZ RATE_HZ START_HZ STOP_HZ [DB DEGREES]"""
import cmath
import math
import sys


def main():
    path, corner, rate, start, stop = sys.argv[1], *map(float, sys.argv[2:6])
    tolerance_db = float(sys.argv[6]) if len(sys.argv) > 6 else 0.2
    tolerance_degrees = float(sys.argv[7]) if len(sys.argv) > 7 else 2.0
    b = 2 - math.cos(2 * math.pi * corner / rate)
    a = b - math.sqrt(b * b - 1)

    def response(hz):
        return (1 - a) / (1 - a * cmath.exp(-2j * math.pi * hz / rate))

    rows, reported_corner = [], None
    with open(path) as csv:
        for line in csv:
            line = line.strip()
            if line.startswith("# -3 dB above the pass band:"):
                reported_corner = float(line.split(":")[1].split()[0])
            if not line or line.startswith("#") or line.startswith("frequency"):
                continue
            rows.append(tuple(map(float, line.split(","))))
    failures = []
    if not rows or rows[0][0] > start * 1.001 or rows[-1][0] < stop * 0.999:
        failures.append(f"the rows do not cover {start} to {stop} Hz")
    worst_db = worst_degrees = 0.0
    for hz, db, degrees in rows:
        expected = response(hz)
        error_db = abs(db - 20 * math.log10(abs(expected)))
        error_degrees = abs((degrees - math.degrees(cmath.phase(expected)) + 180) % 360 - 180)
        worst_db, worst_degrees = max(worst_db, error_db), max(worst_degrees, error_degrees)
        if error_db > tolerance_db or error_degrees > tolerance_degrees:
            failures.append(f"{hz:.1f} Hz: {error_db:.3f} dB and {error_degrees:.2f} degrees off")
    # The filter's own -3 dB point below its largest over the rows (at the lowest frequency): where
    # |H|^2 = T, cos w = (1 + a^2 - (1 - a)^2 / T) / (2 a).
    largest = max(abs(response(hz)) ** 2 for hz, _, _ in rows) if rows else 1
    target = largest / 10 ** 0.3
    expected_corner = math.acos((1 + a * a - (1 - a) ** 2 / target) / (2 * a)) * rate / (2 * math.pi)
    if reported_corner is None:
        failures.append("no -3 dB point reported")
    elif abs(reported_corner - expected_corner) > 0.01 * expected_corner:
        failures.append(f"-3 dB at {reported_corner} Hz, not within 1 % of {expected_corner:.2f} Hz")
    print(f"{path}: {len(rows)} rows, within {worst_db:.4f} dB and {worst_degrees:.3f} degrees; "
          f"-3 dB at {reported_corner} Hz against {expected_corner:.2f} Hz")
    for failure in failures[:20]:
        print("  " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
