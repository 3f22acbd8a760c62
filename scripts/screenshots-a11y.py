#!/usr/bin/python3
"""What the windows of the running program show, read as a screen reader reads them (AT-SPI),
for scripts/screenshots.sh:

  screenshots-a11y.py texts             every text of the program's windows (titles, labels,
                                        boxes, the log, grid cells, menu items), one a line
  screenshots-a11y.py item TEXT         "X Y", the screen centre of the shown menu item TEXT;
                                        exit 3 when no shown menu item has that text

The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus that has the
accessibility bus (at-spi-bus-launcher).
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
from a11y_tree import program, walk  # noqa: E402


def texts_of(node):
    found = [node.get_name() or "", node.get_description() or ""]
    if "Text" in node.get_interfaces():
        found.append(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or "")
    return [t for t in found if t]


def main():
    app = program()
    if app is None:
        print("screenshots-a11y: o programa não está no barramento de acessibilidade",
              file=sys.stderr)
        return 1
    if sys.argv[1:] == ["texts"]:
        for node in walk(app):
            for text in texts_of(node):
                print(text)
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "item":
        for node in walk(app):
            if (node.get_role() == Atspi.Role.MENU_ITEM
                    and node.get_name() == sys.argv[2]
                    and node.get_state_set().contains(Atspi.StateType.SHOWING)):
                box = node.get_extents(Atspi.CoordType.SCREEN)
                print(box.x + box.width // 2, box.y + box.height // 2)
                return 0
        return 3
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
