#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "contacts/serializable_contact.h"

namespace vopa {

// Computer files are a few kilobytes; anything much larger is not one.
inline constexpr std::uintmax_t kMaxContactFileBytes = 1024 * 1024;

// Tells whether a UniqueId already belongs to a known computer.
using UniqueIdTaken = std::function<bool(const std::string& uniqueId)>;

// A record from the text of a computer file: parsed leniently, its class
// picked by "TypeCode" (1 computer, 2 SSH host on port 22, 3 gateway on port
// 443), loaded and brought up to date. None for text that is not a JSON
// object or has no such "TypeCode".
//
// A file can come from outside. When `taken` says its UniqueId belongs to
// another computer, the record keeps a fresh UniqueId instead, so the file
// cannot borrow that computer's stored secrets.
std::unique_ptr<SerializableContact> CreateContactFromJson(const std::string& text,
                                                           const UniqueIdTaken& taken = {});

// The record of the computer file at `path`; none when it is not a regular
// file of at most kMaxContactFileBytes, cannot be read, or yields no record.
std::shared_ptr<SerializableContact> ReadContactFile(const std::string& path, const UniqueIdTaken& taken = {});

}  // namespace vopa
