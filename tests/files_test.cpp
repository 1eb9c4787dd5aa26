// SPDX-License-Identifier: MIT
// The file layer in-process: which names are one file (against a made-up
// file system, for the aliases no file system here produces), and the
// whole-file write at the two moments a swapped name could strike.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/output.h"
#include "files/mounttable.h"
#include "files/samefile.h"
#include "support/mounts.h"
#include "support/run.h"

namespace {

// A file system of a few paths: what each name stats as and resolves to,
// what each folder lists, the mount table and the current folder. It
// counts the listings and the reads of the mount table, which must stay
// rare.
class FakeFileSystem : public FileSystemView {
public:
    struct Name {
        FileStatus status;
        std::string path;  // what resolve gives
    };
    // The keys are both the names a test hands to the comparison, such as "first", and the paths
    // the comparison may look up by itself, such as "/art" or "/srv/up/pic.bmp". A key that is
    // absent stands for a name that does not exist, so a path a case depends on has to be entered
    // here too.
    std::map<std::string, Name> names;
    // A folder that is absent here fails to list, while one entered with an empty list is a
    // readable folder without entries.
    std::map<std::string, std::vector<std::string>> folders;
    std::string mounts;          // empty: no mount table
    std::string here = "/home";  // empty: the current folder can not be had
    // The counters are mutable because the view's methods are const. They add up over all calls on
    // one object, so a test that checks them needs a fresh fake for each case.
    mutable int listings = 0;
    mutable int mountReads = 0;

    // On failure the caller's status is left as it was and errno is not set; the return value
    // alone tells that the name is missing.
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
        // Counted before the lookup, so an attempt that fails counts as well. The case of the
        // locked folder relies on that: it expects a listing although none succeeds.
        ++listings;
        const auto found = folders.find(folder);
        if (found == folders.end()) {
            errno = EACCES;
            return false;
        }
        listed = found->second;
        return true;
    }
    bool mountTable(std::string& text) const override {
        ++mountReads;
        text = mounts;
        // An empty text is reported as a failed read, so a fake whose mounts were never set
        // behaves like a system without a mount table.
        return !mounts.empty();
    }
    // Finds the answer by device number: a name is on an overlay when an overlay line of the table
    // has the device its status reports. With "0:44" in the table, a file whose device is
    // makedev(0, 44) matches. The text is parsed straight from the field, so this does not count
    // as a read in mountReads.
    bool onOverlay(const std::string& name) const override {
        const auto found = names.find(name);
        if (found == names.end()) return false;
        for (const MountEntry& mount : parseMountTable(mounts)) {
            if (mount.type == "overlay" && makedev(mount.major, mount.minor) == found->second.status.device) return true;
        }
        return false;
    }
    bool currentFolder(std::string& path) const override {
        if (here.empty()) {
            errno = ENAMETOOLONG;
            return false;
        }
        path = here;
        return true;
    }
};

// Turns the result into a word so that a failed expectation prints "unknown" and not a bare enum
// value. The switch has no default, which lets a compiler warn when an enumerator is added without
// a case; a value outside the enumeration falls through to "?".
const char* nameOf(Sameness sameness) {
    switch (sameness) {
    case Sameness::Same: return "same";
    case Sameness::Different: return "different";
    case Sameness::Unknown: return "unknown";
    }
    return "?";
}

// Returns a std::string on purpose: the expected values in the case tables are const char*, and
// comparing two of those with EXPECT_EQ would compare addresses, not text.
std::string sameness(const std::string& first, const std::string& second, const FileSystemView& view) {
    return nameOf(compareNames(first, second, view).sameness);
}

constexpr std::uint32_t kFile = S_IFREG;
constexpr std::uint32_t kFolder = S_IFDIR;
// The defaults make any two files agree in size and modification time, so they look alike until a
// case overrides one of the two. A test for "another size" passes 200, one for "another time"
// passes 2000.
FileStatus file(std::uint64_t device, std::uint64_t inode, std::uint64_t size = 118, std::int64_t modified = 1000) {
    return FileStatus{device, inode, size, modified, kFile};
}

