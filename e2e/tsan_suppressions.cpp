// What ThreadSanitizer cannot judge in the sessions under test: libraries
// built without it, whose hand-overs between threads it does not see.

extern "C" const char* __tsan_default_suppressions() {
    return
        // Qt's X event reader and D-Bus threads pass data under Qt's own
        // futex locks and atomics, and through its GLib event loop.
        "called_from_lib:libQt5Core.so.5\n"
        "called_from_lib:libQt5Gui.so.5\n"
        "called_from_lib:libQt5XcbQpa.so.5\n"
        "called_from_lib:libQt5DBus.so.5\n"
        "called_from_lib:libxcb.so.1\n"
        "called_from_lib:libglib-2.0.so.0\n"
        "mutex:libX11.so.6\n"
        "race:QXcbConnection::processXcbEvents\n"
        // libwebrtc's objects and buffers, freed and reused under its
        // reference counts.
        "race:webrtc::webrtc_impl::RefCounter\n"
        "race:rtc::internal::WeakReferenceOwner\n"
        "race:rtc::CopyOnWriteBuffer\n"
        "race:rtc::BufferT\n"
        // Locks taken in both orders on one thread only: libevent's locks of
        // the two buffers it moves data between, and sigslot's locks of a
        // signal and its slots.
        "deadlock:libevent_core-2.1.so.7\n"
        "deadlock:sigslot::\n";
}
