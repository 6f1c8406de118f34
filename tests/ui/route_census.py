#!/usr/bin/env python3
"""The census of the program's commands and of the ways a user reaches them,
read from the sources: no program is started.

What the handlers take:
  - the main frame's command table (Win32/Sb/Shell/CommandTable.cpp), with
    the rows that hand their command on to the library window or to the
    audio panel;
  - the library window's own commands (CLibraryWnd::OnLibraryCommand,
    Win32/Library/LibraryCommands.cpp);
  - the audio panel's track commands (CAudioPanel::RunCommand,
    Win32/Sb/Panels/AudioPanel.cpp).

The ways in (every popup menu of the program is tracked with the main frame
as its owner, the accelerators are the frame's, and the buttons below send
the main window their command):
  - every menu item of the language module (Resources/reslang/*.krc);
  - every accelerator there;
  - the mode column's buttons that go to the main window
    (Win32/Toolkit/QKLModeCtrlPanel.cpp) and the tool bar's buttons and
    menu tabs (Win32/Toolkit/QKLToolBar.cpp).

It fails when a command a handler takes has no way in and is not listed
below with its reason, when a way in names a command no handler takes,
when a list below names a command that now has a way in or no handler, and
when two entries of one menu (its items and the titles of its sub-menus)
share their underlined letter.

usage: route_census.py [<source folder>]
Ends with 0 when the census holds, 1 when it does not.
"""
import os
import re
import sys

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Commands of the frame that no menu, key or button carries because the
# program's own code runs them: id -> (name, reason).
SENT_FROM_CODE = {
    40027: ("stop", "the main window's close runs it before it asks whether to save"),
}

# Commands of the frame that no menu, key or button carries: id -> (name,
# reason). Most are second ids of a command that the menus carry, or their
# deed is done by a button of a panel that acts itself.
KNOWN_UNROUTED = {
    143: ("transitions mode", "a second id of the transitions mode; the menus carry 53323"),
    144: ("transitions mode", "a second id of the transitions mode; the menus carry 53323"),
    32772: ("remove library items", "no way in is given for it; the library's Delete (52841) takes items out"),
    32774: ("rename library item", "a second id of the library's Rename, which its menus carry as 53421"),
    32775: ("delete library items", "a second id of the library's Delete, which its menus carry as 52841"),
    32780: ("nothing", "does nothing (its update asks about 32776); kept as the command set defines it"),
    32781: ("arrange by path", "a second id of the library's Arrange By Path, which its menus carry as 32777"),
    32782: ("arrange by name", "a second id of the library's Arrange By Name, which its menus carry as 32778"),
    40009: ("minimise", "the tool bar's minimise button sends the window's minimise itself"),
    40024: ("nothing", "does nothing; kept as the command set defines it"),
    40025: ("nothing", "does nothing; kept as the command set defines it"),
    40026: ("apply the open tool", "each mode panel's own Apply button applies it"),
    40028: ("save the previewed clip", "the cutting room's Save Clip button (3237) saves the clip itself"),
    40029: ("split the previewed scene", "the cutting room's Split button (3236) asks the view itself"),
    40030: ("clear the preview's points", "the transport's clear button (53377) clears both points itself"),
    40033: ("video output mode", "a second id of the video output mode; the menus carry 53327"),
    40034: ("properties of the previewed item", "no way in is given for it; the strip's and the Edit menu's "
             "Properties... (40003) show the selected item's sheet"),
    40036: ("add a sound file", "a second id of the audio panel's Add Sound File..., which its menu carries as "
            "40035"),
    40037: ("cut a track", "a second id of the audio panel's Cut, which its menu carries as 40022 (and Edit > Cut "
            "reaches while the track list has the edit focus)"),
    40047: ("strip home", "the strip takes Home itself when it has the keyboard focus"),
    40048: ("strip end", "the strip takes End itself when it has the keyboard focus"),
    40056: ("cutting room on an empty slot", "a second id of the cutting room; the menus carry 53320"),
    40061: ("preview options", "no way in is given for it; Options... (52821) opens the same sheet"),
    53329: ("close the mode panel", "the mode selector closes the open tool itself"),
    53330: ("capture mode", "a second id of the capture mode; the menus carry 53328"),
    53351: ("preview the selection", "a second id of Preview, which the strip's menus carry as 133"),
    53359: ("nothing", "always disabled; kept as the command set defines it"),
    53420: ("preview the selection", "a second id of Preview, which the strip's menus carry as 133"),
}

