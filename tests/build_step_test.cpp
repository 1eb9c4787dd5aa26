// SPDX-License-Identifier: MIT
// pelgen-run, the build step behind pelgen_add_bitmap: what it makes of each
// way a conversion can end, and the built helper itself, end to end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/asis.h"
#include "run/buildlog.h"
#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/quality.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

// Feeds the whole text in a single append, so a table can give what a command printed as a plain
// string. How the result depends on where append is split is tested apart, in the tests that loop
// over piece sizes.
ToolText textOf(const std::string& printed) {
    ToolText text;
    text.append(printed);
    return text;
}

// Each row gives one way a run of pelgen can end and is checked against two functions, the log
// text and the verdict. A clean run has an empty log, a run with dirty padding has a warning and
// still counts as converted, and the others have an error and do not.
TEST(BuildLog, OneTextForEachEnding) {
    // The blank lines here matter: the expected logs hold the same text with each line indented by
    // two spaces and the blank lines gone, as in the row killed by SIGKILL.
    const std::string report = "\nFILE: a.bmp\nType of BMP: 16-Color\n\nProceeding to Convert.\n\n";
    const struct {
        const char* name;
        // The three values are the exit status, the signal that ended the process (0 for none) and
        // whether it could not be started at all. {255, 0, false} gives "exited with status 255",
        // {0, SIGSEGV, false} gives "killed by signal", and {0, 0, true} gives "could not be run".
        ToolEnd end;
        // What pelgen printed, except in the row for a program that was not started: there nothing
        // was printed, and the text is the reason, which goes on the heading's own line and not
        // indented below it.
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
        {"killed", {0, SIGKILL, false}, report,
         "a.bmp: error: pelgen could not convert this picture (it was killed by signal " + std::to_string(SIGKILL) +
             " (SIGKILL)):\n  FILE: a.bmp\n  Type of BMP: 16-Color\n  Proceeding to Convert.\n",
         false},
        {"crashed before printing", {0, SIGSEGV, false}, "",
         "a.bmp: error: pelgen could not convert this picture (it was killed by signal " + std::to_string(SIGSEGV) +
             " (SIGSEGV))\n",
         false},
        {"killed by a signal without a usual name", {0, 40, false}, "\n\n",
         "a.bmp: error: pelgen could not convert this picture (it was killed by signal 40)\n", false},
        {"failed in silence", {3, 0, false}, "",
         "a.bmp: error: pelgen could not convert this picture (it exited with status 3)\n", false},
        {"not started", {0, 0, true}, "/no/pelgen: No such file or directory",
         "a.bmp: error: pelgen could not be run: /no/pelgen: No such file or directory\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildLogFor("a.bmp", c.end, textOf(c.console)), c.log);
        // The verdict is taken from the ending alone, without the text, so a padding warning in
        // the output can not turn a conversion into a failure.
        EXPECT_EQ(conversionSucceeded(c.end), c.succeeded);
    }
}

// The same kinds of ending, told for a command that ran ahead of pelgen. The heading names that
// command and says the picture was not converted; a colon and the indented text follow only when
// the command said something.
TEST(BuildLog, ACommandBeforePelgenThatFailed) {
    const struct {
        const char* name;
        ToolEnd end;
        // The row with two lines has no line end after the second. The expected log still ends in
        // one, so that whatever the build prints next begins on a line of its own.
        std::string said;
        std::string log;
    } cases[] = {
        {"failed in silence", {1, 0, false}, "",
         "a.bmp: error: false exited with status 1 before pelgen ran, so this picture was not converted\n"},
        {"said why", {1, 0, false}, "a.bmp: index 3 is #FF0000 in the picture\nbut #AA0000 in vga.gpl",
         "a.bmp: error: false exited with status 1 before pelgen ran, so this picture was not converted:\n"
         "  a.bmp: index 3 is #FF0000 in the picture\n  but #AA0000 in vga.gpl\n"},
        {"killed", {0, SIGTERM, false}, "",
         "a.bmp: error: false was killed by signal " + std::to_string(SIGTERM) +
             " (SIGTERM) before pelgen ran, so this picture was not converted\n"},
        {"not started", {0, 0, true}, "false: No such file or directory",
         "a.bmp: error: the command before pelgen could not be run: false: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "false" is only a name for the heading here; nothing is run. The ending and the text
        // come from the table.
        EXPECT_EQ(beforeLogFor("a.bmp", "false", c.end, textOf(c.said)), c.log);
    }
}

// A stopped step has a text of its own, made from the picture's name and the signal's number, with
// no output of any command in it. The last row shows that the name is cleaned here as well: the
// escape byte becomes a question mark and the printable "[2J" after it stays.
TEST(BuildLog, AStoppedBuildStep) {
    const struct {
        std::string picture;
        int signal;
        std::string log;
    } cases[] = {
        {"a.bmp", SIGTERM,
         "a.bmp: error: the build step was stopped by signal " + std::to_string(SIGTERM) +
             " (SIGTERM), so this picture was not converted\n"},
        {"a.bmp", SIGINT,
         "a.bmp: error: the build step was stopped by signal " + std::to_string(SIGINT) +
             " (SIGINT), so this picture was not converted\n"},
        {"art/\x1B[2Ja.png", SIGHUP,
         "art/?[2Ja.png: error: the build step was stopped by signal " + std::to_string(SIGHUP) +
             " (SIGHUP), so this picture was not converted\n"},
    };
    for (const auto& c : cases) {
        // The signals differ from row to row, so the number is enough to tell which row failed.
        SCOPED_TRACE(c.signal);
        EXPECT_EQ(stoppedLogFor(c.picture, c.signal), c.log);
    }
}

TEST(BuildLog, NoControlCharacterOfANameOrAToolsTextReachesTheLog) {
    // A window title set through OSC 0, ended by BEL.
    const std::string retitle = "\x1B]0;owned\x07";
    // The heading shared by the rows in which a.bmp is refused with status 255; those rows add
    // only the indented text that follows it.
    const std::string refused = "a.bmp: error: pelgen could not convert this picture (it exited with status 255):\n";
    const struct {
        const char* name;
        std::string picture;
        std::string command;  // the --before command that failed; empty: pelgen's log
        ToolEnd end;
        std::string console;
        // A question mark stands for one control character or for one byte that is not UTF-8. The
        // C1 character encoded as C2 85 is two bytes but one character, so it gives one mark; the
        // unfinished sequence E6 97 at the end of that row gives two. Literals such as "\x9B"
        // "31m" are split because a hex escape would otherwise swallow the digits after it.
        std::string log;
    } cases[] = {
        {"an escape sequence in the picture's name", "a" + retitle + ".bmp", "", {255, 0, false}, "refused",
         "a?]0;owned?.bmp: error: pelgen could not convert this picture (it exited with status 255):\n"
         "  refused\n"},
        {"a name that is not UTF-8, in a warning", "caf\xE9.bmp", "", {0, 0, false}, "EOL non-zero",
         "caf?.bmp: warning: 1 padding byte at the end of a row is not zero (pelgen: \"EOL non-zero\"); the "
         "picture was converted\n"},
        {"UTF-8 names as they are", "caf\xC3\xA9 \xE6\x97\xA5.png", "", {0, 0, true}, "./\xE6\x97\xA5: Permission denied",
         "caf\xC3\xA9 \xE6\x97\xA5.png: error: pelgen could not be run: ./\xE6\x97\xA5: Permission denied\n"},
        {"a program that could not be run, named with a CSI", "a.bmp", "", {0, 0, true},
         "./pel\xC2\x9B" "2Jgen: No such file or directory",
         "a.bmp: error: pelgen could not be run: ./pel?2Jgen: No such file or directory\n"},
        {"pelgen's own text: its tab and line ends stay, an escape does not", "a.bmp", "", {255, 0, false},
         "\r\nFILE: a" + retitle + ".bmp\r\nThis program can only\r\n\taccomodate 16-Color BMP's.",
         refused + "  FILE: a?]0;owned?.bmp\n  This program can only\n  \taccomodate 16-Color BMP's.\n"},
        {"a carriage return that is no line end, a backspace, DEL, NUL", "a.bmp", "", {255, 0, false},
         std::string("50%\rdone\nx\b\x7Fy\0z\n", 16), refused + "  50%?done\n  x??y?z\n"},
        {"C1 raw and UTF-8 encoded, bytes outside UTF-8, UTF-8 kept", "a.bmp", "", {255, 0, false},
         "\x9B" "31m\xC2\x85 caf\xE9 caf\xC3\xA9 \xE6\x97", refused + "  ?31m? caf? caf\xC3\xA9 ??\n"},
        {"a line of nothing but control characters is shown", "a.bmp", "", {255, 0, false}, "\x1B\x1B\n",
         refused + "  ??\n"},
        {"the failed command's name and its text", "a\x1B.bmp", "./check\x1B[2J", {1, 0, false},
         "index 3\x1B[8m hidden\r\n\tdiffers",
         "a?.bmp: error: ./check?[2J exited with status 1 before pelgen ran, so this picture was not converted:\n"
         "  index 3?[8m hidden\n  \tdiffers\n"},
        {"a command before pelgen that could not be run", "a.bmp", "./check\x07", {0, 0, true},
         "./check\x07: No such file or directory",
         "a.bmp: error: the command before pelgen could not be run: ./check?: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty command selects pelgen's own log, any other the log of a failed --before
        // command, so one table covers both functions with the same expectations about names and
        // text.
        const std::string log = c.command.empty() ? buildLogFor(c.picture, c.end, textOf(c.console))
                                                  : beforeLogFor(c.picture, c.command, c.end, textOf(c.console));
        EXPECT_EQ(log, c.log);
    }
}

TEST(BuildLog, NoControlCharacterInEitherPartOfAGreatDeal) {
    // The text before and after what is left out is shown as it is kept.
    const std::size_t kept = ToolText::kKeptBytes;
    ToolText text;
    // The escape sequence takes 4 bytes and the letters kept - 4, so this piece fills the head
    // exactly and the sequence stands at the very start of the log's text.
    text.append("\x1B[2J" + std::string(kept - 4, 'a'));
    // These 100 bytes arrive when the head is full and are pushed out of the tail by the next
    // piece, so they are the part left out.
    text.append(std::string(100, 'b'));
    // Again exactly the kept size, now with the sequence at the very end. If cleaning were done
    // for only one of the two kept parts, the raw byte of the other would be found below.
    text.append(std::string(kept - 4, 'c') + "\x1B[2J");
    const std::string log = buildLogFor("a.bmp", {255, 0, false}, text);
    // Checked by itself first, so that a failure says plainly that an escape byte got through; the
    // comparison of the whole text that follows prints only true or false.
    EXPECT_EQ(log.find('\x1B'), std::string::npos);
    // Compared whole, but not printed whole: it is 64 KiB.
    EXPECT_TRUE(log == "a.bmp: error: pelgen could not convert this picture (it exited with status 255):\n  ?[2J" +
                           std::string(kept - 4, 'a') + "\n  [... 100 bytes left out ...]\n  " +
                           std::string(kept - 4, 'c') + "?[2J\n");
}

// A command run before pelgen that succeeded: its warnings reach the log
// under the user's picture's name, whatever name it gave, and nothing else
// of what it said does.
TEST(BuildLog, TheWarningsOfACommandBeforePelgenThatSucceeded) {
    // What each reported warning has to begin with, whatever path the command itself put there:
    // "/src/art/hill.png" and a bare "x" both give way to this name.
    const std::string warned = "art/hill.png: warning: ";
    const struct {
        const char* name;
        // The words looked for are ": warning: " after some name. "warning: no name" has nothing
        // before the word and is passed over, and in "a: warning: b.png: warning: the text" the
        // last occurrence counts, so only "the text" is reported.
        std::string said;
        // Empty when there is nothing to tell, also for a warning without any text. Each reported
        // line ends in a plain line end, even when the command used Windows ones or left out the
        // last.
        std::string log;
    } cases[] = {
        {"nothing", "", ""},
        {"no warning", "wrote hill.prepared.bmp\nall done\n", ""},
        {"prepare's", "/src/art/hill.png: warning: NEAREST made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n",
         warned + "NEAREST made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n"},
        {"two among other lines, Windows line ends, no last line end",
         "hill.png: warning: one\r\nnoise\r\nhill.png: warning: two", warned + "one\n" + warned + "two\n"},
        {"a name that holds the words", "a: warning: b.png: warning: the text\n", warned + "the text\n"},
        {"an escape sequence in the text", "x: warning: a\x1B]0;owned\x07 b\n", warned + "a?]0;owned? b\n"},
        {"a warning of nothing", "x: warning: \n", ""},
        {"the word alone", "warning: no name\nwarnings: none\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(beforeWarningsFor("art/hill.png", textOf(c.said)), c.log);
    }
    // The user's name goes into the log too, so it is cleaned in the same way as the command's
    // text.
    EXPECT_EQ(beforeWarningsFor("art/\x1B[2Jhill.png", textOf("x: warning: far\n")), "art/?[2Jhill.png: warning: far\n");
    // In a great deal of text, the head's and the tail's; a line cut where
    // bytes were left out is not joined to another.
    const std::size_t kept = ToolText::kKeptBytes;
    ToolText text;
    // 18 bytes of a whole warning, kept - 24 letters and 6 bytes more make exactly the kept size.
    // The head therefore ends in "x: wa", the beginning of a warning that is cut off.
    text.append("x: warning: first\n" + std::string(kept - 24, 'a') + "\nx: wa");
    // 100 + 17 = 117 bytes, the part that is left out. The warning inside it is gone with it and
    // must not be reported.
    text.append(std::string(100, 'b') + "x: warning: lost\n");
    // 14 + (kept - 32) + 18 bytes make exactly the tail. It starts with "rning: joined", which
    // after the head's "x: wa" would read as a warning nobody gave, if the two parts were put
    // together without regard to the gap.
    text.append("rning: joined\n" + std::string(kept - 32, 'c') + "\nx: warning: last\n");
    // Proves that the three pieces fell where the arithmetic puts them. With another split the
    // comparison below would be testing something else, so the test stops here.
    ASSERT_EQ(text.leftOut(), 117u);
    EXPECT_EQ(beforeWarningsFor("p.png", text), "p.png: warning: first\np.png: warning: last\n");
}

// Numbered lines, so that any byte out of place shows.
std::string numberedLines(std::size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) text += "line " + std::to_string(line) + "\n";
    text.resize(bytes);
    return text;
}

// Tries each total with each piece size and compares the result with plain substrings of the same
// text. The expected values depend on the total alone, which is what makes the way the text was
// cut up irrelevant.
TEST(BuildLog, KeepsTheStartAndTheEndOfAGreatDeal) {
    const std::size_t kept = ToolText::kKeptBytes;
    // However the text arrives, in one piece or in pieces that straddle
    // the end of the head and wrap around the tail, the same bytes stay.
    const std::vector<std::size_t> pieceSizes = {1, 7, kept - 1, kept, kept + 1, 3 * kept};
    // The totals sit on the borders: nothing, less than the head, the head exactly full, head and
    // tail exactly full, one byte more (the first to be left out), and enough to go around the
    // tail several times.
    for (const std::size_t total : {std::size_t{0}, std::size_t{10}, kept, 2 * kept, 2 * kept + 1, 5 * kept + 3}) {
        const std::string printed = numberedLines(total);
        for (const std::size_t pieceSize : pieceSizes) {
            SCOPED_TRACE(std::to_string(total) + " bytes in pieces of " + std::to_string(pieceSize));
            ToolText text;
            // For a total of 0 nothing is appended, so this also checks a ToolText that has never
            // been given any text. The last substr is simply shorter when the pieces do not divide
            // the total.
            for (std::size_t at = 0; at < printed.size(); at += pieceSize) {
                text.append(printed.substr(at, pieceSize));
            }
            // The head is filled first and the tail takes from what remains. With 2 * kept + 1
            // bytes the head is kept, the tail is min(kept + 1, kept) = kept, and 1 byte is left
            // out; with 10 bytes the tail is empty.
            const std::size_t headSize = std::min(total, kept);
            const std::size_t tailSize = std::min(total - headSize, kept);
            EXPECT_EQ(text.total(), total);
            EXPECT_EQ(text.head(), printed.substr(0, headSize));
            // When the tail is empty, the position equals the text's size, which substr allows and
            // answers with an empty string.
            EXPECT_EQ(text.tail(), printed.substr(total - tailSize));
            EXPECT_EQ(text.leftOut(), total - headSize - tailSize);
        }
    }
}

// Head and tail each end or begin in the middle of a line here, to fix how the log shows a cut:
// the broken pieces stay on separate lines with the count of missing bytes between them.
TEST(BuildLog, SaysHowMuchWasLeftOut) {
    const std::size_t kept = ToolText::kKeptBytes;
    // The head ends inside "line 3", the tail starts inside "line 2".
    const std::string head = std::string(kept - 5, 'x') + "\nline";
    const std::string tail = " two\n" + std::string(kept - 5, 'y');
    ToolText text;
    text.append(head);
    // Line ends only, so the gap can be seen to be counted in bytes, 1000, and not to leave blank
    // lines behind in the log.
    text.append(std::string(1000, '\n'));
    text.append(tail);
    const std::string log = buildLogFor("a.bmp", {255, 0, false}, text);
    // "line", the head's cut last line, is given a line end. " two" keeps its own leading space
    // after the two of the indent, which is why the expected text has three.
    EXPECT_EQ(log, "a.bmp: error: pelgen could not convert this picture (it exited with status 255):\n  " +
                       std::string(kept - 5, 'x') + "\n  line\n  [... 1000 bytes left out ...]\n   two\n  " +
                       std::string(kept - 5, 'y') + "\n");

    // Nothing left out: a line that crosses from the head into the tail
    // stays one line.
    ToolText whole;
    // This is kept + 1 bytes: the head takes the first "b", and the second is already in the tail.
    // With the next piece the line is spread over both parts, yet it has to come out as "bbcc".
    whole.append(std::string(kept - 2, 'a') + "\nbb");
    whole.append("cc\n");
    // Told apart from the case above by this number alone: with nothing missing, the two parts are
    // one text and may be joined.
    EXPECT_EQ(whole.leftOut(), 0u);
    EXPECT_EQ(buildLogFor("a.bmp", {255, 0, false}, whole),
              "a.bmp: error: pelgen could not convert this picture (it exited with status 255):\n  " +
                  std::string(kept - 2, 'a') + "\n  bbcc\n");
}

TEST(BuildLog, CountsEveryPaddingWarningEvenWhenLeftOut) {
    // A tall picture whose every row has dirty padding: far more warnings
    // than the kept text can hold, arriving in pieces that split them.
    std::string printed = "\nFILE: a.bmp\n\nProceeding to Convert.\n\n";
    // The words run together without line ends, as pelgen prints them. At 12 bytes each this makes
    // 360,000 bytes.
    for (int row = 0; row < 30000; ++row) printed += "EOL non-zero";
    printed += "\n Conversion complete";
    // 5 and 11 share no factor with 12, so over the whole text the cuts fall at every position
    // inside the words; 1 cuts everywhere, and 4096 brings many words in one piece along with a
    // cut one at its end.
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{5}, std::size_t{11}, std::size_t{4096}}) {
        SCOPED_TRACE(pieceSize);
        ToolText text;
        for (std::size_t at = 0; at < printed.size(); at += pieceSize) text.append(printed.substr(at, pieceSize));
        // Makes sure the text really is too long to be kept; otherwise the count below could be
        // had by searching the kept text and would prove little.
        EXPECT_GT(text.leftOut(), 0u);
        EXPECT_EQ(text.paddingWarnings(), 30000u);
        // The number in the log is the full count, not the count of the warnings that can still be
        // found in the head and the tail.
        EXPECT_EQ(buildLogFor("a.bmp", {0, 0, false}, text),
                  "a.bmp: warning: 30000 padding bytes at the end of a row are not zero (pelgen: \"EOL "
                  "non-zero\"); the picture was converted\n");
    }
    // Pieces of the word apart from each other do not make one.
    ToolText apart;
    // Together the pieces read "EOL non -zero EOLnon-zero": the first try has a space too many and
    // the second one too few. A counter that carries a half-matched word from one append to the
    // next must drop it at the first byte that does not fit.
    apart.append("EOL non");
    apart.append(" -zero EOL");
    apart.append("non-zero");
    EXPECT_EQ(apart.paddingWarnings(), 0u);
}

// End to end: the built pelgen-run, in a folder of its own. Not under
// PELGEN_TEST_WRAPPER: on Linux pelgen-run is linked statically, and
// memcheck cannot tell the C library's own start-up code from a fault.
RunResult runStep(const TempDir& dir, const std::vector<std::string>& args, RunOptions options = {}) {
    // Sets the folder whatever the caller's options held, so the bare file names in the arguments
    // refer to the test's own folder. The options are taken by value, so the caller's copy keeps
    // its limits and can be used again.
    options.dir = dir.path();
    return runProgram(PELGEN_RUN_EXE, args, options);
}

// A stand-in for pelgen: a shell script, called as pelgen is, with the
// picture as $1 and the output as $2.
std::string writeScript(const TempDir& dir, const std::string& name, const std::string& body) {
    // The path is returned because it serves as the command in pelgen-run's arguments; the body is
    // written after the interpreter line and so starts on the script's second line.
    const std::string path = dir.file(name);
    writeFile(path, "#!/bin/sh\n" + body);
    // Without the execute permission the step would report that the script could not be run, and a
    // test would fail for the wrong reason. ADD_FAILURE is used because the fatal assertions can
    // not stand in a function that returns a value.
    if (chmod(path.c_str(), 0755) != 0) ADD_FAILURE() << "chmod " << path;
    return path;
}

// Stops after the bracket on purpose. A log goes on with ":\n" and the tool's indented text when
// there is any, and with a bare line end when there is none, so the caller adds the one that
// applies.
std::string conversionFailed(const std::string& picture, const std::string& how) {
    return picture + ": error: pelgen could not convert this picture (it " + how + ")";
}

// The start and the end of a long log, for a failure message.
std::string excerpt(const std::string& text) {
    // Up to 600 bytes the text is given whole. Beyond that the first and last 300 are given with
    // the full size between them, so the two parts never overlap.
    if (text.size() <= 600) return text;
    return text.substr(0, 300) + "\n[" + std::to_string(text.size()) + " bytes in all]\n" +
           text.substr(text.size() - 300);
}

// A text shorter than the start sought compares as different, because compare stops at the text's
// end; no check of the size is needed.
bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Here the size has to be checked first: the subtraction is unsigned and would wrap for a text
// shorter than the end sought, and compare throws for a position past the end.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A process a stand-in left behind, named in helper.pid: ended, so that no
// test leaves one running.
void endHelper(const TempDir& dir) {
    if (!fileExists(dir.file("helper.pid"))) return;
    const int pid = std::atoi(readText(dir.file("helper.pid")).c_str());
    // atoi gives 0 for text that is not a number, and kill with 0 would signal the test's own
    // process group, with -1 every process it may signal. Pid 1 is the system's first process.
    // Only a number above 1 can be the helper.
    if (pid > 1) kill(pid, SIGKILL);
}

// What pelgen itself writes for this picture under these names.
std::string referenceConversion(const Bytes& picture, const std::string& bmpName, const std::string& cName) {
    // A folder of its own, so that this conversion neither finds nor replaces the files of the
    // step it is compared with.
    TempDir twin;
    writeFile(twin.file(bmpName), picture);
    const RunResult direct = runProgram(PELGEN_EXE, {bmpName, cName}, {twin.path()});
    EXPECT_EQ(direct.status, 0) << direct.out;
    // A missing file gives an empty string after the failure noted above, so the caller's
    // comparison fails too instead of the read going wrong.
    return fileExists(twin.file(cName)) ? readText(twin.file(cName)) : "";
}

TEST(PelgenRun, QuietOnSuccessAndNoCFileAfterAFailure) {
    // Checked before anything else, here and in the other tests that run the helper, so that a
    // skipped test makes no folder and starts no process.
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    TempDir dir;
    writeFile(dir.file("good.bmp"), encode(sampleImage(8, 2)));
    // An odd width is the refusal used throughout these tests: pelgen exits with 255 on a picture
    // 7 pixels wide, while one 8 wide is converted.
    writeFile(dir.file("odd.bmp"), encode(sampleImage(7, 2)));

    const RunResult good = runStep(dir, {PELGEN_EXE, "good.bmp", "good.c"});
    EXPECT_EQ(good.status, 0);
    // Both streams at once: a successful step adds nothing to the build's output, neither pelgen's
    // own report nor a line of the helper's.
    EXPECT_EQ(good.out + good.err, "");
    EXPECT_TRUE(fileExists(dir.file("good.c")));

    // Were this file left behind after the failure, a later build could take it for the result and
    // compile an old picture without a word.
    writeFile(dir.file("odd.c"), std::string("an older, stale conversion\n"));
    const RunResult odd = runStep(dir, {PELGEN_EXE, "odd.bmp", "odd.c"});
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.out, "");
    // Only the heading and the first line of pelgen's report are sought, because its wording of
    // the refusal is not what this test is about.
    EXPECT_NE(odd.err.find("odd.bmp: error: pelgen could not convert this picture (it exited with status 255):\n"
                           "  FILE: odd.bmp\n"),
              std::string::npos)
        << odd.err;
    EXPECT_FALSE(fileExists(dir.file("odd.c")));

    // A tool that never ran wrote nothing, so nothing is removed.
    const RunResult missing = runStep(dir, {dir.file("no-pelgen"), "good.bmp", "good.c"});
    EXPECT_EQ(missing.status, 1);
    // The file good.c that the first run made is still there for the check after this one, which
    // tells a tool that did not start apart from one that ran and failed.
    EXPECT_EQ(missing.err, "good.bmp: error: pelgen could not be run: " + dir.file("no-pelgen") +
                               ": No such file or directory\n");
    EXPECT_TRUE(fileExists(dir.file("good.c")));
}

