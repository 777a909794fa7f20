// SHA-1 (FIPS 180-1, RFC 3174): the hash that turns key bytes into the
// cipher key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvexa::codec {

class Sha1 {
 public:
  static constexpr size_t kDigestSize = 20;

  Sha1() noexcept;
  ~Sha1();  // wipes the state and the pending block
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  // Feeds `size` bytes; may be called any number of times.
  void update(const void* data, size_t size) noexcept;
  // Writes the digest of everything fed so far. The object is spent.
  void finish(uint8_t digest[kDigestSize]) noexcept;

 private:
  void compress(const uint8_t block[64]) noexcept;

  uint32_t m_state[5];
  uint64_t m_length = 0;  // bytes fed so far
  uint8_t m_block[64];    // the block being filled
  size_t m_used = 0;      // bytes of m_block in use
};

}  // namespace talvexa::codec
