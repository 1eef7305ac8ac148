#pragma once

#include <QString>

namespace vopa {

class ServerContact;

// The question asked before opening a computer whose name and protocol
// `machines` machines share (two or more): which of them this one is.
QString SameNameQuestionTitle();
QString SameNameQuestionText(unsigned machines, const ServerContact& contact);

}  // namespace vopa
