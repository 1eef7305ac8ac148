/*
 * Turns client callbacks into text lines that a test can wait for and compare. Each callback
 * formats its arguments and hands the line to one private function, which stores it under the
 * mutex and wakes waiters; changed pointers are kept as objects as well. Readers get copies taken
 * under the same mutex, so a test thread can look while the client is still reporting. Lines are
 * not removed, so a wait also finds what was reported before it began.
 */
#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/rd_client_base.h"
#include "protocol/rd_client_callbacks_interface.h"
#include "protocol/rd_pointer.h"

namespace vopa::testing {

// What a protocol client reported, as lines ("error 6.6 ''", "displays b:
// a,b"), recorded from whatever thread it reports on; tests wait for a line.
class RecordingRDCallbacks : public RDClientCallbacksInterface {
public:
    // A null text is written as an empty one, since appending a null pointer to a string is
    // undefined.
    void OnRDError(RDClientBase*, int32_t code, int32_t subcode, const char* text) override {
        Add("error " + std::to_string(code) + "." + std::to_string(subcode) + " '" + (text ? text : "") + "'");
    }
    // Asks the sender for its current displays, so the line shows its state at the time of the
    // call. The mutex is not held meanwhile; Add takes it once the line is complete.
    void OnDisplaysChanged(RDClientBase* sender) override {
        std::string line = "displays " + sender->GetSelectedDisplayId() + ":";
        for (const MonitorInfo& monitor : sender->GetDisplays()) line += " " + monitor.ToString() + ";";
        Add(line);
    }
    // "pointer changed ID WxH hotspot X,Y scale P%", "pointer selected ID".
    void OnPointerChanged(RDClientBase*, const std::string& id, std::shared_ptr<vopa::RDPointer> pointer) override {
        // The pointer must not be null. This reference stays good after the move below, which
        // hands over ownership without destroying the object.
        const vopa::BitmapBuffer& image = pointer->image;
        // The scale is rounded to whole percent, so 1.5 reads as 150%.
        Add("pointer changed " + id + " " + std::to_string(image.rect.width) + "x" +
            std::to_string(image.rect.height) + " hotspot " + std::to_string(pointer->hotspot.x) + "," +
            std::to_string(pointer->hotspot.y) + " scale " + std::to_string(std::lround(image.scale * 100)) + "%");
        // Locked after Add has returned, because Add takes the same mutex and it is not recursive.
        std::lock_guard lock(mutex_);
        pointers_.push_back(std::move(pointer));
    }
    void OnPointerSelected(RDClientBase*, const std::string& id) override { Add("pointer selected " + id); }
    void OnRemoteClipboardAvailable(RDClientBase*, uint32_t formats) override {
        Add("clipboard available " + std::to_string(formats));
    }
    void OnRemoteClipboardData(RDClientBase*, const void* data, size_t size, uint32_t format) override {
        // Built from pointer and size, so the data needs no terminator and zero bytes inside it
        // are kept.
        Add("clipboard data " + std::to_string(format) + " " + std::string(static_cast<const char*>(data), size));
    }
    void OnLocalClipboardRequested(RDClientBase*, uint32_t format) override {
        Add("clipboard requested " + std::to_string(format));
    }

    // The pointers of "pointer changed", in order.
    std::vector<std::shared_ptr<vopa::RDPointer>> pointers() const {
        std::lock_guard lock(mutex_);
        return pointers_;
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits for a line that starts with `prefix`; returns it, or empty.
    std::string WaitFor(const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        std::string found;
        // The condition is tested before the first sleep and after each wake-up, with the mutex
        // held. The scan starts at the oldest line, so a second wait for the same prefix returns
        // the same line again, not the next one.
        changed_.wait_for(lock, limit, [&] {
            for (const std::string& line : lines_)
                if (line.rfind(prefix, 0) == 0) return !(found = line).empty();
            return false;
        });
        // Still empty when the limit passed without a match.
        return found;
    }

private:
    // Takes the mutex itself, so callers must not hold it. The line is stored before waiters are
    // woken, so their check sees it.
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::shared_ptr<vopa::RDPointer>> pointers_;
};

}  // namespace vopa::testing
