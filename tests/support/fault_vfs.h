// A VFS that makes the engine's file calls fail as a failing disk would: the
// read, write, sync or truncation of any file, or the deletion of one, of a
// chosen number fails (once, or from then on), without being made. While it
// lives it is the default VFS, so the library's connections use it. Syncs
// succeed without reaching the disk: what a failing call does to the files
// is tested here, not what survives a power cut, and the tests run at the
// speed of the page cache.
#pragma once

#include <cstdint>

#include "shim_vfs.h"

namespace talvexa::test {

class FaultVfs : public ShimVfs {
 public:
  enum class Call { Read, Write, Sync, Truncate, Delete };

  FaultVfs() : ShimVfs("fault") {}

  // Starts counting the calls of that kind from zero; the call of number
  // `failAt` fails, and with `persistent` every one after it too.
  void arm(Call call, int64_t failAt, bool persistent) {
    m_armed = true;
    m_call = call;
    m_failAt = failAt;
    m_persistent = persistent;
    m_count = 0;
    m_failed = false;
  }
  // Stops counting and failing.
  void disarm() { m_armed = false; }

  int64_t calls() const { return m_count; }
  bool failed() const { return m_failed; }

  // The answer a failing call of that kind gives.
  static int code(Call call) {
    switch (call) {
      case Call::Read: return SQLITE_IOERR_READ;
      case Call::Write: return SQLITE_IOERR_WRITE;
      case Call::Sync: return SQLITE_IOERR_FSYNC;
      case Call::Truncate: return SQLITE_IOERR_TRUNCATE;
      case Call::Delete: return SQLITE_IOERR_DELETE;
    }
    return SQLITE_IOERR;
  }

 private:
  int fails(Call call) {
    if (!m_armed || call != m_call) return SQLITE_OK;
    ++m_count;
    if (m_count == m_failAt || (m_persistent && m_count > m_failAt)) {
      m_failed = true;
      return code(call);
    }
    return SQLITE_OK;
  }
  int beforeRead(int) override { return fails(Call::Read); }
  int beforeWrite(int, const void*, int) override { return fails(Call::Write); }
  int beforeSync(int) override {
    const int rc = fails(Call::Sync);
    return rc != SQLITE_OK ? rc : kDone;
  }
  int beforeTruncate(int) override { return fails(Call::Truncate); }
  int beforeDelete(const char*) override { return fails(Call::Delete); }

  bool m_armed = false;
  Call m_call = Call::Read;
  int64_t m_failAt = 0;
  bool m_persistent = false;
  int64_t m_count = 0;
  bool m_failed = false;
};

}  // namespace talvexa::test
