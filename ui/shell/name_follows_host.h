#pragma once

namespace vopa {

// The add-computer dialog's name copies the host as it is typed, until the
// user types a name of their own; every showing starts following again.
class NameFollowsHost {
public:
    void Reset() { following_ = true; }
    void OnNameEdited() { following_ = false; }
    // Whether a host change is copied into the name.
    bool following() const { return following_; }

private:
    bool following_ = true;
};

}  // namespace vopa
