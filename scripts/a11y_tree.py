"""The running program's accessibility tree (AT-SPI), for the scripts that read and drive its
windows: scripts/screenshots-a11y.py and bench/window-stall/window_stall.py."""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PROGRAM = "kestrova"


def program():
    """The program's application node on the desktop, or None while it is not there."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and (app.get_name() or "").lower().startswith(PROGRAM):
            return app
    return None


def walk(node, depth=0):
    """`node` and everything under it; nodes gone meanwhile are left out."""
    if node is None or depth > 80:
        return
    yield node
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except gi.repository.GLib.Error:
            continue
        yield from walk(child, depth + 1)
