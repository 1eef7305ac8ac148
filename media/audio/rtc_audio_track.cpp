/*
 * Feeds PCM from a ring buffer to the sinks of a WebRTC audio track. A DeliverPcm call works out
 * the size of a 10 ms chunk, then copies chunks out of the ring and passes them to the registered
 * sinks on the calling thread. The sink list is shared with AddSink and RemoveSink under one
 * mutex, while the ring stays the caller's. State, level and observer methods give fixed answers
 * or just trace.
 */
#include "media/audio/rtc_audio_track.h"

#include <api/make_ref_counted.h>

#include <algorithm>
#include <cstring>

#include "base/logging/log.h"

namespace vopa {
namespace {

const std::string kAudioKind = "audio";

}  // namespace

RtcAudioSource::RtcAudioSource(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("audio_cw")) {}

RtcAudioSource::~RtcAudioSource() { VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::~RtcAudioSource"); }

webrtc::MediaSourceInterface::SourceState RtcAudioSource::state() const {
    VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::state");
    return kEnded;
}

void RtcAudioSource::SetVolume(double) { VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::SetVolume"); }
void RtcAudioSource::RegisterAudioObserver(AudioObserver*) {
    VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::RegisterAudioObserver");
}
void RtcAudioSource::UnregisterAudioObserver(AudioObserver*) {
    VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::UnregisterAudioObserver");
}
void RtcAudioSource::RegisterObserver(webrtc::ObserverInterface*) {
    VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::RegisterObserver");
}
void RtcAudioSource::UnregisterObserver(webrtc::ObserverInterface*) {
    VOPA_LOG_TRACE(log_, "vopa::RtcAudioSource::UnregisterObserver");
}

// source_ logs under the track's own component, so log_ has to be initialised first; the
// declaration order in the class ensures that.
RtcAudioTrack::RtcAudioTrack(const std::shared_ptr<LogComponent>& parentLog, std::string id)
    : log_(parentLog->CreateChild("audio_ctw")),
      id_(std::move(id)),
      source_(rtc::make_ref_counted<RtcAudioSource>(log_)) {}

RtcAudioTrack::~RtcAudioTrack() { TraceCall("~RtcAudioTrack"); }

void RtcAudioTrack::DeliverPcm(const PCMAudioFormat& format, PcmRing& ring) {
    const uint32_t frames = ChunkFrames(format.sampleRate);
    const uint32_t chunkBytes = frames * BytesPerFrame(format.bitsPerSample, format.channels);
    VOPA_LOG_TRACE(log_, "Format: ch:{},hz:{},bps:{}", format.channels, format.sampleRate, format.bitsPerSample);
    // Zero must be refused here: the loop below would never run out of chunks of no bytes. The
    // upper bound protects scratch. A refused format leaves the ring's read position alone.
    if (chunkBytes == 0 || chunkBytes > kScratchSize) {
        VOPA_LOG_ERROR(log_, "Cannot send audio of {} channels, {} Hz, {} bits", format.channels, format.sampleRate,
                       format.bitsPerSample);
        return;
    }
    uint8_t scratch[kScratchSize];
    for (;;) {
        // The positions are running byte counts, masked only when indexing, so unsigned
        // subtraction gives the unread amount and a full ring differs from an empty one.
        uint32_t pending = ring.write - ring.read.load();
        if (pending > PcmRing::kSize) {
            // The producer lapped us: drop the overwritten bytes, oldest first.
            ring.read.fetch_add(pending - PcmRing::kSize);
            pending = PcmRing::kSize;
        }
        if (chunkBytes > pending) return;
        const uint32_t start = ring.read.load() & (PcmRing::kSize - 1);
        // A chunk may straddle the ring's end. With 100 bytes left before it, a 1920-byte chunk
        // copies 100 there and 1820 from the start; without a wrap the second copy has length
        // zero.
        const uint32_t first = std::min(chunkBytes, PcmRing::kSize - start);
        std::memcpy(scratch, ring.data + start, first);
        std::memcpy(scratch + first, ring.data, chunkBytes - first);
        {
            // Held during the callbacks, so once RemoveSink returns no delivery is still using
            // that sink. A sink must not call AddSink or RemoveSink from OnData, as the mutex is
            // not recursive.
            std::lock_guard lock(sinkMutex_);
            for (webrtc::AudioTrackSinkInterface* sink : sinks_) {
                sink->OnData(scratch, static_cast<int>(format.bitsPerSample), static_cast<int>(format.sampleRate),
                             format.channels, frames);
            }
        }
        // Advances even when there are no sinks, so unheard audio is discarded rather than saved
        // up.
        ring.read.fetch_add(chunkBytes);
    }
}

void RtcAudioTrack::TraceCall(const char* name) const { VOPA_LOG_TRACE(log_, "vopa::RtcAudioTrack::{}", name); }

std::string RtcAudioTrack::kind() const {
    TraceCall("kind");
    return kAudioKind;
}

std::string RtcAudioTrack::id() const {
    TraceCall("id");
    return id_;
}

bool RtcAudioTrack::enabled() const {
    TraceCall("enabled");
    return true;
}

// The flag is not stored: enabled() stays true and delivery goes on whatever is passed.
bool RtcAudioTrack::set_enabled(bool enable) {
    TraceCall("set_enabled");
    return enable;
}

webrtc::MediaStreamTrackInterface::TrackState RtcAudioTrack::state() const {
    TraceCall("state");
    return kLive;
}

webrtc::AudioSourceInterface* RtcAudioTrack::GetSource() const { return source_.get(); }

void RtcAudioTrack::AddSink(webrtc::AudioTrackSinkInterface* sink) {
    TraceCall("AddSink");
    std::lock_guard lock(sinkMutex_);
    sinks_.push_back(sink);
}

void RtcAudioTrack::RemoveSink(webrtc::AudioTrackSinkInterface* sink) {
    TraceCall("RemoveSink");
    std::lock_guard lock(sinkMutex_);
    // Erases all registrations of the sink, however often it was added.
    std::erase(sinks_, sink);
}

bool RtcAudioTrack::GetSignalLevel(int*) {
    TraceCall("GetSignalLevel");
    return false;
}

rtc::scoped_refptr<webrtc::AudioProcessorInterface> RtcAudioTrack::GetAudioProcessor() { return nullptr; }

void RtcAudioTrack::RegisterObserver(webrtc::ObserverInterface*) { TraceCall("RegisterObserver"); }
void RtcAudioTrack::UnregisterObserver(webrtc::ObserverInterface*) { TraceCall("UnregisterObserver"); }

}  // namespace vopa
