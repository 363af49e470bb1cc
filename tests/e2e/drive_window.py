#!/usr/bin/python3
"""Uses the installed slovomer as a person does, and reads back what that person would see.

With --clone it tries instead the README's start command in a fresh clone of the repository:
scripts/run.sh, which builds the program there and starts it, and scripts/run.sh FOLDER.

Input goes in as real X events (xdotool): keys typed into the fields, Tab and Space, clicks on
the buttons, Enter on a message box, and texts pasted from the clipboard (xclip). Output is read through the accessibility bus (AT-SPI), the
way a screen reader reads it: the visible panel's lines, the fields' texts, the focus, and the
caption, text and icon of every message box.

It needs a running X server with a window manager, a session bus and the accessibility bus; the
run.sh beside it starts them. pyatspi loads only under the system's /usr/bin/python3.
"""

import argparse
import configparser
import json
import os
import re
import shlex
import struct
import subprocess
import sys
import time
import traceback

import pyatspi
from gi.repository import Atspi, GLib

CAPTION = "Самое длинное слово и самое длинное предложение в строке"
# The program file is named slovomer, and the message boxes are captioned with that name.
APP_TITLE = "slovomer"

# The folder's test.txt, written in Windows-1251 with CR LF line breaks.
TEST_LINES = [
    "Мама мыла раму.",
    "Ёлка стоит у дома, а из-за угла выходит кот.",
    "Раз два. Три четыре пять. Шесть!",
    "Конец",
]

# Accessible names of the window's controls, as the layout sets them.
FILE_FIELD = ("text", "Имя файла")
LINE_FIELD = ("text", "Номер строки")
WHOLE_TEXT = ("text", "Весь текст файла")
LINE_PANEL = ("text", "Выбранная строка")
REPORT_PANEL = ("text", "Отчёт о строке")
PANELS = (WHOLE_TEXT, LINE_PANEL, REPORT_PANEL)
LINE_STORE = ("list", "Строки файла")  # holds the file's lines and is never shown
BUTTON1 = ("push button", "весь текст")
BUTTON2 = ("push button", "Строка в тексте")
BUTTON3 = ("push button", "Самое длинное слово в строке")
BUTTON4 = ("push button", "Самое длинное предложение")
FILE_LABEL = ("label", "Имя файла")
LINE_LABEL = ("label", "Номер строки")
DESCRIBED = (FILE_FIELD, LINE_FIELD, BUTTON1, BUTTON2, BUTTON3, BUTTON4) + PANELS + (LINE_STORE,)

WAIT = 10.0  # seconds for anything the window does in answer to one input
START_WAIT = 30.0  # seconds for the program to start and show its window
BUILD_WAIT = 900.0  # seconds for scripts/run.sh to build the program in a fresh clone and start it
# Seconds within which an input that the window must refuse would have shown its effect: a
# button's press action clicks it 0.1 s later.
SETTLE = 1.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, probe, timeout=WAIT, show=repr):
    """Polls probe, which returns (done, what is seen now), until done or the time is up; then
    returns what was seen. show turns that into the text of the failure."""
    deadline = time.monotonic() + timeout
    while True:
        pump_events()
        try:
            done, seen = probe()
        except GLib.Error as error:  # an object went away between two calls
            done, seen = False, f"<{error.message}>"
        if done:
            return seen
        if time.monotonic() > deadline:
            raise Failure(f"{what}: after {timeout:g} s still {show(seen)}")
        time.sleep(0.05)


def pump_events():
    """Hands the accessibility events that have arrived to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def cyrillic(text):
    return any("\u0400" <= ch <= "\u04ff" for ch in text)


# ---- what the user does


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=WAIT)


def press(*keys):
    xdotool("key", "--delay", "40", *keys)


def type_text(text):
    xdotool("type", "--delay", "40", text)


def click(accessible):
    x, y, w, h = extents(accessible)
    check(w > 0 and h > 0, f"{accessible.name!r} has no area on the screen to click")
    click_at(x + w // 2, y + h // 2)


def click_at(*target):
    # A move with --sync waits for the pointer to move, which it never does when it is there.
    where = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True, text=True,
                           capture_output=True, timeout=WAIT).stdout.split()
    if target != tuple(int(v.split("=")[1]) for v in where[:2]):
        xdotool("mousemove", "--sync", *map(str, target))
    xdotool("click", "1")


# ---- what the user sees


def extents(accessible):
    e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def has_state(accessible, state):
    return accessible.getState().contains(state)


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def panel_lines(text):
    """The lines that a panel shows: each of them is followed by a line break."""
    if text == "":
        return []
    return text[:-1].split("\n") if text.endswith("\n") else text.split("\n") + ["<no line break>"]


def screen_png(x, y, w, h):
    """The screen's pixels in a rectangle, as a PNG."""
    return subprocess.run(
        ["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "png:-"],
        check=True, capture_output=True, timeout=WAIT).stdout


def png_pixels(png):
    """The size and the (r, g, b) bytes of a PNG."""
    out = subprocess.run(["convert", "png:-", "-depth", "8", "-format", "%w %h\n", "-write",
                          "info:-", "rgb:-"], input=png, check=True, capture_output=True,
                         timeout=WAIT).stdout
    size, raw = out.split(b"\n", 1)
    return tuple(map(int, size.split())), raw


def screen_pixels(x, y, w, h):
    """The screen's pixels in a rectangle, as (r, g, b) tuples."""
    raw = subprocess.run(
        ["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"],
        check=True, capture_output=True, timeout=WAIT).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]


