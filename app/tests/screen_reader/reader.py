#!/usr/bin/python3
"""A screen reader's side of vantorell-connect, run inside a private D-Bus session.

It starts the desktop's accessibility bus launcher (which starts the registry on demand) and the
program, then reads and drives the window through pyatspi as a reader does, with keys from
xdotool. One case a run; every wait polls with a generous limit. Prints "ok: ..." lines and ends
with "passed"; a failed check ends the run with "FAILED: ..." and a non-zero status.

Environment: VANTORELL_CONNECT (the program), APP_LOG (where its standard error goes), DISPLAY
and the private HOME, VANTORELL_HOME and XDG_* directories the test made.
"""

import os
import subprocess
import sys
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
APP_NAME = "Vantorell Zadevid"
LIMIT = 60.0  # seconds: the machine may be busy with other tests

children = []  # processes this run started, ended at its end
launched = [0.0]  # when the launcher started


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)
    print("ok: " + what, flush=True)


def start_launcher():
    launched[0] = time.monotonic()
    children.append(subprocess.Popen([LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))


def start_app():
    log = open(os.environ["APP_LOG"], "ab")
    p = subprocess.Popen([os.environ["VANTORELL_CONNECT"]], stdout=subprocess.DEVNULL, stderr=log)
    children.append(p)
    return p


def app_log():
    try:
        with open(os.environ["APP_LOG"], errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def xdo(*args):
    return subprocess.run(["xdotool", *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def window_of(pid):
    """The program's window, once it is mapped."""
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        out = xdo("search", "--onlyvisible", "--pid", str(pid), "--name", APP_NAME).stdout.split()
        if out:
            return out[0]
        time.sleep(0.1)
    raise Failed("the window never showed")


def keys(window, *names):
    """Keys into the window, each after making sure it has the input focus."""
    for k in names:
        xdo("windowfocus", "--sync", window)
        xdo("key", k)


def typed(window, text):
    xdo("windowfocus", "--sync", window)
    xdo("type", "--delay", "20", text)


# pyatspi reads the accessibility bus's address when it is imported: only once the launcher runs.
pyatspi = None
GLib = None


def load_reader():
    global pyatspi, GLib
    import pyatspi as p
    from gi.repository import GLib as g
    pyatspi, GLib = p, g


def pump(seconds=0.0):
    """Lets events reach the listeners."""
    if GLib is None:
        time.sleep(seconds)
        return
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while ctx.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def eventually(cond, what, limit=LIMIT):
    end = time.monotonic() + limit
    last = None
    while time.monotonic() < end:
        pump()
        try:
            got = cond()
            if got:
                print("ok: " + what, flush=True)
                return got
        except Exception as e:  # the tree may change under a walk
            last = e
        time.sleep(0.05)
    raise Failed(what + (" (last error: %s)" % last if last else ""))


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == APP_NAME:
            return a
    return None


def frame_of(app):
    return app.getChildAtIndex(0) if app.childCount > 0 else None


def walk(root):
    todo = [root]
    while todo:
        n = todo.pop(0)
        yield n
        try:
            todo.extend(n.getChildAtIndex(i) for i in range(n.childCount))
        except Exception:
            pass


def find(root, pred):
    for n in walk(root):
        try:
            if n is not None and pred(n):
                return n
        except Exception:
            pass
    return None


def by_id(root, key):
    return find(root, lambda n: n.get_accessible_id() == key)


def path(acc):
    return acc.path if acc is not None else None


def describe(acc):
    if acc is None:
        return "nothing"
    return "%s %r #%s %s" % (acc.getRoleName(), acc.name, acc.get_accessible_id(), path(acc))


def states(acc):
    return acc.getState()


def has(acc, state):
    return states(acc).contains(state)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def act(acc, name):
    a = acc.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == name:
            return a.doAction(i)
    raise Failed("no action %s on %s" % (name, acc.name))


class Events:
    """Records the events of the given kinds as (type, source path, detail1, detail2, any_data)."""

    def __init__(self, *kinds):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.on, *kinds)

    def on(self, e):
        try:
            self.seen.append((e.type, path(e.source), e.detail1, e.detail2, e.any_data))
        except Exception as x:
            self.seen.append((e.type, None, 0, 0, x))

    def of(self, kind, source=None):
        return [s for s in self.seen if s[0].startswith(kind) and (source is None or s[1] == source)]

    def clear(self):
        pump()
        self.seen.clear()


def joined_app():
    """The program, once the registry lists it and its window has its first tree."""
    app = eventually(find_app, "the registry lists " + APP_NAME)
    frame = eventually(lambda: frame_of(app), "the application has its window")
    return app, frame


def setup(launcher_first=True):
    if launcher_first:
        start_launcher()
    p = start_app()
    if not launcher_first:
        window_of(p.pid)
        # The program is up before the accessibility bus exists.
        eventually(lambda: "no accessibility bus runs on the session bus" in app_log(),
                   "the program started without an accessibility bus")
        time.sleep(2)
        start_launcher()
    load_reader()
    return p


def field_with(frame, window, text):
    """The search field, focused, holding `text` typed with keys."""
    field = eventually(lambda: by_id(frame, "search-input"), "the search field is there")
    field.queryComponent().grabFocus()
    eventually(lambda: has(field, pyatspi.STATE_FOCUSED), "the search field has the focus")
    typed(window, text)
    eventually(lambda: field.queryText().getText(0, -1) == text, "the field reads " + text)
    return field


def case_text(p):
    app, frame = joined_app()
    window = window_of(p.pid)
    field = field_with(frame, window, "abcd")
    t = field.queryText()
    check(t.caretOffset == 4, "the caret is after the text")
    ev = Events("object:text-caret-moved", "object:text-selection-changed")
    keys(window, "Left", "Left")
    eventually(lambda: field.queryText().caretOffset == 2, "Left Left puts the caret at 2")
    eventually(lambda: any(e[2] == 2 for e in ev.of("object:text-caret-moved", path(field))),
               "a caret-moved event says 2")
    check(t.getNSelections() == 0, "nothing is selected")
    keys(window, "shift+Left")
    eventually(lambda: t.getNSelections() == 1 and tuple(t.getSelection(0)) == (1, 2), "Shift+Left selects (1, 2)")
    ev.clear()
    keys(window, "ctrl+a")
    eventually(lambda: tuple(t.getSelection(0)) == (0, 4), "Ctrl+A selects (0, 4)")
    eventually(lambda: ev.of("object:text-selection-changed", path(field)), "a selection-changed event came")
    check(t.setCaretOffset(1), "the reader sets the caret")
    eventually(lambda: t.caretOffset == 1 and t.getNSelections() == 0, "the caret reads back 1")
    check(t.addSelection(0, 2), "the reader selects")
    eventually(lambda: t.getNSelections() == 1 and tuple(t.getSelection(0)) == (0, 2), "the selection reads back (0, 2)")

    # Where each character is.
    fx, fy, fw, fh = extents(field)
    boxes = [t.getCharacterExtents(k, pyatspi.DESKTOP_COORDS) for k in range(4)]
    for k, (x, y, w, h) in enumerate(boxes):
        check(w > 0 and h > 0 and fx <= x and x + w <= fx + fw and fy <= y and y + h <= fy + fh,
              "character %d lies inside the field" % k)
        if k:
            check(x > boxes[k - 1][0], "character %d lies right of the one before" % k)
        check(t.getOffsetAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS) == k,
              "the centre of character %d is offset %d" % (k, k))
    check(t.getOffsetAtPoint(fx - 50, fy - 50, pyatspi.DESKTOP_COORDS) == -1, "a point outside is no offset")
    rx, ry, rw, rh = t.getRangeExtents(0, 4, pyatspi.DESKTOP_COORDS)
    left = min(b[0] for b in boxes)
    top = min(b[1] for b in boxes)
    right = max(b[0] + b[2] for b in boxes)
    bottom = max(b[1] + b[3] for b in boxes)
    check((rx, ry, rw, rh) == (left, top, right - left, bottom - top), "the range's box is the union of its characters'")
    hit = frame.queryComponent().getAccessibleAtPoint(fx + fw // 2, fy + fh // 2, pyatspi.DESKTOP_COORDS)
    check(path(hit) == path(field), "the point at the field's centre is the field (%s)" % describe(hit))

    # Words and lines.
    keys(window, "ctrl+a")
    typed(window, "fix the bug")
    eventually(lambda: t.getText(0, -1) == "fix the bug", "the field reads fix the bug")
    word_start = [tuple(t.getTextAtOffset(k, pyatspi.TEXT_BOUNDARY_WORD_START)) for k in (0, 3, 5, 9)]
    check(word_start == [("fix ", 0, 4), ("fix ", 0, 4), ("the ", 4, 8), ("bug", 8, 11)], "word starts: %s" % word_start)
    word_end = [tuple(t.getTextAtOffset(k, pyatspi.TEXT_BOUNDARY_WORD_END)) for k in (0, 5, 9)]
    check(word_end == [("fix", 0, 3), (" the", 3, 7), (" bug", 7, 11)], "word ends: %s" % word_end)
    line = tuple(t.getTextAtOffset(5, pyatspi.TEXT_BOUNDARY_LINE_START))
    check(line == ("fix the bug", 0, 11), "the line: %s" % (line,))
    word = tuple(t.getStringAtOffset(5, pyatspi.TEXT_GRANULARITY_WORD))
    check(word == ("the", 4, 7), "the word at 5: %s" % (word,))


def menu_items(menu):
    return [menu.getChildAtIndex(i) for i in range(menu.childCount)]


def case_menu(p):
    app, frame = joined_app()
    window = window_of(p.pid)
    field = field_with(frame, window, "abcd")
    ev = Events("object:state-changed:focused", "focus:")
    keys(window, "Menu")
    menu = eventually(lambda: find(frame, lambda n: n.getRole() == pyatspi.ROLE_MENU), "the Menu key opens a menu")
    items = eventually(lambda: menu_items(menu) if menu.childCount == 4 else None, "the menu has four items")
    names = [i.name for i in items]
    check(names == ["Cut", "Copy", "Paste", "Select All"], "the items are %s" % names)
    check(all(i.getRole() == pyatspi.ROLE_MENU_ITEM for i in items), "each is a menu item")
    enabled = [has(i, pyatspi.STATE_ENABLED) for i in items]
    check(enabled == [False, False, True, True], "Cut and Copy are disabled without a selection: %s" % enabled)
    ev.clear()
    keys(window, "Down")
    eventually(lambda: any(e[1] == path(items[2]) and e[0].startswith("object:state-changed:focused") and e[2] == 1
                           for e in ev.seen), "Down gives the focus to Paste")
    check(has(items[2], pyatspi.STATE_FOCUSED), "Paste reads as focused")
    check(act(items[3], "click"), "the reader clicks Select All")
    t = field.queryText()
    eventually(lambda: t.getNSelections() == 1 and tuple(t.getSelection(0)) == (0, 4), "Select All selected (0, 4)")
    eventually(lambda: find(frame, lambda n: n.getRole() == pyatspi.ROLE_MENU) is None, "the menu closed")
    eventually(lambda: has(field, pyatspi.STATE_FOCUSED), "the field has the focus again")
    keys(window, "shift+F10")
    eventually(lambda: find(frame, lambda n: n.getRole() == pyatspi.ROLE_MENU), "Shift+F10 opens the menu")
    ev.clear()
    keys(window, "Escape")
    eventually(lambda: find(frame, lambda n: n.getRole() == pyatspi.ROLE_MENU) is None, "Escape closes it")
    eventually(lambda: any(e[1] == path(field) and e[2] == 1 for e in ev.of("object:state-changed:focused")),
               "the focus goes back to the field")
    check(p.poll() is None, "Escape in the menu left the window alone")


def case_hidden(p):
    app, frame = joined_app()
    window = window_of(p.pid)
    eventually(lambda: has(frame, pyatspi.STATE_SHOWING) and has(frame, pyatspi.STATE_VISIBLE), "the frame shows")
    xdo("windowfocus", "--sync", window)
    eventually(lambda: has(frame, pyatspi.STATE_ACTIVE), "the focused window's frame is active")
    ev = Events("object:state-changed:showing", "object:state-changed:visible")
    keys(window, "Escape")
    eventually(lambda: not has(frame, pyatspi.STATE_SHOWING), "Escape hides the window: the frame is not showing")
    check(not has(frame, pyatspi.STATE_VISIBLE), "nor visible")
    button = find(frame, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    check(button is not None and not has(button, pyatspi.STATE_SHOWING), "nor are its nodes")
    eventually(lambda: any(e[1] == path(frame) and e[2] == 0 for e in ev.of("object:state-changed:showing")),
               "a showing event told of it")
    check(not has(frame, pyatspi.STATE_ACTIVE), "a hidden window is not active")
    # A second start asks the running copy to show its window.
    second = subprocess.run([os.environ["VANTORELL_CONNECT"]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=LIMIT)
    check(second.returncode == 0, "the second start handed over")
    eventually(lambda: has(frame, pyatspi.STATE_SHOWING) and has(frame, pyatspi.STATE_VISIBLE), "shown again it shows")
    eventually(lambda: any(e[1] == path(frame) and e[2] == 1 for e in ev.of("object:state-changed:showing")),
               "a showing event told of that")
    window = window_of(p.pid)
    xdo("windowfocus", "--sync", window)
    eventually(lambda: has(frame, pyatspi.STATE_ACTIVE), "focused again, the frame is active")


def case_children(p):
    app, frame = joined_app()
    button = eventually(lambda: by_id(frame, "connect-computer"), "the card's button is there")
    bx, by, bw, bh = extents(button)
    hit = frame.queryComponent().getAccessibleAtPoint(bx + bw // 2, by + bh // 2, pyatspi.DESKTOP_COORDS)
    check(path(hit) == path(button), "the point at the button's centre is the button (%s)" % describe(hit))
    ev = Events("object:children-changed")
    check(act(button, "click"), "the reader clicks Zadevid this computer")
    eventually(lambda: by_id(frame, "open-approval"), "pairing shows the approval button")
    pump(1.0)
    changes = ev.of("object:children-changed")
    check(changes, "children changes came")
    check(all(e[4] is not None and hasattr(e[4], "getRole") for e in changes),
          "every children change names its child")
    check(any(e[0].startswith("object:children-changed:remove") for e in changes), "a child left")
    check(any(e[0].startswith("object:children-changed:add") for e in changes), "a child came")
    # A parent an event came from is still there, unless a later event took it away.
    removed_later = set()
    for e in reversed(changes):
        if e[0].startswith("object:children-changed:remove"):
            removed_later.add(path(e[4]))
    alive = set()
    for n in walk(frame):
        alive.add(path(n))
    stale = [e for e in changes if e[1] not in alive and e[1] not in removed_later]
    check(not stale, "no event names an object the tree no longer holds: %s" % stale)
    for e in changes:
        if e[0].startswith("object:children-changed:add") and path(e[4]) in alive:
            parent = e[4].parent
            check(path(parent) == e[1], "an added child's parent is the event's source")
            break


def case_late(p):
    app = eventually(find_app, "the registry lists " + APP_NAME + " without a restart")
    print("joined %.1f s after the launcher started" % (time.monotonic() - launched[0]), flush=True)
    frame = eventually(lambda: frame_of(app), "the application has its window")
    eventually(lambda: frame.name == APP_NAME, "the frame is named " + APP_NAME)
    eventually(lambda: find(frame, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON), "the window's controls are there")
    check(p.poll() is None, "the same program runs")


CASES = {"text": case_text, "menu": case_menu, "hidden": case_hidden, "children": case_children, "late": case_late}


def main():
    case = sys.argv[1]
    try:
        p = setup(launcher_first=(case != "late"))
        CASES[case](p)
        print("passed", flush=True)
        return 0
    except Failed as e:
        print("FAILED: %s" % e, flush=True)
        print("--- program log ---\n" + app_log()[-6000:], flush=True)
        return 1
    finally:
        for c in reversed(children):
            if c.poll() is None:
                c.terminate()
                try:
                    c.wait(10)
                except subprocess.TimeoutExpired:
                    c.kill()


if __name__ == "__main__":
    sys.exit(main())
