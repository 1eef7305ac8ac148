/*
 * Builds, searches and prints a menu tree whose nodes own their children by value. Searches and
 * printing recurse from the item they are called on, parent first and then the children in order,
 * and so never look at siblings or ancestors. Pointers and references handed out point into the
 * tree itself.
 */
#include "protocol/corran/menu_item.h"

#include <fmt/format.h>

namespace vopa::ui {
namespace {

const char* CheckStateName(int32_t state) {
    switch (state) {
    case MenuItem::kOff:
        return "Off";
    case MenuItem::kOn:
        return "On";
    case MenuItem::kMixed:
        return "Mixed";
    default:
        return "Unknown";
    }
}

}  // namespace

MenuItem::MenuItem(std::string itemTitle, std::string itemDescription)
    : title(std::move(itemTitle)), description(std::move(itemDescription)) {}

MenuItem::~MenuItem() = default;

MenuItem& MenuItem::AddChild() {
    // The reference stays usable while more children are appended, but not after ClearChildren or
    // the destruction of this item.
    MenuItem& child = children.emplace_back();
    child.parent = this;
    return child;
}

void MenuItem::ClearChildren() { children.clear(); }

MenuItem* MenuItem::FindByTag(int32_t wanted) {
    // Casting the const away is sound because this overload is only reached through a non-const
    // item.
    return const_cast<MenuItem*>(static_cast<const MenuItem*>(this)->FindByTag(wanted));
}

const MenuItem* MenuItem::FindByTag(int32_t wanted) const {
    // New items carry tag -1, so a search for -1 stops at the first untagged item.
    if (tag == wanted) return this;
    for (const MenuItem& child : children)
        if (const MenuItem* found = child.FindByTag(wanted)) return found;
    return nullptr;
}

const MenuItem* MenuItem::Contains(const MenuItem* item) const {
    if (item == this) return item;
    for (const MenuItem& child : children)
        if (const MenuItem* found = child.Contains(item)) return found;
    return nullptr;
}

std::string MenuItem::ToString(int indent) const {
    std::string text = fmt::format("{} Title:{}, Desc:{}, Tag:{}, Enabled:{}, CS:{}, Visible:{}, Sep:{}, Checkable:{}\n",
                                   std::string(static_cast<size_t>(indent > 0 ? indent : 0), ' '), title, description,
                                   tag, enabled, CheckStateName(checkState), visible, separator, checkable);
    for (const MenuItem& child : children) text += child.ToString(indent + 2);
    return text;
}

}  // namespace vopa::ui