// In each row pelgen gives up before it has changed the output, so the output is not the step's to
// remove. Removing it would delete the picture itself in the first rows and an older C file in the
// last.
TEST(PelgenRun, LeavesAloneWhatPelgenRefusedToTouch) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const struct {
        const char* name;
        // Runs after pic.bmp exists and adds what the row needs. Returning void lets an assertion
        // stand in the lambda; a fatal one ends only the lambda, and the comparisons that follow
        // still run.
        std::function<void(const TempDir&)> prepare;
        std::string picture;
        std::string output;
        std::string lastLine;  // pelgen's reason, the log's last line
    } cases[] = {
        {"the picture under another name", [](const TempDir&) {}, "pic.bmp", "./pic.bmp",
         "  input and output can not have the same name\n"},
        {"a hard link to the picture",
         [](const TempDir& dir) { ASSERT_EQ(link(dir.file("pic.bmp").c_str(), dir.file("twin.bmp").c_str()), 0); },
         "pic.bmp", "twin.bmp", "  input and output can not have the same name\n"},
        {"a symbolic link to the picture",
         [](const TempDir& dir) { fs::create_symlink("pic.bmp", dir.file("alias.bmp")); }, "pic.bmp", "alias.bmp",
         "  input and output can not have the same name\n"},
        {"an empty folder", [](const TempDir& dir) { fs::create_directory(dir.file("emptydir")); }, "pic.bmp",
         "emptydir", "  can not create output file emptydir: Is a directory\n"},
        {"a C file, when the picture is missing",
         [](const TempDir& dir) { writeFile(dir.file("old.c"), std::string("int kept;\n")); }, "missing.bmp",
         "old.c", "  can not open input file missing.bmp: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        c.prepare(dir);
        // Taken after the preparation and just before the run, so that the comparison at the end
        // covers everything in the folder: files removed, changed or added by the step.
        const auto before = dir.snapshot();
        const RunResult r = runStep(dir, {PELGEN_EXE, c.picture, c.output});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(startsWith(r.err, conversionFailed(c.picture, "exited with status 255") + ":\n")) << r.err;
        // The reason is the end of pelgen's text. The lines between heading and reason are left
        // open, as they depend on how far pelgen got.
        EXPECT_TRUE(endsWith(r.err, c.lastLine)) << r.err;
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// The counterpart of the test above: here the failed tool did touch the output, so it has to go.
// The rows differ in the trace that is left: new contents, a new file with the same bytes, or
// nothing but a new time.
TEST(PelgenRun, RemovesWhatAFailedPelgenCreatedOrWrote) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    // Far enough back that a write during the test is sure to give another time, however coarse
    // the file system's clock is. The row that only touches the file depends on it, since its
    // bytes and the file itself stay the same.
    const auto aYearAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    const struct {
        const char* name;
        std::string script;      // a stand-in for pelgen; empty: pelgen itself
        bool stale;              // whether out.c is there before, a year old
        std::string picture;
    } cases[] = {
        {"pelgen emptied a stale C file, then refused the picture", "", true, "odd.bmp"},
        {"pelgen created the C file, then refused the picture", "", false, "odd.bmp"},
        {"half a C file", "printf 'const unsigned char half[] = {' > \"$2\"\nexit 1\n", false, "pic.bmp"},
        {"the same bytes in a new file", "cp \"$2\" \"$2.new\" && mv \"$2.new\" \"$2\"\nexit 1\n", true,
         "pic.bmp"},
        {"only the time changed", "touch \"$2\"\nexit 1\n", true, "pic.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        writeFile(dir.file("odd.bmp"), encode(sampleImage(7, 2)));
        if (c.stale) {
            writeFile(dir.file("out.c"), std::string("an older, stale conversion\n"));
            fs::last_write_time(dir.file("out.c"), aYearAgo);
        }
        // With no script the real pelgen is used, which opens the output and then refuses the odd
        // width; the scripts are for endings that pelgen itself does not give on demand.
        const std::string pelgen = c.script.empty() ? PELGEN_EXE : writeScript(dir, "fake-pelgen", c.script);
        const RunResult r = runStep(dir, {pelgen, c.picture, "out.c"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(startsWith(r.err, c.picture + ": error: pelgen could not convert this picture (it exited"))
            << r.err;
        EXPECT_FALSE(fileExists(dir.file("out.c")));
    }
}

// When the check ahead of pelgen fails, pelgen must not start and the old C file must go, even
// when the check itself could not be started.
TEST(PelgenRun, ACommandBeforePelgenThatFails) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const struct {
        const char* name;
        // The words between --before and the closing --. The first is also what the log calls the
        // command, so the row for a shell script names /bin/sh and not the script.
        std::vector<std::string> before;
        std::string log;
    } cases[] = {
        {"false", {"false"},
         "pic.bmp: error: false exited with status 1 before pelgen ran, so this picture was not converted\n"},
        {"a check that says why, on standard error",
         {"/bin/sh", "-c", "echo 'pic.bmp: index 3 is #FF0000, not #AA0000' >&2; exit 3"},
         "pic.bmp: error: /bin/sh exited with status 3 before pelgen ran, so this picture was not converted:\n"
         "  pic.bmp: index 3 is #FF0000, not #AA0000\n"},
        {"a check that crashes", {"/bin/sh", "-c", "ulimit -c 0; kill -SEGV $$"},
         "pic.bmp: error: /bin/sh was killed by signal " + std::to_string(SIGSEGV) +
             " (SIGSEGV) before pelgen ran, so this picture was not converted\n"},
        {"a check that is not there", {"./no-check", "pic.bmp"},
         "pic.bmp: error: the command before pelgen could not be run: ./no-check: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        // The C file of an earlier build: no stale C file may survive.
        writeFile(dir.file("pic.c"), std::string("an older, stale conversion\n"));
        // Leaves a file behind as proof of having run. It would exit with 0, so a step that
        // wrongly went on to it would also show in the status.
        const std::string pelgen = writeScript(dir, "fake-pelgen", "touch pelgen-ran\n");
        std::vector<std::string> args = {"--before"};
        args.insert(args.end(), c.before.begin(), c.before.end());
        // The -- closes the command before pelgen. Without it there would be no telling where its
        // arguments end and pelgen's begin.
        args.insert(args.end(), {"--", pelgen, "pic.bmp", "pic.c"});
        const RunResult r = runStep(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Compared whole, so the text a check writes to standard error is shown to arrive indented
        // under the heading, and a check that crashes or is missing adds no further line.
        EXPECT_EQ(r.err, c.log);
        // Holds for the missing check too. That differs from a pelgen that can not be started,
        // after which an existing output stays.
        EXPECT_FALSE(fileExists(dir.file("pic.c")));
        EXPECT_FALSE(fileExists(dir.file("pelgen-ran")));
        EXPECT_TRUE(fileExists(dir.file("pic.bmp")));
    }
}

// The build step as pelgen_add_bitmap runs it, with pelgen-palette prepare
// before pelgen. A palette alone checks the picture's colour order; when
// every colour is in the palette at other indices, the log says that REMAP
// would mend it. With --remap the same picture is converted.
TEST(PelgenRun, APaletteCheckThatFailsSaysWhatWouldMendIt) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    TempDir dir;
    // Red, green and blue at 0, 1, 2; the program's palette has blue, green, red.
    const auto index = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + y) % 3); };
    // The index is the sum of the coordinates modulo 3, so the rows are 0 1 2 0 and 1 2 0 1: three
    // red pixels, three green and two blue, the counts the log gives.
    BmpFile bmp = withPixelData(4, 2, packRows(4, 2, index));
    bmp.biClrUsed = 3;
    // BMP stores a colour as blue, green, red and a zero byte, so the first four numbers, with 255
    // in third place, are red.
    bmp.palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // blue, green, red, 0 each
    writeFile(dir.file("art.bmp"), encode(bmp));
    writeFile(dir.file("rgb.hex"), std::string("; the program's colours\n#0000FF\n#00FF00\n#FF0000\n"));
    // Runs the same step for both modes: the mode's options stand between "prepare" and its files,
    // and nothing else changes from one run to the other.
    auto step = [&](const std::vector<std::string>& mode) {
        std::vector<std::string> args = {"--picture", "art.bmp", "--before", PELGEN_PALETTE_EXE, "prepare"};
        args.insert(args.end(), mode.begin(), mode.end());
        args.insert(args.end(), {"art.bmp", "rgb.hex", "art.prepared.bmp", "--", PELGEN_EXE, "art.prepared.bmp",
                                 "art.c"});
        return runStep(dir, args);
    };

    const RunResult checked = step({});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "");
    // Green is not mentioned, because it has index 1 in the picture and in the palette alike. The
    // command's name is the full path it was started by, hence the macro in the expected text.
    EXPECT_EQ(checked.err,
              "art.bmp: error: " + std::string(PELGEN_PALETTE_EXE) +
                  " exited with status 1 before pelgen ran, so this picture was not converted:\n"
                  "  art.bmp: index 0 is #FF0000 in the picture but #0000FF in rgb.hex (3 pixels)\n"
                  "  art.bmp: index 2 is #0000FF in the picture but #FF0000 in rgb.hex (2 pixels)\n"
                  "  art.bmp: every colour it uses is in rgb.hex, at other indices; remap (REMAP in "
                  "pelgen_add_bitmap) gives it the palette's indices\n");
    EXPECT_FALSE(fileExists(dir.file("art.c")));
    // The prepared picture must be missing as well; otherwise the second run could find a file of
    // the first.
    EXPECT_FALSE(fileExists(dir.file("art.prepared.bmp")));

    const RunResult remapped = step({"--remap"});
    EXPECT_EQ(remapped.status, 0);
    EXPECT_EQ(remapped.out + remapped.err, "");
    // Red, green and blue take the palette's 2, 1 and 0.
    EXPECT_EQ(readText(dir.file("art.c")), expectedCText("art", 4, 2, [&](std::uint32_t x, std::uint32_t y) {
                  return static_cast<std::uint8_t>(2 - index(x, y));
              }));
}