# Ids a way in may carry that the framework, not the frame's table, takes:
# the recent-file entry, which the application's recent-file list fills.
FRAMEWORK_COMMANDS = {57616: "the recent storyboards, the application's recent-file list"}

# Where the frame's cut, copy, paste and delete (and the library's cut and
# paste rows, which run the same) go by the edit focus (CSBView::RouteEdit):
# the library's command while the library has it, the audio panel's track
# command while the track list has it in the audio mode.
EDIT_TO_LIBRARY = {121: 40014, 122: 40015, 123: 40016, 124: 52841, 40014: 40014, 40016: 40016}
EDIT_TO_AUDIO = {121: 40022, 122: 40038, 123: 40039, 124: 40022, 40014: 40022, 40016: 40039}

# The frame's operations that hand their row's target to the library
# window, and to the audio panel.
LIBRARY_OPERATIONS = {"Library", "LibraryThenTitle", "LibraryThenRedrawStrip", "PrepareThenLibrary"}
AUDIO_OPERATIONS = {"AudioPanelCommand", "AudioViewCommand"}


class CensusError(Exception):
    pass


def read(relative):
    with open(os.path.join(SOURCE, relative), encoding="utf-8", errors="replace") as text:
        return text.read()


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def body_of(text, head, where):
    """The lines after `head` up to the first line that closes it at the
    left margin ("}" or "};")."""
    at = text.find(head)
    if at < 0:
        raise CensusError("%s: %r not found" % (where, head))
    end = re.compile(r"^\};?\s*$", re.M).search(text, at)
    if not end:
        raise CensusError("%s: the end of %r not found" % (where, head))
    return text[at + len(head):end.start()]


ROW = re.compile(r"^\{(\d+), &W::(\w+), ([^,]+(?:\([^)]*\))?), (&W::\w+|nullptr), (\d+)\},$")


def frame_rows():
    """The frame's command table: id -> (operation, target)."""
    where = "Win32/Sb/Shell/CommandTable.cpp"
    rows = {}
    body = without_comments(body_of(read(where), "constexpr Row kCommandRows[] = {", where))
    for line in body.splitlines():
        line = line.strip()
        if not line:
            continue
        match = ROW.match(line)
        if not match:
            raise CensusError("%s: a row the census cannot read: %s" % (where, line))
        ident, operation, target = int(match.group(1)), match.group(2), match.group(3)
        rows[ident] = (operation, int(target) if target.isdigit() else None)
    if len(rows) < 90:
        raise CensusError("%s: only %d rows read" % (where, len(rows)))
    return rows


def library_commands():
    where = "Win32/Library/LibraryCommands.cpp"
    text = read(where)
    body = body_of(text, "void CLibraryWnd::OnLibraryCommand(UINT id)", where)
    found = {int(value) for value in re.findall(r"\bcase (\d+):", body)}
    # The arrangements, which the command finds in their table first.
    if "kArrangements" not in body:
        raise CensusError("%s: the arrangements are no longer looked up" % where)
    arrangements = array_of(text, "constexpr Arrangement kArrangements[] = {", where)
    found |= {int(value) for value in re.findall(r"\{(\d+), -?\d+\}", arrangements)}
    if len(found) < 15:
        raise CensusError("%s: only %d commands read" % (where, len(found)))
    return found


def audio_panel_commands():
    constants = {name: int(value) for name, value in
                 re.findall(r"static constexpr UINT (k\w+) = (\d+);", read("Win32/Sb/Panels/AudioPanel.h"))}
    where = "Win32/Sb/Panels/AudioPanel.cpp"
    body = body_of(read(where), "void CAudioPanel::RunCommand(UINT id)", where)
    names = re.findall(r"\bcase (k\w+):", body)
    missing = [name for name in names if name not in constants]
    if missing or len(names) < 5:
        raise CensusError("%s: the commands %s cannot be read" % (where, missing or names))
    # The view's command of the panel (its properties) comes to it the
    # view's way, not through RunCommand.
    return {constants[name] for name in names} | {constants["kProperties"]}


