// Wiping key material: stores the compiler may not drop as dead.
#pragma once

#include <cstddef>

namespace talvexa::codec {

// Overwrites `size` bytes at `data` with zeros through a volatile pointer,
// so the stores stay even when the memory is freed right after.
inline void wipe(void* data, size_t size) noexcept {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size-- > 0) *p++ = 0;
}

}  // namespace talvexa::codec
