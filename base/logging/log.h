#pragma once

// Log statements. The level is checked before the arguments are even
// evaluated, so a filtered statement costs one integer comparison:
//   VOPA_LOG_INFO(log, "Connected to {} in {} ms", host, elapsed);
// A literal format that does not fit its arguments does not compile; a
// format made at run time is passed as fmt::runtime(format).

#include "base/logging/log_component.h"
#include "base/logging/log_level.h"
#include "base/logging/logger.h"

#define VOPA_LOG(component, level, ...)                                  \
    do {                                                                 \
        const auto& vopa_log_component = (component);                   \
        if (vopa_log_component->IsEnabled(level)) {                     \
            vopa_log_component->Log((level), __VA_ARGS__);              \
        }                                                                \
    } while (false)

#define VOPA_LOG_TRACE(component, ...) VOPA_LOG(component, ::vopa::LogLevel::Trace, __VA_ARGS__)
#define VOPA_LOG_DEBUG(component, ...) VOPA_LOG(component, ::vopa::LogLevel::Debug, __VA_ARGS__)
#define VOPA_LOG_INFO(component, ...) VOPA_LOG(component, ::vopa::LogLevel::Info, __VA_ARGS__)
#define VOPA_LOG_WARN(component, ...) VOPA_LOG(component, ::vopa::LogLevel::Warn, __VA_ARGS__)
#define VOPA_LOG_ERROR(component, ...) VOPA_LOG(component, ::vopa::LogLevel::Error, __VA_ARGS__)
