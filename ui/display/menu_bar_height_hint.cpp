/*
 * Holds one process-wide height, without a lock, for the GUI thread alone.
 */
#include "ui/display/menu_bar_height_hint.h"

namespace vopa::MenuBarHeightHint {
namespace {

int recordedHeight = 0;

}  // namespace

int Get() { return recordedHeight; }

void Set(int height) { recordedHeight = height; }

}  // namespace vopa::MenuBarHeightHint
