/*
** The cipher behind the page codec, in the shape of the platform's
** cryptographic service: a provider acquired once per process, a key
** derived from key bytes (the first 16 bytes of their SHA-1 value as an
** RC4 key), key duplication and destruction, and a page transform that
** restarts the keystream on every call. Key handles are opaque integers;
** 0 is no key. Callable from C (the engine's codec glue).
*/
#ifndef TALVEXA_CODEC_CIPHER_H
#define TALVEXA_CODEC_CIPHER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A cipher key handle; 0 means no key. */
typedef uintptr_t CodecKey;

/* What codecDeriveKey answers when no cryptographic provider is available. */
#define CODEC_NO_PROVIDER ((CodecKey)-1)

/* Makes the process-wide provider available: 1 when it is (already, or
** acquired now), 0 when it cannot be acquired (the next call tries again).
** Runs under the engine's static master mutex. */
int codecAcquireProvider(void);

/* The key for nKey key bytes at pKey. A count of -1 means a zero-terminated
** text (the bytes before its terminator). Answers 0 for a null pointer or a
** count of 0 (no key), CODEC_NO_PROVIDER when no provider is available, and
** 0 when the key cannot be made (memory, a count below -1). Runs under the
** engine's static master mutex. */
CodecKey codecDeriveKey(const void *pKey, int nKey);

/* Writes a new handle to the same key into *pCopy: 1 on success, 0 on
** failure (no key, memory). */
int codecDuplicateKey(CodecKey key, CodecKey *pCopy);

/* Destroys a key handle and wipes its key material; 0 does nothing. */
void codecDestroyKey(CodecKey key);

/* Enciphers nData bytes at pData in place, from the start of the keystream.
** nBuffer is the size of the buffer at pData and must hold nData bytes.
** 1 on success; 0 (the buffer untouched) for no key, a buffer too small or
** no memory for the keystream. */
int codecEncrypt(CodecKey key, unsigned char *pData, int nData, int nBuffer);

/* Deciphers nData bytes at pData in place, from the start of the keystream.
** 1 on success; 0 (the buffer untouched) for no key or no memory. */
int codecDecrypt(CodecKey key, unsigned char *pData, int nData);

/* The size probe: replaces *pnData by the number of bytes that enciphering
** *pnData bytes in one call needs, within a buffer of nBuffer bytes. 1 on
** success; 0 (*pnData untouched) when the key cannot answer (no key). */
int codecEncryptedSize(CodecKey key, int *pnData, int nBuffer);

/* Test hooks, not part of the library's interface. */
/* bFail 1: provider acquisition fails and an acquired provider is
** forgotten; 0: acquisition works again. */
void codecTestFailProvider(int bFail);
/* bWide 1: the size probe answers twice the data length (as one platform
** provider does), so the codec takes its scratch-copy path; 0: normal. */
void codecTestWideCipherSize(int bWide);

#ifdef __cplusplus
}
#endif

#endif /* TALVEXA_CODEC_CIPHER_H */