// The build step as pelgen_add_bitmap runs it, onto VGA: a mapping that
// moved a colour far (NEAREST's dark green hill, made black) or drew a
// block far from its own colour (DITHER of black, which VGA without its
// black, kept for transparent pixels, cannot come near) is one warning in
// the log, prepare's own line under the user's picture's name, and the
// picture is converted; a small change (a red a shade from maroon), and a
// picture in VGA's colours, print nothing. The warning stays when pelgen
// then fails; a successful command's other lines never show.
TEST(PelgenRun, AWarningOfTheCommandBeforePelgenReachesTheLog) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    // Six dark green columns in four rows make the 24 pixels that the warning counts. At a width
    // of 7 they are still 24, and so they are after padding, which is why three rows can share the
    // picture.
    const auto hill = [](std::uint32_t x, std::uint32_t) { return x < 6 ? Srgb{0x1E, 0x3C, 0x1E} : Srgb{0x7C, 0x04, 0x02}; };
    const auto nearMaroon = [](std::uint32_t x, std::uint32_t y) {
        return (x + y) % 2 == 0 ? Srgb{0x7C, 0x04, 0x02} : Srgb{0, 0, 128};
    };
    const auto vga = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 3 == 0 ? Srgb{255, 0, 0} : Srgb{0, 0, 128}; };
    // Begins with the name given to --picture, although prepare works on art.bmp and says so; the
    // rest of the line is prepare's own.
    const std::string hillWarning =
        "art/hill.png: warning: NEAREST made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n";
    const struct {
        const char* name;
        Bytes picture;
        std::vector<std::string> before;  // prepare's options; with a shell: the whole command
        int status;
        std::string log;                  // exactly; with `start` its start; "@prepare": prepare's own line
        bool start;
    } cases[] = {
        {"the dark green hill, NEAREST", bmpOf(8, 4, hill), {"--nearest"}, 0, hillWarning, false},
        {"a shade from maroon, NEAREST", bmpOf(8, 4, nearMaroon), {"--nearest"}, 0, "", false},
        {"black without black, DITHER", bmpOf(16, 8, [](std::uint32_t, std::uint32_t) { return Srgb{}; }),
         {"--dither", "--transparent", "0"}, 0, "@prepare", false},
        {"VGA's colours, DITHER", bmpOf(16, 8, vga), {"--dither"}, 0, "", false},
        {"VGA's colours, ORDERED", bmpOf(16, 8, vga), {"--ordered"}, 0, "", false},
        {"the hill at an odd width, which prepare refuses naming PAD", bmpOf(7, 4, hill), {"--nearest"}, 1,
         "art/hill.png: error: " + std::string(PELGEN_PALETTE_EXE) +
             " exited with status 1 before pelgen ran, so this picture was not converted:\n"
             "  pelgen-palette: art.bmp has an odd width (7), which pelgen does not convert; PAD adds a column\n",
         false},
        {"the hill at an odd width, padded", bmpOf(7, 4, hill), {"--nearest", "--pad"}, 0, hillWarning, false},
        {"a command that says more", encode(sampleImage(8, 2)),
         {"/bin/sh", "-c", "cp art.bmp art.prepared.bmp; echo copied; echo 'art.bmp: warning: a word' >&2; echo done"},
         0, "art/hill.png: warning: a word\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("art.bmp"), c.picture);
        // The first word tells the two kinds of row apart: a shell command is taken as it stands,
        // while a row of options is wrapped into a call of prepare with its input, the VGA palette
        // and its output.
        const bool shell = c.before.front() == "/bin/sh";
        std::vector<std::string> before = {PELGEN_PALETTE_EXE, "prepare"};
        if (shell) before.clear();
        before.insert(before.end(), c.before.begin(), c.before.end());
        if (!shell) before.insert(before.end(), {"art.bmp", "vga", "art.prepared.bmp"});
        std::string log = c.log;
        if (log == "@prepare") {
            // What prepare says on its own, under the user's picture's name.
            TempDir twin;
            // The expected line is taken from prepare itself, run alone on the same picture in
            // another folder, so the test does not fix which block prepare picks or the numbers it
            // gives.
            writeFile(twin.file("art.bmp"), c.picture);
            // The first element is the program, which runProgram takes separately; the others are
            // its arguments.
            const std::vector<std::string> options(before.begin() + 1, before.end());
            const RunResult alone = runProgram(before.front(), options, {twin.path()});
            ASSERT_EQ(alone.status, 0) << alone.err;
            // Finding the text at position 0 means that the output begins with it. Without this
            // check an output of another form would be cut and compared as if it were the warning.
            ASSERT_EQ(alone.out.rfind("art.bmp: warning: DITHER drew the 8 by 8 block at x ", 0), 0u) << alone.out;
            // Replaces "art.bmp" at the start by the user's name and keeps the rest. The line
            // comes from prepare's standard output, while the shell row writes its warning to
            // standard error, so together the rows show that both streams are searched.
            log = "art/hill.png" + alone.out.substr(std::string("art.bmp").size());
        }
        std::vector<std::string> args = {"--picture", "art/hill.png", "--before"};
        args.insert(args.end(), before.begin(), before.end());
        args.insert(args.end(), {"--", PELGEN_EXE, "art.prepared.bmp", "art.c"});
        const RunResult r = runStep(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.start) {
            EXPECT_TRUE(startsWith(r.err, log)) << r.err;
        } else {
            EXPECT_EQ(r.err, log);
        }
        // Fatal, because the comparison below reads the file. The file must be there exactly when
        // the step succeeded.
        ASSERT_EQ(fileExists(dir.file("art.c")), c.status == 0);
        if (c.status == 0) {
            // pelgen is run directly on the very file prepare made, so the comparison shows that
            // the step adds nothing to the conversion, whatever colours prepare chose.
            EXPECT_EQ(readText(dir.file("art.c")),
                      referenceConversion(readFile(dir.file("art.prepared.bmp")), "art.prepared.bmp", "art.c"));
        }
    }
}