// The first two spellings show the same text but differ in bytes and length: the accented letter
// takes two bytes here (9 in all), while the plain letter and its accent take three below (10 in
// all). A byte comparison therefore sees two names.
const std::string kCafeNfc = "caf\xC3\xA9.bmp";      // é as one code point
const std::string kCafeNfd = "cafe\xCC\x81.bmp";     // e and a combining acute
const std::string kCafeUpper = "CAF\xC3\x89.BMP";    // É

TEST(SameFile, AliasesBothWays) {
    const struct {
        const char* name;
        FakeFileSystem::Name first;
        FakeFileSystem::Name second;
        std::vector<std::string> listing;  // of /art
        const char* same;
        // Listing a folder is the costly step, so each case also fixes whether it may happen.
        // Where the inode, size, time or device already decides, the expected value is false.
        bool listed;  // whether a folder had to be listed
    } cases[] = {
        {"one inode", {file(1, 5), "/art/a.bmp"}, {file(1, 5), "/art/a.bmp"}, {"a.bmp"}, "same", false},
        {"NFC and NFD, each with an inode of its own", {file(1, 5), "/art/" + kCafeNfc},
         {file(1, 9), "/art/" + kCafeNfd}, {kCafeNfc}, "same", true},
        {"the NFD entry, the NFC spelling", {file(1, 9), "/art/" + kCafeNfc}, {file(1, 5), "/art/" + kCafeNfd},
         {kCafeNfd}, "same", true},
        {"accented capitals", {file(1, 5), "/art/" + kCafeNfc}, {file(1, 6), "/art/" + kCafeUpper}, {kCafeNfc},
         "same", true},
        {"two entries of a case-sensitive folder that look alike", {file(1, 5), "/art/A.bmp"},
         {file(1, 6), "/art/a.bmp"}, {"A.bmp", "a.bmp"}, "different", true},
        {"another size: no listing needed", {file(1, 5), "/art/" + kCafeNfc}, {file(1, 6, 200), "/art/" + kCafeUpper},
         {kCafeNfc}, "different", false},
        {"another time", {file(1, 5), "/art/" + kCafeNfc}, {file(1, 6, 118, 2000), "/art/" + kCafeUpper},
         {kCafeNfc}, "different", false},
        {"another device", {file(1, 5), "/art/" + kCafeNfc}, {file(2, 6), "/art/" + kCafeUpper}, {kCafeNfc}, "different",
         false},
        {"an overlay's merged and lower views", {file(1, 5), "/merged/pic.bmp"}, {file(2, 5), "/lower/pic.bmp"},
         {}, "same", false},
        {"one inode number on two devices, another size", {file(1, 5), "/stick/pic.bmp"},
         {file(2, 5, 200), "/other/pic.c"}, {}, "different", false},
        {"one inode number on two devices, another time", {file(1, 5), "/stick/pic.bmp"},
         {file(2, 5, 118, 2000), "/other/pic.c"}, {}, "different", false},
        {"look-alikes in a folder that can not be listed", {file(1, 5), "/locked/a.bmp"},
         {file(1, 6), "/locked/A.BMP"}, {}, "unknown", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fake;
        fake.names["first"] = c.first;
        fake.names["second"] = c.second;
        // Just /art is made listable. Cases under other folders, such as /merged or /locked, would
        // get EACCES from a listing, which is how the last case arrives at "unknown": the files
        // look alike and nothing can settle whether they are two entries.
        fake.folders["/art"] = c.listing;
        EXPECT_EQ(sameness("first", "second", fake), c.same);
        // Asked in both orders, since the answer must not depend on which name comes first.
        EXPECT_EQ(sameness("second", "first", fake), c.same);
        // The count covers both comparisons above, so false means that neither direction listed a
        // folder.
        EXPECT_EQ(fake.listings != 0, c.listed);
    }
}

TEST(SameFile, SpellingsOfOneFolderAndMissingNames) {
    FakeFileSystem fake;
    // /ART is another spelling of /art, with an inode of its own.
    fake.names["/art"] = {FileStatus{1, 2, 4096, 500, kFolder}, "/art"};
    // Same size and time as /art but another inode, so the two folders look alike without being
    // provably one. The listing of "/" below holds "art" and no "ART", which shows that both
    // spellings reach a single entry.
    fake.names["/ART"] = {FileStatus{1, 3, 4096, 500, kFolder}, "/ART"};
    // The time 700 against 500 sets this folder apart from /art. The files placed in it have the
    // same size and time as those in /art, so what separates "a" from "c" is their folders.
    fake.names["/other"] = {FileStatus{1, 4, 4096, 700, kFolder}, "/other"};
    fake.folders["/"] = {"art", "other"};
    fake.folders["/art"] = {kCafeNfc};
    fake.folders["/ART"] = {kCafeNfc};
    fake.folders["/other"] = {kCafeNfc};
    fake.names["a"] = {file(1, 5), "/art/" + kCafeNfc};
    fake.names["b"] = {file(1, 6), "/ART/" + kCafeUpper};
    fake.names["c"] = {file(1, 7), "/other/" + kCafeNfc};
    fake.names["d"] = {file(1, 8), "/other/" + kCafeUpper};
    EXPECT_EQ(sameness("a", "b", fake), "same") << "one entry through two spellings of its folder";
    EXPECT_EQ(sameness("a", "c", fake), "different") << "two folders, two files";
    EXPECT_EQ(sameness("b", "d", fake), "different") << "two folders, two files";
    // A name that does not exist can not be an existing file, so the answer is a definite
    // "different" and not "unknown", whichever side it is on.
    EXPECT_EQ(sameness("a", "missing", fake), "different");
    EXPECT_EQ(sameness("missing", "a", fake), "different");
}

// An overlay's merged file and its file in a layer report two devices and,
// after a copy-up, two inode numbers: the mount table tells them apart.
TEST(SameFile, AnOverlaysMergedPathAndItsPathInALayerAreOneFile) {
    // The table escapes by octal codes, and the overlay's options escape once more with a
    // backslash. So "\040" makes the mount point "/srv/m art", and "low\134:er" first becomes
    // "low\:er" and then the folder "/srv/low:er". The colon before /srv/base has no backslash and
    // separates two lower folders.
    const std::string legacy =
        "24 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "52 24 0:44 / /srv/m\\040art rw,relatime - overlay overlay "
        "rw,lowerdir=/srv/low\\134:er:/srv/base,upperdir=/srv/up,workdir=/srv/work,uuid=on\n";
    // With lowerdir+= each option carries one folder, so the colon in "/srv/low:er" is part of the
    // name and needs no backslash. The expected folders are the same as in the older syntax.
    const std::string plusSyntax =
        "24 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "52 24 0:44 / /srv/m\\040art rw,relatime - overlay overlay "
        "rw,lowerdir+=/srv/low:er,lowerdir+=/srv/base,upperdir=/srv/up,workdir=/srv/work\n";
    // These match the "0:44" and "8:1" fields of the tables above. Without that match, the merged
    // file's device could not be traced to the overlay's line.
    const std::uint64_t overlay = makedev(0, 44);
    const std::uint64_t disk = makedev(8, 1);
    const struct {
        const char* name;
        std::string table;
        // It may be relative, and then counts from the current folder of the case. With "/srv/up"
        // as that folder, "../m art/sub/../pic.bmp" comes to "/srv/m art/pic.bmp", which lies
        // under the mount point; its rest, "pic.bmp", is what is looked for in the layers.
        std::string mergedPath;  // what the merged name resolves to
        std::string here;        // the current folder, "" when it can not be had
        std::string layerPath;   // the other name, in a layer
        const char* same;
    } cases[] = {
        {"the upper folder", legacy, "/srv/m art/pic.bmp", "/home", "/srv/up/pic.bmp", "same"},
        {"a lower folder with a colon", legacy, "/srv/m art/pic.bmp", "/home", "/srv/low:er/pic.bmp", "same"},
        {"the last lower folder", legacy, "/srv/m art/pic.bmp", "/home", "/srv/base/pic.bmp", "same"},
        {"one lowerdir+= a folder", plusSyntax, "/srv/m art/pic.bmp", "/home", "/srv/low:er/pic.bmp", "same"},
        {"a relative merged name", legacy, "pic.bmp", "/srv/m art", "/srv/up/pic.bmp", "same"},
        {"up and down again", legacy, "../m art/sub/../pic.bmp", "/srv/up", "/srv/up/pic.bmp", "same"},
        {"another path in the layer", legacy, "/srv/m art/pic.bmp", "/home", "/srv/up/other.bmp", "different"},
        {"another folder", legacy, "/srv/m art/pic.bmp", "/home", "/srv/elsewhere/pic.bmp", "different"},
        {"the current folder too deep to be had", legacy, "pic.bmp", "", "/srv/up/pic.bmp", "unknown"},
        {"no overlay in the table", "24 1 8:1 / / rw - ext4 /dev/sda1 rw\n", "/srv/m art/pic.bmp", "/home",
         "/srv/up/pic.bmp", "different"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fake;
        fake.mounts = c.table;
        fake.here = c.here;
        // Device and inode number both differ from those of the layer's file below (900 against
        // 31), so neither can prove the two names one file. The answer has to come from the mount
        // table and the paths.
        fake.names["merged"] = {file(overlay, 900), c.mergedPath};
        fake.names["layer"] = {file(disk, 31), c.layerPath};
        // The real files of the layers, by their paths.
        for (const char* layer : {"/srv/up/pic.bmp", "/srv/low:er/pic.bmp", "/srv/base/pic.bmp"}) {
            // The file is entered in the one layer the case names, so a search through the layers
            // has to reach that folder and finds nothing in the others. For "/srv/base/pic.bmp"
            // that is the last of the three.
            if (layer == c.layerPath) fake.names[layer] = {file(disk, 31), layer};
        }
        fake.names["/srv/up/other.bmp"] = {file(disk, 77), "/srv/up/other.bmp"};
        EXPECT_EQ(sameness("merged", "layer", fake), c.same);
        EXPECT_EQ(sameness("layer", "merged", fake), c.same);
        // The mount table and the status of the candidate paths are enough here; no folder may be
        // listed, in either order.
        EXPECT_EQ(fake.listings, 0);
    }
    // A lower file shadowed since by the copied-up one still counts as the
    // merged file: a mounted overlay's layer is not to be written.
    FakeFileSystem shadowed;
    shadowed.mounts = legacy;
    // The time 5000 differs from the layer file's 1000, so the two do not even look alike. "same"
    // can then come from nothing but the path through the mount table.
    shadowed.names["merged"] = {file(overlay, 900, 118, 5000), "/srv/m art/pic.bmp"};
    shadowed.names["layer"] = {file(disk, 31), "/srv/base/pic.bmp"};
    shadowed.names["/srv/base/pic.bmp"] = shadowed.names["layer"];
    EXPECT_EQ(sameness("merged", "layer", shadowed), "same");
    // Files of two devices, neither an overlay, that do not look alike
    // never cost a read of the table.
    FakeFileSystem fake;
    fake.mounts = legacy;
    fake.names["one"] = {file(disk, 900, 118), "/srv/a.bmp"};
    // One byte more than the other file, and a second disk (8:2 against 8:1): enough to answer
    // without the table.
    fake.names["two"] = {file(makedev(8, 2), 31, 119), "/srv/b.bmp"};
    EXPECT_EQ(sameness("one", "two", fake), "different");
    EXPECT_EQ(fake.mountReads, 0);
}

TEST(MountTable, OverlaysAndTheirLayersFromBothSyntaxes) {
    // The lines vary in what a parser could trip over: one, two or no optional fields before the "
    // - ", so the type can not be read at a fixed position, and octal codes followed by a digit.
    // "/l\1342\134:x" is read as "/l\2\:x", because a code has exactly three digits, and after the
    // overlay's own backslashes are taken off as "/l2:x".
    const std::vector<MountEntry> mounts = parseMountTable(
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "35 22 0:31 /sub /mnt/a\\011tab\\134 rw shared:7 master:2 - overlay overlay "
        "rw,lowerdir=/l1:/l\\1342\\134:x::/data,upperdir=/u\\054p,workdir=/w\n"
        "36 22 0:32 / /mnt/new rw - overlay none rw,lowerdir+=/a,lowerdir+=/b\\040c,datadir+=/d,upperdir=/u2,"
        "workdir=/w2,redirect_dir=on\n"
        "37 22 0:33 / /mnt/ro rw - overlay none ro,lowerdir=/only\n"
        "a broken line\n"
        "38 22 x:1 / /bad rw - ext4 /dev/x rw\n");
    // Six lines go in and four come out: the line without the fields and the one whose device is
    // "x:1" are dropped without spoiling the rest. An ASSERT, because the lines below index into
    // the result.
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[0].major, 259u);
    EXPECT_EQ(mounts[0].minor, 2u);
    EXPECT_TRUE(mounts[0].layers.empty());
    EXPECT_EQ(mounts[1].root, "/sub");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/a\ttab\\");
    EXPECT_EQ(mounts[1].major, 0u);
    EXPECT_EQ(mounts[1].minor, 31u);
    // The upper folder comes first although its option stands after lowerdir, then the lower ones
    // in their order. The work folder is no layer, the double colon before /data yields no empty
    // entry, and "\054" gives a comma that does not end the option.
    EXPECT_EQ(mounts[1].layers, (std::vector<std::string>{"/u,p", "/l1", "/l2:x", "/data"}));
    // Folders given by lowerdir+= and datadir+= are gathered in order behind the upper one. The
    // options workdir and redirect_dir add nothing.
    EXPECT_EQ(mounts[2].layers, (std::vector<std::string>{"/u2", "/a", "/b c", "/d"}));
    // An overlay without an upper folder has just its lower ones; no empty entry stands in for the
    // missing one.
    EXPECT_EQ(mounts[3].layers, (std::vector<std::string>{"/only"}));
}

// Two real entries whose files look alike, named relative to a current
// folder deeper than the longest path the system takes: listed through
// relative names, so still two files; the same spelling, one.
TEST(SameFile, DepthOfTheCurrentFolderMakesNoDifference) {
    TempDir dir;
    char here[PATH_MAX];
    // The current folder belongs to the whole process, so it is kept here and restored at the end;
    // otherwise later tests would start inside this temporary folder.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Each level adds 201 bytes with its slash, so 24 levels come to 4824, more than Linux's
    // PATH_MAX of 4096, while a single name stays below the limit of 255. The folders are made and
    // entered one at a time by relative name, as an absolute path of that length would be refused.
    const std::string level(200, 'd');
    for (int depth = 0; depth < 24; ++depth) {
        ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
        ASSERT_EQ(chdir(level.c_str()), 0);
    }
    char deep[PATH_MAX];
    EXPECT_EQ(getcwd(deep, sizeof deep), nullptr) << "the folder must be deeper than PATH_MAX";
    for (const char* name : {"A.bmp", "a.bmp"}) {
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("same bytes", f);
        std::fclose(f);
        // Both files get the same modification time and hold the same bytes, so size and time can
        // not tell them apart and the comparison has to look at the folder's entries.
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0);
    }
    ASSERT_EQ(symlink("a.bmp", "link.bmp"), 0);
    // The results are kept and checked after the clean-up, when the process is back in its first
    // folder.
    const Sameness twoEntries = compareNames("A.bmp", "a.bmp").sameness;
    const Sameness throughLink = compareNames("./link.bmp", "a.bmp").sameness;
    // The path climbs one level and comes back down into the same folder, so it names the entry
    // A.bmp beside a.bmp. The spelling itself stays short, however deep the folder is.
    const Sameness upAndDown = compareNames(("../" + level + "/A.bmp").c_str(), "a.bmp").sameness;
    // Back out, and remove the folders from the bottom up.
    for (const char* name : {"A.bmp", "a.bmp", "link.bmp"}) unlink(name);
    for (int depth = 0; depth < 24; ++depth) {
        ASSERT_EQ(chdir(".."), 0);
        // A folder can be removed once it is empty, which is why the files were unlinked first and
        // each level is left before it is removed.
        rmdir(level.c_str());
    }
    ASSERT_EQ(chdir(here), 0);
    EXPECT_STREQ(nameOf(twoEntries), "different");
    EXPECT_STREQ(nameOf(throughLink), "same");
    EXPECT_STREQ(nameOf(upAndDown), "different");
}

