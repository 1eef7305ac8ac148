#include "ui/shell/repaint_debouncer.h"

namespace vopa {

RepaintDebouncer::RepaintDebouncer(signals::signal<void()>& frames, ThreadRunner* runner,
                                   std::function<void()> repaint)
    : connections_("RepaintDebouncer", runner) {
    connections_.ConnectAsyncDebounced(frames, std::move(repaint), TimeVal{1, 0});
}

}  // namespace vopa
