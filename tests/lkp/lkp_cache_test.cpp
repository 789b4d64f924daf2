// The lookup cache: memory blocks, the overflow file and the key index.
#include <sys/stat.h>

#include <filesystem>

#include "lkp_fixture.h"

using kelhost::Instance;

class LkpCacheTest : public LkpTest {
protected:
    // Files this process holds open that were in `folder` and are unlinked:
    // their former path and their mode.
    static std::vector<std::pair<std::string, mode_t>> OpenUnlinkedFiles(const std::string &folder) {
        std::vector<std::pair<std::string, mode_t>> found;
        // Each entry in /proc/self/fd is a symlink to an open file, and Linux appends " (deleted)"
        // to the target once that file is unlinked.
        for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            // The rfind call with position 0 is a prefix test, so only targets under the folder
            // pass. Links that cannot be read are skipped.
            if (ec || target.rfind(folder, 0) != 0 || target.find(" (deleted)") == std::string::npos) continue;
            struct stat st {};
            // stat on the fd path follows the link to the open file itself, so it works even
            // though the name is gone.
            if (stat(fd.path().c_str(), &st) == 0) found.emplace_back(target, st.st_mode);
        }
        return found;
    }

    // All n rows go in one multi-row INSERT; for n = 2 the values are
    // (1,'S1','F1','L1'),(2,'S2','F2','L2'). Unlike MakeNames, no fixed rows are added.
    void MakeMany(int n) {
        Sql({"CREATE TABLE " + db.table + " (seq INTEGER, src VARCHAR(40), first_name VARCHAR(40), last_name VARCHAR(40))"});
        std::string values;
        for (int i = 1; i <= n; ++i)
            values += (values.empty() ? "" : ",") + std::string("(") + std::to_string(i) + ",'S" +
                      std::to_string(i) + "','F" + std::to_string(i) + "','L" + std::to_string(i) + "')";
        Sql({"INSERT INTO " + db.table + " VALUES " + values});
    }
};
LKP_BACKENDS(LkpCacheTest);

TEST_P(LkpCacheTest, OverflowFileIsPrivateAndReadBack) {
    MakeMany(300);
    kelhost::Init init;
    // Flags are 0, so the cache is not kept in memory only and can spill to a file.
    Configure(init, VRAX_METHOD_MASK, 0);
    init.ops.add(VRAX_OPR_LKP_CACHE_SIZE, 4);  // one memory block
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    std::vector<std::optional<std::string>> sources;
    for (int i = 1; i <= 300; ++i) sources.push_back("S" + std::to_string(i));
    auto rows = Rows(sources);
    // Serving 300 distinct keys with a one-block cache pushes rows beyond memory into the overflow
    // file.
    ASSERT_EQ(inst.service(rows.get()), 0);
    // One file, owner-only and already unlinked (a killed process leaves
    // nothing), while the instance lives.
    EXPECT_EQ(lkptest::TempDir::Count(cacheDir), 0u);
    // The folder lists no entries, yet one open, unlinked file from it is still held.
    auto files = OpenUnlinkedFiles(cacheDir);
    ASSERT_EQ(files.size(), 1u);
    for (const auto &[target, mode] : files) {
        EXPECT_EQ(mode & 0777, 0600u) << target;
        EXPECT_NE(target.find("lkpcachetempfile"), std::string::npos) << target;
    }
    // The table changes; every value comes from the cache, memory or file.
    Sql({"UPDATE " + db.table + " SET first_name = 'Changed'"});
    auto again = Rows(sources);
    ASSERT_EQ(inst.service(again.get()), 0);
    // Every 37th row is sampled (0, 37, …, 296), plus the last one. Each must still show its
    // original F value; "Changed" would mean a query reached the table.
    for (int i = 0; i < 300; i += 37) EXPECT_EQ(again.resultText(i, 1), "F" + std::to_string(i + 1));
    EXPECT_EQ(again.resultText(299, 1), "F300");
    inst.term();
    // After term the file is closed, and nothing of it remains.
    EXPECT_EQ(lkptest::TempDir::Count(cacheDir), 0u);
}

