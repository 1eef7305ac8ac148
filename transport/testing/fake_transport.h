#pragma once

#include <event2/buffer.h>

#include <memory>
#include <string>
#include <vector>

#include "transport/transport_base.h"

namespace vopa::transport::testing {

// What the fake transports of one test did, in order ("connect 2",
// "disconnect 11", "lower 3 <- 2"), so a test can check a chain's order.
class TransportJournal {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const { return lines_; }
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

// A transport that the test drives: Connect reports connecting and then,
// by its mode, connected at once, a failure at once, or nothing until the
// test calls FinishConnect or Fail. Owns a locked buffer pair (unless it
// carries no bytes) that the test can fill and read.
class FakeTransport : public TransportBase {
public:
    enum class OnConnect { Wait, Succeed, FailWith };

    FakeTransport(int typeId, std::shared_ptr<TransportJournal> journal, OnConnect onConnect = OnConnect::Wait,
                  int connectError = 0, bool carriesBytes = true);
    ~FakeTransport() override;

    void Connect() override;
    void Disconnect() override;
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return typeId_; }
    void SetLowerBuffers(evbuffer* input, evbuffer* output) override;

    // Test controls.
    void FinishConnect() { SetState(kTransportConnected, kTransportNoError); }
    void Fail(int error) { SetState(kTransportDisconnected, error); }
    void ReportState(int state, int error) { SetState(state, error); }
    void Event(int event, const char* detail) { NotifyEvent(event, detail); }
    // Bytes arriving from below, for the layer above.
    void Receive(const std::string& bytes);
    // What the layer above wrote, drained.
    std::string TakeSent();

    evbuffer* lowerInput() const { return lowerInput_; }
    evbuffer* lowerOutput() const { return lowerOutput_; }
    int connects() const { return connects_; }
    int disconnects() const { return disconnects_; }

private:
    const int typeId_;
    const std::shared_ptr<TransportJournal> journal_;
    const OnConnect onConnect_;
    const int connectError_;
    evbuffer* input_ = nullptr;
    evbuffer* output_ = nullptr;
    evbuffer* lowerInput_ = nullptr;
    evbuffer* lowerOutput_ = nullptr;
    int connects_ = 0;
    int disconnects_ = 0;
};

}  // namespace vopa::transport::testing
