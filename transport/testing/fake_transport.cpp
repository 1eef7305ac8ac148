/*
 * A transport without a network, whose state changes follow the mode given to the constructor or
 * direct calls from the test. Its actions go into an optional journal that several fakes can
 * share, which gives their order across a chain. Bytes pass through its own two buffers, filled by
 * Receive and emptied by TakeSent.
 */
#include "transport/testing/fake_transport.h"

namespace vopa::transport::testing {

namespace {

// With a null lock, libevent allocates one for the buffer itself.
evbuffer* NewLockedBuffer() {
    evbuffer* buffer = evbuffer_new();
    evbuffer_enable_locking(buffer, nullptr);
    return buffer;
}

}  // namespace

// Without `carriesBytes` both buffers stay null, so GetBuffers hands out nulls, and Receive and
// TakeSent must not be used.
FakeTransport::FakeTransport(int typeId, std::shared_ptr<TransportJournal> journal, OnConnect onConnect,
                             int connectError, bool carriesBytes)
    : typeId_(typeId), journal_(std::move(journal)), onConnect_(onConnect), connectError_(connectError) {
    if (carriesBytes) {
        input_ = NewLockedBuffer();
        output_ = NewLockedBuffer();
    }
}

FakeTransport::~FakeTransport() {
    if (journal_) journal_->Add("destroy " + std::to_string(typeId_));
    if (input_) evbuffer_free(input_);
    if (output_) evbuffer_free(output_);
}

void FakeTransport::Connect() {
    ++connects_;
    if (journal_) journal_->Add("connect " + std::to_string(typeId_));
    SetState(kTransportConnecting, kTransportNoError);
    switch (onConnect_) {
    case OnConnect::Succeed:
        SetState(kTransportConnected, kTransportNoError);
        break;
    case OnConnect::FailWith:
        SetState(kTransportDisconnected, connectError_);
        break;
    case OnConnect::Wait:
        break;
    }
}

void FakeTransport::Disconnect() {
    ++disconnects_;
    if (journal_) journal_->Add("disconnect " + std::to_string(typeId_));
    SetState(kTransportDisconnected, kTransportNoError);
}

void FakeTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = input_;
    *output = output_;
}

// The pointers are only kept for the test to inspect; the destructor does not free them.
void FakeTransport::SetLowerBuffers(evbuffer* input, evbuffer* output) {
    lowerInput_ = input;
    lowerOutput_ = output;
}

void FakeTransport::Receive(const std::string& bytes) { evbuffer_add(input_, bytes.data(), bytes.size()); }

std::string FakeTransport::TakeSent() {
    std::string bytes(evbuffer_get_length(output_), '\0');
    evbuffer_remove(output_, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace vopa::transport::testing
