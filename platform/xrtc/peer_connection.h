/*
 * Declares the object behind a peer connection handle, which joins one libwebrtc connection to the
 * callbacks of the C interface. It is made with an engine, then opened, and only after a
 * successful Open may the other operations be used. Library events enter through the nested
 * Observer and leave through the public callback slots, while calls from the C side go to the
 * connection directly or through the methods here. The engine is shared, so it stays alive at
 * least as long as this object.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "platform/xrtc/configuration.h"
#include "platform/xrtc/engine.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/session_description.h"
#include "platform/xrtc/xrtc.h"

struct XRTC_PeerConnectionOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_PeerConnectionOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> engine);

    // Makes the libwebrtc connection; false with the reason in `error`.
    bool Open(const vopa::platform::xrtc::ConnectionSettings& settings, std::string& error);

    // Dereferences without a test, so it may be called only after Open has returned true.
    webrtc::PeerConnectionInterface& connection() { return *connection_; }
    bool closed() const { return closed_; }
    XRTC_ErrorOpaque* Close();
    XRTC_ErrorOpaque* SetConfiguration(const vopa::platform::xrtc::ConnectionSettings& settings);
    XRTC_DataChannelOpaque* CreateDataChannel(const char* label, const XRTC_DataChannelInit& init);
    // Lends its result, unlike CreateDataChannel, which hands the caller a reference.
    XRTC_SessionDescriptionOpaque* LocalDescription();
    XRTC_ErrorOpaque* RequestStats();

    // Public so that the C functions can register on the slots and Observer can invoke them.
    // Handles passed through them by Observer are lent for the callback.
    vopa::platform::xrtc::CallbackSlot<XRTC_IceCandidateOpaque*> onIceCandidate{true};
    vopa::platform::xrtc::CallbackSlot<int32_t> onConnectionChange{true};
    vopa::platform::xrtc::CallbackSlot<int32_t> onIceConnectionChange{true};
    vopa::platform::xrtc::CallbackSlot<int32_t> onIceGatheringChange{true};
    vopa::platform::xrtc::CallbackSlot<int32_t> onSignalingStateChange{true};
    vopa::platform::xrtc::CallbackSlot<uint32_t> onNegotiationNeededEvent{true};
    vopa::platform::xrtc::CallbackSlot<XRTC_DataChannelOpaque*> onDataChannel{true};
    vopa::platform::xrtc::CallbackSlot<XRTC_PeerConnectionStatsOpaque*> onStats{false};
    vopa::platform::xrtc::CallbackSlot<XRTC_RtpTransceiverOpaque*> onTrack{true};
    vopa::platform::xrtc::CallbackSlot<XRTC_RtpReceiverOpaque*> onRemoveTrack{true};

    const std::shared_ptr<vopa::platform::xrtc::Engine>& engine() const { return engine_; }

private:
    // Private, so the object cannot be deleted directly or put on the stack; it ends through
    // Release.
    ~XRTC_PeerConnectionOpaque() override;

    // libwebrtc's events, on the signalling thread.
    class Observer final : public webrtc::PeerConnectionObserver {
    public:
        // Only stores the reference, as the owner is still under construction at this point.
        explicit Observer(XRTC_PeerConnectionOpaque& owner) : owner_(owner) {}
        void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override;
        void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override;
        void OnNegotiationNeededEvent(uint32_t eventId) override;
        void OnStandardizedIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override;
        void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override;
        void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override;
        void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override;
        void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override;
        void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override;

    private:
        XRTC_PeerConnectionOpaque& owner_;
    };

    // Declared first and so destroyed last, after the members that depend on its threads.
    const std::shared_ptr<vopa::platform::xrtc::Engine> engine_;
    Observer observer_{*this};
    // Null until Open succeeds; Close leaves it set.
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection_;
    // Atomic because callers on different threads may test it while another closes. Once true it
    // is never reset, so a closed connection cannot be reopened.
    std::atomic<bool> closed_{false};
    // Signalling thread only: the description GetLocalDescription lends.
    rtc::scoped_refptr<XRTC_SessionDescriptionOpaque> localDescription_;
};
