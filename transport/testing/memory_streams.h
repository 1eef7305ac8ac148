#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "api/make_ref_counted.h"
#include "api/task_queue/pending_task_safety_flag.h"
#include "peer/connect_stream_interface.h"
#include "rtc_base/stream.h"
#include "rtc_base/thread.h"

namespace vopa::transport::testing {

// A stream in memory that the test drives: it delivers bytes, opens,
// closes and fails on request, and takes writes up to a capacity the test
// sets. Events are sent at once, on the test's call.
class ScriptedStream : public rtc::StreamInterface {
public:
    explicit ScriptedStream(rtc::StreamState state = rtc::SS_OPENING) : state_(state) {}
    ~ScriptedStream() override { *destroyed_ = true; }

    // Set before the stream goes to its owner; true once it is deleted.
    std::shared_ptr<bool> destroyed() const { return destroyed_; }

    void Open() {
        state_ = rtc::SS_OPEN;
        Signal(rtc::SE_OPEN, 0);
    }
    void Deliver(const std::string& bytes) {
        incoming_ += bytes;
        if (state_ == rtc::SS_OPEN) Signal(rtc::SE_READ, 0);
    }
    // Writes of the next `bytes` bytes succeed, then they block.
    void AllowWrites(size_t bytes, bool signal = true) {
        capacity_ = bytes;
        if (signal && state_ == rtc::SS_OPEN) Signal(rtc::SE_WRITE, 0);
    }
    // Each write that takes bytes raises a write event from inside the
    // write, as an rtcv1 data channel does when its buffered amount changes.
    void SignalWritesFromInside() { writeEventsInside_ = true; }
    void FailReads(int error) { readError_ = error; }
    void FailWrites(int error) { writeError_ = error; }
    void CloseFromPeer(int error) {
        state_ = rtc::SS_CLOSED;
        Signal(rtc::SE_CLOSE, error);
    }

    const std::string& written() const { return written_; }
    size_t unread() const { return incoming_.size() - readOffset_; }
    bool closeCalled() const { return closeCalled_; }
    size_t largestRead() const { return largestRead_; }
    size_t reads() const { return reads_; }

    rtc::StreamState GetState() const override { return state_; }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override {
        ++reads_;
        if (readError_ != 0) return Fail(readError_, error);
        if (state_ == rtc::SS_OPENING) return rtc::SR_BLOCK;
        if (readOffset_ == incoming_.size()) return state_ == rtc::SS_CLOSED ? rtc::SR_EOS : rtc::SR_BLOCK;
        const size_t count = std::min(length, incoming_.size() - readOffset_);
        std::memcpy(buffer, incoming_.data() + readOffset_, count);
        readOffset_ += count;
        largestRead_ = std::max(largestRead_, count);
        *read = count;
        return rtc::SR_SUCCESS;
    }
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        if (writeError_ != 0) return Fail(writeError_, error);
        if (state_ == rtc::SS_CLOSED) return rtc::SR_EOS;
        const size_t count = std::min(length, capacity_);
        if (state_ == rtc::SS_OPENING || count == 0) return rtc::SR_BLOCK;
        written_.append(static_cast<const char*>(data), count);
        capacity_ -= count;
        *written = count;
        if (writeEventsInside_) Signal(rtc::SE_WRITE, 0);
        return rtc::SR_SUCCESS;
    }
    void Close() override {
        closeCalled_ = true;
        state_ = rtc::SS_CLOSED;
    }

private:
    void Signal(int events, int error) { SignalEvent(this, events, error); }
    static rtc::StreamResult Fail(int code, int* error) {
        if (error) *error = code;
        return rtc::SR_ERROR;
    }

    rtc::StreamState state_;
    std::string incoming_;
    size_t readOffset_ = 0;
    size_t capacity_ = std::numeric_limits<size_t>::max();
    std::string written_;
    int readError_ = 0;
    int writeError_ = 0;
    bool closeCalled_ = false;
    bool writeEventsInside_ = false;
    size_t largestRead_ = 0;
    size_t reads_ = 0;
    const std::shared_ptr<bool> destroyed_ = std::make_shared<bool>(false);
};

// One end of a tunnel in memory: what one end writes the other reads. Each
// direction holds at most `capacity` unread bytes, so a reader that stops
// blocks the writer. Events are posted to the thread that made the pair.
class MemoryTunnelEnd : public ConnectStreamInterface {
public:
    static std::pair<rtc::scoped_refptr<MemoryTunnelEnd>, rtc::scoped_refptr<MemoryTunnelEnd>> MakePair(
        size_t capacity) {
        auto first = rtc::make_ref_counted<MemoryTunnelEnd>(capacity);
        auto second = rtc::make_ref_counted<MemoryTunnelEnd>(capacity);
        first->peer_ = second.get();
        second->peer_ = first.get();
        return {first, second};
    }

    explicit MemoryTunnelEnd(size_t capacity) : capacity_(capacity), thread_(rtc::Thread::Current()) {}
    ~MemoryTunnelEnd() override {
        if (peer_) peer_->PeerGone();
        *destroyed_ = true;
    }

    // True once the end is deleted.
    std::shared_ptr<bool> destroyed() const { return destroyed_; }

    rtc::StreamState GetState() const override { return state_; }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int*) override {
        if (incoming_.empty()) return state_ == rtc::SS_OPEN ? rtc::SR_BLOCK : rtc::SR_EOS;
        const size_t count = std::min(length, incoming_.size());
        std::memcpy(buffer, incoming_.data(), count);
        incoming_.erase(0, count);
        *read = count;
        if (peer_ && peer_->writeBlocked_) {
            peer_->writeBlocked_ = false;
            peer_->Post(rtc::SE_WRITE, 0);
        }
        return rtc::SR_SUCCESS;
    }
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        if (state_ != rtc::SS_OPEN || !peer_) {
            if (error) *error = 0;
            return rtc::SR_EOS;
        }
        const size_t count = std::min(length, capacity_ - peer_->incoming_.size());
        if (count == 0) {
            writeBlocked_ = true;
            return rtc::SR_BLOCK;
        }
        peer_->incoming_.append(static_cast<const char*>(data), count);
        peer_->Post(rtc::SE_READ, 0);
        *written = count;
        return rtc::SR_SUCCESS;
    }
    void Close() override {
        if (state_ == rtc::SS_CLOSED) return;
        state_ = rtc::SS_CLOSED;
        if (peer_) peer_->ClosedByPeer(0);
    }

private:
    void PeerGone() {
        peer_ = nullptr;
        ClosedByPeer(0);
    }
    void ClosedByPeer(int error) {
        if (state_ == rtc::SS_CLOSED) return;
        state_ = rtc::SS_CLOSED;
        Post(rtc::SE_CLOSE, error);
    }
    void Post(int events, int error) {
        thread_->PostTask(webrtc::SafeTask(safety_.flag(), [this, events, error] { SignalEvent(this, events, error); }));
    }

    const size_t capacity_;
    rtc::Thread* const thread_;
    MemoryTunnelEnd* peer_ = nullptr;
    rtc::StreamState state_ = rtc::SS_OPEN;
    std::string incoming_;
    bool writeBlocked_ = false;
    const std::shared_ptr<bool> destroyed_ = std::make_shared<bool>(false);
    webrtc::ScopedTaskSafety safety_;
};

}  // namespace vopa::transport::testing
