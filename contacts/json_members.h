#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vopa {

// Reads of one member of a computer file's object, found by its exact name
// and as strict about its JSON type as the files are: a member that is
// absent, of another type or out of range gives nothing, so the property
// keeps its value. A value that is not an object has no members.

// A JSON boolean.
std::optional<bool> BoolMember(const Json::Value& object, std::string_view name);
// An integer number (not one written with a fraction or an exponent) in the
// signed 32-bit range.
std::optional<int32_t> IntMember(const Json::Value& object, std::string_view name);
// A number written with a fraction part or an exponent; an integer is not
// taken.
std::optional<double> DoubleMember(const Json::Value& object, std::string_view name);
std::optional<std::string> StringMember(const Json::Value& object, std::string_view name);
// The string elements of an array in order, other elements skipped; an
// absent or null member is the empty list.
std::optional<std::vector<std::string>> StringListMember(const Json::Value& object, std::string_view name);
// The member of that name; null when there is none.
const Json::Value* FindMember(const Json::Value& object, std::string_view name);
// The same reads of a member already found; null stands for an absent one.
std::optional<bool> BoolMember(const Json::Value* member);
std::optional<int32_t> IntMember(const Json::Value* member);
std::optional<double> DoubleMember(const Json::Value* member);
std::optional<std::string> StringMember(const Json::Value* member);
std::optional<std::vector<std::string>> StringListMember(const Json::Value* member);

// Finds members of one object by their exact names, for names asked in
// nearly the order the object keeps its members (byte order): the one asked
// for is then mostly the next, and a lookup is made only where the orders
// part or the name is not there.
class MemberCursor {
public:
    explicit MemberCursor(const Json::Value& object);

    // The member of that name; null when there is none. Each name is asked
    // for once.
    const Json::Value* Find(std::string_view name);

private:
    const Json::Value& object_;
    Json::Value::const_iterator next_;
    const Json::Value::const_iterator end_;
    bool passedOver_ = false;  // whether members the cursor went past were left unasked
};

// "TypeCode", which picks the class of a record: any number JsonCpp holds
// to be a signed 32-bit integer, a real without fraction included.
std::optional<int32_t> TypeCodeMember(const Json::Value& object);

}  // namespace vopa
