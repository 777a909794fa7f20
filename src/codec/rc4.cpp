#include "rc4.h"

#include "wipe.h"

namespace talvexa::codec {

Rc4::Rc4(const uint8_t* key, size_t keySize) noexcept {
  for (int i = 0; i < 256; ++i) m_s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + m_s[i] + key[i % keySize]);
    const uint8_t t = m_s[i];
    m_s[i] = m_s[j];
    m_s[j] = t;
  }
}

Rc4::~Rc4() {
  wipe(m_s, sizeof m_s);
  wipe(&m_i, 1);
  wipe(&m_j, 1);
}

void Rc4::keystream(uint8_t* out, size_t size) noexcept {
  uint8_t i = m_i, j = m_j;
  for (size_t n = 0; n < size; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + m_s[i]);
    const uint8_t t = m_s[i];
    m_s[i] = m_s[j];
    m_s[j] = t;
    out[n] = m_s[static_cast<uint8_t>(m_s[i] + m_s[j])];
  }
  m_i = i;
  m_j = j;
}

}  // namespace talvexa::codec
