#include "contacts/json_members.h"


namespace vopa {
namespace {

const Json::Value* FindMember(const Json::Value& object, std::string_view name) {
    if (!object.isObject()) return nullptr;
    return object.find(name.data(), name.data() + name.size());
}

}  // namespace

std::optional<bool> BoolMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr || !member->isBool()) return std::nullopt;
    return member->asBool();
}

std::optional<int32_t> IntMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr) return std::nullopt;
    // isInt() alone would also take a real such as 30.0.
    const bool integer = member->type() == Json::intValue || member->type() == Json::uintValue;
    if (!integer || !member->isInt()) return std::nullopt;
    return member->asInt();
}

std::optional<double> DoubleMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr || member->type() != Json::realValue) return std::nullopt;
    return member->asDouble();
}

std::optional<std::string> StringMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = FindMember(object, name);
    if (member == nullptr || !member->isString()) return std::nullopt;
    return member->asString();
}

std::optional<std::vector<std::string>> StringListMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = FindMember(object, name);
    std::vector<std::string> list;
    if (member == nullptr || member->isNull()) return list;
    if (!member->isArray()) return std::nullopt;
    for (const Json::Value& element : *member) {
        if (element.isString()) list.push_back(element.asString());
    }
    return list;
}

std::optional<int32_t> TypeCodeMember(const Json::Value& object) {
    const Json::Value* member = FindMember(object, "TypeCode");
    if (member == nullptr || !member->isInt()) return std::nullopt;
    return member->asInt();
}

}  // namespace vopa