// A 2 by 2 truecolour PNG (red and blue), as a paint program saves one.
const Bytes kSmallPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00,
    0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0x00, 0x04, 0xFF, 0x19, 0x20, 0x14, 0x00, 0x1B,
    0xF2, 0x03, 0xFD, 0xD6, 0x96, 0xF2, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
    0x82};

// An 8-bit BMP of few colours, which prepare makes a 4-bit one of.
BmpFile eightBitImage(std::uint32_t width, std::uint32_t height,
                      const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& index) {
    BmpFile bmp = withPixelData(width, height, {});
    bmp.biBitCount = 8;
    // Sixteen entries of four bytes. Only the first byte of each, blue, is then set, to 16 times
    // the index, so the colours run from 0 to 240 and no two are alike.
    bmp.palette = Bytes(16 * 4, 0);
    for (std::uint8_t i = 0; i < 16; ++i) bmp.palette[4u * i] = static_cast<std::uint8_t>(16 * i);  // blues
    // Rows in a BMP are filled up to a multiple of four bytes: a width of 6 gives (6 + 3) / 4 * 4
    // = 8, a width of 8 stays 8.
    const std::uint32_t rowBytes = (width + 3) / 4 * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        // The last row of the picture is stored first, so stored row 0 of a picture 3 high asks
        // for y = 2. The bytes beyond the width are padding and zero, and index is not called for
        // them.
        for (std::uint32_t x = 0; x < rowBytes; ++x) bmp.pixelData.push_back(x < width ? index(x, height - 1 - row) : 0);
    }
    return bmp;
}