TEST_P(LkpCacheTest, InMemoryCacheMakesNoFile) {
    MakeMany(300);
    kelhost::Init init;
    // With the in-memory flag set, even a one-block cache never writes a file.
    Configure(init, VRAX_METHOD_MASK, LKP_FLAG_CACHE_IN_MEMORY);
    init.ops.add(VRAX_OPR_LKP_CACHE_SIZE, 4);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    std::vector<std::optional<std::string>> sources;
    for (int i = 1; i <= 300; ++i) sources.push_back("S" + std::to_string(i));
    auto rows = Rows(sources);
    ASSERT_EQ(inst.service(rows.get()), 0);
    // Column 2 is LAST_NAME; the last row shows that all 300 keys were served.
    EXPECT_EQ(rows.resultText(299, 2), "L300");
    EXPECT_EQ(lkptest::TempDir::Count(cacheDir), 0u);
}

TEST_P(LkpCacheTest, DefaultFolderIsTheTemporaryFolder) {
    MakeMany(300);
    std::string tmp = dir.sub("tmpdir");
    const char *old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    // This init gives no temp-folder operand, so the cache goes to the default folder, which
    // TMPDIR points into here.
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        kelhost::Init init;
        init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_CHARZ, 40, "FIRST_NAME");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
            .add(VRAX_OPR_SOURCE_COLNAME, "SRC").add(VRAX_OPR_LKP_CACHE_SIZE, 4)
            .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, db.database)
            .add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_REPLACE_COLS, "first_name");
        // Two instances built with identical operands each hold their own overflow file.
        Instance a("LKP", init), b("LKP", init);
        ASSERT_EQ(a.rc(), 0);
        ASSERT_EQ(b.rc(), 0);
        std::vector<std::optional<std::string>> sources;
        for (int i = 1; i <= 300; ++i) sources.push_back("S" + std::to_string(i));
        auto ra = Rows(sources), rb = Rows(sources);
        ASSERT_EQ(a.service(ra.get()), 0);
        ASSERT_EQ(b.service(rb.get()), 0);
        EXPECT_EQ(OpenUnlinkedFiles(tmp).size(), 2u);  // one file per instance
        EXPECT_EQ(lkptest::TempDir::Count(tmp), 0u);
    }
    // Once both instances have left scope, no such file remains open.
    EXPECT_EQ(OpenUnlinkedFiles(tmp).size(), 0u);
    // The earlier TMPDIR is restored, or removed if there was none.
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_P(LkpCacheTest, CacheShapesRefusedAtInit) {
    MakeMany(2);
    struct Case {
        const char *what;
        int cacheSize;
        std::string replace;
        int32_t code;
    };
    // 40 columns of 42 bytes: a row image of 40 * 44 > 4096 bytes.
    std::string wide;
    // The replacement list names first_name 100 times, separated by commas.
    for (int i = 0; i < 100; ++i) wide += std::string(wide.empty() ? "" : ",") + "first_name";
    const Case cases[] = {
        {"cache below one block", 3, "first_name", KEL_LKP_ERR_CACHE_TOO_SMALL},
        {"row image larger than a block", 0, wide, KEL_LKP_ERR_ROW_TOO_LARGE},
    };
    for (const Case &c : cases) {
        kelhost::Init init;
        Configure(init, VRAX_METHOD_MASK, 0, c.replace);
        // A cacheSize of 0 leaves the operand out, so the default size applies.
        if (c.cacheSize) init.ops.add(VRAX_OPR_LKP_CACHE_SIZE, c.cacheSize);
        Instance inst("LKP", init);
        // Both shapes are refused when the instance is created, before any row is served.
        EXPECT_EQ(inst.rc(), c.code) << c.what;
    }
}