TEST(SameFile, RealLinksAndTwoRealEntries) {
    TempDir dir;
    writeFile(dir.file("pic.bmp"), std::string("a picture"));
    // Same length and same bytes as pic.bmp, so just the inode and the folder's entries tell the
    // two apart. The temporary folder has to be case-sensitive, or this would write to the first
    // file again.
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
        // The identity is taken before the write starts. The check compares against this record,
        // so it still holds when a name changes meaning in between.
        ASSERT_TRUE(identityOfName(in.c_str(), &input.identity));
        bool swapped = false;
        const WriteResult result = writeWholeFile(out, "the new output", false, {input}, [&](WriteStage stage) {
            if (stage != c.swapAt) return;
            // The name has to be free first, since link and symlink fail with EEXIST on one that
            // is taken.
            std::remove(out.c_str());
            swapped = (c.hardLink ? link(in.c_str(), out.c_str()) : symlink("in.bmp", out.c_str())) == 0;
        });
        // Shows that the chosen stage was reached and the link was made. Without it, a case whose
        // swap never happened could pass for the wrong reason.
        ASSERT_TRUE(swapped);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(readText(in), "the picture");
        auto expected = std::map<std::string, std::string>{{"in.bmp", "file the picture"}};
        if (c.outcome == WriteOutcome::Written) {
            // A plain file with the new bytes, so the rename replaced the link itself and did not
            // write through it to the input.
            expected["out.bmp"] = "file the new output";
        } else {
            // After a refusal the swapped name stays as it is. A hard link appears in the snapshot
            // as a file with the input's content, a symbolic link as its target.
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
    // Longer than the new text on purpose: an overwrite that did not cut the file would leave the
    // old tail behind "new".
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
    // The name stored in input no longer exists at this point, so the refusal must come from the
    // recorded identity, which a rename does not change.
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
    // The complete listing also shows what must not be there: no "no" folder made for the missing
    // path and no temporary file left by the two failed writes.
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"folder", "folder"},
                                                                   {"moved.bmp", "file the picture"},
                                                                   {"out.bmp", "file new"},
                                                                   {"sub", "file x"}}));
}

