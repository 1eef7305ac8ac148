#!/usr/bin/env python3
"""A window covering the X display that reports the input it receives.

Writes "ready" once the window is mapped and has the focus, then one line per
event: "press 0x61", "release 0xff0d" (the keysym the key types, with Shift
taken into account), "motion X Y", "button_press N X Y", "button_release N X
Y". A line "sync" on standard input is answered with "synced" once every
event the server sent before it has been reported. Ends with its input.
"""
import select
import sys

from Xlib import X, display


def keysym_of(conn, event):
    shifted = 1 if event.state & X.ShiftMask else 0
    return conn.keycode_to_keysym(event.detail, shifted) or conn.keycode_to_keysym(event.detail, 0)


def report(conn):
    while conn.pending_events():
        event = conn.next_event()
        if event.type in (X.KeyPress, X.KeyRelease):
            kind = "press" if event.type == X.KeyPress else "release"
            print(f"{kind} {keysym_of(conn, event):#x}", flush=True)
        elif event.type == X.MotionNotify:
            print(f"motion {event.event_x} {event.event_y}", flush=True)
        elif event.type in (X.ButtonPress, X.ButtonRelease):
            kind = "button_press" if event.type == X.ButtonPress else "button_release"
            print(f"{kind} {event.detail} {event.event_x} {event.event_y}", flush=True)


def main():
    conn = display.Display()
    screen = conn.screen()
    window = screen.root.create_window(
        0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
        background_pixel=screen.black_pixel, override_redirect=True,
        event_mask=X.KeyPressMask | X.KeyReleaseMask | X.ButtonPressMask | X.ButtonReleaseMask |
        X.PointerMotionMask | X.StructureNotifyMask)
    window.map()
    while True:
        event = conn.next_event()
        if event.type == X.MapNotify:
            break
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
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
