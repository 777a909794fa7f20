// The cipher on Windows: the platform's CryptoAPI behind cipher_backend.h.
// The provider is the RSA full provider "Microsoft Enhanced Cryptographic
// Provider v1.0" in a verify-only context (no key container); a key is the
// provider's RC4 key derived from the SHA-1 hash of the key bytes with
// flags 0, which it makes 128 bits long without salt from the first 16
// bytes of the hash value. Every transform is one call with the final flag,
// so the keystream restarts for the next page. The key material stays
// inside the provider: this code holds handles only.
#include <windows.h>
#include <wincrypt.h>

#include <climits>

#include "cipher_backend.h"

namespace talvexa::codec::backend {

namespace {

HCRYPTKEY keyOf(CodecKey key) { return static_cast<HCRYPTKEY>(key); }

}  // namespace

bool acquireProvider(Provider* provider) {
  HCRYPTPROV handle = 0;
  if (!CryptAcquireContextW(&handle, nullptr, L"Microsoft Enhanced Cryptographic Provider v1.0", PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT)) {
    return false;
  }
  *provider = static_cast<Provider>(handle);
  return true;
}

CodecKey deriveKey(Provider provider, const void* bytes, size_t size) {
  if (size > MAXDWORD) return 0;
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(static_cast<HCRYPTPROV>(provider), CALG_SHA1, 0, 0, &hash)) return 0;
  HCRYPTKEY key = 0;
  if (CryptHashData(hash, static_cast<const BYTE*>(bytes), static_cast<DWORD>(size), 0)) {
    if (!CryptDeriveKey(static_cast<HCRYPTPROV>(provider), CALG_RC4, hash, 0, &key)) key = 0;
  }
  CryptDestroyHash(hash);
  return static_cast<CodecKey>(key);
}

bool duplicateKey(CodecKey key, CodecKey* copy) {
  HCRYPTKEY duplicate = 0;
  if (!CryptDuplicateKey(keyOf(key), nullptr, 0, &duplicate)) return false;
  *copy = static_cast<CodecKey>(duplicate);
  return true;
}

void destroyKey(CodecKey key) { CryptDestroyKey(keyOf(key)); }

bool encrypt(CodecKey key, unsigned char* data, int size, int bufferSize) {
  DWORD length = static_cast<DWORD>(size);
  return CryptEncrypt(keyOf(key), 0, TRUE, 0, data, &length, static_cast<DWORD>(bufferSize)) != FALSE;
}

bool decrypt(CodecKey key, unsigned char* data, int size) {
  DWORD length = static_cast<DWORD>(size);
  return CryptDecrypt(keyOf(key), 0, TRUE, 0, data, &length) != FALSE;
}

// Asked with no data; some providers answer the data length, others the
// whole buffer.
bool encryptedSize(CodecKey key, int* size, int bufferSize) {
  DWORD length = static_cast<DWORD>(*size);
  if (!CryptEncrypt(keyOf(key), 0, TRUE, 0, nullptr, &length, static_cast<DWORD>(bufferSize < 0 ? 0 : bufferSize))) {
    return false;
  }
  if (length > static_cast<DWORD>(INT_MAX)) return false;
  *size = static_cast<int>(length);
  return true;
}

}  // namespace talvexa::codec::backend
