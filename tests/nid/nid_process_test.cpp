// Default masking gives the same results in separate processes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kel_host.h"
#include "nid_test_util.h"

namespace {

// Runs the tool named by NID_MASK_TOOL through the shell with the country and each value wrapped
// in single quotes, and returns its standard output one entry per line with the trailing newline
// removed; if popen fails, the result is empty, so the comparison below fails instead of the test
// crashing.
std::vector<std::string> MaskInOtherProcess(const std::string &country,
                                            const std::vector<std::string> &values) {
    std::string command = std::string("'") + NID_MASK_TOOL + "' " + country;
    for (const std::string &v : values) command += " '" + v + "'";
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[256];
    // Each fgets call reads at most 255 characters, so a longer output line would arrive as
    // several entries.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

}  // namespace

class NidProcesses : public FrameworkTest {};

TEST_F(NidProcesses, DefaultMaskIsTheSameInEveryProcess) {
    const struct {
        const char *country;
        std::vector<std::string> values;
    } cases[] = {
        {"US", {"123-45-6789", "124456789", "001 01 0001", "899.99.9999"}},
        {"CA", {"046-454-286", "130692544", "999 999 999"}},
        {"UK", {"AB123456C", "zy 999999", "JC.00.00.01.D"}},
        {"FR", {"185057800608491", "2850578006084-41", "185052A004123 56"}},
        {"ES", {"1234567L", "X-0000001-R", "7654321 Q"}},
        {"IT", {"RSSMRA85T10A562S", "bnc-gnn-80a41-h501x", "RSSMRA85T10A5SNT"}},
    };
    for (const auto &c : cases) {
        nidtest::NidSetup s;
        s.country = c.country;
        const std::vector<std::string> here = nidtest::MaskAll(c.values, s);
        // MaskAll turns a refused value into "!<status>", so this checks that every sample value
        // was masked and not refused.
        for (const std::string &r : here) EXPECT_NE(r[0], '!') << c.country << " " << r;
        // Two separate child processes must each match the masks made here, so results cannot
        // depend on anything that changes per process.
        EXPECT_EQ(MaskInOtherProcess(c.country, c.values), here) << c.country;
        EXPECT_EQ(MaskInOtherProcess(c.country, c.values), here) << c.country;
    }
}