// Whether this folder's file system has unnamed files (O_TMPFILE).
bool hasUnnamedFiles(const std::string& folder) {
#ifdef O_TMPFILE
    // Tries it out, since support depends on the file system and not just on the kernel. O_TMPFILE
    // needs a writable mode, hence O_WRONLY. The file never has a name, so closing it leaves
    // nothing to remove, and an open that fails for whatever reason counts as no support.
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}

// The names of a snapshot, with each temporary name made one.
std::map<std::string, std::string> withTemporariesNamed(std::map<std::string, std::string> snapshot) {
    std::map<std::string, std::string> named;
    for (const auto& entry : snapshot) {
        // rfind with position 0 can match at the start alone, so this tests for a prefix:
        // ".pelgen-a1b2c3" becomes ".pelgen-XXXXXX" and "out.bmp" stays. Several temporary files
        // would fall together into one entry, and one inside a subfolder keeps its name because
        // its path does not start with the prefix.
        named[entry.first.rfind(".pelgen-", 0) == 0 ? ".pelgen-XXXXXX" : entry.first] = entry.second;
    }
    return named;
}

// While the new bytes are written, an unnamed file leaves the folder as it
// was (even SIGKILL then leaves nothing); a named one is seen there, and
// gone again after. The output ends up the same either way.
TEST(WholeFileWrite, WhileItIsWrittenTheFolderHoldsNothingNew) {
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(kind == TemporaryKind::Unnamed ? "unnamed" : "named") +
                         (replacing ? ", replacing" : ", new"));
            TempDir dir;
            // Asking for an unnamed file is not enough; where the file system has none, the write
            // uses a named one, and the expectation below has to follow.
            const bool unnamed = kind == TemporaryKind::Unnamed && hasUnnamedFiles(dir.path());
            if (replacing) writeFile(dir.file("out.bmp"), std::string("an older output"));
            const auto before = dir.snapshot();
            std::map<std::string, std::string> during;
            const WriteResult result = writeWholeFile(dir.file("out.bmp"), "the new output", false, {},
                                                      [&](WriteStage stage) {
                                                          if (stage == WriteStage::TemporaryWritten) {
                                                              during = withTemporariesNamed(dir.snapshot());
                                                          }
                                                      },
                                                      kind);
            EXPECT_EQ(result.outcome, WriteOutcome::Written);
            auto expected = before;
            // By this stage the temporary file holds the complete new text, while an older output
            // is still there unchanged, as it was in the first snapshot.
            if (!unnamed) expected[".pelgen-XXXXXX"] = "file the new output";
            EXPECT_EQ(during, expected);
            EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"out.bmp", "file the new output"}}));
        }
    }
}

