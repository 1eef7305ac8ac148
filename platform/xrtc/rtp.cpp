/*
 * Translates between libwebrtc's RTP parameters and the fixed-layout records of the C interface,
 * and wraps senders, receivers and their tracks in counted handles. Reading fills a zeroed record
 * from the library's parameters. Writing starts from the sender's current parameters, overlays the
 * record's changeable values and sets them, then turns a requested codec into the transceiver's
 * codec preferences. Null is the success value of the setters, and an error object carries the
 * reason for a refusal.
 */
#include "platform/xrtc/rtp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "platform/xrtc/media_track.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/video_encoder.h"

// The codec fields that the program's codec changes read and write by
// offset.
static_assert(sizeof(XRTC_RtpCodec) == 2102);
// A one-byte flag at 45 puts the channel count at 46, which is not a multiple of four, so the
// record has to stay packed.
static_assert(offsetof(XRTC_RtpCodec, has_num_channels) == 45);
static_assert(offsetof(XRTC_RtpCodec, num_channels) == 46);
static_assert(sizeof(XRTC_RtpRequestedCodec) == 2098);
static_assert(offsetof(XRTC_RtpParameters, codecs) == 128);
// 67392 - 128 = 67264 = 32 x 2102, room for exactly 32 codec entries between the two fields.
static_assert(offsetof(XRTC_RtpParameters, codec_count) == 67392);
static_assert(offsetof(XRTC_RtpParameters, requested_codec) == 67572);
// The flag sits directly behind the requested codec: 67572 + 2098 = 69670.
static_assert(offsetof(XRTC_RtpParameters, has_requested_codec) == 69670);
static_assert(sizeof(XRTC_RtpParameters) == 148728);
// The requested codec is the name field followed by an entry's bytes 36 on.
static_assert(sizeof(XRTC_RtpRequestedCodec) - 32 == sizeof(XRTC_RtpCodec) - offsetof(XRTC_RtpCodec, payload_type));