class Program:
    """The running program as the accessibility bus shows it."""

    def __init__(self, command, cwd, env, pidfile, wait=START_WAIT, output=subprocess.DEVNULL):
        # Registered before the start, so that the program sends these events from the first.
        self.notifications = []  # the name of each notification that showed itself
        self._listener = Atspi.EventListener.new(self._showing)
        self._listener.register("object:state-changed:showing")
        self.process = subprocess.Popen(command, cwd=cwd, env=env, start_new_session=True,
                                        stdout=output, stderr=output)
        with open(pidfile, "w") as f:
            f.write(str(self.process.pid))
        self.app = wait_until("the program on the accessibility bus", self._find_app, wait)
        # The driver runs no event loop, so cached names, states and children could go stale.
        self.app.set_cache_mask(Atspi.Cache.NONE)
        self.app.clear_cache()

    def _showing(self, event):
        try:
            if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                self.notifications.append(event.source.name)
        except GLib.Error:  # the object went away meanwhile
            pass

    def _find_app(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended at start with status {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.process.pid:
                return True, app
        return False, "not registered"

    def windows(self):
        return [w for w in self.app if w is not None]

    def main_window(self):
        for w in self.windows():
            if w.name == CAPTION:
                return w
        raise Failure(f"no window captioned {CAPTION!r}")

    def control(self, role_and_name):
        role, name = role_and_name
        for c in self.main_window():
            if c is not None and c.getRoleName() == role and c.name == name:
                return c
        raise Failure(f"no {role} named {name!r} in the window")

    def text(self, role_and_name):
        return text_of(self.control(role_and_name))

    def showing(self, role_and_name):
        return has_state(self.control(role_and_name), pyatspi.STATE_SHOWING)

    def related(self, role_and_name, relation):
        """Role and name of each object that a control has the relation to."""
        found = []
        for r in self.control(role_and_name).getRelationSet():
            if r.getRelationType() == relation:
                found += [(t.getRoleName(), t.name) for t in
                          (r.getTarget(i) for i in range(r.getNTargets()))]
        return found

    def focused(self):
        """Role and name of the control with the keyboard focus, if the window has it."""
        for c in self.main_window():
            if c is not None and has_state(c, pyatspi.STATE_FOCUSED):
                return c.getRoleName(), c.name
        return None

    def boxes(self):
        return [w for w in self.windows()
                if w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)
                and has_state(w, pyatspi.STATE_SHOWING)]

    # ---- waits for what the user should see

    def wait_panels(self, visible, lines):
        """Exactly the panel `visible` is shown (None: none is), holding `lines`."""
        def probe():
            shown = [panel[1] for panel in PANELS + (LINE_STORE,) if self.showing(panel)]
            want = [visible[1]] if visible else []
            seen = {"shown": shown}
            if visible:
                seen["lines"] = panel_lines(self.text(visible))
            return shown == want and (not visible or seen["lines"] == lines), seen
        wait_until(f"panel {visible[1] if visible else 'none'!r} with {lines!r}", probe)

    def wait_field(self, field, text):
        wait_until(f"text of the field {field[1]!r}",
                   lambda: ((seen := self.text(field)) == text, seen))

    def wait_focus(self, control):
        wait_until(f"keyboard focus on {control[1]!r}",
                   lambda: ((seen := self.focused()) == control, seen))

    def click_field(self, field):
        click(self.control(field))
        self.wait_focus(field)

    def wait_box(self):
        """The one message box that is open, with the keyboard: its caption, text and icon."""
        boxes = wait_until("one message box", lambda: (len(seen := self.boxes()) == 1, seen),
                           show=lambda seen: repr([b.name for b in seen]))
        box = boxes[0]
        wait_until(f"the box {box.name!r} active", lambda: (has_state(box, pyatspi.STATE_ACTIVE),
                                                          box.getState().getStates()))
        texts, icons = [], []
        for c in box:
            if c is None or not has_state(c, pyatspi.STATE_SHOWING):
                continue
            if c.getRole() == pyatspi.ROLE_LABEL and c.name:
                texts.append(c.name)
            elif c.getRole() in (pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON):
                icons.append(extents(c))
        return box.name, texts, icons

    def forget_notifications(self):
        pump_events()
        del self.notifications[:]

    def expect_notification(self, text):
        """The one notification since the last look says text."""
        seen = wait_until("a notification", lambda: (bool(self.notifications),
                                                      list(self.notifications)))
        time.sleep(SETTLE / 4)  # room for a second one, which would be one too many
        pump_events()
        check(self.notifications == [text],
              f"notifications {self.notifications or seen!r}, expected {[text]!r}")
        del self.notifications[:]

    def expect_no_notification(self):
        time.sleep(SETTLE)
        pump_events()
        check(not self.notifications, f"notifications {self.notifications!r}, expected none")

    def close_box_with_enter(self):
        press("Return")
        wait_until("no message box", lambda: (not (seen := self.boxes()), seen),
                   show=lambda seen: repr([b.name for b in seen]))


# Waits until the program's main window is shown and active.
def wait_shown_and_active(program):
    wait_until("the main window, shown and active",
               lambda: (has_state(w := program.main_window(), pyatspi.STATE_SHOWING)
                        and has_state(w, pyatspi.STATE_ACTIVE), w.getState().getStates()))


def is_error_icon(rect):
    """The error icon is a red sign: a quarter of its square at least is strongly red, which
    no other icon of a message box is."""
    pixels = screen_pixels(*rect)
    red = sum(1 for r, g, b in pixels if r >= 150 and g <= 100 and b <= 100)
    return red * 4 >= len(pixels), f"{red} red pixels of {len(pixels)}"


def expect_box(program, text, error_icon):
    caption, texts, icons = program.wait_box()
    check(caption == APP_TITLE, f"box caption {caption!r}, expected {APP_TITLE!r}")
    check(texts == [text], f"box text {texts!r}, expected {[text]!r}")
    if error_icon:
        check(len(icons) == 1, f"the box shows {len(icons)} icons, expected the error icon")
        # Polled: the box may be mapped a moment before it is painted.
        wait_until("the error icon in the box", lambda: is_error_icon(icons[0]), show=str)
    else:
        check(not icons, f"the box shows an icon at {icons!r}, expected none")


# ---- the checks, in the order a user goes through them


def installed_layout(prefix, **_):
    program = os.path.join(prefix, "bin", "slovomer")
    check(os.access(program, os.X_OK), f"{program} is not an installed program")
    entry_file = os.path.join(prefix, "share", "applications", "slovomer.desktop")
    check(os.path.isfile(entry_file), f"no desktop entry at {entry_file}")
    valid = subprocess.run(["desktop-file-validate", entry_file], capture_output=True, text=True)
    check(valid.returncode == 0 and not valid.stdout.strip(),
          f"desktop-file-validate: {valid.stdout.strip()}")
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry_file, encoding="utf-8")
    entry = parser["Desktop Entry"]
    for key in ("Name", "GenericName", "Comment"):
        english, russian = entry.get(key, ""), entry.get(key + "[ru]", "")
        check(english and not cyrillic(english), f"{key}={english!r} is not English")
        check(cyrillic(russian), f"{key}[ru]={russian!r} is not Russian")
    command = shlex.split(entry.get("Exec", ""))
    check(command and os.path.join(prefix, "bin", command[0]) == program,
          f"Exec={entry.get('Exec')!r} does not start the installed program")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "32x32", "apps",
                        entry.get("Icon", "") + ".png")
    check(os.path.isfile(icon), f"Icon={entry.get('Icon')!r}: no {icon}")
    with open(icon, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{icon} is not a PNG")
    size = struct.unpack(">II", head[16:24])
    check(size == (32, 32), f"{icon} is {size[0]}x{size[1]}, expected 32x32")


def window_at_start(p, **_):
    wait_shown_and_active(p)
    check(p.text(FILE_FIELD) == "test.txt", f"file name field holds {p.text(FILE_FIELD)!r}")
    check(p.text(LINE_FIELD) == "", f"line number field holds {p.text(LINE_FIELD)!r}")
    p.wait_panels(None, [])
    p.wait_focus(BUTTON1)


# The window as it looked before it learnt to scroll and to notify: at 1x none of its pixels may
# change. SLOVOMER_E2E_SAVE_SCREENS=1 tests/e2e/run.sh writes these pictures anew.
SCREENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screens")


def same_window_as(p, name):
    """The window's inside, pixel for pixel as the picture name.png shows it."""
    x, y, w, h = extents(p.main_window())
    path = os.path.join(SCREENS, name + ".png")
    if os.environ.get("SLOVOMER_E2E_SAVE_SCREENS"):
        time.sleep(SETTLE)
        os.makedirs(SCREENS, exist_ok=True)
        with open(path, "wb") as f:
            f.write(screen_png(x, y, w, h))
        return
    with open(path, "rb") as f:
        size, want = png_pixels(f.read())

    def probe():
        seen_size, seen = png_pixels(screen_png(x, y, w, h))
        if seen_size != size:
            return False, f"a window of {seen_size[0]}x{seen_size[1]}, expected {size[0]}x{size[1]}"
        differ = 0 if seen == want else sum(
            1 for i in range(0, len(want), 3) if want[i:i + 3] != seen[i:i + 3])
        return differ == 0, f"{differ} pixels other than in {path}"
    wait_until(f"the window pixel for pixel as {name}.png", probe, show=str)


def window_at_start_unchanged(p, **_):
    same_window_as(p, "start")


def whole_text_unchanged(p, **_):
    same_window_as(p, "whole_text")


def whole_text_by_space(p, **_):
    p.forget_notifications()
    press("space")
    p.wait_panels(WHOLE_TEXT, TEST_LINES)
    p.expect_notification("Весь текст файла: 4 строки")


def line_by_tab_and_space(p, **_):
    p.click_field(LINE_FIELD)
    type_text("2")
    p.wait_field(LINE_FIELD, "2")
    # The hidden panels and the list are left out of the tab sequence.
    press("Tab")
    p.wait_focus(BUTTON2)
    p.forget_notifications()
    press("space")
    p.wait_panels(LINE_PANEL, [TEST_LINES[1]])
    p.expect_notification("Выбранная строка: " + TEST_LINES[1])


def longest_word_by_click(p, **_):
    report = [
        "выходит",
        "",
        "в строке № 2 - всего слов  9",
        "Самое длинное слово № 8 содержит символов  7",
    ]
    p.forget_notifications()
    click(p.control(BUTTON3))
    p.wait_panels(REPORT_PANEL, report)
    p.expect_notification("\n".join(report))


def retype_line_number(p, digit):
    """Replaces the one digit in the line-number field by typing, as a user would."""
    p.click_field(LINE_FIELD)
    press("End", "BackSpace")
    type_text(digit)
    p.wait_field(LINE_FIELD, digit)


LINE3_SENTENCE_REPORT = [
    "Три четыре пять.",
    "",
    "в строке № 3 - всего предложений  3",
    "Самое длинное предложение № 2 содержит слов  3",
]


def longest_sentence_by_click(p, **_):
    retype_line_number(p, "3")
    # Changing the number empties the report, which stays in view.
    p.wait_panels(REPORT_PANEL, [])
    p.forget_notifications()
    click(p.control(BUTTON4))
    p.wait_panels(REPORT_PANEL, LINE3_SENTENCE_REPORT)
    p.expect_notification("\n".join(LINE3_SENTENCE_REPORT))


def line_count_message(p, **_):
    retype_line_number(p, "9")
    p.forget_notifications()
    click(p.control(BUTTON2))
    expect_box(p, f"Файл содержит только {len(TEST_LINES)} строк. ", error_icon=False)
    p.close_box_with_enter()
    p.wait_field(LINE_FIELD, "")
    p.wait_focus(LINE_FIELD)
    p.wait_panels(LINE_PANEL, [])
    # The command goes on to show its panel, but it has said what it had to say in the box.
    p.expect_no_notification()


def conversion_error(p, **_):
    # The field has the focus after the rejection; digits pass its filter.
    p.wait_focus(LINE_FIELD)
    type_text("2147483648")
    p.wait_field(LINE_FIELD, "2147483648")
    p.forget_notifications()
    click(p.control(BUTTON3))
    expect_box(p, "'2147483648' is not a valid integer value.", error_icon=True)
    p.close_box_with_enter()
    # A failed command switches no panel and keeps the field's text.
    p.wait_panels(LINE_PANEL, [])
    p.wait_field(LINE_FIELD, "2147483648")
    p.expect_no_notification()


def type_file_name(p, name):
    p.click_field(FILE_FIELD)
    press("ctrl+a")
    type_text(name)
    p.wait_field(FILE_FIELD, name)


def file_open_error(p, work, **_):
    p.wait_panels(LINE_PANEL, [])
    type_file_name(p, "missing.txt")
    p.forget_notifications()
    click(p.control(BUTTON1))
    path = os.path.join(os.path.realpath(work), "missing.txt")
    expect_box(p, f'Cannot open file "{path}". No such file or directory.', error_icon=True)
    p.close_box_with_enter()
    p.wait_panels(LINE_PANEL, [])
    p.expect_no_notification()


def paste(text, keys, then):
    """Puts text on the clipboard, as another program would, pastes it with keys and waits for
    then(); the clipboard's owner ends afterwards."""
    data = text.encode("utf-8")
    xclip = ["xclip", "-selection", "clipboard", "-target", "UTF8_STRING"]
    # In the foreground, so that it ends here and not when the run is cleaned up.
    owner = subprocess.Popen(xclip + ["-quiet"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        owner.stdin.write(data)
        owner.stdin.close()

        def held():
            out = subprocess.run(xclip + ["-o"], capture_output=True, timeout=WAIT)
            return out.returncode == 0 and out.stdout == data, f"{len(out.stdout)} bytes"
        wait_until("the text on the clipboard", held)
        press(*keys)
        then()
    finally:
        owner.kill()
        owner.wait()


def briefly(text):
    return f"{len(text)} characters: {text[:40]!r}..." if len(text) > 40 else repr(text)


def wait_long_field(p, field, text):
    wait_until(f"text of the field {field[1]!r}",
               lambda: ((seen := p.text(field)) == text, seen), show=briefly)


def long_line_number(p, **_):
    type_file_name(p, "test.txt")
    # Longer than the 32,767 characters at which a field would cut it.
    number = "1234567890" * 4000
    p.click_field(LINE_FIELD)
    # The digit filter takes Ctrl+A and Ctrl+V; Shift+Home and Shift+Insert still work.
    press("End", "shift+Home")
    paste(number, ["shift+Insert"], lambda: wait_long_field(p, LINE_FIELD, number))
    click(p.control(BUTTON3))
    expect_box(p, f"'{number}' is not a valid integer value.", error_icon=True)
    p.close_box_with_enter()
    p.wait_panels(LINE_PANEL, [])
    wait_long_field(p, LINE_FIELD, number)


def nul_in_file_name(p, work, **_):
    with open(os.path.join(work, "other.txt"), "wb") as f:
        f.write("другой файл\r\n".encode("cp1251"))
    p.click_field(FILE_FIELD)
    press("ctrl+a")
    name = "other.txt\0junk"
    # The accessibility bus cuts a text at a NUL, which its strings cannot hold; the field's
    # length is whole.
    paste(name, ["ctrl+v"], lambda: wait_until(
        "the pasted name in the file-name field",
        lambda: ((seen := p.control(FILE_FIELD).queryText().characterCount) == len(name), seen)))
    click(p.control(BUTTON1))
    # The field shows the NUL as a blank, and so does the box; no file is opened.
    path = os.path.join(os.path.realpath(work), "other.txt junk")
    expect_box(p, f'Cannot open file "{path}". Invalid argument.', error_icon=True)
    p.close_box_with_enter()
    p.wait_panels(LINE_PANEL, [])


def long_file_name(p, work, **_):
    name = "n" * 40000
    p.click_field(FILE_FIELD)
    press("ctrl+a")
    paste(name, ["ctrl+v"], lambda: wait_long_field(p, FILE_FIELD, name))
    click(p.control(BUTTON1))
    path = os.path.join(os.path.realpath(work), name)
    expect_box(p, f'Cannot open file "{path}". File name too long.', error_icon=True)
    p.close_box_with_enter()
    p.wait_panels(LINE_PANEL, [])


def accessible_window(p, **_):
    window = p.main_window()
    check(window.getRoleName() == "frame" and window.name == CAPTION,
          f"the window is a {window.getRoleName()} named {window.name!r}, expected a frame "
          f"named {CAPTION!r}")
    for label, field in ((FILE_LABEL, FILE_FIELD), (LINE_LABEL, LINE_FIELD)):
        label_for = p.related(label, pyatspi.RELATION_LABEL_FOR)
        check(label_for == [field], f"label {label[1]!r} is the label for {label_for!r}")
        labelled_by = p.related(field, pyatspi.RELATION_LABELLED_BY)
        check(labelled_by == [label], f"field {field[1]!r} is labelled by {labelled_by!r}")
    for panel, buttons in ((WHOLE_TEXT, [BUTTON1]), (LINE_PANEL, [BUTTON2]),
                           (REPORT_PANEL, [BUTTON3, BUTTON4])):
        for button in buttons:
            controls = p.related(button, pyatspi.RELATION_CONTROLLER_FOR)
            check(controls == [panel], f"button {button[1]!r} is the controller for {controls!r}")
        controlled_by = p.related(panel, pyatspi.RELATION_CONTROLLED_BY)
        check(controlled_by == buttons, f"panel {panel[1]!r} is controlled by {controlled_by!r}")
    for control in DESCRIBED:
        description = p.control(control).description
        check(cyrillic(description),
              f"{control[0]} {control[1]!r} has the description {description!r}")


def result_announced(p, **_):
    # The same report again, by Space on the button that the click left the focus on: the panel
    # is in view already and its lines stay the same, so only the notification tells of the
    # result, and it is told again.
    p.wait_focus(BUTTON4)
    p.wait_panels(REPORT_PANEL, LINE3_SENTENCE_REPORT)
    p.forget_notifications()
    press("space")
    p.expect_notification("\n".join(LINE3_SENTENCE_REPORT))
    p.wait_panels(REPORT_PANEL, LINE3_SENTENCE_REPORT)
    p.wait_focus(BUTTON4)


def type_line_number(p, number):
    """Types a new line number over the whole field; Ctrl+A types nothing there."""
    p.click_field(LINE_FIELD)
    press("End", "shift+Home", "BackSpace")
    type_text(number)
    p.wait_field(LINE_FIELD, number)


def million_lines_store(p, work, **_):
    count = 1000000
    with open(os.path.join(work, "million.txt"), "wb") as f:
        f.write(b"".join(b"%d\r\n" % i for i in range(1, count + 1)))
    type_file_name(p, "million.txt")
    type_line_number(p, str(count))
    click(p.control(BUTTON2))
    p.wait_panels(LINE_PANEL, [str(count)])
    store = p.control(LINE_STORE)
    check(store.childCount == 0, f"the hidden line store exposes {store.childCount} children")


def nested_input_refused(p, work, **_):
    with open(os.path.join(work, "three.txt"), "wb") as f:
        f.write(b"1\r\n2\r\n3\r\n")
    type_file_name(p, "three.txt")
    type_line_number(p, "99")

    def seen():
        return ({field[1]: p.text(field) for field in (FILE_FIELD, LINE_FIELD)},
                {panel[1]: (p.showing(panel), p.text(panel)) for panel in PANELS})

    before = seen()
    click(p.control(BUTTON2))
    expect_box(p, "Файл содержит только 3 строк. ", error_icon=False)
    # Behind the box, a screen reader presses a button and sets both fields.
    p.control(BUTTON1).queryAction().doAction(0)
    p.control(FILE_FIELD).queryEditableText().setTextContents("test.txt")
    p.control(LINE_FIELD).queryEditableText().setTextContents("1")
    time.sleep(SETTLE)
    check(len(p.boxes()) == 1, f"{len(p.boxes())} boxes are open, expected the one")
    check(seen() == before, f"behind the box the window changed from {before!r} to {seen()!r}")
    p.close_box_with_enter()
    # The command goes on from where the box stopped it, as if nothing else had come.
    p.wait_field(LINE_FIELD, "")
    p.wait_focus(LINE_FIELD)
    p.wait_panels(LINE_PANEL, [])
    check(p.text(FILE_FIELD) == "three.txt", f"the file name is {p.text(FILE_FIELD)!r}")
    check(p.text(WHOLE_TEXT) == before[1][WHOLE_TEXT[1]][1],
          f"the whole-text panel holds {p.text(WHOLE_TEXT)!r}")


def typed_beyond_the_code_page(p, **_):
    """A character beyond the basic plane and a ZWNJ typed into the whole-text panel come back
    whole to a screen reader, before the text that was there."""
    click(p.control(BUTTON1))
    wait_until("the whole-text panel shown", lambda: (p.showing(WHOLE_TEXT), p.focused()))
    before = p.text(WHOLE_TEXT)
    click(p.control(WHOLE_TEXT))
    p.wait_focus(WHOLE_TEXT)
    press("ctrl+Home")
    type_text("\U0001F600\u200c")
    expected = "\U0001F600\u200c" + before
    wait_until("the typed characters in the panel",
               lambda: ((seen := p.text(WHOLE_TEXT)) == expected, seen[:40]))


def descendant(p, role_and_name):
    """A control anywhere in the window: on a small screen they lie in a page that scrolls."""
    role, name = role_and_name
    found = pyatspi.findDescendant(p.main_window(),
                                   lambda c: c.getRoleName() == role and c.name == name)
    check(found is not None, f"no {role} named {name!r} in the window")
    return found


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


SCALE = 2


def on_screen(accessible):
    """Where a control lies on the screen. At a scale, the toolkit gives the accessibility bus
    its places in its own pixels, not the screen's."""
    return tuple(v * SCALE for v in extents(accessible))


def small_screen(p, **_):
    """Under QT_SCALE_FACTOR=2 the window does not fit the screen of 1280x1024: it fits the
    screen, and Tab brings each control into view, the last button too, which a click presses."""
    wait_shown_and_active(p)
    screen = (0, 0, *screen_size())
    window = wait_until("the window within the screen",
                        lambda: (inside(seen := on_screen(p.main_window()), screen), seen))
    wait_until("keyboard focus on the first button",
               lambda: (has_state(descendant(p, BUTTON1), pyatspi.STATE_FOCUSED), None))
    for control in [FILE_FIELD, LINE_FIELD, BUTTON2, BUTTON3, BUTTON4]:
        press("Tab")
        c = wait_until(f"keyboard focus on {control[1]!r}",
                       lambda: (has_state(c := descendant(p, control), pyatspi.STATE_FOCUSED), c),
                       show=lambda c: "elsewhere")
        wait_until(f"{control[1]!r} within the window and the screen",
                   lambda: (inside(seen := on_screen(c), window), seen))
    p.forget_notifications()
    x, y, w, h = on_screen(descendant(p, BUTTON4))
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdotool("click", "1")
    wait_until("the report panel shown",
               lambda: (has_state(descendant(p, REPORT_PANEL), pyatspi.STATE_SHOWING), None))
    p.expect_notification("\n".join(LINE1_SENTENCE_REPORT))


def within(inner, outer, slack=2):
    """inside(), allowing the pixel or two that rounding at a fractional scale gives."""
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return (ox - slack <= x and oy - slack <= y and x + w <= ox + ow + slack
            and y + h <= oy + oh + slack)


def scaled_extents(accessible, scale):
    return tuple(round(v * scale) for v in extents(accessible))


def screen_size():
    root = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, text=True,
                          capture_output=True, timeout=WAIT).stdout.split()
    return int(root[0]), int(root[1])


def visible_part(rect, window):
    """The part of a control's rectangle that the window shows."""
    x, y, w, h = rect
    ox, oy, ow, oh = window
    left, top = max(x, ox), max(y, oy)
    right, bottom = min(x + w, ox + ow), min(y + h, oy + oh)
    return left, top, right - left, bottom - top


def page_scrolled_right(p):
    """Moves each horizontal scroll bar the window shows to its end, as a reader who wants the
    right edge of the page would; returns how many there were."""
    # The toolkit tells no orientation: a horizontal bar is the wider one.
    bars = pyatspi.findAllDescendants(p.main_window(), lambda c: (
        c.getRole() == pyatspi.ROLE_SCROLL_BAR and has_state(c, pyatspi.STATE_SHOWING)
        and extents(c)[2] > extents(c)[3]))
    for bar in bars:
        value = bar.queryValue()
        value.currentValue = value.maximumValue
    return len(bars)


SCALES = ("1", "1.25", "1.5", "2", "2.5", "3")


def at_every_scale(prefix, work, env, pidfile, shots, report):
    """At each scale on the screen of this X server: the window within the screen, the page at
    its top left with the first field in view, Tab bringing each control into view, the last button
    pressed by a click on what is seen of it, the start of its report in view, and the report
    panel's right edge brought into view by the page's scroll bar."""
    width, height = screen_size()
    screen = (0, 0, width, height)

    def shot(name):
        """With --shots, a picture of the whole screen, once it has settled, as NAME.png."""
        if shots:
            time.sleep(SETTLE / 2)
            with open(os.path.join(shots, name + ".png"), "wb") as f:
                f.write(screen_png(0, 0, width, height))

    def one(scale):
        factor = float(scale)
        p = Program([os.path.join(prefix, "bin", "slovomer")], work,
                    dict(env, QT_SCALE_FACTOR=scale), pidfile)
        try:
            wait_shown_and_active(p)
            window = wait_until("the window within the screen", lambda: (
                within(seen := scaled_extents(p.main_window(), factor), screen), seen))
            # The page starts at its top left: the first field and its caption where the layout
            # puts them in the window.
            label = scaled_extents(descendant(p, FILE_LABEL), factor)
            check(abs(label[0] - window[0] - 24 * factor) <= 2
                  and abs(label[1] - window[1] - 8 * factor) <= 2,
                  f"the caption {FILE_LABEL[1]!r} at {label}, the window at {window}: the page "
                  "does not start at its top left")
            # The caption whole; of the field at least the most, all of it where the view is wide
            # enough to show it from the page's left edge.
            check(within(label, window), f"the caption at {label} is not in view at start")
            field = scaled_extents(descendant(p, FILE_FIELD), factor)
            shown = visible_part(field, window)
            check(shown[0] <= field[0] + 2 and shown[3] >= field[3] - 2
                  and shown[2] >= min(field[2] - 2, window[2] - field[0] + window[0] - 20 * factor)
                  and shown[2] * 4 >= field[2] * 3,
                  f"of the file-name field at {field} the window shows {shown} at start")
            wait_until("keyboard focus on the first button",
                       lambda: (has_state(descendant(p, BUTTON1), pyatspi.STATE_FOCUSED), None))
            for control in [FILE_FIELD, LINE_FIELD, BUTTON2, BUTTON3, BUTTON4]:
                press("Tab")
                c = wait_until(f"keyboard focus on {control[1]!r}", lambda: (
                    has_state(c := descendant(p, control), pyatspi.STATE_FOCUSED), c),
                    show=lambda c: "elsewhere")
                # A control wider than the view shows its middle, where its caption is.
                full = scaled_extents(c, factor)
                wait_until(f"{control[1]!r} in view", lambda: (
                    (seen := visible_part(scaled_extents(c, factor), window))[2]
                    >= min(full[2] - 2, window[2] - 20 * factor)
                    and seen[3] >= min(full[3] - 2, window[3] - 20 * factor), seen))
            p.forget_notifications()
            x, y, w, h = visible_part(scaled_extents(descendant(p, BUTTON4), factor), window)
            click_at(x + w // 2, y + h // 2)
            wait_until("the report panel shown", lambda: (
                has_state(descendant(p, REPORT_PANEL), pyatspi.STATE_SHOWING), None))
            p.expect_notification("\n".join(LINE1_SENTENCE_REPORT))
            # The command brings the start of the report into view.
            wait_until("the report panel's top left in view", lambda: (within(
                (seen := scaled_extents(descendant(p, REPORT_PANEL), factor))[:2] + (1, 1),
                window), seen))
            name = f"{width}x{height}-{scale}x"
            shot(name)
            if page_scrolled_right(p):
                wait_until("the report panel's right edge in view", lambda: (
                    window[0] < (right := sum(scaled_extents(descendant(p, REPORT_PANEL),
                                                             factor)[0::2]))
                    <= window[0] + window[2] + 2, right))
                shot(name + "-right")
        finally:
            p.process.terminate()
            p.process.wait()

    for scale in SCALES:
        report(f"at {scale}x on {width}x{height}: the window on the screen, the page from its "
               "top left, each control brought into view by Tab, the last button pressed by a "
               "click, its report's start in view, the panel's right edge reachable", lambda: one(scale))


LINE1_SENTENCE_REPORT = [
    "Мама мыла раму.",
    "",
    "в строке № 1 - всего предложений  1",
    "Самое длинное предложение № 1 содержит слов  3",
]


def on_wayland(prefix, work, env, pidfile, display, report):
    """The program under a Wayland compositor with no X server named: the window opens there, and
    a press of весь текст shows the file."""
    wayland = {k: v for k, v in env.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
    wayland["WAYLAND_DISPLAY"] = display

    def run():
        p = Program([os.path.join(prefix, "bin", "slovomer")], work, wayland, pidfile)
        try:
            wait_until("the main window, shown", lambda: (
                has_state(w := p.main_window(), pyatspi.STATE_SHOWING), w.getState().getStates()))
            with open(f"/proc/{p.process.pid}/maps") as f:
                maps = f.read()
            check("libQt6WaylandClient" in maps, "the program has not loaded the toolkit's Wayland "
                  "client")
            p.forget_notifications()
            p.control(BUTTON1).queryAction().doAction(0)
            p.wait_panels(WHOLE_TEXT, TEST_LINES)
            p.expect_notification("Весь текст файла: 4 строки")
        finally:
            p.process.terminate()
            p.process.wait()

    report("under a headless Wayland compositor and no X server: the window opens, and весь "
           "текст pressed there shows the file", run)


def listen(path):
    """A client that keeps the accessibility library's default cache, as a screen reader built on
    it does: writes the name of each notification that shows itself, one JSON string a line."""
    with open(path, "a", buffering=1) as out:
        def showing(event):
            try:
                if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                    out.write(json.dumps(event.source.name) + "\n")
            except GLib.Error:
                pass
        listener = Atspi.EventListener.new(showing)
        listener.register("object:state-changed:showing")
        with open(path + ".ready", "w"):
            pass
        # The library's own loop, as pyatspi.Registry.start() runs it: only under it does the
        # library answer from its cache.
        Atspi.event_main()


def spoken_by_orca(log):
    """What Orca's debug log says it spoke, in order."""
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    # Each line goes on to the voice, if another, and the voice's settings; a line that a text
    # breaks goes on indented.
    return [" ".join(said.split()) for said in
            re.findall(r"SPEECH OUTPUT: '(.*?)'\s*(?:voice=\S+\s*)?\{", text, re.S)]


def screen_readers_hear_each_result(prefix, work, env, pidfile, scratch, report):
    """Orca, and a client that keeps the accessibility library's cache, hear the second, third
    and fourth command's own result, each once."""
    heard = os.path.join(scratch, "heard.jsonl")
    orca_log = os.path.join(scratch, "orca.log")
    readers = []
    results = []

    def start_readers():
        readers.append(subprocess.Popen(
            ["/usr/bin/python3", os.path.abspath(__file__), "--listen", heard],
            env=env, start_new_session=True, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        readers.append(subprocess.Popen(
            ["orca", "--debug-file", orca_log, "-u", os.path.join(scratch, "orca-prefs")],
            env=env, start_new_session=True, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        wait_until("the caching listener", lambda: (os.path.exists(heard + ".ready"), None))
        wait_until("Orca on the accessibility bus", lambda: (any(
            a is not None and a.name == "orca" for a in pyatspi.Registry.getDesktop(0)), None),
            timeout=START_WAIT)

    def commands():
        p = Program([os.path.join(prefix, "bin", "slovomer")], work, env, pidfile)
        try:
            wait_shown_and_active(p)
            type_line_number(p, "2")
            told = [
                (BUTTON1, "Весь текст файла: 4 строки"),
                (BUTTON2, "Выбранная строка: " + TEST_LINES[1]),
                (BUTTON3, "\n".join(["выходит", "", "в строке № 2 - всего слов  9",
                                     "Самое длинное слово № 8 содержит символов  7"])),
                (BUTTON4, "\n".join(["Ёлка стоит у дома, а из-за угла выходит кот.", "",
                                     "в строке № 2 - всего предложений  1",
                                     "Самое длинное предложение № 1 содержит слов  9"])),
            ]
            for button, text in told:
                before = os.path.getsize(heard)
                click(p.control(button))
                seen = wait_until(f"the caching listener hearing the result of {button[1]!r}",
                                  lambda: ((now := open(heard).read()[before:]) != "", now))
                time.sleep(SETTLE / 2)
                seen = [json.loads(line) for line in open(heard).read()[before:].splitlines()]
                results.append((button[1], text))
                check(seen == [text], f"after {button[1]!r} the caching listener heard {seen!r}, "
                      f"expected {[text]!r}")
        finally:
            p.process.terminate()
            p.process.wait()

    def orca_heard():
        # Orca writes its log out as it ends.
        orca = readers.pop()
        orca.terminate()
        try:
            orca.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            orca.kill()
            orca.wait()
        spoken = spoken_by_orca(orca_log)
        print("     Orca spoke: " + json.dumps(spoken, ensure_ascii=False), flush=True)
        for name, text in results:
            text = " ".join(text.split())
            count = sum(1 for said in spoken if text in said)
            check(count == 1, f"Orca spoke the result of {name!r} {count} times: {text!r}")
        check(len(results) == 4, "not every command ran")

    try:
        if report("Orca and a caching accessibility client start", start_readers):
            report("each of the four commands: the caching client hears its own result, once",
                   commands)
            report("Orca speaks each command's own result, once", orca_heard)
    finally:
        for r in readers:
            r.terminate()
            r.wait()


def title_bar_icons(p):
    """The icons that the window gives the window manager, by size: (width, height) -> the
    (r, g, b, a) of each pixel."""
    ids = subprocess.run(["xdotool", "search", "--pid", str(p.process.pid), "--name", CAPTION],
                         check=True, text=True, capture_output=True, timeout=WAIT).stdout.split()
    check(ids, "no X window of the program carries the caption")
    out = subprocess.run(["xprop", "-id", ids[0], "-notype", "32c", "_NET_WM_ICON"], check=True,
                         text=True, capture_output=True, timeout=WAIT).stdout
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    icons, i = {}, 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        argb = values[i + 2:i + 2 + w * h]
        icons[(w, h)] = [((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24) for v in argb]
        i += 2 + w * h
    return icons


def png_rgba(png):
    out = subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=png, check=True,
                         capture_output=True, timeout=WAIT).stdout
    return [tuple(out[i:i + 4]) for i in range(0, len(out), 4)]


def difference(a, b):
    """The mean difference of two pictures' colours, over their opaque pixels, 0 to 255."""
    def premultiplied(px):
        return [c * px[3] / 255 for c in px[:3]] + [px[3]]
    total = sum(abs(x - y) for pa, pb in zip(a, b)
                for x, y in zip(premultiplied(pa), premultiplied(pb)))
    return total / (4 * len(a))


def title_bar_icon_is_the_16px_drawing(p, prefix, **_):
    """The window's 16 px icon is the drawing made for 16 px, as the theme's 16 px icon shows it,
    not the large drawing scaled down."""
    icons = wait_until("the window's icons", lambda: ((16, 16) in (seen := title_bar_icons(p)),
                                                       seen), show=lambda seen: repr(sorted(seen)))
    with open(os.path.join(prefix, "share", "icons", "hicolor", "16x16", "apps",
                           "slovomer.png"), "rb") as f:
        drawn = png_rgba(f.read())
    large = png_rgba(subprocess.run(
        ["rsvg-convert", "-w", "16", "-h", "16",
         os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "slovomer.svg")],
        check=True, capture_output=True, timeout=WAIT).stdout)
    shown = icons[(16, 16)]
    to_drawn, to_large = difference(shown, drawn), difference(shown, large)
    # Two renderers of one drawing differ by a little antialiasing at most.
    check(to_drawn <= 2 and to_drawn * 4 < to_large,
          f"the 16 px icon differs from the 16 px drawing by {to_drawn:.2f} and from the large "
          f"drawing by {to_large:.2f}, of 255")


def closing_ends_program(p, **_):
    # To type a character the keyboard lacks, xdotool maps it to a key of its own for a moment,
    # and a window manager that reads the keyboard's map anew just then can miss the next key: a
    # person whose Alt+F4 did nothing presses it again.
    for again in (False, True):
        press("alt+F4")
        try:
            status = p.process.wait(timeout=WAIT / 2 if not again else WAIT)
            break
        except subprocess.TimeoutExpired:
            if again:
                raise Failure(f"the program still runs {WAIT * 1.5:g} s after its window was "
                              "closed twice")
    check(status == 0, f"the program ended with status {status}")


def sample_first_line(clone):
    with open(os.path.join(clone, "samples", "test.txt"), "rb") as f:
        return f.read().decode("cp1251").replace("\r\n", "\n").replace("\r", "\n").split("\n")[0]


def run_sh_shows(clone, work, env, args, pidfile, log, first_lines, wait):
    """scripts/run.sh ARGS, started in a folder of its own, shows its window; весь текст pressed
    shows first_lines at the top of the whole-text panel; closing the window ends it with 0.
    Returns the seconds from the start to the window."""
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere, exist_ok=True)
    started = time.monotonic()
    with open(log, "ab") as output:
        p = Program([os.path.join(clone, "scripts", "run.sh"), *args], elsewhere, env, pidfile,
                    wait=wait, output=output)
    try:
        wait_shown_and_active(p)
        seconds = time.monotonic() - started
        click(p.control(BUTTON1))
        wait_until(f"the whole-text panel beginning with {first_lines!r}", lambda: (
            p.showing(WHOLE_TEXT)
            and (seen := panel_lines(p.text(WHOLE_TEXT)))[:len(first_lines)] == first_lines,
            seen if p.showing(WHOLE_TEXT) else "the panel hidden"))
        closing_ends_program(p)
        return seconds
    finally:
        if p.process.poll() is None:
            p.process.kill()
            p.process.wait()


def readme_start(clone, work, env, pidfile, log, report):
    """The README's start command, as a newcomer types it in a fresh clone."""
    first = sample_first_line(clone)
    folder = os.path.join(work, "texts")
    os.makedirs(folder)
    with open(os.path.join(folder, "test.txt"), "wb") as f:
        f.write("".join(line + "\r\n" for line in TEST_LINES).encode("cp1251"))
    timed = {}

    def in_samples():
        timed["build"] = run_sh_shows(clone, work, env, [], pidfile, log, [first], BUILD_WAIT)

    def in_folder():
        timed["again"] = run_sh_shows(clone, work, env, [folder], pidfile, log, TEST_LINES,
                                      START_WAIT)

    if report("scripts/run.sh builds the program and starts it beside the sample text: "
              "весь текст shows its first line", in_samples):
        print(f"     the window came {timed['build']:.0f} s after the start, building included",
              flush=True)
    report("scripts/run.sh FOLDER starts it in FOLDER: весь текст shows that folder's test.txt",
           in_folder)


WINDOW_STEPS = [
    ("the window at start: file name, empty line number, no panel, focus on весь текст",
     window_at_start),
    ("at 1x the window at start is the same as before, pixel for pixel",
     window_at_start_unchanged),
    ("the title bar's 16 px icon is the drawing made for 16 px", title_bar_icon_is_the_16px_drawing),
    ("a frame named by the caption; labels and fields, buttons and the panels they fill related "
     "both ways; every control described", accessible_window),
    ("весь текст by Space on the focused button shows the whole file; a notification tells "
     "its number of lines", whole_text_by_space),
    ("at 1x the window with the whole text is the same as before, pixel for pixel",
     whole_text_unchanged),
    ("Строка в тексте by a typed number, Tab and Space shows that line; a notification tells it",
     line_by_tab_and_space),
    ("Самое длинное слово в строке by a click reports the longest word; a notification reads "
     "the report", longest_word_by_click),
    ("Самое длинное предложение by a click reports the longest sentence; a notification reads "
     "the report",
     longest_sentence_by_click),
    ("the same command again is told again by a notification, the focus staying on the button",
     result_announced),
    ("a line number beyond the file: the line-count message, Enter closes it; no notification",
     line_count_message),
    ("digits beyond 2147483647: the conversion error box and no notification", conversion_error),
    ("a missing file: the file-open error box and no notification", file_open_error),
    ("a pasted number of 40,000 digits reaches the conversion whole", long_line_number),
    ("a pasted name with a NUL opens no file: the file-open error box", nul_in_file_name),
    ("a pasted name of 40,000 characters reaches the system whole", long_file_name),
    ("a file of a million lines: the hidden line store exposes no children",
     million_lines_store),
    ("behind the line-count box a button's press and the fields' new texts are refused",
     nested_input_refused),
    ("😀 and a ZWNJ typed into a panel are read back whole", typed_beyond_the_code_page),
    ("closing the window ends the program", closing_ends_program),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--prefix", help="where slovomer was installed")
    where.add_argument("--clone", help="a fresh clone of the repository, to try scripts/run.sh in")
    parser.add_argument("--log", help="where scripts/run.sh writes what it says, with --clone")
    where.add_argument("--listen", help="be a caching accessibility client: write the name of "
                       "each notification shown to this file")
    parser.add_argument("--scales", action="store_true",
                        help="with --prefix: only the window at every scale on this screen")
    parser.add_argument("--wayland", help="with --prefix: only the program on the Wayland "
                        "compositor of this WAYLAND_DISPLAY")
    parser.add_argument("--shots", help="with --scales: a folder for pictures of the screen")
    parser.add_argument("--work", help="an empty folder to start it in")
    parser.add_argument("--pidfile", help="where to write the program's pid")
    args = parser.parse_args()
    if args.listen:
        listen(args.listen)
        return 0
    if not args.work or not args.pidfile:
        parser.error("--work and --pidfile are needed")

    passed, failed = 0, 0

    def report(name, step, **kw):
        nonlocal passed, failed
        try:
            step(**kw)
        except Failure as failure:
            failed += 1
            print(f"FAIL {name}\n     {failure}", flush=True)
            return False
        except Exception:  # a broken step is a failure too, with its trace
            failed += 1
            print(f"FAIL {name}\n{traceback.format_exc()}", flush=True)
            return False
        passed += 1
        print(f"ok   {name}", flush=True)
        return True

    env = dict(os.environ)
    for name in ("QT_QPA_PLATFORM", "LC_ALL", "LANGUAGE", "QT_SCALE_FACTOR"):
        env.pop(name, None)
    # System error texts in English, so that the expected file-open message is known.
    env.update(LANG="C.UTF-8", QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    if args.clone:
        readme_start(args.clone, args.work, env, args.pidfile, args.log or os.devnull, report)
        print(f"e2e: {passed} passed, {failed} failed", flush=True)
        return 1 if failed else 0

    with open(os.path.join(args.work, "test.txt"), "wb") as f:
        f.write("".join(line + "\r\n" for line in TEST_LINES).encode("cp1251"))

    def finish():
        print(f"e2e: {passed} passed, {failed} failed", flush=True)
        return 1 if failed else 0

    if args.scales:
        at_every_scale(args.prefix, args.work, env, args.pidfile, args.shots, report)
        return finish()
    if args.wayland:
        on_wayland(args.prefix, args.work, env, args.pidfile, args.wayland, report)
        return finish()

    report("the installed layout: program, desktop entry in English and Russian, 32x32 icon",
           installed_layout, prefix=args.prefix)

    program = None

    def start():
        nonlocal program
        program = Program([os.path.join(args.prefix, "bin", "slovomer")], args.work, env,
                          args.pidfile)

    if report("the program starts and shows itself on the accessibility bus", start):
        for name, step in WINDOW_STEPS:
            if not report(name, step, p=program, work=args.work, prefix=args.prefix):
                # Leave no box open for the next step; it starts from what the window shows.
                try:
                    for _ in range(3):
                        if program.process.poll() is not None or not program.boxes():
                            break
                        press("Return")
                        time.sleep(0.3)
                except Exception:
                    pass
            if program.process.poll() is not None and step is not closing_ends_program:
                failed += 1
                print(f"FAIL the program ended by itself (status {program.process.returncode})")
                break
    if program and program.process.poll() is None:
        program.process.kill()
        program.process.wait()

    scaled = None

    def start_scaled():
        nonlocal scaled
        scaled = Program([os.path.join(args.prefix, "bin", "slovomer")], args.work,
                         dict(env, QT_SCALE_FACTOR="2"), args.pidfile)

    if report("the program starts again at twice the scale", start_scaled):
        report("at 2x the window fits the screen of 1280x1024; Tab brings each control into view, "
               "the last button too, and a click presses it", small_screen, p=scaled)
        report("closing the window at 2x ends the program", closing_ends_program, p=scaled)
    if scaled and scaled.process.poll() is None:
        scaled.process.kill()
        scaled.process.wait()

    scratch = os.path.join(args.work, "readers")
    os.makedirs(scratch)
    screen_readers_hear_each_result(args.prefix, args.work, env, args.pidfile, scratch, report)

    print(f"e2e: {passed} passed, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
