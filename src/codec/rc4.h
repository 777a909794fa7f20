// RC4: the stream cipher of the page format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvexa::codec {

class Rc4 {
 public:
  // The key schedule over 1 to 256 key bytes.
  Rc4(const uint8_t* key, size_t keySize) noexcept;
  Rc4(const Rc4&) noexcept = default;
  Rc4& operator=(const Rc4&) = delete;
  ~Rc4();  // wipes the state

  // Writes the next `size` bytes of the keystream.
  void keystream(uint8_t* out, size_t size) noexcept;

 private:
  uint8_t m_s[256];
  uint8_t m_i = 0;
  uint8_t m_j = 0;
};

}  // namespace talvexa::codec
