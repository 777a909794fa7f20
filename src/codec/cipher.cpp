// The cipher of the page codec: our own SHA-1 and RC4 behind the C
// interface of cipher.h. A key keeps the RC4 state after its key schedule
// and, once a page has been transformed, the keystream for the largest page
// seen, so that a page transform is one XOR; the bytes are the same as
// restarting RC4 for every page.
#include "cipher.h"

#include <atomic>
#include <cstring>
#include <new>

#include "rc4.h"
#include "sha1.h"
#include "sqlite3.h"
#include "wipe.h"

namespace {

using talvexa::codec::Rc4;
using talvexa::codec::Sha1;
using talvexa::codec::wipe;

// The RC4 key is the first 16 bytes (128 bits) of the SHA-1 value.
constexpr size_t kRc4KeySize = 16;

struct CipherKey {
  explicit CipherKey(const uint8_t* rc4Key) : schedule(rc4Key, kRc4KeySize) {}
  CipherKey(const CipherKey& other) : schedule(other.schedule) {}
  CipherKey& operator=(const CipherKey&) = delete;
  ~CipherKey() { dropKeystream(); }

  // Makes the first `size` bytes of the keystream available.
  bool ensureKeystream(size_t size) {
    if (keystreamSize >= size) return true;
    uint8_t* longer = new (std::nothrow) uint8_t[size];
    if (longer == nullptr) return false;
    Rc4 fromStart(schedule);
    fromStart.keystream(longer, size);
    dropKeystream();
    keystream = longer;
    keystreamSize = size;
    return true;
  }

  void dropKeystream() {
    if (keystream == nullptr) return;
    wipe(keystream, keystreamSize);
    delete[] keystream;
    keystream = nullptr;
    keystreamSize = 0;
  }

  // XORs `size` bytes with the keystream from its start.
  bool transform(unsigned char* data, size_t size) {
    if (!ensureKeystream(size)) return false;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word, stream;
      std::memcpy(&word, data + i, 8);
      std::memcpy(&stream, keystream + i, 8);
      word ^= stream;
      std::memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i) data[i] = static_cast<unsigned char>(data[i] ^ keystream[i]);
    return true;
  }

  Rc4 schedule;                  // the RC4 state right after the key schedule
  uint8_t* keystream = nullptr;  // the keystream's first keystreamSize bytes
  size_t keystreamSize = 0;
};

CipherKey* keyObject(CodecKey key) {
  return key == 0 || key == CODEC_NO_PROVIDER ? nullptr : reinterpret_cast<CipherKey*>(key);
}

CodecKey keyHandle(CipherKey* key) { return reinterpret_cast<CodecKey>(key); }

// The process-wide provider: zero until acquired, then kept for the life of
// the process. Our own cipher needs no service; the handle only records
// that acquisition succeeded.
uintptr_t codecProvider = 0;
constexpr uintptr_t kOwnProvider = 1;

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

}  // namespace

extern "C" {

int codecAcquireProvider(void) {
  MasterLock lock;
  if (codecProvider == 0) {
    if (g_providerFails.load()) return 0;
    codecProvider = kOwnProvider;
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
  uint8_t digest[Sha1::kDigestSize];
  {
    Sha1 hash;
    hash.update(pKey, size);
    hash.finish(digest);
  }
  CipherKey* key = new (std::nothrow) CipherKey(digest);
  wipe(digest, sizeof digest);
  return keyHandle(key);
}

int codecDuplicateKey(CodecKey key, CodecKey* pCopy) {
  CipherKey* original = keyObject(key);
  if (original == nullptr || pCopy == nullptr) return 0;
  CipherKey* copy = new (std::nothrow) CipherKey(*original);
  if (copy == nullptr) return 0;
  *pCopy = keyHandle(copy);
  return 1;
}

void codecDestroyKey(CodecKey key) { delete keyObject(key); }

int codecEncrypt(CodecKey key, unsigned char* pData, int nData, int nBuffer) {
  CipherKey* object = keyObject(key);
  if (object == nullptr || pData == nullptr || nData < 0 || nBuffer < nData) return 0;
  return object->transform(pData, static_cast<size_t>(nData)) ? 1 : 0;
}

int codecDecrypt(CodecKey key, unsigned char* pData, int nData) {
  CipherKey* object = keyObject(key);
  if (object == nullptr || pData == nullptr || nData < 0) return 0;
  return object->transform(pData, static_cast<size_t>(nData)) ? 1 : 0;
}

int codecEncryptedSize(CodecKey key, int* pnData, int nBuffer) {
  if (keyObject(key) == nullptr || pnData == nullptr) return 0;
  // A stream cipher adds nothing; the wide answer stands in for a provider
  // that asks for the whole buffer.
  if (g_wideCipherSize.load() && nBuffer >= 2 * *pnData) *pnData *= 2;
  return 1;
}

void codecTestFailProvider(int bFail) {
  MasterLock lock;
  g_providerFails.store(bFail != 0);
  if (bFail != 0) codecProvider = 0;
}

void codecTestWideCipherSize(int bWide) { g_wideCipherSize.store(bWide != 0); }

}  // extern "C"
