// The cipher's C interface (cipher.h): the checks of its arguments, the
// process-wide provider and key derivation under the engine's static master
// mutex, and the test hooks. The platform's own calls are behind
// cipher_backend.h.
#include "cipher.h"

#include <atomic>
#include <cstring>

#include "cipher_backend.h"
#include "sqlite3.h"

namespace {

namespace backend = talvexa::codec::backend;

// The process-wide provider: zero until acquired, then kept for the life of
// the process.
backend::Provider codecProvider = 0;

std::atomic<bool> g_providerFails{false};
std::atomic<bool> g_wideCipherSize{false};

// The engine's static master mutex, or none when its mutexes cannot start.
class MasterLock {
 public:
  MasterLock() : m_mutex(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MASTER)) { sqlite3_mutex_enter(m_mutex); }
  ~MasterLock() { sqlite3_mutex_leave(m_mutex); }
  MasterLock(const MasterLock&) = delete;
  MasterLock& operator=(const MasterLock&) = delete;

 private:
  sqlite3_mutex* m_mutex;
};

bool isKey(CodecKey key) { return key != 0 && key != CODEC_NO_PROVIDER; }

}  // namespace

extern "C" {

int codecAcquireProvider(void) {
  MasterLock lock;
  if (codecProvider == 0) {
    if (g_providerFails.load()) return 0;
    backend::Provider provider = 0;
    if (!backend::acquireProvider(&provider)) return 0;
    codecProvider = provider;
  }
  return 1;
}

CodecKey codecDeriveKey(const void* pKey, int nKey) {
  if (pKey == nullptr || nKey == 0) return 0;
  size_t size;
  if (nKey == -1) {
    size = std::strlen(static_cast<const char*>(pKey));
  } else if (nKey < 0) {
    return 0;
  } else {
    size = static_cast<size_t>(nKey);
  }
  if (codecAcquireProvider() == 0) return CODEC_NO_PROVIDER;
  MasterLock lock;
  return backend::deriveKey(codecProvider, pKey, size);
}

int codecDuplicateKey(CodecKey key, CodecKey* pCopy) {
  if (!isKey(key) || pCopy == nullptr) return 0;
  CodecKey copy = 0;
  if (!backend::duplicateKey(key, &copy)) return 0;
  *pCopy = copy;
  return 1;
}

void codecDestroyKey(CodecKey key) {
  if (isKey(key)) backend::destroyKey(key);
}

int codecEncrypt(CodecKey key, unsigned char* pData, int nData, int nBuffer) {
  if (!isKey(key) || pData == nullptr || nData < 0 || nBuffer < nData) return 0;
  return backend::encrypt(key, pData, nData, nBuffer) ? 1 : 0;
}

int codecDecrypt(CodecKey key, unsigned char* pData, int nData) {
  if (!isKey(key) || pData == nullptr || nData < 0) return 0;
  return backend::decrypt(key, pData, nData) ? 1 : 0;
}

int codecEncryptedSize(CodecKey key, int* pnData, int nBuffer) {
  if (!isKey(key) || pnData == nullptr || *pnData < 0) return 0;
  const int nData = *pnData;
  int answer = nData;
  if (!backend::encryptedSize(key, &answer, nBuffer)) return 0;
  // The wide answer stands in for a provider that asks for the whole
  // buffer of twice the data length.
  if (g_wideCipherSize.load() && nBuffer / 2 >= nData) answer = 2 * nData;
  *pnData = answer;
  return 1;
}

void codecTestFailProvider(int bFail) {
  MasterLock lock;
  g_providerFails.store(bFail != 0);
  // The provider is forgotten, never released: keys made from it may still
  // be in use. A test process may thus hold more than one provider.
  if (bFail != 0) codecProvider = 0;
}

void codecTestWideCipherSize(int bWide) { g_wideCipherSize.store(bWide != 0); }

}  // extern "C"
