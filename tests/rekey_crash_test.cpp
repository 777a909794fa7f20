// Re-keys killed at scale: in every journal mode a host script can set,
// ChangeDbPass on a database of some megabytes is killed with SIGKILL, half
// the time at a random moment and half the time just before one of its file
// calls, and no kill may lose the file: it opens under the old key or, once
// the commit got through, under the new one, with every row. The number of
// kills per mode comes from TALVEXA_REKEY_KILLS (50 by default);
// scripts/rekey-crash.sh runs a long series.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "talvexa_test.h"
#ifndef _WIN32
#include "rekey_crash.h"
#endif

namespace {

#ifndef _WIN32
int killsPerMode() {
  const char* text = std::getenv("TALVEXA_REKEY_KILLS");
  const int kills = text != nullptr ? std::atoi(text) : 0;
  return kills > 0 ? kills : 50;
}
#endif

class ReKeyCrashAtScale : public ::testing::TestWithParam<const char*> {
 protected:
  talvexa::test::ScratchFolder m_folder;
};

TEST_P(ReKeyCrashAtScale, KilledReKeysLoseNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and signals";
#else
  talvexa::test::ReKeyCrashPlan plan;
  plan.journalMode = GetParam();
  plan.path = "crash-" + plan.journalMode + ".db";
  plan.kills = killsPerMode();
  plan.seed = static_cast<uint32_t>(plan.kills) * 7919u + static_cast<uint32_t>(plan.journalMode.size() * 31u) +
              static_cast<uint32_t>(plan.journalMode[0]);
  const talvexa::test::ReKeyCrashTally tally = talvexa::test::ReKeyCrash(plan).run();
  EXPECT_GE(tally.killed, plan.kills);
  // Kills at file calls before the commit always leave the old key. Whether
  // a kill lands after the commit depends on the machine's timing, so the
  // new key is not required here (the long series shows both).
  EXPECT_GT(tally.oldKey, 0);
  for (const std::string& loss : tally.losses) ADD_FAILURE() << loss;
#endif
}

// Whatever journal mode a host script sets, a killed re-key loses nothing.
INSTANTIATE_TEST_SUITE_P(JournalModes, ReKeyCrashAtScale,
                         ::testing::Values("DELETE", "WAL", "TRUNCATE", "PERSIST", "MEMORY", "OFF"));

}  // namespace
