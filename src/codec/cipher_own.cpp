// The cipher on platforms without the CryptoAPI: our own SHA-1 and RC4
// behind cipher_backend.h. A key keeps the RC4 state after its key schedule
// and, once a page has been transformed, the keystream for the largest page
// seen, so that a page transform is one XOR; the bytes are the same as
// restarting RC4 for every page.
#include <cstring>
#include <new>

#include "cipher_backend.h"
#include "rc4.h"
#include "sha1.h"
#include "wipe.h"

namespace {

using talvexa::codec::Rc4;
using talvexa::codec::Sha1;
using talvexa::codec::wipe;

// The RC4 key is the first 16 bytes (128 bits) of the SHA-1 value.
constexpr size_t kRc4KeySize = 16;

// XORs 16 bytes at `data` with 16 bytes at `stream`. Both are read before
// anything is written, so the compiler can make this one 16-byte vector
// step even if the two overlap; memcpy takes any alignment.
inline void xor16(unsigned char* data, const uint8_t* stream) {
  uint64_t word[2], key[2];
  std::memcpy(word, data, sizeof word);
  std::memcpy(key, stream, sizeof key);
  word[0] ^= key[0];
  word[1] ^= key[1];
  std::memcpy(data, word, sizeof word);
}

// data[i] ^= stream[i] for `size` bytes, 32 bytes a step. The keystream
// comes as a parameter, not read through the key object: the object's
// pointer would be reloaded after every store to the page (which might
// overlap it), and the loop would not be vectorised.
void xorBytes(unsigned char* data, const uint8_t* stream, size_t size) {
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    xor16(data + i, stream + i);
    xor16(data + i + 16, stream + i + 16);
  }
  if (i + 16 <= size) {
    xor16(data + i, stream + i);
    i += 16;
  }
  for (; i < size; ++i) data[i] = static_cast<unsigned char>(data[i] ^ stream[i]);
}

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
    xorBytes(data, keystream, size);
    return true;
  }

  Rc4 schedule;                  // the RC4 state right after the key schedule
  uint8_t* keystream = nullptr;  // the keystream's first keystreamSize bytes
  size_t keystreamSize = 0;
};

CipherKey* keyObject(CodecKey key) { return reinterpret_cast<CipherKey*>(key); }

CodecKey keyHandle(CipherKey* key) { return reinterpret_cast<CodecKey>(key); }

}  // namespace

namespace talvexa::codec::backend {

// Our own cipher needs no service: the provider handle only records that
// acquisition succeeded.
bool acquireProvider(Provider* provider) {
  *provider = 1;
  return true;
}

CodecKey deriveKey(Provider, const void* bytes, size_t size) {
  uint8_t digest[Sha1::kDigestSize];
  {
    Sha1 hash;
    hash.update(bytes, size);
    hash.finish(digest);
  }
  CipherKey* key = new (std::nothrow) CipherKey(digest);
  wipe(digest, sizeof digest);
  return keyHandle(key);
}

bool duplicateKey(CodecKey key, CodecKey* copy) {
  CipherKey* duplicate = new (std::nothrow) CipherKey(*keyObject(key));
  if (duplicate == nullptr) return false;
  *copy = keyHandle(duplicate);
  return true;
}

void destroyKey(CodecKey key) { delete keyObject(key); }

bool encrypt(CodecKey key, unsigned char* data, int size, int) {
  return keyObject(key)->transform(data, static_cast<size_t>(size));
}

bool decrypt(CodecKey key, unsigned char* data, int size) {
  return keyObject(key)->transform(data, static_cast<size_t>(size));
}

// A stream cipher adds nothing: the data length is the answer.
bool encryptedSize(CodecKey, int*, int) { return true; }

}  // namespace talvexa::codec::backend
