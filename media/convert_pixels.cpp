/*
 * Converts rectangles of one bitmap into another pixel format, or copies them within one.
 * ConvertPixels looks up the format pair in kConversions, settles the colour parameters once, and
 * then for each rectangle adjusts the region by the row's rule, shifts it by the offset and calls
 * the row's function. Those functions open a view on either storage and hand pointers and strides
 * to libyuv, to the project's own kernels or to CopyRows. Supporting another pair means adding a
 * row and, where no function fits, a function taking a Region.
 */
#include "media/convert_pixels.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>

#include <cstdint>
#include <cstring>

#include "base/logging/log.h"
#include "base/system/cpu_info.h"
#include "media/bitmap_views.h"
#include "media/libyuv_arguments.h"
#include "media/pixel_conversion_log.h"
#include "media/plane_layout.h"
#include "media/region_rules.h"
#include "media/rgb_to_yuv_coefficients.h"
#include "media/rgb_to_yuv_kernels.h"
#include "media/yuv_constants.h"

namespace vopa {
namespace {

// How a requested rectangle is adjusted before conversion. The even rules serve pairs with
// subsampled chroma on the writing side, where one chroma sample covers 2 by 2 pixels; the widened
// rules stretch the rectangle towards whole blocks of 16 or 32 pixels.
enum class RegionRule { kUnchanged, kEven, kWidened, kWidenedThenEven };

// What a conversion call settles once, before its rectangles.
struct Settings {
    // Read by the conversions from YUV to 32-bit RGB, and therefore picked from the source's
    // colours.
    const libyuv::YuvConstants* sourceYuvConstants;
    // Read by Rgb32ToI420 alone, to choose between two libyuv functions.
    bool fullRangeDestination;
    // Read by the project's own RGB to YUV kernels, behind Rgb32ToI444 and AB30ToPlanar.
    RgbToYuvCoefficients destinationCoefficients;
};

// The work order for one rectangle. from and to have the same size and differ only in position,
// which is why the functions below take width and height from r.from for both sides. The
// references are borrowed, so a Region must not outlive the ConvertPixels call that built it.
struct Region {
    BitmapStorageInterface& source;
    BitmapStorageInterface& destination;
    Rect from;
    Rect to;
    const Settings& settings;
};

void NV12ToI420(const Region& r) {
    const auto from = MakeNV12Access(r.source, r.from);
    const auto to = MakeI420Access(r.destination, r.to);
    // A missing view on either side ends this rectangle without a write or a log message, and the
    // remaining rectangles still run. The other conversions follow the same pattern.
    if (!from || !to) return;
    libyuv::NV12ToI420(from->DataY(), LibyuvInt(from->StrideY()), from->DataUV(), LibyuvInt(from->StrideUV()),
                       to->DataY(), LibyuvInt(to->StrideY()), to->DataU(), LibyuvInt(to->StrideU()), to->DataV(),
                       LibyuvInt(to->StrideV()), r.from.width, r.from.height);
}

void Rgb32ToI420(const Region& r) {
    const auto from = MakeARGB8Access(r.source, r.from);
    const auto to = MakeI420Access(r.destination, r.to);
    if (!from || !to) return;
    // Both functions use the BT.601 matrix; J420 writes full range and I420 limited range. The
    // destination's own matrix has no influence on this path, so its table rows do not ask for a
    // destination colour space.
    const auto convert = r.settings.fullRangeDestination ? libyuv::ARGBToJ420 : libyuv::ARGBToI420;
    convert(from->Data(), LibyuvInt(from->Stride()), to->DataY(), LibyuvInt(to->StrideY()), to->DataU(),
            LibyuvInt(to->StrideU()), to->DataV(), LibyuvInt(to->StrideV()), r.from.width, r.from.height);
}

void Rgb32ToI444(const Region& r) {
    const auto from = MakeARGB8Access(r.source, r.from);
    const auto to = MakeI444Access(r.destination, r.to);
    if (!from || !to) return;
    // This kernel takes the matrix and range as coefficients, which is why its table rows demand a
    // destination colour space. The strides go in unconverted, as only libyuv needs them as int.
    ConvertBGRATo444(from->Data(), from->Stride(), to->DataY(), to->StrideY(), to->DataU(), to->StrideU(), to->DataV(),
                     to->StrideV(), r.settings.destinationCoefficients, r.from.width, r.from.height);
}

void I420ToRgb32(const Region& r) {
    const auto from = MakeI420Access(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    // The Matrix variant takes its constants from the caller; plain I420ToARGB would fix BT.601
    // limited range whatever the source says.
    libyuv::I420ToARGBMatrix(from->DataY(), LibyuvInt(from->StrideY()), from->DataU(), LibyuvInt(from->StrideU()),
                             from->DataV(), LibyuvInt(from->StrideV()), to->Data(), LibyuvInt(to->Stride()),
                             r.settings.sourceYuvConstants, r.from.width, r.from.height);
}

void NV12ToRgb32(const Region& r) {
    const auto from = MakeNV12Access(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    libyuv::NV12ToARGBMatrix(from->DataY(), LibyuvInt(from->StrideY()), from->DataUV(), LibyuvInt(from->StrideUV()),
                             to->Data(), LibyuvInt(to->Stride()), r.settings.sourceYuvConstants, r.from.width,
                             r.from.height);
}

void AB30ToRgb32(const Region& r) {
    const auto from = MakeAB30Access(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    // libyuv's AR30 is this layout: blue in the low bits.
    libyuv::AR30ToARGB(from->Data(), LibyuvInt(from->Stride()), to->Data(), LibyuvInt(to->Stride()), r.from.width,
                       r.from.height);
}

void I010ToRgb32(const Region& r) {
    const auto from = MakeI42010bitAccess(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    // libyuv's 16-bit functions take uint16_t pointers and count strides in samples, not bytes, so
    // these planes go through Samples16 and SampleStride16 instead of LibyuvInt alone.
    libyuv::I010ToARGBMatrix(Samples16(from->DataY()), SampleStride16(from->StrideY()), Samples16(from->DataU()),
                             SampleStride16(from->StrideU()), Samples16(from->DataV()), SampleStride16(from->StrideV()),
                             to->Data(), LibyuvInt(to->Stride()), r.settings.sourceYuvConstants, r.from.width,
                             r.from.height);
}

void I410ToRgb32(const Region& r) {
    const auto from = MakeI44410bitAccess(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    libyuv::I410ToARGBMatrix(Samples16(from->DataY()), SampleStride16(from->StrideY()), Samples16(from->DataU()),
                             SampleStride16(from->StrideU()), Samples16(from->DataV()), SampleStride16(from->StrideV()),
                             to->Data(), LibyuvInt(to->Stride()), r.settings.sourceYuvConstants, r.from.width,
                             r.from.height);
}

void I444ToRgb32(const Region& r) {
    const auto from = MakeI444Access(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    libyuv::I444ToARGBMatrix(from->DataY(), LibyuvInt(from->StrideY()), from->DataU(), LibyuvInt(from->StrideU()),
                             from->DataV(), LibyuvInt(from->StrideV()), to->Data(), LibyuvInt(to->Stride()),
                             r.settings.sourceYuvConstants, r.from.width, r.from.height);
}

// Copies row by row because the two sides may have different strides. The planes must already
// start at the region's first pixel, since no x or y is added here, and memcpy requires that the
// two areas do not overlap. For a 6 by 4 region of I420 this copies 4 luma rows of 6 bytes, then 2
// rows of 3 bytes for each chroma plane.
void CopyRows(const Planes& from, const Planes& to, const FormatLayout& layout, const Rect& region) {
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        const PlaneLayout& shape = layout.planes[plane];
        const auto bytes = static_cast<size_t>(shape.RowBytes(region.width));
        for (int64_t row = 0; row < shape.Rows(region.height); ++row) {
            std::memcpy(to.data[plane] + row * to.stride[plane], from.data[plane] + row * from.stride[plane], bytes);
        }
    }
}

void I420Copy(const Region& r) {
    const auto from = MakeI420Access(r.source, r.from);
    const auto to = MakeI420Access(r.destination, r.to);
    if (!from || !to) return;
    CopyRows(PlanesOf(*from), PlanesOf(*to), *LayoutOf(PixelFormat::kI420), r.from);
}

void Rgb32Copy(const Region& r) {
    const auto from = MakeARGB8Access(r.source, r.from);
    const auto to = MakeARGB8Access(r.destination, r.to);
    if (!from || !to) return;
    // The RGBA layout describes BGRA as well, so one function serves all four pairings of the two
    // codes, and no bytes are swapped.
    CopyRows(PlanesOf(*from), PlanesOf(*to), *LayoutOf(PixelFormat::k32BitRGBA), r.from);
}

void I420ToNV12(const Region& r) {
    const auto from = MakeI420Access(r.source, r.from);
    const auto to = MakeNV12Access(r.destination, r.to);
    if (!from || !to) return;
    libyuv::I420ToNV12(from->DataY(), LibyuvInt(from->StrideY()), from->DataU(), LibyuvInt(from->StrideU()),
                       from->DataV(), LibyuvInt(from->StrideV()), to->DataY(), LibyuvInt(to->StrideY()), to->DataUV(),
                       LibyuvInt(to->StrideUV()), r.from.width, r.from.height);
}

// The AB30 rows run one fixed kernel each and name it on the trace level.
template <typename View>
void AB30ToPlanar(const Region& r, std::optional<View> to, RgbToYuvKernel kernel, const char* traceText) {
    // The destination view is made by the caller, so that its type selects View; the source view
    // is made here. Both are checked before the trace line, so a logged kernel name means that the
    // kernel really ran.
    const auto from = MakeAB30Access(r.source, r.from);
    if (!from || !to) return;
    VOPA_LOG_TRACE(PixelConversionLog(), traceText);
    kernel(from->Data(), from->Stride(), to->DataY(), to->StrideY(), to->DataU(), to->StrideU(), to->DataV(),
           to->StrideV(), r.settings.destinationCoefficients, r.from.width, r.from.height);
}

void AB30To44410bit(const Region& r) {
    // Thin wrappers like this one give the template a plain signature that fits the function
    // pointer in Conversion.
    AB30ToPlanar(r, MakeI44410bitAccess(r.destination, r.to), ConvertAB30To44410bit, "AB30To44410bit Float");
}

void AB30To44412bit(const Region& r) {
    AB30ToPlanar(r, MakeI44412bitAccess(r.destination, r.to), ConvertAB30To44412bit, "AB30To44412bit C");
}

void AB30To42010bit(const Region& r) {
    AB30ToPlanar(r, MakeI42010bitAccess(r.destination, r.to), ConvertAB30To42010bit, "AB30To42010bit Float");
}

// One supported pair of formats with everything ConvertPixels needs to run it.
struct Conversion {
    PixelFormat from;
    PixelFormat to;
    RegionRule rule;
    // When true and the destination has no colour space, ConvertPixels returns without writing,
    // instead of converting with the default colours.
    bool needsDestinationColorSpace;
    void (*convert)(const Region&);
};

constexpr PixelFormat kRGBA = PixelFormat::k32BitRGBA;
constexpr PixelFormat kBGRA = PixelFormat::k32BitBGRA;
constexpr PixelFormat kI420 = PixelFormat::kI420;
constexpr PixelFormat kNV12 = PixelFormat::kNV12;
constexpr PixelFormat kI444 = PixelFormat::kI444;
constexpr PixelFormat kI44410 = PixelFormat::kI44410bit;
constexpr PixelFormat kI42010 = PixelFormat::kI42010bit;
constexpr PixelFormat kI44412 = PixelFormat::kI44412bit;
constexpr PixelFormat kAB30 = PixelFormat::kAB30;

// Codes 10 and 11 share one byte layout and stand in for each other here.
constexpr Conversion kConversions[] = {
    {kNV12, kI420, RegionRule::kEven, false, NV12ToI420},
    {kRGBA, kI420, RegionRule::kWidened, false, Rgb32ToI420},
    {kBGRA, kI420, RegionRule::kWidened, false, Rgb32ToI420},
    {kRGBA, kI444, RegionRule::kWidened, true, Rgb32ToI444},
    {kBGRA, kI444, RegionRule::kWidened, true, Rgb32ToI444},
    {kNV12, kRGBA, RegionRule::kWidened, false, NV12ToRgb32},
    {kNV12, kBGRA, RegionRule::kWidened, false, NV12ToRgb32},
    {kI420, kRGBA, RegionRule::kWidened, false, I420ToRgb32},
    {kI420, kBGRA, RegionRule::kWidened, false, I420ToRgb32},
    {kI42010, kRGBA, RegionRule::kWidened, false, I010ToRgb32},
    {kI42010, kBGRA, RegionRule::kWidened, false, I010ToRgb32},
    {kI44410, kRGBA, RegionRule::kWidened, false, I410ToRgb32},
    {kI44410, kBGRA, RegionRule::kWidened, false, I410ToRgb32},
    {kI444, kRGBA, RegionRule::kWidened, false, I444ToRgb32},
    {kI444, kBGRA, RegionRule::kWidened, false, I444ToRgb32},
    {kI420, kI420, RegionRule::kEven, false, I420Copy},
    {kI420, kNV12, RegionRule::kEven, false, I420ToNV12},
    {kRGBA, kRGBA, RegionRule::kUnchanged, false, Rgb32Copy},
    {kBGRA, kBGRA, RegionRule::kUnchanged, false, Rgb32Copy},
    {kRGBA, kBGRA, RegionRule::kUnchanged, false, Rgb32Copy},
    {kBGRA, kRGBA, RegionRule::kUnchanged, false, Rgb32Copy},
    {kAB30, kRGBA, RegionRule::kUnchanged, false, AB30ToRgb32},
    {kAB30, kBGRA, RegionRule::kUnchanged, false, AB30ToRgb32},
    {kAB30, kI44410, RegionRule::kWidened, true, AB30To44410bit},
    {kAB30, kI44412, RegionRule::kWidened, true, AB30To44412bit},
    {kAB30, kI42010, RegionRule::kWidenedThenEven, true, AB30To42010bit},
};

// Returns a pointer into the constant table, or null if the pair has no row. Pairs are directional
// and equal formats get no special treatment: I420 to I420 works because it is listed, while NV12
// to NV12 is not found.
const Conversion* FindConversion(PixelFormat from, PixelFormat to) {
    for (const Conversion& conversion : kConversions) {
        if (conversion.from == from && conversion.to == to) return &conversion;
    }
    return nullptr;
}

// blockWidth matters only to the two widened rules. bounds is the source's rectangle, so the
// adjustment knows nothing of the destination's size.
Rect RegionFor(RegionRule rule, const Rect& rect, const Rect& bounds, int32_t blockWidth) {
    switch (rule) {
        case RegionRule::kUnchanged: return rect;
        case RegionRule::kEven: return AlignRectToEven(rect, bounds);
        case RegionRule::kWidened: return WidenRectToMultiple(rect, blockWidth, bounds);
        case RegionRule::kWidenedThenEven:
            return AlignRectToEven(WidenRectToMultiple(rect, blockWidth, bounds), bounds);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return rect;
}

Settings SettingsFor(const BitmapBuffer& destination, const BitmapBuffer& source) {
    const ColorSpaceInfo sourceColors = ColorSpaceOrDefault(source.colorspace);
    const ColorSpaceInfo destinationColors = ColorSpaceOrDefault(destination.colorspace);
    // The order must match the members of Settings. A source without colours is read as BT.601
    // with range 0. The full-range flag needs an explicit colour space with range 2, so a
    // destination without one gets limited-range I420.
    return {YuvConstantsForMatrix(sourceColors.Matrix, sourceColors.Range),
            destination.colorspace && destination.colorspace->Range == color_range::kFull,
            SelectRgbToYuvCoefficients(destinationColors)};
}

}  // namespace

// Answers for the pair of formats alone. ConvertPixels may still write nothing for a listed pair,
// for instance RGBA to I444 when the destination has no colour space.
bool CanConvertPixels(PixelFormat from, PixelFormat to) { return FindConversion(from, to) != nullptr; }

// The rectangles are in source coordinates, and offset leads from there to the destination. Under
// the widened rules more pixels than requested may be written, so callers should not count on the
// surroundings of a rectangle staying untouched.
void ConvertPixels(BitmapBuffer& destination, const BitmapBuffer& source, std::span<const Rect> rects, Point offset) {
    if (!source.storage() || !destination.storage()) return;
    // The width follows the CPU, so the same call can cover a different region on a machine with
    // AVX2 than on one without.
    const int32_t blockWidth = CPUInfo::HasFeature(CPUInfo::kAVX2) ? 32 : 16;
    const PixelFormat from = source.storage()->GetPixelFormat();
    const PixelFormat to = destination.storage()->GetPixelFormat();
    const Conversion* conversion = FindConversion(from, to);
    if (!conversion) {
        VOPA_LOG_WARN(PixelConversionLog(), "No conversion from pixel format {} to {}", static_cast<int32_t>(from),
                      static_cast<int32_t>(to));
        return;
    }
    // Unlike an unknown pair, this case returns without a warning.
    if (conversion->needsDestinationColorSpace && !destination.colorspace) return;
    // Computed once for the whole call; it has to stay alive through the loop because each Region
    // refers to it.
    const Settings settings = SettingsFor(destination, source);
    for (const Rect& rect : rects) {
        // The adjusted region, not the caller's rectangle, is what gets moved below, so both sides
        // stay the same size.
        const Rect region = RegionFor(conversion->rule, rect, source.rect, blockWidth);
        // An offset that moves the region past the coordinate range puts it
        // outside every storage.
        const int64_t movedX = int64_t{region.x} + offset.x;
        const int64_t movedY = int64_t{region.y} + offset.y;
        // The sums are 64-bit because a 32-bit one could overflow, which is undefined for signed
        // integers. With region.x at 2147483647 and an offset of 1, movedX is 2147483648: this
        // rectangle is skipped and the loop goes on to the next.
        if (movedX > INT32_MAX || movedY > INT32_MAX || movedX < INT32_MIN || movedY < INT32_MIN) continue;
        const Rect moved{static_cast<int32_t>(movedX), static_cast<int32_t>(movedY), region.width, region.height};
        // The braces fill a temporary Region in member order: source before destination, from
        // before to. Both members of either pair have the same type, so swapping them would still
        // compile.
        conversion->convert({*source.storage(), *destination.storage(), region, moved, settings});
    }
}

}  // namespace vopa
