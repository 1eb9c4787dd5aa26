// SPDX-License-Identifier: MIT
// The file layer in-process: which names are one file (against a made-up
// file system, for the aliases no file system here produces), and the
// whole-file write at the two moments a swapped name could strike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/output.h"
#include "files/samefile.h"
#include "support/run.h"

namespace {

// A file system of a few paths: what each name stats as and resolves to,
// and what each folder lists. It counts the listings, which must stay rare.
class FakeFileSystem : public FileSystemView {
public:
    struct Name {
        FileStatus status;
        std::string path;  // what realpath gives
    };
    std::map<std::string, Name> names;
    std::map<std::string, std::vector<std::string>> folders;
    mutable int listings = 0;

    bool status(const std::string& name, FileStatus& status) const override {
        const auto found = names.find(name);
        if (found == names.end()) return false;
        status = found->second.status;
        return true;
    }
    bool resolve(const std::string& name, std::string& path) const override {
        const auto found = names.find(name);
        if (found == names.end()) return false;
        path = found->second.path;
        return true;
    }
    bool list(const std::string& folder, std::vector<std::string>& listed) const override {
        ++listings;
        const auto found = folders.find(folder);
        if (found == folders.end()) return false;
        listed = found->second;
        return true;
    }
};

constexpr std::uint32_t kFile = S_IFREG;
constexpr std::uint32_t kFolder = S_IFDIR;
FileStatus file(std::uint64_t device, std::uint64_t inode, std::uint64_t size = 118, std::int64_t modified = 1000) {
    return FileStatus{device, inode, size, modified, kFile};
}

const std::string kCafeNfc = "caf\xC3\xA9.bmp";      // é as one code point
const std::string kCafeNfd = "cafe\xCC\x81.bmp";     // e and a combining acute
const std::string kCafeUpper = "CAF\xC3\x89.BMP";    // É

TEST(SameFile, AliasesBothWays) {
    const struct {
        const char* name;
        FakeFileSystem::Name first;
        FakeFileSystem::Name second;
        std::vector<std::string> listing;  // of /art
        bool same;
        bool listed;  // whether a folder had to be listed
    } cases[] = {
        {"one inode", {file(1, 5), "/art/a.bmp"}, {file(1, 5), "/art/a.bmp"}, {"a.bmp"}, true, false},
        {"NFC and NFD, each with an inode of its own", {file(1, 5), "/art/" + kCafeNfc},
         {file(1, 9), "/art/" + kCafeNfd}, {kCafeNfc}, true, true},
        {"the NFD entry, the NFC spelling", {file(1, 9), "/art/" + kCafeNfc}, {file(1, 5), "/art/" + kCafeNfd},
         {kCafeNfd}, true, true},
        {"accented capitals", {file(1, 5), "/art/" + kCafeNfc}, {file(1, 6), "/art/" + kCafeUpper}, {kCafeNfc},
         true, true},
        {"two entries of a case-sensitive folder that look alike", {file(1, 5), "/art/A.bmp"},
         {file(1, 6), "/art/a.bmp"}, {"A.bmp", "a.bmp"}, false, true},
        {"another size: no listing needed", {file(1, 5), "/art/" + kCafeNfc}, {file(1, 6, 200), "/art/" + kCafeUpper},
         {kCafeNfc}, false, false},
        {"another time", {file(1, 5), "/art/" + kCafeNfc}, {file(1, 6, 118, 2000), "/art/" + kCafeUpper},
         {kCafeNfc}, false, false},
        {"another device", {file(1, 5), "/art/" + kCafeNfc}, {file(2, 6), "/art/" + kCafeUpper}, {kCafeNfc}, false,
         false},
        {"an overlay's merged and lower views", {file(1, 5), "/merged/pic.bmp"}, {file(2, 5), "/lower/pic.bmp"},
         {}, true, false},
        {"one inode number on two devices, another size", {file(1, 5), "/stick/pic.bmp"},
         {file(2, 5, 200), "/other/pic.c"}, {}, false, false},
        {"one inode number on two devices, another time", {file(1, 5), "/stick/pic.bmp"},
         {file(2, 5, 118, 2000), "/other/pic.c"}, {}, false, false},
        {"look-alikes in a folder that can not be listed", {file(1, 5), "/locked/a.bmp"},
         {file(1, 6), "/locked/A.BMP"}, {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fake;
        fake.names["first"] = c.first;
        fake.names["second"] = c.second;
        fake.folders["/art"] = c.listing;
        EXPECT_EQ(namesSameFile("first", "second", fake), c.same);
        EXPECT_EQ(namesSameFile("second", "first", fake), c.same);
        EXPECT_EQ(fake.listings != 0, c.listed);
    }
}

TEST(SameFile, SpellingsOfOneFolderAndMissingNames) {
    FakeFileSystem fake;
    // /ART is another spelling of /art, with an inode of its own.
    fake.names["/art"] = {FileStatus{1, 2, 4096, 500, kFolder}, "/art"};
    fake.names["/ART"] = {FileStatus{1, 3, 4096, 500, kFolder}, "/ART"};
    fake.names["/other"] = {FileStatus{1, 4, 4096, 700, kFolder}, "/other"};
    fake.folders["/"] = {"art", "other"};
    fake.folders["/art"] = {kCafeNfc};
    fake.folders["/ART"] = {kCafeNfc};
    fake.folders["/other"] = {kCafeNfc};
    fake.names["a"] = {file(1, 5), "/art/" + kCafeNfc};
    fake.names["b"] = {file(1, 6), "/ART/" + kCafeUpper};
    fake.names["c"] = {file(1, 7), "/other/" + kCafeNfc};
    fake.names["d"] = {file(1, 8), "/other/" + kCafeUpper};
    EXPECT_TRUE(namesSameFile("a", "b", fake)) << "one entry through two spellings of its folder";
    EXPECT_FALSE(namesSameFile("a", "c", fake)) << "two folders, two files";
    EXPECT_FALSE(namesSameFile("b", "d", fake)) << "two folders, two files";
    EXPECT_FALSE(namesSameFile("a", "missing", fake));
    EXPECT_FALSE(namesSameFile("missing", "a", fake));
}

TEST(SameFile, RealLinksAndTwoRealEntries) {
    TempDir dir;
    writeFile(dir.file("pic.bmp"), std::string("a picture"));
    writeFile(dir.file("PIC.BMP"), std::string("a picture"));
    ASSERT_EQ(symlink("pic.bmp", dir.file("link.bmp").c_str()), 0);
    ASSERT_EQ(link(dir.file("pic.bmp").c_str(), dir.file("hard.bmp").c_str()), 0);
    const std::string pic = dir.file("pic.bmp");
    EXPECT_TRUE(namesSameFile(pic.c_str(), dir.file("link.bmp").c_str())) << "a link is followed";
    EXPECT_TRUE(namesSameFile(dir.file("link.bmp").c_str(), pic.c_str()));
    EXPECT_TRUE(namesSameFile(pic.c_str(), dir.file("hard.bmp").c_str()));
    EXPECT_TRUE(namesSameFile(pic.c_str(), (dir.path() + "/./pic.bmp").c_str()));
    EXPECT_FALSE(namesSameFile(pic.c_str(), dir.file("PIC.BMP").c_str())) << "two entries, two files";
    EXPECT_FALSE(namesSameFile(pic.c_str(), dir.file("new.bmp").c_str()));
}

// The whole-file write with a name swapped for a link to the input at
// each stage: before the last check it is refused; after it, the rename
// replaces the link. The input never changes, and no temporary file stays.
TEST(WholeFileWrite, ANameSwappedToTheInputNeverChangesIt) {
    const struct {
        WriteStage swapAt;
        bool hardLink;
        WriteOutcome outcome;
    } cases[] = {
        {WriteStage::TemporaryWritten, false, WriteOutcome::IsInput},
        {WriteStage::TemporaryWritten, true, WriteOutcome::IsInput},
        {WriteStage::Checked, false, WriteOutcome::Written},
        {WriteStage::Checked, true, WriteOutcome::Written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.swapAt == WriteStage::Checked ? "after" : "before") + " the check, " +
                     (c.hardLink ? "a hard link" : "a symbolic link"));
        TempDir dir;
        const std::string in = dir.file("in.bmp");
        const std::string out = dir.file("out.bmp");
        writeFile(in, std::string("the picture"));
        writeFile(out, std::string("an older output"));
        InputFile input{in, {}};
        ASSERT_TRUE(identityOfName(in.c_str(), &input.identity));
        bool swapped = false;
        const WriteResult result = writeWholeFile(out, "the new output", false, {input}, [&](WriteStage stage) {
            if (stage != c.swapAt) return;
            std::remove(out.c_str());
            swapped = (c.hardLink ? link(in.c_str(), out.c_str()) : symlink("in.bmp", out.c_str())) == 0;
        });
        ASSERT_TRUE(swapped);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(readText(in), "the picture");
        auto expected = std::map<std::string, std::string>{{"in.bmp", "file the picture"}};
        if (c.outcome == WriteOutcome::Written) {
            expected["out.bmp"] = "file the new output";
        } else {
            expected["out.bmp"] = c.hardLink ? "file the picture" : "link to in.bmp";
        }
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

TEST(WholeFileWrite, ReplacesWholeKeepsPermissionsAndRefusesInputs) {
    TempDir dir;
    const std::string in = dir.file("in.bmp");
    const std::string out = dir.file("out.bmp");
    writeFile(in, std::string("the picture"));
    writeFile(out, std::string("a much longer older output than the new one"));
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    InputFile input{in, {}};
    ASSERT_TRUE(identityOfName(in.c_str(), &input.identity));

    EXPECT_EQ(writeWholeFile(out, "new", false, {input}).outcome, WriteOutcome::Written);
    EXPECT_EQ(readText(out), "new");
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the output keeps its permissions";

    for (const std::string& name : {in, dir.path() + "/./in.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeWholeFile(name, "new", false, {input}).outcome, WriteOutcome::IsInput);
    }
    // The input as it was read, though its name has moved on since.
    ASSERT_EQ(std::rename(in.c_str(), dir.file("moved.bmp").c_str()), 0);
    EXPECT_EQ(writeWholeFile(dir.file("moved.bmp"), "new", false, {input}).outcome, WriteOutcome::IsInput);
    EXPECT_EQ(readText(dir.file("moved.bmp")), "the picture");

    const WriteResult intoFolder = writeWholeFile(dir.file("sub"), "x", false, {});
    EXPECT_EQ(intoFolder.outcome, WriteOutcome::Written) << "a new name is simply created";
    const WriteResult missingFolder = writeWholeFile(dir.file("no/such.bmp"), "x", false, {});
    EXPECT_EQ(missingFolder.outcome, WriteOutcome::Failed);
    EXPECT_EQ(missingFolder.error, ENOENT);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const WriteResult ontoFolder = writeWholeFile(dir.file("folder"), "x", false, {});
    EXPECT_EQ(ontoFolder.outcome, WriteOutcome::Failed);
    EXPECT_EQ(ontoFolder.error, EISDIR);
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"folder", "folder"},
                                                                   {"moved.bmp", "file the picture"},
                                                                   {"out.bmp", "file new"},
                                                                   {"sub", "file x"}}));
}

// pelgen's output is opened after the names were compared; a name that has
// become the input since (a link swapped in) is refused by what was opened,
// before a byte of it is emptied.
TEST(OpenOutput, ANameThatBecameTheInputIsRefused) {
    TempDir dir;
    const std::string in = dir.file("in.bmp");
    writeFile(in, std::string("the picture"));
    std::FILE* stream = nullptr;
    FileIdentity input{};
    ASSERT_EQ(openInput(in.c_str(), &stream, &input), kOpened);
    std::fclose(stream);
    ASSERT_EQ(symlink("in.bmp", dir.file("link.c").c_str()), 0);
    ASSERT_EQ(link(in.c_str(), dir.file("hard.c").c_str()), 0);
    for (const std::string& name : {dir.file("link.c"), dir.file("hard.c"), in}) {
        SCOPED_TRACE(name);
        stream = nullptr;
        EXPECT_EQ(openOutput(name.c_str(), input, &stream), kOpenIsInput);
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(readText(in), "the picture");
    }
    stream = nullptr;
    ASSERT_EQ(openOutput(dir.file("out.c").c_str(), input, &stream), kOpened);
    std::fclose(stream);
}

}  // namespace
