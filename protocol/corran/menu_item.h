#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace vopa::ui {

// One node of a widget-free menu tree; the windows turn the tree into menus.
// Children are held by value in a deque, so that appending one leaves the
// others (and the parent pointers of their own children) where they are.
class MenuItem {
public:
    enum CheckState : int32_t { kOff = 0, kOn = 1, kMixed = 2 };

    MenuItem() = default;
    MenuItem(std::string itemTitle, std::string itemDescription);
    // Copies every field and every child; parent pointers are copied unchanged.
    MenuItem(const MenuItem&) = default;
    MenuItem& operator=(const MenuItem&) = default;
    virtual ~MenuItem();

    // A new child with the defaults, its parent set to this item.
    MenuItem& AddChild();
    void ClearChildren();
    // This item when its tag matches, else the first match depth-first.
    MenuItem* FindByTag(int32_t wanted);
    const MenuItem* FindByTag(int32_t wanted) const;
    // `item` when it is this item or lies below it (by identity), else null.
    const MenuItem* Contains(const MenuItem* item) const;
    // One line per item, children indented 2 more.
    std::string ToString(int indent) const;

    std::string title;
    std::string description;
    bool enabled = true;
    int32_t checkState = kOff;
    bool visible = true;
    bool separator = false;
    bool checkable = true;
    int32_t tag = -1;
    std::deque<MenuItem> children;
    std::shared_ptr<void> sharedData;
    uint64_t plainData = 0;
    std::string stringData;
    int64_t integerData = 0;
    MenuItem* parent = nullptr;
};

}  // namespace vopa::ui
