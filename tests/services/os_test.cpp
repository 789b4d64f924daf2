/*
 * Exercises the VRAXOS platform layer: a recursive mutex that checks its owner, thread ids,
 * loading libraries by bare name, and the temp folder lookup. ScopedEnv changes one environment
 * variable for a test's scope, so the library and temp-folder tests can steer KEL_PROVIDER_PATH
 * and TMPDIR without leaking into later tests. ProbeAnswer loads a probe library, resolves and
 * calls its one entry, then frees it. The tests expect the copy under KEL_PROBE_DIR/probe1 to
 * answer 1 and the one under probe2 to answer 2, so the answer shows which folder a search picked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "VRAXOS.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope instead of setting it.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        // The prior text is copied into old_ before setenv or unsetenv runs, because the pointer
        // getenv returns may not stay valid once the environment changes.
        const char *old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was absent before the scope is unset again rather than left set to an empty
    // string.
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    // Tells an absent variable from one that was set to an empty string.
    bool hadOld_ = false;
};

const std::string kProbeDir = KEL_PROBE_DIR;

// Returns -1 when loading fails and -2 when the entry does not resolve; otherwise it returns the
// library's answer. A loaded library is always freed, and the free is expected to return 0.
int ProbeAnswer(const char *name) {
    VRAXLibHandle library = nullptr;
    if (VRAXOS_LoadLibrary(name, &library) != 0) return -1;
    void *fn = nullptr;
    int answer = -2;
    if (VRAXOS_ResolveEntry(library, "KelOsProbeAnswer", &fn) == 0)
        answer = reinterpret_cast<int (*)()>(fn)();
    EXPECT_EQ(VRAXOS_FreeLibrary(library), 0);
    return answer;
}

TEST(OsMutex, OwnerMayLockAgain) {
    VRAXMutex mutex = nullptr;
    ASSERT_EQ(VRAXOS_CreateMutex(&mutex), 0);
    ASSERT_EQ(VRAXOS_Lock(&mutex, 0), 0);
    ASSERT_EQ(VRAXOS_Lock(&mutex, 0), 0);  // would dead-lock if not recursive
    // One unlock of two leaves the mutex held once by this thread.
    VRAXOS_Unlock(&mutex);

    // Still held once: another thread must wait until the last unlock.
    std::atomic<bool> acquired{false};
    // This thread blocks in Lock until the main thread releases its last level.
    std::thread other([&] {
        VRAXOS_Lock(&mutex, 0);
        acquired = true;
        VRAXOS_Unlock(&mutex);
    });
    // Destroy is refused while the mutex is held and a waiter exists, and it leaves the handle
    // usable.
    EXPECT_NE(VRAXOS_DestroyMutex(&mutex), 0) << "a locked mutex is not destroyed";
    EXPECT_FALSE(acquired.load());
    VRAXOS_Unlock(&mutex);
    other.join();
    EXPECT_TRUE(acquired.load());
    // Destroy succeeds only once nobody holds the mutex, and it nulls the caller's handle.
    EXPECT_EQ(VRAXOS_DestroyMutex(&mutex), 0);
    EXPECT_EQ(mutex, nullptr);
}

TEST(OsMutex, MutexHeldByAnotherThreadIsNeitherDestroyedNorReleasedByOthers) {
    VRAXMutex mutex = nullptr;
    ASSERT_EQ(VRAXOS_CreateMutex(&mutex), 0);
    std::mutex step;
    std::condition_variable changed;
    int stage = 0;  // 1: the holder has the mutex three times deep; 2: it may let go
    // advance and await form a handshake under std::mutex. The main thread checks only while the
    // holder is three levels deep, and the holder lets go only after those checks.
    auto advance = [&](int to) {
        std::lock_guard<std::mutex> guard(step);
        stage = to;
        changed.notify_all();
    };
    auto await = [&](int at) {
        std::unique_lock<std::mutex> guard(step);
        changed.wait(guard, [&] { return stage >= at; });
    };
    std::thread holder([&] {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(VRAXOS_Lock(&mutex, 0), 0);
        advance(1);
        await(2);
        for (int i = 0; i < 3; ++i) VRAXOS_Unlock(&mutex);
    });
    await(1);
    // A thread that does not own the mutex can neither destroy it nor clear the handle.
    EXPECT_EQ(VRAXOS_DestroyMutex(&mutex), VRAXOS_ERR_MUTEX_DESTROY);
    EXPECT_NE(mutex, nullptr);
    VRAXOS_Unlock(&mutex);  // not the owner: nothing changes
    // Still refused, which shows the foreign unlock did not release the mutex.
    EXPECT_EQ(VRAXOS_DestroyMutex(&mutex), VRAXOS_ERR_MUTEX_DESTROY);
    advance(2);
    holder.join();
    // Free again: usable, and destroyed once.
    ASSERT_EQ(VRAXOS_Lock(&mutex, 0), 0);
    VRAXOS_Unlock(&mutex);
    VRAXOS_Unlock(&mutex);  // one unlock too many is ignored
    EXPECT_EQ(VRAXOS_DestroyMutex(&mutex), 0);
    EXPECT_EQ(mutex, nullptr);
}

// Four threads each add 20000 under the mutex; any lost update leaves the counter below 4 × 20000
// = 80000.
TEST(OsMutex, MutualExclusionUnderManyThreads) {
    VRAXMutex mutex = nullptr;
    ASSERT_EQ(VRAXOS_CreateMutex(&mutex), 0);
    long counter = 0;
    std::thread threads[4];
    for (auto &t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                VRAXOS_Lock(&mutex, 0);
                ++counter;
                VRAXOS_Unlock(&mutex);
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(VRAXOS_DestroyMutex(&mutex), 0);
}

// Null out-pointers are refused with VRAXOS_ERR_ARGS. A null handle is refused by Lock, ignored by
// Unlock, and accepted by Destroy, which returns 0.
TEST(OsMutex, BadHandlesAreRefused) {
    EXPECT_EQ(VRAXOS_CreateMutex(nullptr), VRAXOS_ERR_ARGS);
    VRAXMutex none = nullptr;
    EXPECT_EQ(VRAXOS_Lock(&none, 0), VRAXOS_ERR_ARGS);
    EXPECT_EQ(VRAXOS_Lock(nullptr, 0), VRAXOS_ERR_ARGS);
    VRAXOS_Unlock(&none);
    VRAXOS_Unlock(nullptr);
    EXPECT_EQ(VRAXOS_DestroyMutex(&none), 0);
    EXPECT_EQ(VRAXOS_DestroyMutex(nullptr), VRAXOS_ERR_ARGS);
}

// ThreadIdsEqual returns 1 for the same thread and 0 for ids taken on different threads.
TEST(OsThreads, IdsNameTheirThread) {
    const VRAXThreadId mine = VRAXOS_CurrentThreadId();
    EXPECT_EQ(VRAXOS_ThreadIdsEqual(mine, VRAXOS_CurrentThreadId()), 1);
    VRAXThreadId other = 0;
    std::thread([&] { other = VRAXOS_CurrentThreadId(); }).join();
    EXPECT_EQ(VRAXOS_ThreadIdsEqual(mine, other), 0);
}

TEST(OsLibrary, ProviderPathIsSearchedInOrder) {
    // The search list holds a missing folder, an empty entry between the two colons, then probe2
    // and probe1. The answer 2 shows that empty and missing entries are skipped and that the first
    // folder holding the library wins.
    const std::string path = kProbeDir + "/missing::" + kProbeDir + "/probe2:" + kProbeDir +
                             "/probe1";
    ScopedEnv env("KEL_PROVIDER_PATH", path.c_str());
    EXPECT_EQ(ProbeAnswer("libKELOsProbe"), 2);
    EXPECT_EQ(ProbeAnswer("libKELOsProbe.so"), 2);  // an extension is kept
}

TEST(OsLibrary, ProviderPathWithOneFolder) {
    const std::string path = kProbeDir + "/probe1";
    ScopedEnv env("KEL_PROVIDER_PATH", path.c_str());
    EXPECT_EQ(ProbeAnswer("libKELOsProbe"), 1);
}

TEST(OsLibrary, LibrariesBesideTheServicesAreFoundByName) {
    ScopedEnv env("KEL_PROVIDER_PATH", nullptr);
    EXPECT_EQ(ProbeAnswer("libKELOsProbe"), -1);  // the probes are only on the path
    VRAXLibHandle library = nullptr;
    // Without KEL_PROVIDER_PATH, this library is still found by bare name.
    ASSERT_EQ(VRAXOS_LoadLibrary("libVRAXDataCnvLib", &library), 0);
    void *fn = nullptr;
    EXPECT_EQ(VRAXOS_ResolveEntry(library, "VRAXCnv_WToN", &fn), 0);
    EXPECT_NE(fn, nullptr);
    // A failed resolve returns VRAXOS_ERR_RESOLVE and also resets the out-pointer to null.
    EXPECT_EQ(VRAXOS_ResolveEntry(library, "NoSuchEntry", &fn), VRAXOS_ERR_RESOLVE);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(VRAXOS_FreeLibrary(library), 0);
}

TEST(OsLibrary, NamesWithAFolderOrNothingAreRefused) {
    const std::string withSlash = kProbeDir + "/probe1/libKELOsProbe";
    // Preset to a non-null value so the test can see LoadLibrary clear it on refusal.
    VRAXLibHandle library = reinterpret_cast<VRAXLibHandle>(1);
    EXPECT_EQ(VRAXOS_LoadLibrary(withSlash.c_str(), &library), VRAXOS_ERR_ARGS);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(VRAXOS_LoadLibrary("../lib/libVRAXDataCnvLib", &library), VRAXOS_ERR_ARGS);
    EXPECT_EQ(VRAXOS_LoadLibrary("", &library), VRAXOS_ERR_ARGS);
    EXPECT_EQ(VRAXOS_LoadLibrary(nullptr, &library), VRAXOS_ERR_ARGS);
    EXPECT_EQ(VRAXOS_LoadLibrary("libVRAXDataCnvLib", nullptr), VRAXOS_ERR_ARGS);
    // A well-formed name found nowhere gives VRAXOS_ERR_LOAD, not VRAXOS_ERR_ARGS.
    EXPECT_EQ(VRAXOS_LoadLibrary("libKELNoSuchPrvLib", &library), VRAXOS_ERR_LOAD);
    EXPECT_EQ(VRAXOS_ResolveEntry(nullptr, "x", nullptr), VRAXOS_ERR_ARGS);
    EXPECT_EQ(VRAXOS_FreeLibrary(nullptr), VRAXOS_ERR_ARGS);
}

// "/var/tmp" plus the added '/' plus the terminator needs 10 bytes. A 9-byte buffer fails and is
// left holding an empty string, while a 10-byte buffer fits exactly.
TEST(OsTempFolder, FromTmpdirWithTrailingSlashWithinTheRoom) {
    char buffer[1003];
    {
        ScopedEnv env("TMPDIR", "/var/tmp");
        ASSERT_EQ(VRAXOS_TempFolder(sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, "/var/tmp/");
        char small[9];
        EXPECT_EQ(VRAXOS_TempFolder(sizeof small, small), VRAXOS_ERR_TEMP);
        EXPECT_STREQ(small, "");
        char exact[10];
        EXPECT_EQ(VRAXOS_TempFolder(sizeof exact, exact), 0);
        EXPECT_STREQ(exact, "/var/tmp/");
    }
    {
        // A trailing slash that is already present is not doubled.
        ScopedEnv env("TMPDIR", "/scratch/");
        ASSERT_EQ(VRAXOS_TempFolder(sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, "/scratch/");
    }
    {
        // With TMPDIR unset, the lookup falls back to "/tmp/".
        ScopedEnv env("TMPDIR", nullptr);
        ASSERT_EQ(VRAXOS_TempFolder(sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, "/tmp/");
    }
    // A zero size or a null buffer is refused before any lookup.
    EXPECT_EQ(VRAXOS_TempFolder(0, buffer), VRAXOS_ERR_ARGS);
    EXPECT_EQ(VRAXOS_TempFolder(10, nullptr), VRAXOS_ERR_ARGS);
}

}  // namespace