// pelgen-run's look at a picture's headers against prepare itself: it
// takes a picture for one that pelgen converts as it stands exactly when
// prepare (without a palette, as pelgen_add_bitmap runs it then) would copy
// the picture byte for byte. One of odd width goes to prepare, which
// refuses it in words that name PAD.
TEST(PelgenRun, TellsFromTheHeadersWhatPrepareWouldCopy) {
    BmpFile topDown = sampleImage(8, 2);
    // A negative height marks a picture stored from the top down. The field is unsigned here, so
    // -2 is stored as 4294967294, which has the same 32 bits.
    topDown.biHeight = static_cast<std::uint32_t>(-2);
    // Turns the rows over with 1 - y, so that the pixels stored from the top down still show the
    // sample picture. The header alone is to make the difference.
    topDown.pixelData = packRows(8, 2, [](std::uint32_t x, std::uint32_t y) { return samplePixel(x, 1 - y); });
    BmpFile fewColours = sampleImage(8, 2);
    fewColours.biClrUsed = 3;
    fewColours.palette.resize(12);
    // The palette has been cut to three entries of four bytes, so the indices must stay below 3; a
    // larger one would point past the colour table.
    fewColours.pixelData = packRows(8, 2, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + y) % 3); });
    BmpFile version5 = sampleImage(8, 2);
    version5.biSize = 124;
    // The version 5 header is 124 bytes long, 84 more than the usual 40, and the remainder has to
    // be there in the file, or the pixels would not be where the headers say.
    version5.infoTail = Bytes(84, 0);
    // Also the source of the damaged rows. The two headers take 14 + 40 = 54 bytes, so a cut at 60
    // leaves a colour and a half of the table, and a cut at 30 falls inside the second header.
    const Bytes clean = encode(sampleImage(8, 2));
    const struct {
        const char* name;
        // A missing file and an empty one are different rows: with no value nothing is written,
        // while an empty value makes a file of no bytes.
        std::optional<Bytes> file;  // none: no file at all
        bool asIs;
        bool oddWidth = false;      // prepare refuses it, naming PAD
    } cases[] = {
        {"a 4-bit BMP", clean, true},
        {"a 4-bit BMP of odd width, which prepare refuses", encode(sampleImage(7, 2)), false, true},
        {"a 4-bit BMP larger than pelgen converts", encode(sampleImage(400, 200)), true},
        {"a 4-bit BMP of no rows", encode(withPixelData(8, 0, {})), true},
        {"a 4-bit BMP of 3 colours", encode(fewColours), true},
        {"a 4-bit BMP with a version 5 header", encode(version5), true},
        {"an 8-bit BMP", encode(eightBitImage(8, 2, [](std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(x); })), false},
        {"an RLE4 BMP", encode(withFormat(4, 2)), false},
        {"a top-down 4-bit BMP", encode(topDown), false},
        {"a 4-bit BMP that claims more pixels than are read", encode(claimingSize(5000, 5000)), false},
        {"a 4-bit BMP cut short in its pixels", truncated(clean, clean.size() - 1), false},
        {"a 4-bit BMP cut short in its colour table", truncated(clean, 60), false},
        {"a 4-bit BMP cut short in its headers", truncated(clean, 30), false},
        {"a PNG", kSmallPng, false},
        {"bytes of no picture", Bytes{'B', 'M', 0xFF, 0x00, 0x13, 0x37, 'x', 'y'}, false},
        {"an empty file", Bytes{}, false},
        {"no file", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.file) writeFile(dir.file("pic"), *c.file);
        // The function is called directly in the test's own process, and the same file then goes
        // to the built prepare. Both are held to the same expected value, so the two can not drift
        // apart unnoticed.
        EXPECT_EQ(pelgenConvertsAsItStands(dir.file("pic")), c.asIs);
        const RunResult prepared = runPaletteTool({"prepare", "pic", "own", "out.bmp"}, {dir.path()});
        // The order of the conditions matters: the output is read only after prepare has
        // succeeded, and the original is used only when there was one.
        const bool copied = prepared.status == 0 && c.file && readFile(dir.file("out.bmp")) == *c.file;
        EXPECT_EQ(copied, c.asIs) << prepared.out << prepared.err;
        if (c.oddWidth) {
            EXPECT_EQ(prepared.err, "pelgen-palette: pic has an odd width (7), which pelgen does not convert; PAD adds a "
                                    "column\n");
            EXPECT_EQ(prepared.status, 1);
        }
    }
    // Nor a folder, which prepare can not read.
    TempDir dir;
    fs::create_directory(dir.file("pic"));
    EXPECT_FALSE(pelgenConvertsAsItStands(dir.file("pic")));
}

// With --as-is, a picture that pelgen converts as it stands goes to pelgen
// directly: the command before it, which would only have copied it, does
// not run, and the C file is the one the copy gives; a copy of an earlier
// build goes (unless it is the picture itself). Any other picture is
// prepared, and the log is prepare's.
TEST(PelgenRun, APictureThatPelgenConvertsAsItStandsGoesToPelgenAlone) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const Bytes clean = encode(sampleImage(8, 2));
    // In a picture of 6 by 3 the largest value is 5 + 3 * 2 = 11, so the indices fit a 4-bit
    // picture and prepare can keep them unchanged.
    const auto blues = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + 3 * y) % 16); };
    const Bytes eightBit = encode(eightBitImage(6, 3, blues));
    // Not a picture at all, so a step that passed this old copy to pelgen instead of the picture
    // itself would fail to convert.
    const std::string earlier = "an earlier build's copy\n";
    const struct {
        const char* name;
        std::optional<Bytes> picture;  // art.bmp; none: missing
        bool hardLinkedCopy;           // the copy is a hard link to the picture
        bool prepared;                 // whether prepare ran
        int status;
        std::string log;               // exactly, or with `start` its start
        bool start;
        std::string output;            // art.c; empty: none is left
        bool copyLeft;                 // whether art.prepared.bmp is there afterwards
    } cases[] = {
        {"a 4-bit BMP", clean, false, false, 0, "", false, expectedCText("art", 8, 2, samplePixel), false},
        {"a 4-bit BMP of odd width, which prepare refuses naming PAD", encode(sampleImage(7, 2)), false, true, 1,
         "art/hero.bmp: error: ./prepare exited with status 1 before pelgen ran, so this picture was not "
         "converted:\n  pelgen-palette: art.bmp has an odd width (7), which pelgen does not convert; PAD adds a "
         "column\n",
         false, "", true},
        {"a 4-bit BMP whose earlier copy is the picture itself", clean, true, false, 0, "", false,
         expectedCText("art", 8, 2, samplePixel), true},
        {"an 8-bit BMP", eightBit, false, true, 0, "", false, expectedCText("art", 6, 3, blues), true},
        {"no picture", std::nullopt, false, true, 1,
         "art/hero.bmp: error: ./prepare exited with status 2 before pelgen ran, so this picture was not "
         "converted:\n  pelgen-palette: can not read art.bmp: No such file or directory\n",
         false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.picture) writeFile(dir.file("art.bmp"), *c.picture);
        if (c.hardLinkedCopy) {
            ASSERT_EQ(link(dir.file("art.bmp").c_str(), dir.file("art.prepared.bmp").c_str()), 0);
        } else {
            // Left in place as an earlier build would have done. The rows in which prepare refuses
            // expect it to be still there, since prepare then wrote nothing.
            writeFile(dir.file("art.prepared.bmp"), earlier);
        }
        // Notes that it ran, then becomes the real tool with the same arguments. Through exec the
        // step sees the tool's own exit status and text, while the log calls the command
        // ./prepare.
        writeScript(dir, "prepare", "echo ran >> prepare-ran\nexec " + std::string(PELGEN_PALETTE_EXE) + " \"$@\"\n");
        // pelgen's arguments name the prepared copy in each row. In the rows that skip prepare the
        // copy is old or a link, so a correct C file shows that the picture given to --as-is took
        // its place.
        const RunResult r = runStep(dir, {"--picture", "art/hero.bmp", "--as-is", "art.bmp", "--before", "./prepare",
                                          "prepare", "art.bmp", "own", "art.prepared.bmp", "--", PELGEN_EXE,
                                          "art.prepared.bmp", "art.c"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.start) {
            EXPECT_TRUE(startsWith(r.err, c.log)) << r.err;
        } else {
            EXPECT_EQ(r.err, c.log);
        }
        EXPECT_EQ(fileExists(dir.file("prepare-ran")), c.prepared);
        ASSERT_EQ(fileExists(dir.file("art.c")), !c.output.empty());
        if (!c.output.empty()) {
            EXPECT_EQ(readText(dir.file("art.c")), c.output);
        }
        // Where prepare was skipped the copy is out of date and goes, except when it is a hard
        // link to the picture: there the name stays, as both names stand for the same file.
        EXPECT_EQ(fileExists(dir.file("art.prepared.bmp")), c.copyLeft);
        if (c.picture) {
            EXPECT_EQ(readFile(dir.file("art.bmp")), *c.picture);
        }
    }
}

