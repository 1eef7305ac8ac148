#pragma once

#include <json/json.h>

#include <memory>
#include <string>

namespace vopa::platform::testing {

// A session description as the browser and aiortc peers read it:
// {"type", "sdp"} on one line.
inline std::string DescriptionJson(const std::string& type, const std::string& sdp) {
    Json::Value description;
    description["type"] = type;
    description["sdp"] = sdp;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;  // the bytes as they are, whatever they hold
    return Json::writeString(writer, description);
}

// The SDP text of a description of `type`; empty for anything else.
inline std::string SdpOf(const std::string& json, const std::string& type) {
    Json::Value description;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &description, &errors)) return {};
    return description["type"].asString() == type ? description["sdp"].asString() : std::string();
}

}  // namespace vopa::platform::testing
