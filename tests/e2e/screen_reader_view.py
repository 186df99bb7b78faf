#!/usr/bin/python3
"""What a screen reader is told of a program: its accessible tree through AT-SPI, as Orca reads it.

    screen_reader_view.py PID [SECONDS]

Prints one line per object of the program whose process is PID: its depth, role, name, description and
value, set apart by tabs. Waits up to SECONDS (10) for the program to appear on the accessibility bus.
"""
import sys
import time

import pyatspi


def program(pid, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application going away meanwhile
                pass
        time.sleep(0.1)
    return None


def value_of(accessible):
    try:
        return str(int(accessible.queryValue().currentValue))
    except NotImplementedError:
        return ""


def walk(accessible, depth, lines):
    if accessible is None or depth > 40:
        return
    lines.append("\t".join([str(depth), accessible.getRoleName(), accessible.name or "",
                            (accessible.description or "").replace("\n", " "), value_of(accessible)]))
    for child in accessible:
        walk(child, depth + 1, lines)


def main():
    pid = int(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    app = program(pid, seconds)
    if app is None:
        print(f"no program of process {pid} on the accessibility bus", file=sys.stderr)
        return 1
    lines = []
    walk(app, 0, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
