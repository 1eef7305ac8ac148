#!/usr/bin/env python3
"""Holds the X clipboard with several targets at once, as a desktop program
that copies rich text does (xclip and xsel offer one target each).

Arguments: TARGET=TEXT pairs, say text/html='<b>x</b>' text/plain=x. A
text/plain target is offered as UTF8_STRING too. Writes "ready" once it owns
the clipboard, answers every request for its targets, and ends when its input
closes or another program takes the clipboard ("lost").
"""
import select
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event as xevent


def main():
    contents = dict(argument.split("=", 1) for argument in sys.argv[1:])
    conn = display.Display()
    window = conn.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = conn.intern_atom("CLIPBOARD")
    targets_atom = conn.intern_atom("TARGETS")
    offered = {conn.intern_atom(name): value.encode() for name, value in contents.items()}
    if "text/plain" in contents:
        offered[conn.intern_atom("UTF8_STRING")] = contents["text/plain"].encode()
    window.set_selection_owner(clipboard, X.CurrentTime)
    if conn.get_selection_owner(clipboard) != window:
        print("not owner", flush=True)
        return
    print("ready", flush=True)
    while True:
        readable, _, _ = select.select([sys.stdin, conn.fileno()], [], [], 10)
        if sys.stdin in readable and not sys.stdin.readline():
            return
        while conn.pending_events():
            request = conn.next_event()
            if request.type == X.SelectionClear:
                print("lost", flush=True)
                return
            if request.type != X.SelectionRequest:
                continue
            property_atom = request.property or request.target
            if request.target == targets_atom:
                request.requestor.change_property(property_atom, Xatom.ATOM, 32, [targets_atom] + list(offered))
            elif request.target in offered:
                request.requestor.change_property(property_atom, request.target, 8, offered[request.target])
            else:
                property_atom = X.NONE
            notify = xevent.SelectionNotify(time=request.time, requestor=request.requestor,
                                            selection=request.selection, target=request.target,
                                            property=property_atom)
            request.requestor.send_event(notify)
            conn.flush()


if __name__ == "__main__":
    main()