namespace vopa::platform::xrtc {
namespace {

// Cuts text that is too long and still ends it with a zero: a 32-byte field keeps the first 31
// bytes of a 40-byte text. Bytes after the terminator are not touched, so callers start from a
// zeroed record.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

template <size_t N>
std::string TextOf(const char (&field)[N]) {
    // The bounded length keeps the read inside the field even when the program filled it with no
    // terminating zero.
    return std::string(field, strnlen(field, N));
}

XRTC_RtpCodec CodecRecord(const webrtc::RtpCodecParameters& codec) {
    XRTC_RtpCodec record{};
    CopyText(record.name, codec.name);
    record.kind = codec.kind == cricket::MEDIA_TYPE_VIDEO ? 1 : 0;
    record.payload_type = codec.payload_type;
    // The flag tells a missing value from a real zero, as both are stored as 0 in the field that
    // follows. The channel count works the same way.
    record.has_clock_rate = codec.clock_rate.has_value();
    record.clock_rate = codec.clock_rate.value_or(0);
    record.has_num_channels = codec.num_channels.has_value();
    record.num_channels = codec.num_channels.value_or(0);
    for (const auto& [key, value] : codec.parameters) {
        // Parameters beyond the record's room are left out, so a full list may be incomplete.
        if (record.parameter_count == XRTC_MAX_CODEC_PARAMETERS) break;
        CopyText(record.parameters[record.parameter_count].key, key);
        CopyText(record.parameters[record.parameter_count].value, value);
        ++record.parameter_count;
    }
    return record;
}

// Decides whether a capability can stand for the requested codec. The name is compared without
// case; clock rate and channels count only when their flags are set.
bool Matches(const webrtc::RtpCodecCapability& capability, const XRTC_RtpRequestedCodec& requested) {
    if (!absl::EqualsIgnoreCase(capability.name, TextOf(requested.name))) return false;
    // Copied out: the record is packed, and its fields cannot be bound to references.
    const int32_t clockRate = requested.clock_rate;
    const int32_t channels = requested.num_channels;
    const int32_t parameters = requested.parameter_count;
    // An empty optional is unequal to any number, so a capability without a clock rate fails once
    // a rate is requested.
    if (requested.has_clock_rate && capability.clock_rate != clockRate) return false;
    // A missing channel count is read as one: a request for 1 channel matches it, a request for 2
    // does not.
    if (requested.has_num_channels && capability.num_channels.value_or(1) != channels) return false;
    // Parameters that only the negotiation added (Opus "stereo=1") are not
    // the capability's; those it has must agree (H264 profiles, VP9 profile ids).
    const int32_t count = std::clamp(parameters, 0, XRTC_MAX_CODEC_PARAMETERS);
    // The count comes from the program, so it is clamped before it indexes the array: -3 reads
    // nothing and a count that is too large stops at the array's end.
    for (int32_t index = 0; index < count; ++index) {
        const auto found = capability.parameters.find(TextOf(requested.parameters[index].key));
        if (found != capability.parameters.end() && found->second != TextOf(requested.parameters[index].value)) {
            return false;
        }
    }
    return true;
}

// The capabilities with those of the requested codec first; empty when the
// codec is not among them.
std::vector<webrtc::RtpCodecCapability> RequestedFirst(std::vector<webrtc::RtpCodecCapability> capabilities,
                                                       const XRTC_RtpRequestedCodec& requested) {
    // The stable form keeps the order within both groups, so the other codecs stay available as
    // before: VP8, H264, VP9 with H264 requested becomes H264, VP8, VP9.
    const auto end = std::stable_partition(capabilities.begin(), capabilities.end(),
                                           [&](const auto& capability) { return Matches(capability, requested); });
    // The partition point is still at the start when nothing matched, which also covers an empty
    // list.
    if (end == capabilities.begin()) return {};
    return capabilities;
}

// Tries the receive capabilities first and the send capabilities second, stopping at the first
// list the transceiver accepts. A list without the codec is skipped. If neither works, the error
// holds the last refusal from the transceiver, or the initial text when no list was offered to it.
XRTC_ErrorOpaque* RequestCodec(XRTC_RtpSenderOpaque& sender, const XRTC_RtpRequestedCodec& requested) {
    const cricket::MediaType kind = sender.transceiver->media_type();
    webrtc::PeerConnectionFactoryInterface& factory = sender.engine->factory();
    // libwebrtc sends with the first codec of the negotiated list, so the
    // requested one leads the preferences of the next negotiation.
    std::string refusal = "codec not negotiated";
    for (const auto& capabilities :
         {factory.GetRtpReceiverCapabilities(kind).codecs, factory.GetRtpSenderCapabilities(kind).codecs}) {
        std::vector<webrtc::RtpCodecCapability> preferences = RequestedFirst(capabilities, requested);
        if (preferences.empty()) continue;
        const webrtc::RTCError result = sender.transceiver->SetCodecPreferences(preferences);
        if (result.ok()) return nullptr;
        refusal = result.message();
    }
    return Fail(refusal);
}

// A looser test than Matches: only the name and, if requested, the channel count are compared, so
// a different clock rate or profile still passes here.
bool Negotiated(const webrtc::RtpParameters& parameters, const XRTC_RtpRequestedCodec& requested) {
    const int32_t channels = requested.num_channels;
    return std::any_of(parameters.codecs.begin(), parameters.codecs.end(), [&](const auto& codec) {
        return absl::EqualsIgnoreCase(codec.name, TextOf(requested.name)) &&
               (!requested.has_num_channels || codec.num_channels.value_or(1) == channels);
    });
}

// A negative value means no limit, while 0 remains a limit of 0. ParametersRecord writes -1 for an
// unset bitrate, so a value read and written back stays unset.
absl::optional<int> Limit(int32_t value) { return value >= 0 ? absl::optional<int>(value) : absl::nullopt; }

// Zero, negative values and NaN all become unset, since none of them compares greater than zero.
absl::optional<double> Positive(double value) { return value > 0 ? absl::optional<double>(value) : absl::nullopt; }

XRTC_ErrorOpaque* ApplyParameters(XRTC_RtpSenderOpaque& sender, const XRTC_RtpParameters& record) {
    // Fresh parameters are the base because libwebrtc checks SetParameters against the latest
    // GetParameters. The record's own transaction id, mid and codec list are not used.
    webrtc::RtpParameters parameters = sender.sender->GetParameters();
    // Follows the sender's own encodings, so a record can change their values but not their
    // number. The cap keeps the index inside the record's array.
    const size_t encodings = std::min<size_t>(parameters.encodings.size(), XRTC_MAX_RTP_ENCODINGS);
    for (size_t index = 0; index < encodings; ++index) {
        const XRTC_RtpEncoding& given = record.encodings[index];
        webrtc::RtpEncodingParameters& encoding = parameters.encodings[index];
        encoding.active = given.active != 0;
        encoding.max_bitrate_bps = Limit(given.max_bitrate_bps);
        encoding.min_bitrate_bps = Limit(given.min_bitrate_bps);
        encoding.max_framerate = Positive(given.max_framerate);
        // Scaling has meaning only for video; on an audio sender the field keeps what the library
        // returned.
        if (sender.transceiver->media_type() == cricket::MEDIA_TYPE_VIDEO) {
            encoding.scale_resolution_down_by = Positive(given.scale_resolution_down_by);
        }
    }
    // A value outside the known range is no error here: the sender's current preference simply
    // stays.
    if (record.degradation_preference >= XRTC_DEGRADATION_DISABLED &&
        record.degradation_preference <= XRTC_DEGRADATION_BALANCED) {
        parameters.degradation_preference = static_cast<webrtc::DegradationPreference>(record.degradation_preference);
    }
    // Checked before anything is set, so asking for a codec that was not negotiated leaves the
    // sender as it was.
    if (record.has_requested_codec && !Negotiated(parameters, record.requested_codec)) {
        return Fail("codec not negotiated: " + TextOf(record.requested_codec.name));
    }
    const webrtc::RTCError result = sender.sender->SetParameters(parameters);
    if (!result.ok()) return Fail(result.message());
    // Comes after the parameters have been accepted, so an error from this step does not undo the
    // encoding changes above.
    return record.has_requested_codec ? RequestCodec(sender, record.requested_codec) : nullptr;
}

}  // namespace

XRTC_RtpParameters ParametersRecord(const webrtc::RtpParameters& parameters) {
    // Zeroed at the start, so unused entries, both counts and the requested codec's flag begin at
    // 0.
    XRTC_RtpParameters record{};
    CopyText(record.transaction_id, parameters.transaction_id);
    CopyText(record.mid, parameters.mid);
    for (const webrtc::RtpCodecParameters& codec : parameters.codecs) {
        if (record.codec_count == XRTC_MAX_RTP_CODECS) break;
        record.codecs[record.codec_count++] = CodecRecord(codec);
    }
    // An unset preference is reported as balanced, so a caller cannot tell the two apart.
    record.degradation_preference =
        static_cast<int32_t>(parameters.degradation_preference.value_or(webrtc::DegradationPreference::BALANCED));
    for (const webrtc::RtpEncodingParameters& encoding : parameters.encodings) {
        if (record.encoding_count == XRTC_MAX_RTP_ENCODINGS) break;
        XRTC_RtpEncoding& given = record.encodings[record.encoding_count++];
        given.active = encoding.active ? 1 : 0;
        // -1 for bitrates and 0 for frame rate and scale stand for unset, matching what Limit and
        // Positive turn back into empty optionals.
        given.max_bitrate_bps = encoding.max_bitrate_bps.value_or(-1);
        given.min_bitrate_bps = encoding.min_bitrate_bps.value_or(-1);
        given.max_framerate = encoding.max_framerate.value_or(0);
        given.scale_resolution_down_by = encoding.scale_resolution_down_by.value_or(0);
        CopyText(given.rid, encoding.rid);
    }
    return record;
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_RtpSenderOpaque* XRTC_RtpTransceiver_GetSender(XRTC_RtpTransceiverOpaque* transceiver) {
    return transceiver ? HandOver(Make<XRTC_RtpSenderOpaque>(transceiver->engine, transceiver->transceiver)) : nullptr;
}

XRTC_RtpReceiverOpaque* XRTC_RtpTransceiver_GetReceiver(XRTC_RtpTransceiverOpaque* transceiver) {
    // The sender's track id travels with the receiver, so that its track handle can later be given
    // the id the peer used.
    return transceiver ? HandOver(Make<XRTC_RtpReceiverOpaque>(transceiver->transceiver->receiver(),
                                                               transceiver->senderTrackId))
                       : nullptr;
}

XRTC_RtpParameters XRTC_RtpSender_GetParameters(XRTC_RtpSenderOpaque* sender) {
    if (!sender) return XRTC_RtpParameters{};
    return vopa::platform::xrtc::ParametersRecord(sender->sender->GetParameters());
}

XRTC_ErrorOpaque* XRTC_RtpSender_SetParameters(XRTC_RtpSenderOpaque* sender, const XRTC_RtpParameters* parameters) {
    if (!sender || !parameters) return Fail("no sender or parameters");
    return vopa::platform::xrtc::ApplyParameters(*sender, *parameters);
}

XRTC_MediaStreamTrackOpaque* XRTC_RtpSender_GetTrack(XRTC_RtpSenderOpaque* sender) {
    if (!sender) return nullptr;
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track = sender->sender->track();
    return track ? HandOver(Make<XRTC_MediaStreamTrackOpaque>(std::move(track))) : nullptr;
}

// Changes this one field on top of the sender's current parameters. Unlike ApplyParameters, it
// refuses a value out of range.
XRTC_ErrorOpaque* XRTC_RtpSender_SetDegredationPreference(XRTC_RtpSenderOpaque* sender, int32_t preference) {
    if (!sender) return Fail("no sender");
    if (preference < XRTC_DEGRADATION_DISABLED || preference > XRTC_DEGRADATION_BALANCED) {
        return Fail("unknown degradation preference");
    }
    webrtc::RtpParameters parameters = sender->sender->GetParameters();
    parameters.degradation_preference = static_cast<webrtc::DegradationPreference>(preference);
    const webrtc::RTCError result = sender->sender->SetParameters(parameters);
    return result.ok() ? nullptr : Fail(result.message());
}

XRTC_ErrorOpaque* XRTC_RtpSender_SetVopaVideoEncoderSelector(XRTC_RtpSenderOpaque* sender,
                                                             XRTC_VopaVideoEncoderSelectorOpaque* selector) {
    // A null selector is refused, so this call cannot be used to remove one set earlier.
    if (!sender || !selector) return Fail("no sender or selector");
    if (sender->transceiver->media_type() != cricket::MEDIA_TYPE_VIDEO) return Fail("not a video sender");
    sender->sender->SetEncoderSelector(vopa::platform::xrtc::MakeProgramEncoderSelector(
        rtc::scoped_refptr<XRTC_VopaVideoEncoderSelectorOpaque>(selector)));
    return nullptr;
}

XRTC_MediaStreamTrackOpaque* XRTC_RtpReceiver_GetTrack(XRTC_RtpReceiverOpaque* receiver) {
    if (!receiver) return nullptr;
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track = receiver->receiver->track();
    if (!track) return nullptr;
    // Without a stored id the handle is made from the track alone.
    if (!receiver->senderTrackId.empty()) {
        return HandOver(Make<XRTC_MediaStreamTrackOpaque>(std::move(track), receiver->senderTrackId));
    }
    return HandOver(Make<XRTC_MediaStreamTrackOpaque>(std::move(track)));
}

XRTC_ErrorOpaque* XRTC_RtpReceiver_SetJitterBufferMinimumDelay(XRTC_RtpReceiverOpaque* receiver, double seconds) {
    if (!receiver) return Fail("no receiver");
    // Written as a negated comparison so that NaN is refused too; seconds < 0 would let it
    // through.
    if (!(seconds >= 0)) return Fail("negative delay");
    receiver->receiver->SetJitterBufferMinimumDelay(seconds);
    return nullptr;
}

}
