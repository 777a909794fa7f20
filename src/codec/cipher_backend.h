// What the cipher's C interface (cipher.cpp) asks of the platform: a
// provider, the key of the key bytes, duplicate and destroy, and the page
// transform with its size probe. Two implementations: the Windows CryptoAPI
// (cipher_cryptoapi.cpp, built on Windows only) and our own SHA-1 and RC4
// (cipher_own.cpp, built everywhere else). The interface has checked the
// arguments already: keys are never 0 or CODEC_NO_PROVIDER, pointers are
// never null, counts never negative.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher.h"

namespace talvexa::codec::backend {

// A provider handle; 0 is none.
using Provider = uintptr_t;

// Acquires the process-wide provider into *provider; false when it cannot.
bool acquireProvider(Provider* provider);

// The RC4 key of the first 16 bytes of SHA-1 over `size` key bytes; 0 when
// a step fails.
CodecKey deriveKey(Provider provider, const void* bytes, size_t size);

// A second, independent handle to the same key; false when none can be made.
bool duplicateKey(CodecKey key, CodecKey* copy);

// Destroys the key; its key material is wiped.
void destroyKey(CodecKey key);

// Enciphers or deciphers `size` bytes in place, from the start of the
// keystream; encrypt's buffer holds `bufferSize` >= `size` bytes.
bool encrypt(CodecKey key, unsigned char* data, int size, int bufferSize);
bool decrypt(CodecKey key, unsigned char* data, int size);

// Replaces *size by the bytes that enciphering *size bytes in one call
// needs within a buffer of `bufferSize` bytes; false (and *size untouched)
// when the key cannot answer.
bool encryptedSize(CodecKey key, int* size, int bufferSize);

}  // namespace talvexa::codec::backend
