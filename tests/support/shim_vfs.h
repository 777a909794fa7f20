// A VFS over the engine's default one that hands every call on to it and
// lets a test look at, or fail, the reads, writes, syncs and truncations of
// any file the engine opens (database, journals, write-ahead log, temporary
// files) and the deletion of files. While it lives it is the default VFS, so
// the library's connections use it. One shim is active at a time.
#pragma once

#include <gtest/gtest.h>

#include "sqlite3.h"

namespace talvexa::test {

class ShimVfs {
 public:
  explicit ShimVfs(const char* name) {
    EXPECT_EQ(s_active, nullptr);
    s_active = this;
    m_base = sqlite3_vfs_find(nullptr);
    m_vfs = *m_base;
    m_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + m_base->szOsFile;
    m_vfs.zName = name;
    m_vfs.pNext = nullptr;
    m_vfs.xOpen = &ShimVfs::open;
    m_vfs.xDelete = [](sqlite3_vfs*, const char* z, int sync) {
      return handOn(s_active->beforeDelete(z), [&] { return base()->xDelete(base(), z, sync); });
    };
    m_vfs.xAccess = [](sqlite3_vfs*, const char* z, int flags, int* out) { return base()->xAccess(base(), z, flags, out); };
    m_vfs.xFullPathname = [](sqlite3_vfs*, const char* z, int n, char* out) {
      return base()->xFullPathname(base(), z, n, out);
    };
    m_vfs.xRandomness = [](sqlite3_vfs*, int n, char* out) { return base()->xRandomness(base(), n, out); };
    m_vfs.xSleep = [](sqlite3_vfs*, int us) { return base()->xSleep(base(), us); };
    m_vfs.xCurrentTime = [](sqlite3_vfs*, double* out) { return base()->xCurrentTime(base(), out); };
    m_vfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) { return base()->xGetLastError(base(), n, out); };
    m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) { return base()->xCurrentTimeInt64(base(), out); };
    m_vfs.xDlOpen = nullptr;
    m_vfs.xDlError = nullptr;
    m_vfs.xDlSym = nullptr;
    m_vfs.xDlClose = nullptr;
    m_vfs.xSetSystemCall = nullptr;
    m_vfs.xGetSystemCall = nullptr;
    m_vfs.xNextSystemCall = nullptr;
    EXPECT_EQ(sqlite3_vfs_register(&m_vfs, 1), SQLITE_OK);
  }
  virtual ~ShimVfs() {
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_base, 1);
    s_active = nullptr;
  }
  ShimVfs(const ShimVfs&) = delete;
  ShimVfs& operator=(const ShimVfs&) = delete;

 protected:
  // Each hook runs before the call is handed on; an answer other than
  // SQLITE_OK is the call's answer and the call is not made (kDone: the call
  // succeeds without being made). `kind` is the file's kind
  // (SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_MAIN_JOURNAL, SQLITE_OPEN_WAL, ...).
  static constexpr int kDone = -1;
  virtual int beforeRead(int /*kind*/) { return SQLITE_OK; }
  virtual int beforeWrite(int /*kind*/, const void* /*data*/, int /*size*/) { return SQLITE_OK; }
  virtual int beforeSync(int /*kind*/) { return SQLITE_OK; }
  virtual int beforeTruncate(int /*kind*/) { return SQLITE_OK; }
  virtual int beforeDelete(const char* /*name*/) { return SQLITE_OK; }

 private:
  struct ShimFile {
    sqlite3_file base;  // first: the engine sees a sqlite3_file
    sqlite3_file* real;
    int kind;
  };

  static sqlite3_vfs* base() { return s_active->m_base; }
  // Hands a call on unless its hook answered otherwise.
  template <class Call>
  static int handOn(int hook, Call&& call) {
    if (hook == kDone) return SQLITE_OK;
    return hook != SQLITE_OK ? hook : call();
  }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }
  static int kind(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->kind; }

  static constexpr int kKinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_DB |
                                SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL |
                                SQLITE_OPEN_MASTER_JOURNAL | SQLITE_OPEN_WAL;

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    ShimFile* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->kind = flags & kKinds;
    const int rc = base()->xOpen(base(), name, shim->real, flags, outFlags);
    file->pMethods = shim->real->pMethods != nullptr ? methods(shim->real->pMethods->iVersion) : nullptr;
    return rc;
  }

  static const sqlite3_io_methods* methods(int version) {
    static sqlite3_io_methods m[4];
    sqlite3_io_methods& io = m[version];
    io.iVersion = version;
    io.xClose = [](sqlite3_file* f) {
      const int rc = real(f)->pMethods->xClose(real(f));
      f->pMethods = nullptr;
      return rc;
    };
    io.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
      return handOn(s_active->beforeRead(kind(f)), [&] { return real(f)->pMethods->xRead(real(f), p, n, at); });
    };
    io.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
      return handOn(s_active->beforeWrite(kind(f), p, n), [&] { return real(f)->pMethods->xWrite(real(f), p, n, at); });
    };
    io.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return handOn(s_active->beforeTruncate(kind(f)), [&] { return real(f)->pMethods->xTruncate(real(f), size); });
    };
    io.xSync = [](sqlite3_file* f, int flags) {
      return handOn(s_active->beforeSync(kind(f)), [&] { return real(f)->pMethods->xSync(real(f), flags); });
    };
    io.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
    io.xLock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
    io.xUnlock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
    io.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
    io.xFileControl = [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
    io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    io.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    if (version >= 2) {
      io.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
      };
      io.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
      };
      io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
      io.xShmUnmap = [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); };
    }
    if (version >= 3) {
      io.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), at, n, out);
      };
      io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); };
    }
    return &io;
  }

  static inline ShimVfs* s_active = nullptr;
  sqlite3_vfs* m_base = nullptr;
  sqlite3_vfs m_vfs{};
};

}  // namespace talvexa::test
