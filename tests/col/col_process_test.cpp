// The same seed masks alike in separate processes; another seed differently.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs COL_MASK_TOOL through the shell with the seed and three fixed texts as single-quoted
// arguments, and returns all it prints; if popen fails it returns an empty string, and a nonzero
// exit status fails the test.
std::string RunTool(const std::string &seed) {
    const std::string command = std::string(COL_MASK_TOOL) + " '" + seed +
                                "' 'Call Ann at 555-0172' 'Ref AB12cd/34' 'Room 7, floor 12'";
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

TEST(ColProcesses, SameSeedSameResultsAnotherSeedOthers) {
    const std::string first = RunTool("Project-7");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find('\n'), std::string::npos);
    // A second process with the same seed must print exactly the same text, while another seed
    // must print something different.
    EXPECT_EQ(RunTool("Project-7"), first);
    EXPECT_NE(RunTool("Project-8"), first);
}

}  // namespace
