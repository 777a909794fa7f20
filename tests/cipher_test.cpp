// The cipher: SHA-1 and RC4 against their published vectors, the key
// derivation against the platform's own, the page transform, the provider
// and the wiping of key material.
#include <gtest/gtest.h>

#include <malloc.h>
#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cipher.h"
#include "codec_files.h"
#include "rc4.h"
#include "sha1.h"

// Every block freed while a test watches is scanned for key material that
// must have been wiped before the free.
namespace {

std::atomic<bool> g_watchFrees{false};
std::vector<uint8_t>* g_watchedPatterns[2] = {nullptr, nullptr};
std::atomic<int> g_patternsSeen{0};
uint8_t* volatile g_escapedBlock = nullptr;

// The bytes the C run-time's allocator gave for the block at p.
size_t blockSize(void* p) {
#ifdef _WIN32
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

void scanFreedBlock(void* p) {
  if (p == nullptr || !g_watchFrees.load()) return;
  const size_t size = blockSize(p);
  const uint8_t* bytes = static_cast<const uint8_t*>(p);
  for (const std::vector<uint8_t>* pattern : g_watchedPatterns) {
    if (pattern == nullptr || size < pattern->size()) continue;
    for (size_t i = 0; i + pattern->size() <= size; ++i) {
      if (std::memcmp(bytes + i, pattern->data(), pattern->size()) == 0) {
        ++g_patternsSeen;
        break;
      }
    }
  }
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept {
  scanFreedBlock(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

using talvexa::codec::Rc4;
using talvexa::codec::Sha1;
using talvexa::test::Bytes;

std::string hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

Bytes unhex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::string sha1Hex(const std::string& message, size_t piece) {
  Sha1 hash;
  for (size_t at = 0; at < message.size(); at += piece) hash.update(message.data() + at, std::min(piece, message.size() - at));
  uint8_t digest[Sha1::kDigestSize];
  hash.finish(digest);
  return hex(digest, sizeof digest);
}

TEST(Sha1, PublishedVectorsWhateverTheFeedingPieces) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"secret", "e5e9fa1ba31ecd1ae84f75caaa474f3a663f05f4"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Case& c : cases) {
    // Whole, byte by byte and in pieces that straddle the 64-byte blocks.
    for (size_t piece : {c.message.size() + 1, size_t{1}, size_t{63}, size_t{65}}) {
      EXPECT_EQ(sha1Hex(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Rc4, PublishedKeystreamAtOffsets) {
  struct Case {
    const char* key;
    const char* at0;
    const char* at16;
    const char* at4080;
  };
  const Case cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919",
       "068326a2118416d21f9d04b2cd1ca050"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97", "5248c4959014126a6e8a84f11d1a9e1c",
       "ff38265c1642c1abe8d3c2fe5e572bf8"},
  };
  for (const Case& c : cases) {
    const Bytes key = unhex(c.key);
    Rc4 cipher(key.data(), key.size());
    uint8_t stream[4096];
    // Drawn in uneven pieces: the state carries over between calls.
    cipher.keystream(stream, 7);
    cipher.keystream(stream + 7, sizeof stream - 7);
    EXPECT_EQ(hex(stream, 16), c.at0) << c.key;
    EXPECT_EQ(hex(stream + 16, 16), c.at16) << c.key;
    EXPECT_EQ(hex(stream + 4080, 16), c.at4080) << c.key;
  }
}

class CipherKeyTest : public ::testing::Test {
 protected:
  void TearDown() override {
    codecTestFailProvider(0);
    codecTestWideCipherSize(0);
  }
};

// The first 32 bytes that the platform's cipher gives for "secret" from a
// zero buffer.
const char kSecretStream[] = "6cef5015aeaa4ae2a8eaf8450d18308c3ff00baf89b96b75df41f3ba2c9bdcd4";

TEST_F(CipherKeyTest, DerivationMatchesThePlatformAndRestartsEveryCall) {
  const char text[] = "secret";
  struct Case {
    const void* bytes;
    int count;
  };
  // The six bytes given with their count, or as a zero-terminated text.
  for (const Case c : {Case{text, 6}, Case{text, -1}}) {
    const CodecKey key = codecDeriveKey(c.bytes, c.count);
    ASSERT_NE(key, CodecKey{0});
    ASSERT_NE(key, CODEC_NO_PROVIDER);
    for (int call = 0; call < 2; ++call) {
      uint8_t page[32] = {};
      ASSERT_EQ(codecEncrypt(key, page, 32, 32), 1);
      EXPECT_EQ(hex(page, 32), kSecretStream) << "count " << c.count << ", call " << call;
    }
    codecDestroyKey(key);
  }
}

TEST_F(CipherKeyTest, NoKeyBytesGiveNoKey) {
  const char text[] = "secret";
  EXPECT_EQ(codecDeriveKey(nullptr, 6), CodecKey{0});
  EXPECT_EQ(codecDeriveKey(text, 0), CodecKey{0});
  EXPECT_EQ(codecDeriveKey(text, -2), CodecKey{0});  // not a count of bytes
  uint8_t page[16] = {1, 2, 3};
  EXPECT_EQ(codecEncrypt(0, page, 16, 16), 0);
  EXPECT_EQ(codecDecrypt(0, page, 16), 0);
  EXPECT_EQ(page[0], 1);
  CodecKey copy = 7;
  EXPECT_EQ(codecDuplicateKey(0, &copy), 0);
  EXPECT_EQ(copy, CodecKey{7});
  codecDestroyKey(0);
}

TEST_F(CipherKeyTest, PagesOfAnySizeAndOrderUseTheKeystreamFromItsStart) {
  const Bytes keyBytes = talvexa::test::bytesOf(std::string("k\0ey", 4));  // bytes, not a text
  const Bytes expected = talvexa::test::pageKeystream(keyBytes, 65536);
  const CodecKey key = codecDeriveKey(keyBytes.data(), static_cast<int>(keyBytes.size()));
  ASSERT_NE(key, CodecKey{0});
  // Growing and shrinking page sizes, and odd lengths past the word loop.
  for (int size : {1024, 4096, 513, 65536, 512, 4099}) {
    std::vector<uint8_t> page(static_cast<size_t>(size), 0x5A);
    ASSERT_EQ(codecEncrypt(key, page.data(), size, size), 1);
    for (int i = 0; i < size; ++i) {
      ASSERT_EQ(page[i], static_cast<uint8_t>(0x5A ^ expected[i])) << "size " << size << " byte " << i;
    }
    ASSERT_EQ(codecDecrypt(key, page.data(), size), 1);
    EXPECT_EQ(page, std::vector<uint8_t>(static_cast<size_t>(size), 0x5A));
  }
  // A buffer too small leaves the page alone.
  uint8_t small[8] = {9};
  EXPECT_EQ(codecEncrypt(key, small, 8, 4), 0);
  EXPECT_EQ(small[0], 9);
  codecDestroyKey(key);
}

TEST_F(CipherKeyTest, PagesAtAnyAddressTransformOnlyTheirOwnBytes) {
  const Bytes keyBytes = talvexa::test::bytesOf("secret");
  const Bytes expected = talvexa::test::pageKeystream(keyBytes, 8192);
  const CodecKey key = codecDeriveKey(keyBytes.data(), static_cast<int>(keyBytes.size()));
  ASSERT_NE(key, CodecKey{0});
  // Lengths on both sides of the 16- and 32-byte steps and a page with each
  // remainder; offsets from an aligned address (the engine's page buffers
  // lie 8 bytes past one).
  constexpr size_t kGuard = 40;
  for (size_t size : {1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 4096, 4096 + 16 + 5, 4096 + 31}) {
    for (size_t offset : {0, 1, 7, 8, 15}) {
      std::vector<uint8_t> buffer(offset + size + kGuard);
      for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3);
      const std::vector<uint8_t> plain = buffer;
      uint8_t* page = buffer.data() + offset;
      ASSERT_EQ(codecEncrypt(key, page, static_cast<int>(size), static_cast<int>(size)), 1);
      for (size_t i = 0; i < buffer.size(); ++i) {
        const bool inPage = i >= offset && i < offset + size;
        const uint8_t want = inPage ? static_cast<uint8_t>(plain[i] ^ expected[i - offset]) : plain[i];
        ASSERT_EQ(buffer[i], want) << "size " << size << ", offset " << offset << ", byte " << i;
      }
      ASSERT_EQ(codecDecrypt(key, page, static_cast<int>(size)), 1);
      EXPECT_EQ(buffer, plain) << "size " << size << ", offset " << offset;
    }
  }
  codecDestroyKey(key);
}

TEST_F(CipherKeyTest, DuplicateOutlivesTheOriginal) {
  const CodecKey key = codecDeriveKey("secret", 6);
  uint8_t warm[64] = {};
  ASSERT_EQ(codecEncrypt(key, warm, 64, 64), 1);  // the original holds a keystream
  CodecKey copy = 0;
  ASSERT_EQ(codecDuplicateKey(key, &copy), 1);
  ASSERT_NE(copy, key);
  codecDestroyKey(key);
  uint8_t page[32] = {};
  ASSERT_EQ(codecEncrypt(copy, page, 32, 32), 1);
  EXPECT_EQ(hex(page, 32), kSecretStream);
  codecDestroyKey(copy);
}

TEST_F(CipherKeyTest, SizeProbe) {
  const CodecKey key = codecDeriveKey("secret", 6);
  int size = 4096;
  EXPECT_EQ(codecEncryptedSize(key, &size, 8192), 1);
#ifdef _WIN32
  // The platform's provider answers the data length, or (as Wine's does)
  // the whole buffer.
  EXPECT_TRUE(size == 4096 || size == 8192) << size;
  size = 4096;
#else
  EXPECT_EQ(size, 4096);
#endif
  codecTestWideCipherSize(1);
  EXPECT_EQ(codecEncryptedSize(key, &size, 8192), 1);
  EXPECT_EQ(size, 8192);
  size = 4096;
  EXPECT_EQ(codecEncryptedSize(0, &size, 8192), 0);  // no key cannot answer
  EXPECT_EQ(size, 4096);
  codecDestroyKey(key);
}

#ifdef _WIN32
TEST_F(CipherKeyTest, KeyIsThePlatformsRc4KeyOf128BitsWithoutSalt) {
  const CodecKey key = codecDeriveKey("secret", 6);
  ASSERT_NE(key, CodecKey{0});
  const HCRYPTKEY handle = static_cast<HCRYPTKEY>(key);
  ALG_ID algorithm = 0;
  DWORD size = sizeof algorithm;
  ASSERT_TRUE(CryptGetKeyParam(handle, KP_ALGID, reinterpret_cast<BYTE*>(&algorithm), &size, 0));
  EXPECT_EQ(algorithm, static_cast<ALG_ID>(CALG_RC4));
  DWORD bits = 0;
  size = sizeof bits;
  ASSERT_TRUE(CryptGetKeyParam(handle, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &size, 0));
  EXPECT_EQ(bits, 128u);
  BYTE salt[32];
  size = sizeof salt;
  ASSERT_TRUE(CryptGetKeyParam(handle, KP_SALT, salt, &size, 0));
  EXPECT_EQ(size, 0u);
  codecDestroyKey(key);
}
#endif

TEST_F(CipherKeyTest, ProviderThatCannotBeAcquired) {
  codecTestFailProvider(1);
  EXPECT_EQ(codecAcquireProvider(), 0);
  EXPECT_EQ(codecDeriveKey("secret", 6), CODEC_NO_PROVIDER);
  EXPECT_EQ(codecDeriveKey("secret", 0), CodecKey{0});  // no key needs no provider
  codecDestroyKey(CODEC_NO_PROVIDER);                  // not a key: nothing happens
  // The next acquisition tries again.
  codecTestFailProvider(0);
  EXPECT_EQ(codecAcquireProvider(), 1);
  const CodecKey key = codecDeriveKey("secret", 6);
  EXPECT_NE(key, CODEC_NO_PROVIDER);
  codecDestroyKey(key);
}

TEST_F(CipherKeyTest, DestroyedKeyLeavesNoKeyMaterialInFreedMemory) {
  // The RC4 state right after the key schedule of "secret", and the
  // keystream's first bytes, are what a key holds.
  const Bytes keyBytes = talvexa::test::bytesOf("secret");
  std::vector<uint8_t> stream = talvexa::test::pageKeystream(keyBytes, 32);
  uint8_t digest[Sha1::kDigestSize];
  {
    Sha1 hash;
    hash.update("secret", 6);
    hash.finish(digest);
  }
  std::vector<uint8_t> state(256);
  for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
  for (size_t i = 0, j = 0; i < 256; ++i) {
    j = (j + state[i] + digest[i % 16]) & 0xFF;
    std::swap(state[i], state[j]);
  }
  state.resize(32);
  g_watchedPatterns[0] = &stream;
  g_watchedPatterns[1] = &state;

  // The scan sees what is freed: a block holding the keystream is found.
  g_patternsSeen = 0;
  g_watchFrees = true;
  g_escapedBlock = new uint8_t[64];
  std::memcpy(g_escapedBlock, stream.data(), stream.size());
  delete[] g_escapedBlock;
  g_watchFrees = false;
  ASSERT_EQ(g_patternsSeen.load(), 1);

  g_patternsSeen = 0;
  g_watchFrees = true;
  const CodecKey key = codecDeriveKey("secret", 6);
  // Pages not of zeros: their cipher text is not the keystream itself.
  std::vector<uint8_t> page(1024, 0xA5);
  ASSERT_EQ(codecEncrypt(key, page.data(), 1024, 1024), 1);
  page.assign(8192, 0xA5);
  ASSERT_EQ(codecEncrypt(key, page.data(), 8192, 8192), 1);  // the keystream grows: the shorter one is freed
  CodecKey copy = 0;
  ASSERT_EQ(codecDuplicateKey(key, &copy), 1);
  codecDestroyKey(key);
  codecDestroyKey(copy);
  g_watchFrees = false;
  g_watchedPatterns[0] = g_watchedPatterns[1] = nullptr;
  EXPECT_EQ(g_patternsSeen.load(), 0);
}

}  // namespace
