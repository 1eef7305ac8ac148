#!/usr/bin/env python3
"""Stands for the desktop's own shortcuts: holds passive grabs on Super_L and
Alt+Tab on the root window, as window managers do, and reports each key those
grabs bring it.

Writes "ready" once the grabs hold, then one line per key event:
"press 0xffeb", "release 0xff09" (the keysym of the key in hex). A line
"sync" read from standard input is answered with "synced" once every event
the server sent before it has been reported. Ends with its input.
"""
import select
import sys

from Xlib import X, XK, display

LOCKS = (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask)


def grab(conn, root, keysym, modifiers):
    keycode = conn.keysym_to_keycode(keysym)
    for locks in LOCKS:
        root.grab_key(keycode, modifiers | locks, False, X.GrabModeAsync, X.GrabModeAsync)


def report(conn):
    while conn.pending_events():
        event = conn.next_event()
        if event.type in (X.KeyPress, X.KeyRelease):
            kind = "press" if event.type == X.KeyPress else "release"
            print(f"{kind} {conn.keycode_to_keysym(event.detail, 0):#x}", flush=True)


def main():
    conn = display.Display()
    root = conn.screen().root
    grab(conn, root, XK.XK_Super_L, 0)
    grab(conn, root, XK.XK_Tab, X.Mod1Mask)
    conn.sync()
    print("ready", flush=True)
    while True:
        readable, _, _ = select.select([sys.stdin, conn.fileno()], [], [], 10)
        if sys.stdin in readable:
            line = sys.stdin.readline()
            if not line:
                return
            if line.strip() == "sync":
                conn.sync()
                report(conn)
                print("synced", flush=True)
        report(conn)


if __name__ == "__main__":
    main()
