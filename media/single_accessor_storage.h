/*
 * Backs the typed getters of the storage interface with one variant: a getter asks Held for its
 * kind and gets a pointer into the variant or null. Size and format are fixed at construction and
 * are not compared with the accessor, so whoever creates the storage must pass ones that agree.
 */
#pragma once

#include <type_traits>
#include <variant>

#include "media/bitmap_storage.h"

namespace vopa {

// A storage with one accessor, chosen when it is made from the kinds
// `Accessors` lists; it answers none for every other kind.
template <typename... Accessors>
class SingleAccessorStorage : public BitmapStorageInterface {
public:
    using Accessor = std::variant<std::monostate, Accessors...>;

    SingleAccessorStorage(Size size, PixelFormat format, const Accessor& accessor)
        : size_(size), format_(format), accessor_(accessor) {}

    Size GetSize() const override { return size_; }
    PixelFormat GetPixelFormat() const override { return format_; }

    I420Buffer* GetI420() override { return Held<I420Access>(); }
    I42010bitBuffer* GetI42010bit() override { return Held<I42010bitAccess>(); }
    I444Buffer* GetI444() override { return Held<I444Access>(); }
    I44410bitBuffer* GetI44410bit() override { return Held<I44410bitAccess>(); }
    I44412bitBuffer* GetI44412bit() override { return Held<I44412bitAccess>(); }
    ARGB8Buffer* GetARGB8() override { return Held<ARGB8Access>(); }
    NV12Buffer* GetNV12() override { return Held<NV12Access>(); }
    AB30Buffer* GetAB30() override { return Held<AB30Access>(); }

private:
    template <typename Kind>
    Kind* Held() {
        // std::get_if does not compile for a type the variant lacks, so the fold over Accessors
        // decides at compile time. A listed kind still gives null while the variant holds another
        // one.
        if constexpr ((std::is_same_v<Kind, Accessors> || ...)) {
            return std::get_if<Kind>(&accessor_);
        } else {
            return nullptr;
        }
    }

    const Size size_;
    const PixelFormat format_;
    // Held returns pointers into this member, so they must not outlive the storage.
    Accessor accessor_;
};

}  // namespace vopa
