/*
 * Tells whether the caller already runs on the object's thread, which decides between calling the
 * target directly and queueing.
 */
#include "connect/connect_callbacks_qt.h"

#include <QThread>

namespace vopa {

bool ConnectCallbacksQt::IsOwnThread() const { return QThread::currentThread() == thread(); }

}  // namespace vopa
