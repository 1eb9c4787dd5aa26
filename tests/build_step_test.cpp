// pelgen-run, the build step behind pelgen_add_bitmap: what it makes of each
// way a conversion can end, and the built helper itself, end to end.
#include <gtest/gtest.h>

#include <string>

#include "run/buildlog.h"
#include "support/bmpfile.h"
#include "support/run.h"

namespace {

TEST(BuildLog, OneTextForEachEnding) {
    const std::string report = "\nFILE: a.bmp\nType of BMP: 16-Color\n\nProceeding to Convert.\n\n";
    const struct {
        const char* name;
        ToolEnd end;
        std::string console;
        std::string log;
        bool succeeded;
    } cases[] = {
        {"clean", {0, 0, false}, report + "\n Conversion complete", "", true},
        {"one dirty padding byte", {0, 0, false}, report + "EOL non-zero\n Conversion complete",
         "a.bmp: warning: 1 padding byte at the end of a row is not zero (pelgen: \"EOL non-zero\"); the "
         "picture was converted\n",
         true},
        {"three", {0, 0, false}, report + "EOL non-zeroEOL non-zeroEOL non-zero\n Conversion complete",
         "a.bmp: warning: 3 padding bytes at the end of a row are not zero (pelgen: \"EOL non-zero\"); the "
         "picture was converted\n",
         true},
        {"refused, Windows line ends", {255, 0, false},
         "\r\nFILE: a.bmp\r\nType of BMP: 256-Color\r\n\r\nThis program can only\r\n\taccomodate 16-Color BMP's.",
         "a.bmp: error: pelgen could not convert this picture (it exited with status 255):\n"
         "  FILE: a.bmp\n  Type of BMP: 256-Color\n  This program can only\n  \taccomodate 16-Color BMP's.\n",
         false},
        {"killed", {0, 9, false}, report,
         "a.bmp: error: pelgen could not convert this picture (it was killed by signal 9):\n"
         "  FILE: a.bmp\n  Type of BMP: 16-Color\n  Proceeding to Convert.\n",
         false},
        {"not started", {0, 0, true}, "/no/pelgen: No such file or directory",
         "a.bmp: error: pelgen could not be run: /no/pelgen: No such file or directory\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildLogFor("a.bmp", c.end, c.console), c.log);
        EXPECT_EQ(conversionSucceeded(c.end), c.succeeded);
    }
}

TEST(PelgenRun, QuietOnSuccessAndNoCFileAfterAFailure) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    TempDir dir;
    writeFile(dir.file("good.bmp"), encode(sampleImage(8, 2)));
    writeFile(dir.file("odd.bmp"), encode(sampleImage(7, 2)));

    const RunResult good = runProgram(PELGEN_RUN_EXE, {PELGEN_EXE, "good.bmp", "good.c"}, {dir.path()});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out + good.err, "");
    EXPECT_TRUE(fileExists(dir.file("good.c")));

    writeFile(dir.file("odd.c"), std::string("an older, stale conversion\n"));
    const RunResult odd = runProgram(PELGEN_RUN_EXE, {PELGEN_EXE, "odd.bmp", "odd.c"}, {dir.path()});
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.out, "");
    EXPECT_NE(odd.err.find("odd.bmp: error: pelgen could not convert this picture (it exited with status 255):\n"
                           "  FILE: odd.bmp\n"),
              std::string::npos)
        << odd.err;
    EXPECT_FALSE(fileExists(dir.file("odd.c")));

    // A tool that never ran wrote nothing, so nothing is removed.
    const RunResult missing = runProgram(PELGEN_RUN_EXE, {dir.file("no-pelgen"), "good.bmp", "good.c"}, {dir.path()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "good.bmp: error: pelgen could not be run: " + dir.file("no-pelgen") +
                               ": No such file or directory\n");
    EXPECT_TRUE(fileExists(dir.file("good.c")));
}

}  // namespace