// After a failed check an old output is normally removed. These are the outputs that must stay: a
// file the check or pelgen reads, under this or another name, a folder, and a symbolic link.
TEST(PelgenRun, ACommandBeforePelgenThatFailsKeepsWhatTheCommandsRead) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const struct {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        // The shell's script is just "exit 1", so these words do nothing there: the first becomes
        // $0 and the others its parameters. They matter to pelgen-run, which can take them for
        // files that the command reads.
        std::vector<std::string> checkArgs;   // after the check's script
        std::string output;
    } cases[] = {
        {"the picture under another name", [](const TempDir&) {}, {"check", "pic.bmp"}, "./pic.bmp"},
        {"a hard link to the picture",
         [](const TempDir& dir) { ASSERT_EQ(link(dir.file("pic.bmp").c_str(), dir.file("twin.bmp").c_str()), 0); },
         {"check", "pic.bmp"}, "twin.bmp"},
        {"the palette the check reads",
         [](const TempDir& dir) { writeFile(dir.file("vga.gpl"), std::string("GIMP Palette\n")); },
         {"check", "pic.bmp", "vga.gpl"}, "vga.gpl"},
        {"the palette, by another name",
         [](const TempDir& dir) { writeFile(dir.file("vga.gpl"), std::string("GIMP Palette\n")); },
         {"check", "pic.bmp", "./vga.gpl"}, "vga.gpl"},
        {"a folder", [](const TempDir& dir) { fs::create_directory(dir.file("out")); }, {"check", "pic.bmp"},
         "out"},
        {"a symbolic link to an older C file",
         [](const TempDir& dir) {
             writeFile(dir.file("old.c"), std::string("int old;\n"));
             fs::create_symlink("old.c", dir.file("link.c"));
         },
         {"check", "pic.bmp"}, "link.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        c.prepare(dir);
        // A snapshot of the folder also covers the files behind the names: the picture behind its
        // hard link and the older C file behind the symbolic link must be as they were.
        const auto before = dir.snapshot();
        std::vector<std::string> args = {"--before", "/bin/sh", "-c", "exit 1"};
        args.insert(args.end(), c.checkArgs.begin(), c.checkArgs.end());
        args.insert(args.end(), {"--", PELGEN_EXE, "pic.bmp", c.output});
        const RunResult r = runStep(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "pic.bmp: error: /bin/sh exited with status 1 before pelgen ran, so this picture was not converted\n");
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(PelgenRun, NamesTheSignalThatKilledACommand) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const struct {
        // Put after "kill -" in the script, so it is the shell's form of the name, without SIG;
        // the last row gives a number instead.
        const char* signal;
        std::string how;
    } cases[] = {
        {"SEGV", "was killed by signal " + std::to_string(SIGSEGV) + " (SIGSEGV)"},
        {"TERM", "was killed by signal " + std::to_string(SIGTERM) + " (SIGTERM)"},
        {"ABRT", "was killed by signal " + std::to_string(SIGABRT) + " (SIGABRT)"},
        // A real-time signal has no name of its own.
        {"40", "was killed by signal 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        // The shell ends itself, so the signal is the ending that pelgen-run sees. The limit of 0
        // keeps the signals that write a core file from leaving one in the folder.
        const std::string selfKilling = std::string("ulimit -c 0; kill -") + c.signal + " $$";
        // The shell stands in for pelgen without a script file. The last two arguments are still
        // the picture and the output, as pelgen-run expects; the shell takes them for $0 and $1
        // and does not use them.
        const RunResult asPelgen = runStep(dir, {"/bin/sh", "-c", selfKilling, "pic.bmp", "pic.c"});
        EXPECT_EQ(asPelgen.status, 1);
        // A line end follows directly, without a colon, because the shell printed nothing before
        // it died.
        EXPECT_EQ(asPelgen.err, conversionFailed("pic.bmp", c.how) + "\n");

        // The same death once more, now of the command before pelgen. The description of the
        // signal is shared by both logs and only the sentence around it differs.
        const RunResult asBefore = runStep(dir, {"--before", "/bin/sh", "-c", selfKilling, "--", PELGEN_EXE,
                                                 "pic.bmp", "pic.c"});
        EXPECT_EQ(asBefore.status, 1);
        EXPECT_EQ(asBefore.err,
                  "pic.bmp: error: /bin/sh " + c.how + " before pelgen ran, so this picture was not converted\n");
        EXPECT_FALSE(fileExists(dir.file("pic.c")));
    }
}

TEST(PelgenRun, ReturnsWhenPelgenExitsWhateverItsChildrenDo) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const struct {
        const char* name;
        std::string script;
        int status;
        std::string log;        // exactly, or with `bounded` its start
        bool bounded;
        bool output;            // whether out.c is left
    } cases[] = {
        {"a helper that sleeps, after a failure",
         "sleep 60 &\necho $! > helper.pid\necho 'pelgen gives up'\nexit 1\n", 1,
         conversionFailed("pic.bmp", "exited with status 1") + ":\n  pelgen gives up\n", false, false},
        {"a helper that sleeps, after a success",
         "echo 'const int converted = 1;' > \"$2\"\nsleep 60 &\necho $! > helper.pid\nexit 0\n", 0, "", false,
         true},
        // How much of its text comes before pelgen's end varies: maybe none.
        {"a helper that never stops talking", "yes 'a helper talking' &\necho $! > helper.pid\nexit 1\n", 1,
         conversionFailed("pic.bmp", "exited with status 1"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        const std::string pelgen = writeScript(dir, "fake-pelgen", c.script);
        // The helpers outlive any sane build step by far; a pelgen-run that
        // waits for them is ended long before they are.
        RunOptions options;
        // Well below the 60 seconds the helpers sleep, so a step that waits for them is cut off
        // and gives another status than expected, instead of passing slowly.
        options.deadlineSeconds = 20;
        // The helper that never stops talking would fill the memory of a step that kept reading
        // and storing its text.
        options.memoryLimit = 256L << 20;
        const RunResult r = runStep(dir, {pelgen, "pic.bmp", "out.c"}, options);
        // Done before the checks, so that whatever they find, the sleeping or talking process does
        // not outlast the test.
        endHelper(dir);
        EXPECT_EQ(r.status, c.status) << "pelgen-run did not return when pelgen exited";
        if (c.bounded) {
            EXPECT_TRUE(startsWith(r.err, c.log)) << excerpt(r.err);
            // The log's beginning is the same whether its text is long or missing, so its size is
            // bounded separately: the kept parts fit well below 256 KiB.
            EXPECT_LT(r.err.size(), 256u * 1024);
        } else {
            EXPECT_EQ(r.err, c.log);
        }
        EXPECT_EQ(fileExists(dir.file("out.c")), c.output);
        if (c.output) {
            EXPECT_EQ(readText(dir.file("out.c")), "const int converted = 1;\n");
        }
    }
}

// The end of a stand-in that a build is stopped in: it notes the signals
// it was started with blocked and ignored, then its pid, and sleeps in
// that same process, so that nothing but a signal ends it in time. The
// shell's own builtins read the masks: while it waits for a command it
// runs, it blocks every signal itself.
const std::string kStoppable =
    "while read -r field value; do\n"
    "  case $field in SigBlk:|SigIgn:) printf '%s\\t%s\\n' \"$field\" \"$value\" ;; esac\n"
    "done < /proc/$$/status > signals.txt\n"
    "echo $$ > child.pid\n"
    "exec sleep 60\n";

// The line a stand-in has written to `name` once it is whole; empty, after
// a failure, when none came in time.
std::string lineOnceWritten(const TempDir& dir, const std::string& name) {
    // A steady clock, so a change of the system's time during the wait neither shortens nor
    // lengthens it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fileExists(dir.file(name))) {
            const std::string text = readText(dir.file(name));
            // The file exists from the moment the shell opens it and may be empty or half written
            // when it is read. Only the line end at its close shows that the pid in it is
            // complete.
            if (!text.empty() && text.back() == '\n') return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the stand-in wrote no " << name << " within 30 seconds";
    return "";
}

// A signal mask of /proc's status lines ("SigBlk:\t0000000000004003"), of
// the signals 1 to 31 alone: the C library keeps two of the real-time
// signals above them for itself, and its posix_spawn leaves them ignored.
std::uint64_t maskOf(const std::string& status, const std::string& field) {
    // The colon and the tab belong to what is sought, so a name is matched only as a field with
    // its value. When it is missing, the failure is noted and 0 is returned.
    const std::size_t at = status.find(field + ":\t");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << field << " in " << status;
        return 0;
    }
    // Skips the name and the two characters after it, then reads hexadecimal digits up to the
    // line's end. The mask (1 << 31) - 1 keeps bits 0 to 30, which stand for signals 1 to 31; in
    // 0x4003 bits 0, 1 and 14 are set, so signals 1, 2 and 15.
    return std::stoull(status.substr(at + field.size() + 2), nullptr, 16) & ((std::uint64_t{1} << 31) - 1);
}

// Signal numbers start at 1 and bits at 0, hence the subtraction: SIGHUP, 1, is 0x1 and SIGINT, 2,
// is 0x2.
std::uint64_t maskBit(int signal) { return std::uint64_t{1} << (signal - 1); }

// Whether the process of this pid is gone within the bound (a zombie
// counts as there); if not, it is killed.
bool goneInTime(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH is the one answer
    // that means it is gone; any other error, such as a missing permission, still counts as a
    // living process.
    while (kill(pid, 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The caller is about to report the failure; the process is ended here so that it does
            // not go on sleeping after the test.
            kill(pid, SIGKILL);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The signal's name is passed in and not looked up, so the expected text does not depend on the
// code under test.
std::string stoppedLog(const std::string& picture, int signal, const std::string& name) {
    return picture + ": error: the build step was stopped by signal " + std::to_string(signal) + " (" + name +
           "), so this picture was not converted\n";
}

// Each signal is tried with each row. The step must pass the stop on to the running command, wait
// for its end, and then clear away the output by the same rule as after a failure: what was
// written goes, and what the commands read stays.
TEST(PelgenRun, AStoppedBuildStopsTheCommandAndLeavesNothingOfTheStep) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    const struct {
        const char* name;
        // When this is set, it is the check that is running at the moment of the stop, and pelgen
        // must not be started afterwards.
        std::string check;       // the --before command's script; empty: none
        std::string pelgen;      // the stand-in for pelgen's script
        std::string output;
        bool earlier;            // whether an earlier build left the output
        // The two rows with an untouched earlier C file differ: stopped in pelgen, the file stays,
        // because pelgen had not touched it; stopped in the check, it goes, as it does after a
        // check that fails.
        bool kept;               // whether the output is there afterwards
    } cases[] = {
        {"pelgen wrote half a C file", "", "printf 'const unsigned char half[] = {' > \"$2\"\n" + kStoppable,
         "pic.c", false, false},
        {"pelgen emptied an earlier C file", "", ": > \"$2\"\n" + kStoppable, "pic.c", true, false},
        {"pelgen had not touched an earlier C file", "", kStoppable, "pic.c", true, true},
        {"a check before pelgen, an earlier C file", kStoppable, "touch pelgen-ran\n", "pic.c", true, false},
        {"a check before pelgen, the output a file it reads", kStoppable, "touch pelgen-ran\n", "pic.bmp", false,
         true},
    };
    const Bytes picture = encode(sampleImage(8, 2));
    const std::string earlier = "an earlier build's conversion\n";
    for (const auto& s : signals) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            TempDir dir;
            writeFile(dir.file("pic.bmp"), picture);
            if (c.earlier) writeFile(dir.file(c.output), earlier);
            // What the output has to hold if it is kept: the picture's own bytes when the output
            // is the picture, otherwise the text of the earlier build.
            const std::string before = c.output == "pic.bmp" ? std::string(picture.begin(), picture.end()) : earlier;
            std::vector<std::string> args;
            // The picture is an argument of the check, which is how pelgen-run can know that this
            // file is read. The last row, where it is also the output, relies on it.
            if (!c.check.empty()) args = {"--before", writeScript(dir, "check", c.check), "pic.bmp", "--"};
            args.insert(args.end(), {writeScript(dir, "fake-pelgen", c.pelgen), "pic.bmp", c.output});

            // Started without waiting, unlike runStep, because the signal has to arrive while the
            // command is still running.
            StartedProgram step = startProgram(PELGEN_RUN_EXE, args, dir.path());
            const std::string childLine = lineOnceWritten(dir, "child.pid");
            // The failure has been noted already. Without a pid there is no process to watch, so
            // the test goes on with the next row.
            if (childLine.empty()) continue;
            const pid_t child = std::atoi(childLine.c_str());
            // The command started as without pelgen-run in between:
            // nothing blocked, nothing ignored. Else no signal could end
            // it, and it is ended here.
            const std::string status = readText(dir.file("signals.txt"));
            const bool asStarted = maskOf(status, "SigBlk") == 0 && maskOf(status, "SigIgn") == 0;
            EXPECT_TRUE(asStarted) << status;
            if (!asStarted) kill(child, SIGKILL);
            // Sent to pelgen-run alone and not to a process group, as a terminal would do. If the
            // command ends, it is because pelgen-run passed the stop on.
            ASSERT_EQ(kill(step.pid(), s.number), 0);
            // Not for every case again when it fails: 10 seconds each.
            ASSERT_TRUE(goneInTime(child)) << "the command was not stopped";
            const RunResult r = step.wait();

            // The form shells use for a command ended by a signal: 143 for SIGTERM, 130 for
            // SIGINT, 129 for SIGHUP. It differs from the 1 of an ordinary failure.
            EXPECT_EQ(r.status, 128 + s.number) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, stoppedLog("pic.bmp", s.number, s.name));
            const bool kept = fileExists(dir.file(c.output));
            EXPECT_EQ(kept, c.kept);
            // The contents are compared only when the file is expected and there, so a missing
            // file gives the one failure above and not a failed read as well.
            if (c.kept && kept) {
                EXPECT_EQ(readText(dir.file(c.output)), before);
            }
            EXPECT_FALSE(fileExists(dir.file("pelgen-ran")));
            EXPECT_EQ(readFile(dir.file("pic.bmp")), picture);
        }
    }
}

TEST(PelgenRun, ASignalIgnoredWhenTheStepBeganStaysIgnored) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    // As under nohup, and as a shell starts a background job: SIGHUP and
    // SIGINT ignored. Neither stops the step nor reaches the command; it
    // starts with them ignored too. SIGTERM still stops both.
    TempDir dir;
    writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
    const std::string pelgen =
        writeScript(dir, "fake-pelgen", "printf 'const unsigned char half[] = {' > \"$2\"\n" + kStoppable);
    // An empty trap ignores the signals, and ignored signals stay ignored through exec. The shell
    // is replaced by pelgen-run under the same pid, so the signals sent to step.pid() below reach
    // pelgen-run itself; $0 is its path and the rest are its arguments.
    StartedProgram step = startProgram(
        "/bin/sh", {"-c", "trap '' HUP INT; exec \"$0\" \"$@\"", PELGEN_RUN_EXE, pelgen, "pic.bmp", "pic.c"},
        dir.path());
    const std::string childLine = lineOnceWritten(dir, "child.pid");
    ASSERT_FALSE(childLine.empty());
    const pid_t child = std::atoi(childLine.c_str());
    const std::string status = readText(dir.file("signals.txt"));
    // The expected mask is exactly 0x1 | 0x2 = 0x3. More bits would mean that pelgen-run had
    // ignored something itself, fewer that it had set an ignored signal back to its default.
    const bool asStarted =
        maskOf(status, "SigBlk") == 0 && maskOf(status, "SigIgn") == (maskBit(SIGHUP) | maskBit(SIGINT));
    EXPECT_TRUE(asStarted) << status;
    if (!asStarted) kill(child, SIGKILL);
    // The two ignored signals go first. Had either stopped the step, the log and the status below
    // would name it instead of SIGTERM.
    ASSERT_EQ(kill(step.pid(), SIGHUP), 0);
    ASSERT_EQ(kill(step.pid(), SIGINT), 0);
    ASSERT_EQ(kill(step.pid(), SIGTERM), 0);
    EXPECT_TRUE(goneInTime(child)) << "the command was not stopped";
    const RunResult r = step.wait();

    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, stoppedLog("pic.bmp", SIGTERM, "SIGTERM"));
    // Stopping by SIGTERM still clears away the half C file, so the ignored signals have not
    // switched off the cleaning up.
    EXPECT_FALSE(fileExists(dir.file("pic.c")));
}

