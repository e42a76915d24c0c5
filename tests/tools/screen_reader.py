#!/usr/bin/python3
# What a screen reader hears from the standalone program's editor, read from the desktop's
# accessibility bus (AT-SPI, which Orca listens to) while the keyboard alone drives the
# page: Tab announces each control by role and name, a knob says its value as shown, and
# the arrow keys change it. Runs inside a session that has an X display, a D-Bus session
# and the accessibility bus (tests/tools/screen_reader_test.sh sets them up).
#
#   screen_reader.py APP TITLE
import queue
import re
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP, TITLE = sys.argv[1], sys.argv[2]
# How long each step may take; every wait ends as soon as it sees what it waits for. WebKit
# starts three processes and compiles the page: on a loaded two-core machine that takes
# many times the few seconds it takes alone.
WINDOW_SECONDS = 90
PAGE_SECONDS = 180
EVENT_SECONDS = 15
# More Tab presses than the page has stops.
MAX_TAB_STOPS = 400
# Roles a user operates (AT-SPI's names for them); each must be announced with a name.
OPERABLE_ROLES = {"push button", "toggle button", "slider", "combo box", "radio button", "entry", "check box"}
# The header's controls, announced on the way back from the display to the top of the page
# (of the Mode radio group only the chosen one is a stop).
HEADER_NAMES = {"Previous preset", "Preset list", "Next preset", "Save", "A", "B", "Routing", "Synth", "Settings"}

events = queue.Queue()
results = {"passed": 0, "failed": 0}


def check(ok, what):
    results["passed" if ok else "failed"] += 1
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    return ok


def describe(source):
    """Role, name, value and shown value text of an accessible object."""
    role = source.get_role_name()
    name = source.get_name() or ""
    value = text = None
    if role == "slider":
        value = Atspi.Value.get_current_value(source)
        text = (source.get_attributes() or {}).get("valuetext")
    return {"role": role, "name": name, "value": value, "text": text}


def on_focus(event):
    if event.detail1 == 1:
        try:
            events.put(("focus", describe(event.source)))
        except GLib.Error:
            pass  # an object that went away between the event and the question


def on_value(event):
    try:
        events.put(("value", describe(event.source)))
    except GLib.Error:
        pass


def next_event(kind, seconds=EVENT_SECONDS, matches=lambda e: True):
    """The next event of `kind` that `matches`, or None after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        try:
            got_kind, info = events.get(timeout=left)
        except queue.Empty:
            return None
        if got_kind == kind and matches(info):
            return info


def drain():
    while not events.empty():
        events.get_nowait()


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)


def find_window():
    deadline = time.monotonic() + WINDOW_SECONDS
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(TITLE)}$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.5)
    return None


def geometry(window):
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    return {k: int(v) for k, v in (line.split("=") for line in shell.split() if "=" in line)}


def drive():
    try:
        run()
    finally:
        GLib.idle_add(Atspi.event_quit)


def run():
    window = find_window()
    if not check(window is not None, f'the window "{TITLE}" appears'):
        return
    g = geometry(window)
    # The page is ready once Shift+Tab moves the focus to a control. A click on the
    # spectrum display (middle of the top row; it does nothing with a click) gives the
    # page the keyboard; Shift+Tab then goes back through Filter 1 to the header.
    deadline = time.monotonic() + PAGE_SECONDS
    first = None
    display = (str(g["X"] + g["WIDTH"] // 2), str(g["Y"] + g["HEIGHT"] * 3 // 10))
    while first is None and time.monotonic() < deadline:
        subprocess.run(["xdotool", "mousemove", *display, "click", "1"], check=False)
        drain()
        key("shift+Tab")
        # Before the panels are built the click finds no display: try again.
        first = next_event("focus", 3, lambda e: e["role"] in OPERABLE_ROLES and e["name"].startswith("Filter 1 "))
    if not check(first is not None, "Shift+Tab from the display moves the focus onto Filter 1's controls"):
        return

    # Back to the first control of the page; every stop is announced with a name.
    heard = [first]
    while heard[-1]["name"] != "Previous preset" and len(heard) < MAX_TAB_STOPS:
        key("shift+Tab")
        stop = next_event("focus")
        if stop is None:
            break
        heard.append(stop)
    unnamed = [e["role"] for e in heard if e["role"] in OPERABLE_ROLES and not e["name"].strip()]
    check(not unnamed, f"every control on the way is announced with a name (unnamed: {unnamed})")
    names = [e["name"] for e in heard]
    check(HEADER_NAMES <= set(names), f"the header's controls are announced by name (missing: {sorted(HEADER_NAMES - set(names))})")
    check([e["role"] for e in heard if e["name"] == "Filter 1 Type"] == ["combo box"],
          f"the filter type is announced as a combo box (heard: {names})")
    check("Filter 1 Cutoff" in names and names.index("Filter 1 Cutoff") < names.index("Filter 1 Type"),
          "Shift+Tab goes back in reading order (the cutoff knob before the filter type)")

    # Forward again to the cutoff knob.
    knob = heard[-1]
    for _ in range(MAX_TAB_STOPS):
        if knob["name"] == "Filter 1 Cutoff":
            break
        key("Tab")
        knob = next_event("focus")
        if knob is None:
            check(False, f"Tab goes forward to the cutoff knob (it stopped after {names[-1]!r})")
            return
    if not check(knob["name"] == "Filter 1 Cutoff" and knob["role"] == "slider",
                 f"the cutoff knob is announced as the slider \"Filter 1 Cutoff\" ({knob})"):
        return
    shown = re.compile(r"^\d+(\.\d+)? k?Hz$")
    check(bool(shown.match(knob["text"] or "")), f"its value is announced as shown ({knob['text']!r})")

    # The arrow key raises it; the new value and its text are announced.
    drain()
    key("Up")
    raised = next_event("value", matches=lambda e: e["name"] == "Filter 1 Cutoff" and e["value"] > knob["value"])
    check(raised is not None, "Up raises the knob and the new value is announced")
    if raised is not None:
        # The text follows the value (the event may come before the text is written).
        deadline = time.monotonic() + EVENT_SECONDS
        text = raised["text"]
        while text == knob["text"] and time.monotonic() < deadline:
            later = next_event("value", 1, lambda e: e["name"] == "Filter 1 Cutoff")
            text = later["text"] if later else text
        check(bool(shown.match(text or "")) and text != knob["text"], f"the value text follows ({knob['text']} -> {text})")


def main():
    focus = Atspi.EventListener.new(on_focus)
    focus.register("object:state-changed:focused")
    value = Atspi.EventListener.new(on_value)
    value.register("object:property-change:accessible-value")
    app = subprocess.Popen([APP], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        threading.Thread(target=drive, daemon=True).start()
        Atspi.event_main()
    finally:
        app.terminate()
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            app.kill()
    print(f"screen reader: {results['passed']} passed, {results['failed']} failed", flush=True)
    return 0 if results["failed"] == 0 and results["passed"] > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
