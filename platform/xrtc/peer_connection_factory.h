/*
 * Defines the counted factory handle, whose shared ownership keeps one engine alive for as long as
 * the handle itself exists.
 */
#pragma once

#include <memory>

#include "platform/xrtc/engine.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/xrtc.h"

struct XRTC_PeerConnectionFactoryOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_PeerConnectionFactoryOpaque(std::shared_ptr<vopa::platform::xrtc::Engine> started)
        : engine(std::move(started)) {}
    const std::shared_ptr<vopa::platform::xrtc::Engine> engine;
};