TEST(PelgenRun, KeepsTheStartAndTheEndOfEndlessText) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    TempDir dir;
    writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
    // Half a C file, then far more text than a log should hold, from a
    // pelgen that fails.
    const long flood = 512L << 20;
    // The text starts and ends with lines of its own, so the log can be checked at both ends, and
    // the half C file shows that the output is cleaned up after such a run too.
    const std::string pelgen = writeScript(dir, "fake-pelgen",
                                           "printf 'const unsigned char half[] = {' > \"$2\"\n"
                                           "echo 'pelgen begins'\n"
                                           "yes 'a line of endless text' | head -c " +
                                               std::to_string(flood) +
                                               "\n"
                                               "echo\n"
                                               "echo 'pelgen gives up'\n"
                                               "exit 1\n");
    RunOptions options;
    // Half the memory the text takes: keeping all of it would fail.
    options.memoryLimit = 256L << 20;
    const RunResult r = runStep(dir, {pelgen, "pic.bmp", "pic.c"}, options);
    EXPECT_EQ(r.status, 1);
    // The flood and the echoes around it: 14 + 536,870,912 + 17 = 536,870,943 bytes.
    const std::uint64_t printed = std::string("pelgen begins\n").size() + static_cast<std::uint64_t>(flood) +
                                  std::string("\npelgen gives up\n").size();
    // Head and tail are both full by far, so all but twice the kept size has to be counted as left
    // out.
    const std::uint64_t leftOut = printed - 2 * ToolText::kKeptBytes;
    EXPECT_TRUE(startsWith(r.err, conversionFailed("pic.bmp", "exited with status 1") +
                                      ":\n  pelgen begins\n  a line of endless text\n  a line of endless text\n"))
        << excerpt(r.err);
    EXPECT_NE(r.err.find("\n  [... " + std::to_string(leftOut) + " bytes left out ...]\n"), std::string::npos)
        << excerpt(r.err);
    // head -c cuts the last line short; the echo ends it.
    const std::string line = "a line of endless text\n";
    // The flood is no multiple of the 23 bytes of a line: 536,870,912 leaves a remainder of 13, so
    // the last line is "a line of end".
    const std::string cut = line.substr(0, static_cast<std::size_t>(flood) % line.size());
    // The cut piece has a line of its own in the log. Had the flood ended with a full line, the
    // echo would only add a blank line, which the log leaves out, and so nothing is expected for
    // it then.
    const std::string ending = "\n  " + line + (cut.empty() ? "" : "  " + cut + "\n") + "  pelgen gives up\n";
    EXPECT_TRUE(endsWith(r.err, ending)) << excerpt(r.err);
    // However much was printed, the log stays small; the memory limit alone would not show this if
    // the text were passed straight through.
    EXPECT_LT(r.err.size(), 256u * 1024);
    EXPECT_FALSE(fileExists(dir.file("pic.c")));
}

TEST(PelgenRun, ThePictureOptionNamesTheUsersPictureInTheLog) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    // pelgen converts a file made from the user's picture; the log names
    // the user's picture, and nothing else changes.
    BmpFile dirty = sampleImage(4, 2);
    // Four pixels of 4 bits take 2 bytes, so each row has 2 bytes of padding, filled here with
    // 0x5A. Two rows make the 4 padding bytes that the warning counts.
    dirty.pixelData = packRows(4, 2, samplePixel, 0x5A);
    const Bytes clean = encode(sampleImage(8, 2));
    // Made once for all rows, under the same file names that the step passes to pelgen, so the C
    // text can be compared byte for byte.
    const std::string converted = referenceConversion(clean, "made.bmp", "made.c");
    const std::string convertedDirty = referenceConversion(encode(dirty), "dirty.bmp", "made.c");
    const std::string user = "art/hero.png";
    const struct {
        const char* name;
        std::vector<std::string> args;  // after --picture art/hero.png
        int status;
        std::string log;                // exactly, or with `start` its start
        bool start;
        // An empty string also serves as the sign that no file may be there, which works because a
        // conversion never yields an empty expected text here.
        std::string output;             // made.c as pelgen writes it; empty: none is left
    } cases[] = {
        {"a clean conversion", {PELGEN_EXE, "made.bmp", "made.c"}, 0, "", false, converted},
        {"non-zero row padding", {PELGEN_EXE, "dirty.bmp", "made.c"}, 0,
         user + ": warning: 4 padding bytes at the end of a row are not zero (pelgen: \"EOL non-zero\"); the "
                "picture was converted\n",
         false, convertedDirty},
        {"pelgen refuses", {PELGEN_EXE, "odd.bmp", "made.c"}, 1,
         conversionFailed(user, "exited with status 255") + ":\n  FILE: odd.bmp\n", true, ""},
        {"a command before pelgen fails", {"--before", "/bin/sh", "-c", "exit 1", "--", PELGEN_EXE, "made.bmp", "made.c"},
         1, user + ": error: /bin/sh exited with status 1 before pelgen ran, so this picture was not converted\n",
         false, ""},
        {"a command before pelgen, then pelgen", {"--before", "/bin/sh", "-c", "exit 0", "--", PELGEN_EXE, "made.bmp",
                                                  "made.c"},
         0, "", false, converted},
        {"no pelgen", {"./no-pelgen", "made.bmp", "made.c"}, 1,
         user + ": error: pelgen could not be run: ./no-pelgen: No such file or directory\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("made.bmp"), clean);
        writeFile(dir.file("dirty.bmp"), encode(dirty));
        writeFile(dir.file("odd.bmp"), encode(sampleImage(7, 2)));
        // The name is for the log alone: a file of that name stays as it is.
        writeFile(dir.file(user), std::string("the user's own picture\n"));
        // The option stands first and applies to what follows, with or without a --before command
        // in between.
        std::vector<std::string> args = {"--picture", user};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runStep(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.start) {
            EXPECT_TRUE(startsWith(r.err, c.log)) << r.err;
        } else {
            EXPECT_EQ(r.err, c.log);
        }
        // A step that took the name for its input or its output would have failed to convert this
        // text or would have changed it.
        EXPECT_EQ(readText(dir.file(user)), "the user's own picture\n");
        ASSERT_EQ(fileExists(dir.file("made.c")), !c.output.empty());
        if (!c.output.empty()) {
            EXPECT_EQ(readText(dir.file("made.c")), c.output);
        }
    }
}