def blocks(text, kind):
    """(resource id, block text) of every `<id> <kind> ... BEGIN ... END`."""
    found = []
    for match in re.finditer(r"^(\d+)\s+%s\b" % kind, text, re.M):
        depth, at, start = 0, match.end(), None
        for word in re.finditer(r"\b(BEGIN|END)\b", text[match.end():]):
            if word.group(1) == "BEGIN":
                depth += 1
                if start is None:
                    start = match.end() + word.end()
            else:
                depth -= 1
                if depth == 0:
                    at = match.end() + word.start()
                    break
        else:
            raise CensusError("%s %s: no end" % (kind, match.group(1)))
        found.append((int(match.group(1)), text[start:at]))
    return found


def resource_routes():
    """(command, way) of every menu item and accelerator of the language
    module."""
    routes = []
    folder = os.path.join(SOURCE, "Resources", "reslang")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".krc"):
            continue
        text = without_comments(read(os.path.join("Resources", "reslang", name)))
        for menu, block in blocks(text, "MENU"):
            for line in block.splitlines():
                line = line.strip()
                if not line.startswith("MENUITEM") or line == "MENUITEM SEPARATOR":
                    continue
                match = re.match(r'MENUITEM\s+"((?:[^"\\]|\\.)*)"\s*,\s*(\d+)\b', line)
                if not match:
                    raise CensusError("%s: a menu item the census cannot read: %s" % (name, line))
                routes.append((int(match.group(2)), "menu %d %r (%s)" % (menu, match.group(1), name)))
        for table, block in blocks(text, "ACCELERATORS"):
            for line in block.splitlines():
                line = line.strip()
                if not line:
                    continue
                match = re.match(r'("[^"]+"|\w+)\s*,\s*(\d+)\s*,', line)
                if not match:
                    raise CensusError("%s: an accelerator the census cannot read: %s" % (name, line))
                routes.append((int(match.group(2)), "key %s of accelerators %d (%s)" % (match.group(1), table, name)))
    if len(routes) < 50:
        raise CensusError("only %d menu items and keys read" % len(routes))
    return routes


def access_key_clashes():
    """Every pair of items of one popup menu of the language module that
    share an underlined letter: the letter then moves between them instead
    of choosing, and one of them (a Delete among them) may be run by a key
    meant for the other."""
    clashes = []
    folder = os.path.join(SOURCE, "Resources", "reslang")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".krc"):
            continue
        popups = []
        for line in without_comments(read(os.path.join("Resources", "reslang", name))).splitlines():
            line = line.strip()
            popup = re.match(r'POPUP\s+"((?:[^"\\]|\\.)*)"', line)
            if popup:
                # A sub-menu's title is an item of the menu that holds it.
                if popups:
                    add_letter(popups[-1][1], popup.group(1))
                popups.append((popup.group(1), {}))
                continue
            if line == "END" and popups:
                title, letters = popups.pop()
                for letter, items in sorted(letters.items()):
                    if len(items) > 1:
                        clashes.append("the %s menu %r gives the letter %s to %s" %
                                       (name, title, letter.upper(), " and ".join(repr(i) for i in items)))
                continue
            item = re.match(r'MENUITEM\s+"((?:[^"\\]|\\.)*)"', line)
            if item and popups:
                add_letter(popups[-1][1], item.group(1))
    return clashes


def add_letter(letters, text):
    """Notes the underlined letter of a menu entry's `text` in `letters`
    (letter -> the entries that have it)."""
    words = text.split("\\t")[0]
    letter = re.search(r"&([^&])", words.replace("&&", ""))
    if letter:
        letters.setdefault(letter.group(1).lower(), []).append(words)


def array_of(text, head, where):
    at = text.find(head)
    if at < 0:
        raise CensusError("%s: %r not found" % (where, head))
    end = text.find("};", at)
    return text[at + len(head):end]


