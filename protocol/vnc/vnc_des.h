#pragma once

#include <cstdint>

namespace vopa {

// The DES block cipher (FIPS 46-3) for VNC authentication's challenge.
struct VncDesKeySchedule {
    uint64_t subkeys[16] = {};  // 48 bits each
};

// The encryption key schedule of an 8-byte key, each key byte read with its
// bit order reversed as VNC authentication does.
VncDesKeySchedule vnc_des_key_setup(const uint8_t key[8]);
// Encrypts one block given as two big-endian 32-bit words, in place.
void vnc_des_encrypt(const VncDesKeySchedule& schedule, uint32_t block[2]);

}  // namespace vopa