TEST(PelgenRun, APictureNamedWithAnEscapeSequenceReachesTheLogWithoutIt) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    // Clears the screen, then sets the window's title.
    const std::string name = "hero\x1B[2J\x1B]0;owned\x07.bmp";
    // Only the two escape bytes and the bell are replaced, each by one question mark. The
    // printable rest of the sequences remains, so the user can still recognise the name.
    const std::string shown = "hero?[2J?]0;owned?.bmp";
    const struct {
        const char* name;
        // In the second row the name follows the shell's script and so becomes $0, which printf
        // writes out. The raw bytes thus come in by the option and by the command's own text.
        std::vector<std::string> args;
        std::string log;
    } cases[] = {
        // The name twice: in the heading, and in pelgen's own text.
        {"pelgen's input", {PELGEN_EXE, name, "hero.c"},
         conversionFailed(shown, "exited with status 255") + ":\n  FILE: " + shown + "\n"},
        {"--picture's name, and a command before pelgen that prints it",
         {"--picture", name, "--before", "/bin/sh", "-c", "printf '%s: differs\\n' \"$0\"; exit 1", name, "--",
          PELGEN_EXE, "odd.bmp", "hero.c"},
         shown + ": error: /bin/sh exited with status 1 before pelgen ran, so this picture was not converted:\n  " +
             shown + ": differs\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file(name), encode(sampleImage(7, 2)));
        writeFile(dir.file("odd.bmp"), encode(sampleImage(7, 2)));
        const RunResult r = runStep(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // pelgen's text goes on after the name with its reason, so the beginning is compared, and
        // the searches below cover the whole log.
        EXPECT_TRUE(startsWith(r.err, c.log)) << r.err;
        EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
        // The file itself keeps its real name and contents; the cleaned name is for display and
        // must not be used to reach the file.
        EXPECT_EQ(readFile(dir.file(name)), encode(sampleImage(7, 2)));
    }
}

// A faulty command line is turned down before any process is started or file removed. The status
// is 2, apart from the 1 of a failed conversion, and the folder must be exactly as before.
TEST(PelgenRun, ACommandLineItCannotTakeRunsNothing) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const std::string usage =
        "usage: pelgen-run [--picture name] [--as-is picture] [--before command... --] pelgen [arguments...] "
        "picture.bmp output.c\n";
    const struct {
        const char* name;
        // The words "fake-pelgen" are placeholders, replaced in the loop by the script's path,
        // which is not known until the row's folder exists.
        std::vector<std::string> args;  // with fake-pelgen for the stand-in
        std::string err;
    } cases[] = {
        {"nothing", {}, usage},
        {"no output", {"fake-pelgen", "pic.bmp"}, usage},
        {"--picture with no name", {"--picture"}, "pelgen-run: --picture needs the name the log gives the picture\n"},
        {"--picture with an empty name", {"--picture", "", "fake-pelgen", "pic.bmp", "pic.c"},
         "pelgen-run: --picture needs the name the log gives the picture\n"},
        {"--picture and no output", {"--picture", "art/hero.png", "fake-pelgen", "pic.bmp"}, usage},
        {"--as-is with no picture", {"--picture", "art/hero.png", "--as-is"},
         "pelgen-run: --as-is needs the picture that pelgen may convert as it stands\n"},
        {"--as-is and no output", {"--as-is", "pic.bmp", "fake-pelgen", "pic.bmp"}, usage},
        {"--before with no pelgen after it", {"--picture", "art/hero.png", "--before", "fake-pelgen", "--", "pic.bmp"},
         "pelgen-run: --before needs a command, then --, then pelgen's\n"},
        {"--version with more", {"--version", "pic.bmp"}, usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), encode(sampleImage(8, 2)));
        const std::string pelgen = writeScript(dir, "fake-pelgen", "touch pelgen-ran\n");
        // A copy, because the table is constant. Only whole arguments equal to the placeholder are
        // replaced.
        std::vector<std::string> args = c.args;
        for (std::string& arg : args) {
            if (arg == "fake-pelgen") arg = pelgen;
        }
        // Taken once the script is written, so the script belongs to the expected state, and a
        // file pelgen-ran would show up as a difference.
        const auto before = dir.snapshot();
        const RunResult r = runStep(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(PelgenRun, VersionIsTheProjectsVersion) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    TempDir dir;
    const RunResult r = runStep(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    // The version macro is a string literal and is joined to its neighbours by the compiler, so
    // the expected line follows the version the tests are built with.
    EXPECT_EQ(r.out, "pelgen-run " PELGEN_VERSION "\n");
    EXPECT_EQ(r.err, "");
    // The line could not be written: a failure, though nothing else went wrong.
    RunOptions options;
    options.brokenStdout = true;
    EXPECT_EQ(runStep(dir, {"--version"}, options).status, 1);
}

// A new descriptor takes the lowest free number, so with 0 or 1 closed a pipe made by pelgen-run
// can land on the very numbers that its child needs for its standard streams. The command's text
// must reach the log all the same.
TEST(PelgenRun, ClosedStandardDescriptorsLoseNoText) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    const std::string refused =
        conversionFailed("pic.bmp", "exited with status 255") + ":\n  input and output can not have the same name\n";
    const struct {
        const char* name;
        // The descriptors that are closed when pelgen-run starts. Standard error is not among
        // them, as the log is read from there.
        std::vector<int> closed;
        std::vector<std::string> args;
        int status;
        std::string log;
    } cases[] = {
        {"pelgen refuses, standard output closed", {1}, {PELGEN_EXE, "pic.bmp", "./pic.bmp"}, 1, refused},
        {"pelgen refuses, standard input and output closed", {0, 1}, {PELGEN_EXE, "pic.bmp", "./pic.bmp"}, 1,
         refused},
        {"a check fails, standard output closed", {1},
         {"--before", "/bin/sh", "-c", "echo 'index 3 differs'; exit 3", "--", PELGEN_EXE, "pic.bmp", "pic.c"}, 1,
         "pic.bmp: error: /bin/sh exited with status 3 before pelgen ran, so this picture was not converted:\n"
         "  index 3 differs\n"},
        {"a conversion, standard output closed", {1}, {PELGEN_EXE, "pic.bmp", "pic.c"}, 0, ""},
    };
    const Bytes picture = encode(sampleImage(8, 2));
    const std::string converted = referenceConversion(picture, "pic.bmp", "pic.c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), picture);
        RunOptions options;
        options.closed = c.closed;
        const RunResult r = runStep(dir, c.args, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.log);
        const bool pictureKept = fileExists(dir.file("pic.bmp"));
        EXPECT_TRUE(pictureKept);
        // The first two rows name the picture as the output too, so its contents are checked, but
        // only if it is there to be read.
        if (pictureKept) {
            EXPECT_EQ(readFile(dir.file("pic.bmp")), picture);
        }
        if (c.status == 0) {
            ASSERT_TRUE(fileExists(dir.file("pic.c")));
            // A conversion with a closed standard output must give the same bytes as pelgen on its
            // own; none of pelgen's report may end up in the C file.
            EXPECT_EQ(readText(dir.file("pic.c")), converted);
        } else {
            EXPECT_FALSE(fileExists(dir.file("pic.c")));
        }
    }
}

TEST(PelgenRun, ALogThatNobodyReadsChangesNothing) {
    if (testingWindowsBuild()) GTEST_SKIP() << "runs the Linux build of pelgen-run";
    // Non-zero row padding: pelgen converts it, and pelgen-run has a
    // warning to write.
    BmpFile dirty = sampleImage(4, 2);
    dirty.pixelData = packRows(4, 2, samplePixel, 0x5A);
    const Bytes picture = encode(dirty);
    const std::string converted = referenceConversion(picture, "pic.bmp", "pic.c");
    {
        // Run with a standard error that works, to prove that this picture does cause a log to be
        // written. Otherwise the rows below could pass without a write ever failing.
        TempDir dir;
        writeFile(dir.file("pic.bmp"), picture);
        const RunResult heard = runStep(dir, {PELGEN_EXE, "pic.bmp", "pic.c"});
        EXPECT_EQ(heard.status, 0);
        EXPECT_EQ(heard.err, "pic.bmp: warning: 4 padding bytes at the end of a row are not zero (pelgen: \"EOL "
                             "non-zero\"); the picture was converted\n");
    }
    const struct {
        const char* name;
        // Both rows have something to say, a warning or an error, so in each the write to standard
        // error is tried and fails.
        Bytes picture;
        int status;
        bool output;
    } cases[] = {
        {"a conversion with a warning", picture, 0, true},
        {"a failed conversion", encode(sampleImage(7, 2)), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("pic.bmp"), c.picture);
        RunOptions options;
        options.brokenStderr = true;
        const RunResult r = runStep(dir, {PELGEN_EXE, "pic.bmp", "pic.c"}, options);
        // The status follows the conversion alone: 0 although the warning was lost, and 1 for the
        // refused picture. That is unlike --version, where the line is the whole result and its
        // loss is a failure.
        EXPECT_EQ(r.status, c.status);
        ASSERT_EQ(fileExists(dir.file("pic.c")), c.output);
        if (c.output) {
            // The converted file has to be complete, so the failed write may neither end the step
            // early nor make it remove the output.
            EXPECT_EQ(readText(dir.file("pic.c")), converted);
        }
    }
}

}  // namespace