def button_routes():
    routes = []
    where = "Win32/Toolkit/QKLModeCtrlPanel.cpp"
    text = without_comments(read(where))
    for value in re.findall(r"\d+", array_of(text, "constexpr UINT kMainWindowCommands[] = {", where)):
        routes.append((int(value), "the mode column's button %s" % value))
    where = "Win32/Toolkit/QKLToolBar.cpp"
    text = without_comments(read(where))
    commands = re.findall(r"\{(\d+), (\w+), (\w+)\}", array_of(text, "constexpr WindowCommand kWindowCommands[] = {",
                                                              where))
    for button, message, value in commands:
        if message == "WM_COMMAND":
            routes.append((int(value), "the tool bar's button %s" % button))
    tabs = re.findall(r"\{(\d+), (\d+), (\d+), (\d+)\}", array_of(text, "constexpr Tab kTabs[] = {", where))
    for tab, menu, _, command in tabs:
        routes.append((int(command), "the tool bar's tab %s (menu %s)" % (tab, menu)))
    if len(routes) < 10:
        raise CensusError("only %d buttons read" % len(routes))
    return routes


def census():
    rows = frame_rows()
    library = library_commands()
    audio = audio_panel_commands()
    routes = resource_routes() + button_routes()
    routed = {}
    for command, way in routes:
        routed.setdefault(command, []).append(way)
    problems = []

    # Every way in names a command that the frame (or the framework) takes.
    for command, ways in sorted(routed.items()):
        if command not in rows and command not in FRAMEWORK_COMMANDS:
            problems.append("%d is carried by %s, but no handler takes it" % (command, "; ".join(ways)))

    # Every command of the frame has a way in, or is listed with its reason.
    for command in sorted(rows):
        listed = command in SENT_FROM_CODE or command in KNOWN_UNROUTED
        if command in routed and listed:
            problems.append("%d is listed as without a way in, but %s carries it" %
                            (command, "; ".join(routed[command])))
        elif command not in routed and not listed:
            problems.append("%d (the frame's %s) has no menu item, key or button" % (command, rows[command][0]))
    for command in sorted(set(SENT_FROM_CODE) | set(KNOWN_UNROUTED)):
        if command not in rows:
            problems.append("%d is listed, but the frame has no row for it" % command)

    # The library's and the audio panel's commands: each reached through a
    # row of the frame, and each row's target taken by its handler.
    to_library, to_audio = {}, {}
    for command, (operation, target) in rows.items():
        if operation in LIBRARY_OPERATIONS:
            to_library.setdefault(target, []).append(command)
        if operation in AUDIO_OPERATIONS:
            to_audio.setdefault(target, []).append(command)
    to_library.setdefault(52842, []).append(52842)  # AddLibraryMedia
    for command, target in EDIT_TO_LIBRARY.items():
        to_library.setdefault(target, []).append(command)
    for command, target in EDIT_TO_AUDIO.items():
        to_audio.setdefault(target, []).append(command)
    for name, handled, reached in (("library", library, to_library), ("audio panel", audio, to_audio)):
        for target, commands in sorted(reached.items()):
            if target not in handled:
                problems.append("the frame's %s hand %s to the %s, which does not take it" %
                                (commands, target, name))
        for command in sorted(handled - set(reached)):
            problems.append("the %s's command %d is reached by no command of the frame" % (name, command))
    problems += access_key_clashes()
    return rows, routed, problems


def main():
    try:
        rows, routed, problems = census()
    except (CensusError, OSError) as error:
        print("the census cannot be taken: %s" % error)
        return 1
    for command in sorted(rows):
        listed = SENT_FROM_CODE.get(command) or KNOWN_UNROUTED.get(command) or ("?", "?")
        ways = routed.get(command) or ["(%s: %s: %s)" % ("sent from code" if command in SENT_FROM_CODE else
                                                         "no way in", listed[0], listed[1])]
        print("%6d %-24s %s" % (command, rows[command][0], "; ".join(ways)))
    for problem in problems:
        print("FAIL: " + problem)
    print("%d commands, %d with a way in; %d problems" %
          (len(rows), sum(1 for command in rows if command in routed), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