// An interrupt at the first moment a temporary file exists, or (unnamed)
// SIGKILL once it is written, leaves the folder as it was.
TEST(WholeFileWrite, AnInterruptLeavesNothingBehind) {
    const struct {
        TemporaryKind kind;
        WriteStage stage;
        int signal;
    } cases[] = {
        {TemporaryKind::Named, WriteStage::Started, SIGTERM},
        {TemporaryKind::Named, WriteStage::TemporaryWritten, SIGINT},
        {TemporaryKind::Named, WriteStage::Checked, SIGHUP},
        {TemporaryKind::Unnamed, WriteStage::Started, SIGTERM},
        {TemporaryKind::Unnamed, WriteStage::Checked, SIGQUIT},
        {TemporaryKind::Unnamed, WriteStage::TemporaryWritten, SIGKILL},
    };
    for (const auto& c : cases) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::to_string(c.signal) + " at stage " + std::to_string(static_cast<int>(c.stage)) +
                         (c.kind == TemporaryKind::Unnamed ? ", unnamed" : ", named") +
                         (replacing ? ", replacing" : ", new"));
            TempDir dir;
            // Without unnamed files the write would fall back to a named one, which a SIGKILL
            // leaves behind, so the case can not hold on such a file system.
            if (c.signal == SIGKILL && !hasUnnamedFiles(dir.path())) continue;
            if (replacing) writeFile(dir.file("out.bmp"), std::string("an older output"));
            const auto before = dir.snapshot();
            // The signal has to end a process of its own, or it would take the test program with
            // it.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                writeWholeFile(dir.file("out.bmp"), "the new output", false, {},
                               [&](WriteStage stage) {
                                   if (stage == c.stage) raise(c.signal);
                               },
                               c.kind);
                // Reached when the signal did not end the child, and then the check of the wait
                // status fails. _exit runs no destructors or exit handlers, so the child can not
                // clean up the TempDir that the parent still needs.
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // The child must die by the signal itself. If the writer catches it to clean up, it
            // still has to let the signal end the process; a normal exit would fail here.
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
            // This holds at the Checked stage too, because the rename comes after it: an older
            // output is still in place, and a new name does not exist yet.
            EXPECT_EQ(dir.snapshot(), before);
        }
    }
}

