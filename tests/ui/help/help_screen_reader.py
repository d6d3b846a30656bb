#!/usr/bin/python3
"""The help page as a screen reader meets it.

The built program runs on a display and a session bus of its own (the test is started under
xvfb-run and dbus-run-session) and is read through the AT-SPI accessibility bus, as a screen
reader reads it, with the user's keys and clicks sent through the same bus. On each of the two
pages with fields a field is reached with Tab (Ctrl+Tab first for the second page): the web
document in the help view then shows the field's help page and carries its heading as its name,
and a click into the help view puts the focus on it, so named; the same after a click into a
field.

    help_screen_reader.py PROGRAM
"""

import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("SKIP: needs python3-pyatspi (scripts/setup.sh --tests)")
    sys.exit(77)

# X key codes of the test display's default keyboard map.
KEY_TAB = 23
KEY_CONTROL = 37

WINDOW = "Nimra - Channel Administrator"


def nodes(node, depth=0):
    """Every node below node (node included), depth first; the web document's tree is deep."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:  # a node that went away while it was read
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from nodes(child, depth + 1)


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name(node):
    try:
        return node.name
    except Exception:
        return ""


def focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


# The object that last took the focus, as a screen reader learns it: from the focus events.
last_focus = [None]


def on_focus(event):
    if event.detail1:
        last_focus[0] = event.source


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, seconds=60):
    """The first true answer of what(), polled while events come in; None when none came in
    time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        answer = what()
        if answer:
            return answer
        time.sleep(0.2)
    return None


def window():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is None:
            continue
        for j in range(application.childCount):
            frame = application.getChildAtIndex(j)
            if frame is not None and name(frame) == WINDOW:
                return frame
    return None


def help_view(frame):
    for node in nodes(frame):
        if name(node) == "Help" and role(node) != "label":
            return node
    return None


def documents(view):
    return [node for node in nodes(view) if role(node) == "document web"]


def centre(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def click(node):
    x, y = centre(node)
    pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)


def press(code, control=False):
    if control:
        pyatspi.Registry.generateKeyboardEvent(KEY_CONTROL, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESSRELEASE)
    if control:
        pyatspi.Registry.generateKeyboardEvent(KEY_CONTROL, None, pyatspi.KEY_RELEASE)


def field(frame, label):
    return wait_for(lambda: next((n for n in nodes(frame) if name(n) == label and role(n) == "text"), None))


failures = []


def check(what, wanted, seen):
    if seen != wanted:
        failures.append(f"{what}: wanted {wanted!r}, saw {seen!r}")
        print(f"FAIL {what}: wanted {wanted!r}, saw {seen!r}")
    else:
        print(f"ok   {what}: {seen!r}")


def document_named(view, heading):
    """The help view's document once it carries heading; else the names it carries."""
    found = wait_for(lambda: any(name(d) == heading for d in documents(view)), 30)
    return heading if found else " / ".join(name(d) for d in documents(view)) or "(no document)"


def click_into_help(view, heading):
    """Clicks into the help view. Then a screen reader announces the object of the last focus
    event (here the browser's surface inside the view) and reads the focused web document; both
    must carry the heading. Returns their names, or what came instead."""
    last_focus[0] = None
    click(view)

    def announced():
        node = last_focus[0]
        return "(no focus event)" if node is None else name(node)

    def focused_document():
        named = [name(d) for d in documents(view) if focused(d)]
        return named[0] if named else "(no focused document)"

    wait_for(lambda: announced() == heading and focused_document() == heading, 30)
    return announced(), focused_document()


def run(program):
    home = tempfile.mkdtemp(prefix="help-screen-reader-")
    environment = dict(os.environ)
    environment.update(
        HOME=home,
        XDG_RUNTIME_DIR=home,
        QT_QPA_PLATFORM="xcb",
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        QTWEBENGINE_DISABLE_SANDBOX="1",
    )
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    editor = subprocess.Popen([program], env=environment)
    try:
        frame = wait_for(window)
        if frame is None:
            return ["the window never showed on the accessibility bus"]
        view = wait_for(lambda: help_view(frame))
        if view is None:
            return ["no help view"]
        # Channel Settings: Tab from the title (where the window starts) to the copyright, into
        # the help; then a click back into the title, whose page comes again, and into the help.
        title = field(frame, "Channel Title")
        click(title)
        press(KEY_TAB)
        check("Tab to Channel Copyright: the help's document", "Channel Copyright",
              document_named(view, "Channel Copyright"))
        announced, document = click_into_help(view, "Channel Copyright")
        check("click into the help: the focus event", "Channel Copyright", announced)
        check("click into the help: the focused document", "Channel Copyright", document)
        click(title)
        check("click into the title: the help's document", "Channel Title",
              document_named(view, "Channel Title"))
        announced, document = click_into_help(view, "Channel Title")
        check("click into the help: the focus event", "Channel Title", announced)
        check("click into the help: the focused document", "Channel Title", document)

        # Channel Images: Ctrl+Tab to the page (the list takes the focus), Tab to the image's
        # title, then into the help.
        click(title)
        press(KEY_TAB, control=True)
        check("Ctrl+Tab to the image list: the help's document", "Channel Images",
              document_named(view, "Channel Images"))
        press(KEY_TAB)
        check("Tab to the image's title: the help's document", "Image Title",
              document_named(view, "Image Title"))
        announced, document = click_into_help(view, "Image Title")
        check("click into the help: the focus event", "Image Title", announced)
        check("click into the help: the focused document", "Image Title", document)
        return failures
    finally:
        editor.kill()
        editor.wait()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems = run(sys.argv[1])
    for problem in problems:
        print("FAIL:", problem)
    sys.exit(1 if problems else 0)
