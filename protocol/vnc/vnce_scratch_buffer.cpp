/*
 * Makes room behind the unread bytes by sliding them down, with a move that tolerates overlap.
 */
#include "protocol/vnc/vnce_scratch_buffer.h"

#include <cstring>

namespace vopa {

void VnceScratchBuffer::Compact() {
    if (read_ == 0) return;
    std::memmove(bytes_.get(), bytes_.get() + read_, unreadSize());
    write_ -= read_;
    read_ = 0;
}

}  // namespace vopa