// The output's folder renamed away while the temporary file is written,
// and a link to the input's folder put in its place: the write is refused,
// and the temporary file goes through the folder opened at the start.
TEST(WholeFileWrite, ATemporaryWhoseFolderMovedAwayIsRemovedThroughIt) {
    for (const TemporaryKind kind : {TemporaryKind::Named, TemporaryKind::Unnamed}) {
        SCOPED_TRACE(kind == TemporaryKind::Named ? "named" : "unnamed");
        TempDir dir;
        writeFile(dir.file("in/pic.bmp"), std::string("the picture"));
        writeFile(dir.file("out/pic.bmp"), std::string("an older output"));
        InputFile input{dir.file("in/pic.bmp"), {}};
        ASSERT_TRUE(identityOfName(input.name.c_str(), &input.identity));
        const WriteResult result = writeWholeFile(dir.file("out/pic.bmp"), "the new output", false, {input},
                                                  [&](WriteStage stage) {
                                                      if (stage != WriteStage::TemporaryWritten) return;
                                                      // An ASSERT in this lambda leaves just the lambda,
                                                      // not the test; the checks after the write then
                                                      // report the wrong state.
                                                      ASSERT_EQ(std::rename(dir.file("out").c_str(),
                                                                            dir.file("moved").c_str()),
                                                                0);
                                                      // From here on "out/pic.bmp" leads to "in/pic.bmp",
                                                      // the input, and that is why the write is refused.
                                                      // Removing the temporary file by its path would now
                                                      // look in the wrong folder.
                                                      ASSERT_EQ(symlink("in", dir.file("out").c_str()), 0);
                                                  },
                                                  kind);
        EXPECT_EQ(result.outcome, WriteOutcome::IsInput);
        // The moved folder holds the older output and nothing else, which shows that the temporary
        // file was found and removed there.
        EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"in", "folder"},
                                                                      {"in/pic.bmp", "file the picture"},
                                                                      {"moved", "folder"},
                                                                      {"moved/pic.bmp", "file an older output"},
                                                                      {"out", "link to in"}}));
    }
}

