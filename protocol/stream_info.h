#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a protocol client reports of the media it receives and can choose.

// One video encoder the host offers.
struct HostVideoEncoder {
    int32_t kind = 0;  // the host's codec number, 1 to 5, else 0
    std::string name;
    std::string displayName;
    int32_t value = 0;                  // 1 or 2, else 0
    std::vector<int32_t> pixelFormats;  // BitmapBuffer pixel-format codes

    friend bool operator==(const HostVideoEncoder&, const HostVideoEncoder&) = default;
};

// One video decoder of this viewer.
struct LocalVideoDecoder {
    int32_t codec = 0;
    std::string name;
    int32_t value = 0;

    friend bool operator==(const LocalVideoDecoder&, const LocalVideoDecoder&) = default;
};

// One video stream being received, with the encoder and decoder it runs through.
struct MediaStreamInfo {
    std::string trackId;
    HostVideoEncoder encoder;  // empty when none of the host's matches
    LocalVideoDecoder decoder;
    int32_t pixelFormat = 0;

    friend bool operator==(const MediaStreamInfo&, const MediaStreamInfo&) = default;
};

// One audio capture device of the host.
struct AudioCaptureDevice {
    std::string id;
    std::string name;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    bool flag = false;

    friend bool operator==(const AudioCaptureDevice&, const AudioCaptureDevice&) = default;
};

// A host audio track and the capture device it takes its sound from.
using AudioTrackSource = std::pair<std::string, std::string>;

// One mode of a virtual display the viewer asks the host to create.
struct VirtualDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;  // hertz

    friend bool operator==(const VirtualDisplayMode&, const VirtualDisplayMode&) = default;
};

// The virtual displays wanted, each an ordered list of modes; empty asks for none.
using VirtualDisplaySet = std::vector<std::vector<VirtualDisplayMode>>;

// One touch point; neither client forwards touch input yet.
struct RDTouchPoint {
    int32_t id = 0;
    double x = 0;
    double y = 0;
};
