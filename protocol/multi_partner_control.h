#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/signals/observable.h"

namespace vopa {

// The state of a host shared by several viewers (partners): who this viewer
// is to the host, who else takes part and where their pointers are. The
// protocol client writes it on its pump; windows read it from any thread and
// follow it through the observables' signals, which fire on the pump.
class MultiPartnerControl {
public:
    // A point of the remote frame.
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    // Red, green, blue and alpha, each 0 to 1.
    struct Colour {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;
    };

    // One other partner. Records are shared: one kept after its partner left
    // stays valid and no longer changes.
    struct PartnerInfo {
        PartnerInfo(std::string partnerId, const std::string& displayName, const std::string& text3,
                    const std::string& text4, const Colour& partnerColour)
            : id(std::move(partnerId)), name(displayName), text3(text3), text4(text4), colour(partnerColour) {}
        PartnerInfo(const PartnerInfo&) = delete;
        PartnerInfo& operator=(const PartnerInfo&) = delete;

        const std::string id;
        Observable<std::string> name;  // shown beside the partner's pointer; may be empty
        Observable<std::string> text3;
        Observable<std::string> text4;
        Observable<Point> position;     // the partner's pointer
        Observable<bool> inputFlag;
        const Colour colour;
    };

    using PartnerMap = std::map<std::string, std::shared_ptr<PartnerInfo>>;

    MultiPartnerControl() = default;
    MultiPartnerControl(const MultiPartnerControl&) = delete;
    MultiPartnerControl& operator=(const MultiPartnerControl&) = delete;

    // This viewer's own partner id.
    Observable<std::string> ownPartnerId;
    // Every other partner by id; told after each join and each departure.
    Observable<PartnerMap> partners;
};

}  // namespace vopa