// exFAT through FUSE has no unnamed files: the write falls back to a named
// temporary file, which is gone again afterwards.
TEST(WholeFileWrite, WithoutUnnamedFilesANamedTemporaryIsUsedAndRemoved) {
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    TempDir dir;
    // Declared after dir and so destroyed before it: the mount lies inside that folder.
    ExfatMount stick(dir, "stick");
    REQUIRE_MOUNT(stick, "an exFAT mount (Debian: exfat-fuse, exfatprogs, a loop device)");
    ASSERT_FALSE(hasUnnamedFiles(stick.path()));
    // The order matters, as both rounds share one mount: the first needs the name to be free, and
    // its output is still there when the second begins.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        const std::string out = stick.path() + "/out.bmp";
        if (replacing) writeFile(out, std::string("an older output"));
        std::map<std::string, std::string> during;
        const WriteResult result = writeWholeFile(out, "the new output", false, {}, [&](WriteStage stage) {
            if (stage == WriteStage::TemporaryWritten) during = withTemporariesNamed(TempDir::snapshotOf(stick.path()));
        });
        EXPECT_EQ(result.outcome, WriteOutcome::Written);
        EXPECT_EQ(during.count(".pelgen-XXXXXX"), 1u);
        EXPECT_EQ(TempDir::snapshotOf(stick.path()), (std::map<std::string, std::string>{{"out.bmp", "file the new output"}}));
    }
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
    // Just the identity is needed from here on; the stream served to obtain it.
    std::fclose(stream);
    ASSERT_EQ(symlink("in.bmp", dir.file("link.c").c_str()), 0);
    ASSERT_EQ(link(in.c_str(), dir.file("hard.c").c_str()), 0);
    for (const std::string& name : {dir.file("link.c"), dir.file("hard.c"), in}) {
        SCOPED_TRACE(name);
        // Reset for each name, so that a null stream afterwards shows the refused open handed
        // nothing out.
        stream = nullptr;
        EXPECT_EQ(openOutput(name.c_str(), input, &stream), kOpenIsInput);
        EXPECT_EQ(stream, nullptr);
        // Read after each attempt, because an open that truncates would already have emptied the
        // input by the time its identity is compared.
        EXPECT_EQ(readText(in), "the picture");
    }
    stream = nullptr;
    // The counterpart: the same call with a name that is not the input succeeds and hands out a
    // stream, so the refusals above are not simply a function that refuses everything.
    ASSERT_EQ(openOutput(dir.file("out.c").c_str(), input, &stream), kOpened);
    std::fclose(stream);
}

}  // namespace
