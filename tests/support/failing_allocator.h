// An allocator for the engine that counts its allocations and makes a
// chosen one fail, to drive the out-of-memory paths. Installing it restarts
// the engine (sqlite3_shutdown), so the library is closed first; the
// engine's own allocator is put back when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "sqlite3.h"
#include "talvexa_core.h"

namespace talvexa::test {

class FailingAllocator {
 public:
  FailingAllocator() {
    CloseDB();
    EXPECT_EQ(sqlite3_shutdown(), SQLITE_OK);
    EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &original()), SQLITE_OK);
    sqlite3_mem_methods methods = original();
    methods.xMalloc = &FailingAllocator::allocate;
    methods.xRealloc = &FailingAllocator::reallocate;
    EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &methods), SQLITE_OK);
    EXPECT_EQ(sqlite3_initialize(), SQLITE_OK);
    state() = State{};
  }
  ~FailingAllocator() {
    CloseDB();
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_MALLOC, &original());
    sqlite3_initialize();
    state() = State{};
  }
  FailingAllocator(const FailingAllocator&) = delete;
  FailingAllocator& operator=(const FailingAllocator&) = delete;

  // Starts counting from zero; with failAt > 0 the allocation of that
  // number fails (once).
  void arm(int64_t failAt = 0) { state() = State{true, 0, failAt, 0, 0, 0, false}; }
  // Starts counting from zero; the allocation of that number and every one
  // after it fail, as when memory stays exhausted.
  void armFrom(int64_t failFrom) { state() = State{true, 0, failFrom, 0, 0, 0, false, true}; }
  // Starts counting from zero; the first allocation of `size` bytes (as
  // the engine rounds them) fails.
  void armSize(int size) { state() = State{true, 0, 0, size, 0, 0, false}; }
  // Stops counting and failing.
  void disarm() { state().counting = false; }

  int64_t allocations() const { return state().count; }
  int lastSize() const { return state().lastSize; }
  int sizeBeforeLast() const { return state().sizeBeforeLast; }
  bool failed() const { return state().failed; }

 private:
  struct State {
    bool counting = false;
    int64_t count = 0;
    int64_t failAt = 0;
    int failSize = 0;
    int lastSize = 0;
    int sizeBeforeLast = 0;
    bool failed = false;
    bool persistent = false;  // every allocation from failAt on fails
  };
  static State& state() {
    static State s;
    return s;
  }
  static sqlite3_mem_methods& original() {
    static sqlite3_mem_methods methods;
    return methods;
  }
  // Counts one allocation of `size` bytes; true when it is to fail.
  static bool fails(int size) {
    State& s = state();
    if (!s.counting) return false;
    ++s.count;
    s.sizeBeforeLast = s.lastSize;
    s.lastSize = size;
    if (s.persistent && s.failAt > 0 && s.count >= s.failAt) {
      s.failed = true;
      return true;
    }
    if (s.failed || (s.count != s.failAt && size != s.failSize)) return false;
    s.failed = true;
    return true;
  }
  static void* allocate(int size) { return fails(size) ? nullptr : original().xMalloc(size); }
  static void* reallocate(void* p, int size) { return fails(size) ? nullptr : original().xRealloc(p, size); }
};

}  // namespace talvexa::test
