/*
 * Passes plane pointers and strides around in two interchangeable forms: the plain struct Planes,
 * and typed accessors whose class tells which pixel format the bytes have. An accessor copies a
 * Planes when constructed and serves it through its abstract interface; the PlanesOf overloads
 * read any of the interfaces back into a Planes. Nothing here allocates, frees or checks pixel
 * memory, so whoever holds a Planes or an accessor must keep that memory alive.
 */
#pragma once

#include <array>
#include <cstdint>

#include "media/pixel_format.h"

namespace vopa {

// Start of each plane (pixel 0 of row 0) and the distance in bytes between
// the starts of two rows. Unused planes are null.
struct Planes {
    // Byte addresses whatever the sample size. NV12 uses entries 0 and 1, packed formats entry 0
    // alone.
    std::array<uint8_t*, 3> data{};
    // Bytes, not samples: a row of 16-bit samples with stride 128 has room for 64 of them.
    std::array<int64_t, 3> stride{};
    // Compares addresses and strides, not the pixels behind them.
    friend bool operator==(const Planes&, const Planes&) = default;
};

// Plane accessors handed out by a storage, one interface per plane layout.
// They are not owned through the interface, so it has no virtual destructor.
template <PixelFormat Format>
class PlanarYuvBuffer {
public:
    // A byte pointer even for 10- and 12-bit formats, where sample n of a row starts at byte 2 *
    // n.
    virtual uint8_t* DataY() const = 0;
    virtual uint8_t* DataU() const = 0;
    virtual uint8_t* DataV() const = 0;
    virtual int64_t StrideY() const = 0;
    virtual int64_t StrideU() const = 0;
    virtual int64_t StrideV() const = 0;

protected:
    // Protected, so deleting an accessor through this interface does not compile.
    ~PlanarYuvBuffer() = default;
};

class NV12Buffer {
public:
    virtual uint8_t* DataY() const = 0;
    // Pairs of U then V: with 2x2 subsampling, pixel (5, 2) has its U at byte 4 of row 1 and its V
    // at byte 5.
    virtual uint8_t* DataUV() const = 0;
    virtual int64_t StrideY() const = 0;
    virtual int64_t StrideUV() const = 0;

protected:
    ~NV12Buffer() = default;
};

// The parameter is not used by the members; it makes each format a separate type, so an AB30
// buffer cannot be passed where an ARGB8 one is expected.
template <PixelFormat Format>
class PackedBuffer {
public:
    virtual uint8_t* Data() const = 0;
    virtual int64_t Stride() const = 0;

protected:
    ~PackedBuffer() = default;
};

using I420Buffer = PlanarYuvBuffer<PixelFormat::kI420>;
using I42010bitBuffer = PlanarYuvBuffer<PixelFormat::kI42010bit>;
using I42012bitBuffer = PlanarYuvBuffer<PixelFormat::kI42012bit>;
using I444Buffer = PlanarYuvBuffer<PixelFormat::kI444>;
using I44410bitBuffer = PlanarYuvBuffer<PixelFormat::kI44410bit>;
using I44412bitBuffer = PlanarYuvBuffer<PixelFormat::kI44412bit>;
using ARGB8Buffer = PackedBuffer<PixelFormat::k32BitRGBA>;  // codes 10 and 11
using AB30Buffer = PackedBuffer<PixelFormat::kAB30>;

// The concrete accessors: plain holders of the pointers and strides they
// return, owning no memory. Also the values of sub-rectangle views.
template <PixelFormat Format>
class PlanarYuvAccess final : public PlanarYuvBuffer<Format> {
public:
    // Lets a template that is given just the accessor type recover the format.
    static constexpr PixelFormat kFormat = Format;
    explicit PlanarYuvAccess(const Planes& planes) : planes_(planes) {}

    uint8_t* DataY() const override { return planes_.data[0]; }
    uint8_t* DataU() const override { return planes_.data[1]; }
    uint8_t* DataV() const override { return planes_.data[2]; }
    int64_t StrideY() const override { return planes_.stride[0]; }
    int64_t StrideU() const override { return planes_.stride[1]; }
    int64_t StrideV() const override { return planes_.stride[2]; }

private:
    // A copy, so the Planes passed in may be a temporary; the pixel memory may not.
    Planes planes_;
};

class NV12Access final : public NV12Buffer {
public:
    static constexpr PixelFormat kFormat = PixelFormat::kNV12;
    explicit NV12Access(const Planes& planes) : planes_(planes) {}

    uint8_t* DataY() const override { return planes_.data[0]; }
    uint8_t* DataUV() const override { return planes_.data[1]; }
    int64_t StrideY() const override { return planes_.stride[0]; }
    int64_t StrideUV() const override { return planes_.stride[1]; }

private:
    Planes planes_;
};

template <PixelFormat Format>
class PackedAccess final : public PackedBuffer<Format> {
public:
    static constexpr PixelFormat kFormat = Format;
    explicit PackedAccess(const Planes& planes) : planes_(planes) {}
    // Shortcut for the single plane; the other two entries become null with stride 0.
    PackedAccess(uint8_t* data, int64_t stride) : planes_{{data}, {stride}} {}

    uint8_t* Data() const override { return planes_.data[0]; }
    int64_t Stride() const override { return planes_.stride[0]; }

private:
    Planes planes_;
};

using I420Access = PlanarYuvAccess<PixelFormat::kI420>;
using I42010bitAccess = PlanarYuvAccess<PixelFormat::kI42010bit>;
using I444Access = PlanarYuvAccess<PixelFormat::kI444>;
using I44410bitAccess = PlanarYuvAccess<PixelFormat::kI44410bit>;
using I44412bitAccess = PlanarYuvAccess<PixelFormat::kI44412bit>;
using ARGB8Access = PackedAccess<PixelFormat::k32BitRGBA>;
using AB30Access = PackedAccess<PixelFormat::kAB30>;

// Undoes the accessor's constructor: all three planes come back as they went in. Format is deduced
// from the base class, so a concrete accessor can be passed directly.
template <PixelFormat Format>
Planes PlanesOf(const PlanarYuvBuffer<Format>& buffer) {
    return {{buffer.DataY(), buffer.DataU(), buffer.DataV()}, {buffer.StrideY(), buffer.StrideU(), buffer.StrideV()}};
}

inline Planes PlanesOf(const NV12Buffer& buffer) {
    // The third entry is left null with stride 0.
    return {{buffer.DataY(), buffer.DataUV()}, {buffer.StrideY(), buffer.StrideUV()}};
}

template <PixelFormat Format>
Planes PlanesOf(const PackedBuffer<Format>& buffer) {
    return {{buffer.Data()}, {buffer.Stride()}};
}

}  // namespace vopa
