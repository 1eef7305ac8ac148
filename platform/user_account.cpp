/*
 * Translates between user ids and account names through the reentrant getpw calls. Both directions
 * hand their call as a lambda to one helper, which holds the retry and error rules, and they write
 * the caller's output only on success.
 */
#include "platform/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace vopa::platform {
namespace {

using Lookup = std::function<int(passwd& entry, char* buffer, size_t size, passwd*& result)>;

// Runs a getpw*_r call with a buffer that grows until the entry fits.
int LookUp(const Lookup& lookup, passwd& entry, std::vector<char>& buffer) {
    // sysconf returns -1 when it has no limit to suggest, and then 1024 bytes are the start.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    for (;;) {
        passwd* result = nullptr;
        const int error = lookup(entry, buffer.data(), buffer.size(), result);
        // ERANGE means the entry did not fit. From 1024 bytes the buffer can double ten times to 1
        // MiB, after which ERANGE goes to the caller.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0) return error;
        // A missing account is reported as success with a null result, so it is turned into ENOENT
        // here.
        return result ? 0 : ENOENT;
    }
}

}  // namespace

int CurrentAccountName(std::string& name) { return AccountNameOfUser(geteuid(), name); }

int UserIdOfAccount(const std::string& name, uint32_t& userId) {
    passwd entry{};
    std::vector<char> buffer;
    const int error = LookUp(
        [&name](passwd& out, char* data, size_t size, passwd*& result) {
            return getpwnam_r(name.c_str(), &out, data, size, &result);
        },
        entry, buffer);
    if (error == 0) userId = entry.pw_uid;
    return error;
}

int AccountNameOfUser(uint32_t userId, std::string& name) {
    passwd entry{};
    std::vector<char> buffer;
    const int error = LookUp(
        [userId](passwd& out, char* data, size_t size, passwd*& result) {
            return getpwuid_r(static_cast<uid_t>(userId), &out, data, size, &result);
        },
        entry, buffer);
    // pw_name points into the local buffer, so the name must be copied before returning.
    if (error == 0) name = entry.pw_name;
    return error;
}

}  // namespace vopa::platform
