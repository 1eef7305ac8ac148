/*
 * Reads JSON object members and hands back a value only when the stored JSON type fits what is
 * asked for. The reads that take an object and a name first look the member up and pass the
 * pointer on to the overload that checks the type, so absence travels as a null pointer. The
 * cursor yields the same kind of pointer while walking the object forward, and uses the plain
 * lookup as its fallback.
 */
#include "contacts/json_members.h"

namespace vopa {
namespace {

// The length comes from JsonCpp's end pointer and not from a terminator, so a name with a NUL byte
// inside is compared whole.
std::string_view NameOf(const Json::Value::const_iterator& member) {
    const char* end = nullptr;
    const char* begin = member.memberName(&end);
    return begin == nullptr ? std::string_view() : std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

const Json::Value* FindMember(const Json::Value& object, std::string_view name) {
    // JsonCpp's find() refuses arrays, numbers and strings, so those are turned away first.
    if (!object.isObject()) return nullptr;
    return object.find(name.data(), name.data() + name.size());
}

// Anything but an object starts at its own end, so Find() walks nothing. The cursor keeps a
// reference, so the object must outlive it.
MemberCursor::MemberCursor(const Json::Value& object)
    : object_(object),
      next_(object.isObject() ? object.begin() : object.end()),
      end_(object.end()) {}

const Json::Value* MemberCursor::Find(std::string_view name) {
    for (; next_ != end_; ++next_) {
        const std::string_view member = NameOf(next_);
        // Stepping past the match makes the next ask start behind it. Asked again, the same name
        // is found only if some other member was passed over.
        if (member == name) return &*next_++;
        // The cursor stays on a member that sorts after the name, because a later ask may want it.
        // With Tags and UniqueId left, asking for TcpPort passes Tags, stops at UniqueId and falls
        // back to the lookup.
        if (name < member) break;
        passedOver_ = true;
    }
    // Only a member passed over earlier can still be the one.
    return passedOver_ ? FindMember(object_, name) : nullptr;
}

std::optional<bool> BoolMember(const Json::Value& object, std::string_view name) {
    return BoolMember(FindMember(object, name));
}

std::optional<int32_t> IntMember(const Json::Value& object, std::string_view name) {
    return IntMember(FindMember(object, name));
}

std::optional<double> DoubleMember(const Json::Value& object, std::string_view name) {
    return DoubleMember(FindMember(object, name));
}

std::optional<std::string> StringMember(const Json::Value& object, std::string_view name) {
    return StringMember(FindMember(object, name));
}

std::optional<std::vector<std::string>> StringListMember(const Json::Value& object, std::string_view name) {
    return StringListMember(FindMember(object, name));
}

std::optional<bool> BoolMember(const Json::Value* member) {
    if (member == nullptr || !member->isBool()) return std::nullopt;
    return member->asBool();
}

std::optional<int32_t> IntMember(const Json::Value* member) {
    if (member == nullptr) return std::nullopt;
    // isInt() alone would also take a real such as 30.0.
    const bool integer = member->type() == Json::intValue || member->type() == Json::uintValue;
    // The stored type lets 2147483648 through, and isInt() then refuses it as too large for
    // asInt().
    if (!integer || !member->isInt()) return std::nullopt;
    return member->asInt();
}

std::optional<double> DoubleMember(const Json::Value* member) {
    // isDouble() also holds for integers, hence the comparison with the stored type.
    if (member == nullptr || member->type() != Json::realValue) return std::nullopt;
    return member->asDouble();
}

std::optional<std::string> StringMember(const Json::Value* member) {
    if (member == nullptr || !member->isString()) return std::nullopt;
    return member->asString();
}

std::optional<std::vector<std::string>> StringListMember(const Json::Value* member) {
    std::vector<std::string> list;
    if (member == nullptr || member->isNull()) return list;
    // Another type gives nothing, which a caller can tell apart from the empty list above.
    if (!member->isArray()) return std::nullopt;
    for (const Json::Value& element : *member) {
        if (element.isString()) list.push_back(element.asString());
    }
    return list;
}

std::optional<int32_t> TypeCodeMember(const Json::Value& object) {
    const Json::Value* member = FindMember(object, "TypeCode");
    // Here isInt() stands alone, so 30.0 gives 30 while 29.97 gives nothing.
    if (member == nullptr || !member->isInt()) return std::nullopt;
    return member->asInt();
}

}  // namespace vopa
