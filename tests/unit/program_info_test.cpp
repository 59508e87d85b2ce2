/*
 * Checks which command-line arguments count as a request for program information, and the version
 * text printed for a given program name. Each case's argv starts with the program name and ends
 * with a null entry, and the count passed to RequestedInfo leaves that null entry out.
 */
#include "client/core/program_info.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orufax;

TEST(ProgramInfo, OnlyTheExactFirstArgumentAsksAboutTheProgram) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        InfoRequest expected;
    };
    const Case cases[] = {
        {{}, InfoRequest::None},
        {{"--version"}, InfoRequest::Version},
        {{"--help"}, InfoRequest::Help},
        {{"-h"}, InfoRequest::Help},
        {{"--version", "more"}, InfoRequest::Version},
        // Notice's forced mode takes every other first argument, these included.
        {{"forced"}, InfoRequest::None},
        {{" --version"}, InfoRequest::None},
        {{"--Version"}, InfoRequest::None},
        {{"-v"}, InfoRequest::None},
        {{""}, InfoRequest::None},
        {{"convert", "--help"}, InfoRequest::None},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"Notice"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The null entry matches a real argv, so the count is size minus one; with no arguments
        // that count is 1, just the program name.
        argv.push_back(nullptr);
        std::string shown;
        // Bracketing each argument makes a failure show blanks and empty strings plainly, e.g. "[
        // --version]" or "[]".
        for (const char* a : c.args) shown += std::string("[") + a + "]";
        EXPECT_EQ(RequestedInfo(static_cast<int>(argv.size()) - 1, argv.data()), c.expected) << shown;
    }
}

TEST(ProgramInfo, VersionIsTheOneInTheWindowCaption) {
    EXPECT_EQ(VersionText("OruFax"), "OruFax 2015.10.16.01\n");
    EXPECT_EQ(VersionText("orufax-cli"), "orufax-cli 2015.10.16.01\n");
}
