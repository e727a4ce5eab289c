#!/usr/bin/python3
"""What a screen reader is told about the program, read through AT-SPI as a screen reader reads it.

Run inside a private session bus (dbus-run-session) on a display of its own (DISPLAY), with the
program's path as the argument. Starts the accessibility bus of that session, then the program,
then walks the tree of its windows and checks the names and roles that a screen reader needs:
the main window, its buttons and status list, the About box, the settings dialog's grid and the
editor's boxes. Prints one line per check ("ok ..." or "FAIL ..."); exits 0 when none failed.
"""

import os
import re
import subprocess
import sys
import time

PATIENCE = 30.0  # seconds; only reached when something is wrong
failures = []


def check(ok, what, seen=""):
    print(("ok   " if ok else "FAIL ") + what + (f" (seen: {seen})" if seen and not ok else ""),
          flush=True)
    if not ok:
        failures.append(what)
    return ok


def bus_is_up():
    """The launcher holds its name on the session bus (asked without starting it a second time)."""
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return reply.returncode == 0 and "boolean true" in reply.stdout


def wait_for(find, what):
    deadline = time.monotonic() + PATIENCE
    while True:
        found = find()
        if found is not None or time.monotonic() > deadline:
            check(found is not None, what)
            return found
        pump(0.1)


def pump(seconds):
    """Lets AT-SPI events arrive for a while."""
    from gi.repository import GLib
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()


def descendants(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    try:
        count = node.childCount
    except Exception:  # the object went away while we read it
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from descendants(child, depth + 1)


def windows(role=None, name=None):
    """Top-level windows on screen, of every application on the bus (a hidden dialog stays in
    its application's tree)."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is None:
                continue
            if (role is None or window.getRole() == role) and (name is None or window.name == name) \
                    and window.getState().contains(pyatspi.STATE_SHOWING):
                yield window


def first(nodes):
    return next(iter(nodes), None)


def find(root, role, name=None):
    return first(n for n in descendants(root)
                 if n.getRole() == role and (name is None or n.name == name))


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def settled(window):
    """Waits until the window stays where it is: the window manager places a new window once
    more after it appears, and a click before that lands beside its controls."""
    deadline = time.monotonic() + PATIENCE
    last, same = None, 0
    while time.monotonic() < deadline and same < 5:
        now = extents(window)
        same = same + 1 if now == last else 0
        last = now
        pump(0.1)


def centre(node):
    x, y, width, height = extents(node)
    return x + width // 2, y + height // 2


def press(button, appeared, what):
    """Clicks a button until what it opens appears (a click can still be lost to a window that
    the window manager is placing)."""
    for _ in range(3):
        click(*centre(button))
        deadline = time.monotonic() + PATIENCE / 3
        while time.monotonic() < deadline:
            found = appeared()
            if found is not None:
                check(True, what)
                return found
            pump(0.1)
    check(False, what)
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def click(x, y, repeat=1):
    xdotool("mousemove", "--sync", x, y, "click", "--repeat", repeat, "1")


focused = []


def on_focus(event):
    if event.detail1:
        focused.append(event.source)


def wait_for_focus(condition, what):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        for node in focused:
            try:
                if condition(node):
                    check(True, what)
                    return node
            except Exception:
                pass
        pump(0.1)
    check(False, what, ", ".join(f"{n.getRoleName()} '{n.name}'" for n in focused[-5:]))
    return None


def main():
    program = sys.argv[1]
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    deadline = time.monotonic() + PATIENCE
    while not bus_is_up():
        if time.monotonic() > deadline:
            print("FAIL the accessibility bus did not come up", flush=True)
            return 1
        time.sleep(0.05)

    global pyatspi
    import pyatspi  # after the bus is up: it connects as it is imported
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    run = subprocess.Popen([program], env=env)
    try:
        return check_program()
    finally:
        run.terminate()
        run.wait()
        launcher.terminate()
        launcher.wait()


def check_program():
    title = "Qinsor Pelmiro"
    main_window = wait_for(
        lambda: first(w for w in windows(name=title) if find(w, pyatspi.ROLE_PUSH_BUTTON)),
        "the main window is in the tree, named by its title")
    if main_window is None:
        print("seen:", [(w.getRoleName(), w.name) for w in windows()], flush=True)
        return 1
    check(main_window.getRole() == pyatspi.ROLE_FRAME, "the main window is a frame",
          main_window.getRoleName())
    buttons = [b.name for b in descendants(main_window) if b.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check(buttons == ["О программе", "Настройки", "Обновить IP"],
          "the main window's buttons are named by their captions", buttons)

    status = find(main_window, pyatspi.ROLE_LIST)
    items = [i.name for i in descendants(status)
             if i.getRole() == pyatspi.ROLE_LIST_ITEM] if status else []
    check(status is not None, "the status list is a list")
    check(any(re.match(r"^IP.адрес: \S", i) for i in items),
          "the status list has the address line as an item", items)
    check(any(re.match(r"^myhome: \S", i) for i in items),
          "the status list has the domain with its status as an item", items)

    # The About box: its painted title and its line, as text.
    settled(main_window)
    about_button = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "О программе")
    about = press(about_button, lambda: first(windows(pyatspi.ROLE_DIALOG, title)),
                  "the About box is named")
    if about is not None:
        check("Pelmiro developers" in about.description and "Qinsor" in about.description,
              "the About box's line is read", about.description)
        settled(about)
        x, y, _, _ = extents(about)
        click(x + 3, y + 30)  # a click on its face closes it
        wait_for(lambda: None if first(windows(pyatspi.ROLE_DIALOG, title)) else True,
                 "the About box closes")

    # The settings dialog: the grid, its password cells, the editor's boxes.
    settings_button = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Настройки")
    dialog = press(settings_button, lambda: first(windows(pyatspi.ROLE_DIALOG, "Настройки")),
                   "the settings dialog is named by its title")
    if dialog is None:
        return 1
    settled(dialog)
    grid = wait_for(lambda: find(dialog, pyatspi.ROLE_TABLE, "Домены"),
                    "the grid is a table named after its domains")
    if grid is None:
        return 1
    table = grid.queryTable()
    check([table.getColumnDescription(c) for c in range(table.nColumns)] == ["Имя", "Пароль"],
          "the grid's columns are named")
    name_cell = table.getAccessibleAt(0, 0)
    password_cell = table.getAccessibleAt(0, 1)
    check(name_cell.name == "myhome", "the name cell reads the name", name_cell.name)
    check(password_cell.name == "Зашифрованный пароль", "the password cell is read as hidden",
          password_cell.name)

    # Enter on the selected row opens its editor; the focus tells each box's name.
    click(*centre(name_cell))
    pump(0.3)
    focused.clear()
    xdotool("key", "Return")
    name_box = wait_for_focus(lambda n: n.name == "Имя", "the editor's name box is named")
    if name_box is not None:
        check(name_box.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY),
              "the name box is a text box", name_box.getRoleName())
    focused.clear()
    xdotool("key", "Tab")
    password_box = wait_for_focus(lambda n: n.name == "Пароль",
                                  "the editor's password box is named")
    if password_box is not None:
        check(password_box.getRole() == pyatspi.ROLE_PASSWORD_TEXT,
              "the password box is a password text", password_box.getRoleName())
    xdotool("key", "Escape")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
