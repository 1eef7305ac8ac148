#pragma once

#include <json/value.h>

#include <string>

namespace vopa {

// Prints a JSON value in the layout of the computer files: three spaces of
// indentation per level, one object member per line as name " : " value, the
// members of every object in ascending byte order of their names, and a line
// end after the whole value. An array of scalars (and empty containers)
// stays on one line as "[ a, b ]" while that text is shorter than the right
// margin of 74 (which rules out 25 elements or more); other arrays put each
// element on a line of its own. Reals and strings are written by
// JsonDoubleText and JsonQuotedString; comments are not written.
class StyledJsonWriter {
public:
    std::string Write(const Json::Value& root) const;

private:
    void AppendValue(const Json::Value& value, const std::string& indent, std::string& out) const;
    void AppendObject(const Json::Value& object, const std::string& indent, std::string& out) const;
    void AppendArray(const Json::Value& array, const std::string& indent, std::string& out) const;
    // The text of a scalar or an empty container.
    static std::string FlatText(const Json::Value& value);
    static bool IsFlat(const Json::Value& value);
};

}  // namespace vopa
