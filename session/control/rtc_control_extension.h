#pragma once

#include <memory>

namespace vopa {

class RtcControl;

// An object that works on one control at a time. SetControl first undoes
// everything done for the previous control (slots, signal connections,
// pending work), then attaches to the new one; an empty pointer detaches.
class RtcControlExtension {
public:
    virtual ~RtcControlExtension() = default;
    virtual void SetControl(std::shared_ptr<RtcControl> control) = 0;
};

}  // namespace vopa
