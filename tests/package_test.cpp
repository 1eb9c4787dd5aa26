// SPDX-License-Identifier: MIT
// The Debian package as a distribution would take it: lintian finds
// nothing in it, its Depends is what its programs link, every program runs
// from the package's own files, and its documents are in Debian's formats;
// with the generator of the Debian changelog tried on changelogs of its own.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

const std::string kCMake = PELGEN_CMAKE;
const std::string kCPack = PELGEN_CPACK;
const std::string kSourceDir = PELGEN_SOURCE_DIR;
const std::string kBuildDir = PELGEN_BUILD_DIR;
const std::string kVersion = PELGEN_VERSION;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// CMake's messages are wrapped and indented: their words with single spaces.
std::string unwrapped(const std::string& message) {
    std::string text;
    for (const std::string& line : linesOf(message)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) text += (text.empty() ? "" : " ") + line.substr(start);
    }
    return text;
}

bool haveCommand(const std::string& name) { return runProgram("sh", {"-c", "command -v " + name}).status == 0; }

// A package made by cpack from a build, extracted into an empty root.
struct Package {
    std::string deb;
    std::string root;
    std::string field(const std::string& name) const {
        const RunResult r = runProgram("dpkg-deb", {"--field", deb, name});
        return r.out.empty() ? "" : r.out.substr(0, r.out.size() - 1);
    }
};

Package makePackage(const TempDir& dir, const std::string& buildDir) {
    mustRun(kCPack, {"-G", "DEB", "-B", dir.file("deb"), "--config", buildDir + "/CPackConfig.cmake"});
    const RunResult found = mustRun("sh", {"-c", "ls " + dir.file("deb") + "/*.deb"});
    Package made{found.out.substr(0, found.out.find('\n')), dir.file("root")};
    mustRun("dpkg-deb", {"--extract", made.deb, made.root});
    return made;
}

// This build's package, made once for the whole test program.
const Package& package() {
    static std::unique_ptr<TempDir> dir;
    static Package made;
    if (!dir) {
        dir = std::make_unique<TempDir>();
        made = makePackage(*dir, kBuildDir);
    }
    return made;
}

// The programs in the package, each as its path below the root.
const std::vector<std::string> kPrograms = {"usr/bin/pelgen", "usr/bin/pelgen-palette",
                                            "usr/libexec/pelgen/pelgen-run"};

// The libraries a program loads, as ldd finds them on this machine; none
// for a program linked statically.
std::vector<std::string> librariesOf(const std::string& program, bool* isStatic) {
    const RunResult r = runProgram("ldd", {program});
    *isStatic = r.out.find("not a dynamic executable") != std::string::npos ||
                r.err.find("not a dynamic executable") != std::string::npos;
    std::vector<std::string> paths;
    if (*isStatic) return paths;
    EXPECT_EQ(r.status, 0) << program << "\n" << r.err;
    for (const std::string& line : linesOf(r.out)) {
        // "\tlibpng16.so.16 => /lib/x86_64-linux-gnu/libpng16.so.16 (0x...)"
        // or "\t/lib64/ld-linux-x86-64.so.2 (0x...)"; the vDSO has no file.
        const std::size_t arrow = line.find("=> ");
        const std::size_t start = arrow == std::string::npos ? line.find('/') : arrow + 3;
        if (start == std::string::npos || line.compare(start, 1, "/") != 0) continue;
        paths.push_back(line.substr(start, line.find(" (", start) - start));
    }
    return paths;
}

// The installed Debian package that holds a file, under the path ldd gave
// or the one it resolves to (/lib and /usr/lib are one folder here).
std::string ownerOf(const std::string& path) {
    std::vector<std::string> candidates = {path};
    const RunResult real = runProgram("realpath", {path});
    if (real.status == 0) candidates.push_back(real.out.substr(0, real.out.size() - 1));
    for (std::size_t i = 0, n = candidates.size(); i < n; ++i) {
        const std::string& c = candidates[i];
        candidates.push_back(startsWith(c, "/usr/") ? c.substr(4) : "/usr" + c);
    }
    for (const std::string& c : candidates) {
        const RunResult r = runProgram("dpkg-query", {"--search", c});
        if (r.status == 0) return r.out.substr(0, r.out.find_first_of(":,"));
    }
    ADD_FAILURE() << "no installed package holds " << path;
    return "";
}

// The package names in a Depends field, each alternative too, without
// versions or architecture qualifiers.
std::set<std::string> namesIn(const std::string& depends) {
    std::set<std::string> names;
    std::string name;
    bool inName = true;
    for (const char c : depends + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty()) names.insert(name);
            name.clear();
            inName = true;
        } else if (c == ' ' || c == '(' || c == ':') {
            inName = inName && name.empty() && c == ' ';
        } else if (inName) {
            name += c;
        }
    }
    return names;
}

// The packages that installing these brings, through their own Depends and
// Pre-Depends on this machine.
std::set<std::string> broughtBy(const std::set<std::string>& packages) {
    std::set<std::string> all;
    std::vector<std::string> todo(packages.begin(), packages.end());
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        if (!all.insert(next).second) continue;
        const RunResult r = runProgram("dpkg-query", {"--show", "--showformat=${Depends}, ${Pre-Depends}", next});
        for (const std::string& name : namesIn(r.out)) todo.push_back(name);
    }
    return all;
}

// gzip -9 -n: no name, no time, the maximum compression.
void expectDebianGzip(const std::string& path) {
    const Bytes bytes = readFile(path);
    ASSERT_GE(bytes.size(), 10u) << path;
    EXPECT_EQ(bytes[0], 0x1f) << path;
    EXPECT_EQ(bytes[1], 0x8b) << path;
    EXPECT_EQ(bytes[3], 0) << path << ": a name or other extra fields";
    EXPECT_EQ(getU32(bytes, 4), 0u) << path << ": a time";
    EXPECT_EQ(bytes[8], 2) << path << ": not the maximum compression";
}

std::string gunzip(const std::string& path) { return mustRun("gzip", {"-d", "-c", path}).out; }

TEST(DebianPackage, LintianReportsNothingAndOverridesOnlyWhatIsLinkedStatically) {
    REQUIRE_TOOL(haveCommand("lintian"), "lintian");
    // Lintian's own default: errors and warnings shown; either one fails
    // the run.
    const RunResult silent = runProgram("lintian", {"--fail-on", "error,warning", package().deb});
    EXPECT_EQ(silent.status, 0) << silent.out << silent.err;
    EXPECT_EQ(silent.out, "");
    // Overridden tags are listed with their reasons ("N:" lines); shown, they
    // count as failures, so the status of this run says nothing.
    const RunResult r = runProgram("lintian", {"--show-overrides", package().deb});
    std::set<std::string> overridden;
    bool reasoned = false;
    for (const std::string& line : linesOf(r.out)) {
        if (startsWith(line, "N: ")) {
            reasoned = line.size() > 3;
        } else if (startsWith(line, "O: pelgen: ")) {
            EXPECT_TRUE(reasoned) << "an override with no reason: " << line;
            overridden.insert(line.substr(11));
            reasoned = false;
        } else {
            ADD_FAILURE() << "lintian: " << line;
        }
    }
    std::set<std::string> linkedStatically;
    for (const std::string& program : kPrograms) {
        bool isStatic = false;
        librariesOf(package().root + "/" + program, &isStatic);
        if (isStatic) linkedStatically.insert("statically-linked-binary [" + program + "]");
    }
    EXPECT_EQ(overridden, linkedStatically);
}

TEST(DebianPackage, DependsIsWhatTheProgramsLink) {
    REQUIRE_TOOL(haveCommand("dpkg-query") && haveCommand("ldd"), "dpkg-query and ldd");
    // Every program of the package is one of these, and the other way round.
    const RunResult found =
        mustRun("sh", {"-c", "cd \"$0\" && find . -type f -perm -u+x | sed 's|^\\./||' | LC_ALL=C sort", package().root});
    EXPECT_EQ(linesOf(found.out), kPrograms);

    std::set<std::string> owners;
    for (const std::string& program : kPrograms) {
        bool isStatic = false;
        for (const std::string& library : librariesOf(package().root + "/" + program, &isStatic)) {
            owners.insert(ownerOf(library));
        }
    }
    ASSERT_FALSE(owners.empty());
    const std::string depends = package().field("Depends");
    const std::set<std::string> named = namesIn(depends);
    // What the package names is what its programs load, and what it names
    // brings the rest (libpng brings zlib).
    const std::set<std::string> brought = broughtBy(named);
    for (const std::string& owner : owners) {
        EXPECT_TRUE(brought.count(owner)) << owner << " is loaded, but Depends is " << depends;
    }
    for (const std::string& name : named) {
        EXPECT_TRUE(owners.count(name)) << name << " is in Depends, but no program loads it";
    }
    // Each with the lowest version it works with, as dpkg-shlibdeps says.
    EXPECT_EQ(depends.find("libc6 (>= "), 0u) << depends;
}

TEST(DebianPackage, EveryProgramRunsFromTheExtractedPackage) {
    const std::string root = package().root;
    const RunResult usage = runProgram(root + "/usr/bin/pelgen", {});
    EXPECT_EQ(usage.out, kUsageLine);
    EXPECT_EQ(usage.status, 255);
    const RunResult palette = runProgram(root + "/usr/bin/pelgen-palette", {"--version"});
    EXPECT_EQ(palette.status, 0);
    EXPECT_TRUE(startsWith(palette.out, "pelgen-palette " + kVersion + "\n")) << palette.out;
    const RunResult run = runProgram(root + "/usr/libexec/pelgen/pelgen-run", {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "pelgen-run " + kVersion + "\n");

    // The build step from the package: pelgen-run running the package's pelgen.
    TempDir dir;
    writeFile(dir.file("hero.bmp"), encode(sampleImage(8, 2)));
    const RunResult step = runProgram(root + "/usr/libexec/pelgen/pelgen-run",
                                      {root + "/usr/bin/pelgen", "hero.bmp", "hero.c"}, RunOptions(dir.path()));
    EXPECT_EQ(step.status, 0) << step.err;
    EXPECT_EQ(step.out + step.err, "");
    EXPECT_EQ(readText(dir.file("hero.c")), expectedCText("hero", 8, 2, samplePixel));
    // A shipped palette by name, from the package's share/pelgen/palettes.
    const RunResult exported = runProgram(root + "/usr/bin/pelgen-palette", {"export", "cga", "cga.c", "cga"},
                                          RunOptions(dir.path()));
    EXPECT_EQ(exported.status, 0) << exported.err;
    mustRun(kBuildDir + "/pelgen-palette", {"export", "cga", "built.c", "cga"}, dir.path());
    EXPECT_EQ(readText(dir.file("cga.c")), readText(dir.file("built.c")));
}

TEST(DebianPackage, ItsDocumentsAreInDebiansFormats) {
    const Package& p = package();
    const std::string doc = p.root + "/usr/share/doc/pelgen/";

    // copyright: the machine-readable format with LICENSE's text, each line
    // indented by one space and a blank line as " .".
    const std::string license = readText(kSourceDir + "/LICENSE");
    const std::size_t permission = license.find("Permission is hereby granted");
    ASSERT_NE(permission, std::string::npos);
    std::string text;
    for (const std::string& line : linesOf(license.substr(permission))) text += line.empty() ? " .\n" : " " + line + "\n";
    const std::string copyright = readText(doc + "copyright");
    EXPECT_TRUE(startsWith(copyright, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                                      "Upstream-Name: pelgen\n"))
        << copyright;
    const std::string files = "\nFiles: *\nCopyright: 2026 the pelgen developers\nLicense: Expat\n" + text;
    ASSERT_GE(copyright.size(), files.size());
    EXPECT_EQ(copyright.substr(copyright.size() - files.size()), files);
    EXPECT_NE(license.find("\nCopyright (c) 2026 the pelgen developers\n"), std::string::npos);
    // A program linked statically holds the C library's code: the file says so.
    bool isStatic = false;
    librariesOf(p.root + "/usr/libexec/pelgen/pelgen-run", &isStatic);
    EXPECT_EQ(copyright.find(" pelgen-run: the GNU C Library (LGPL-2.1+) and GCC's runtime\n") != std::string::npos,
              isStatic)
        << copyright;

    // changelog.gz: Debian's syntax, as dpkg reads it, this version first,
    // signed by the package's maintainer.
    expectDebianGzip(doc + "changelog.gz");
    TempDir dir;
    writeFile(dir.file("changelog"), gunzip(doc + "changelog.gz"));
    const RunResult parsed = mustRun("dpkg-parsechangelog", {"-l", dir.file("changelog")});
    EXPECT_NE(parsed.out.find("\nVersion: " + kVersion + "\n"), std::string::npos) << parsed.out;
    EXPECT_NE(parsed.out.find("\nMaintainer: " + p.field("Maintainer") + "\n"), std::string::npos) << parsed.out;
    EXPECT_EQ(parsed.err, "");

    // The man pages, compressed, with the version filled in.
    for (const std::string page : {"pelgen", "pelgen-palette"}) {
        SCOPED_TRACE(page);
        const std::string path = p.root + "/usr/share/man/man1/" + page + ".1.gz";
        expectDebianGzip(path);
        std::string source = readText(kSourceDir + "/man/" + page + ".1");
        const std::string mark = "@PROJECT_VERSION@";
        ASSERT_NE(source.find("\"pelgen " + mark + "\""), std::string::npos);
        source.replace(source.find(mark), mark.size(), kVersion);
        EXPECT_EQ(gunzip(path), source);
    }

    // One version everywhere: the package's and the CMake package's.
    EXPECT_EQ(p.field("Version"), kVersion);
    EXPECT_NE(readText(p.root + "/usr/share/cmake/pelgen/pelgenConfigVersion.cmake")
                  .find("set(PACKAGE_VERSION \"" + kVersion + "\")"),
              std::string::npos);
    EXPECT_EQ(p.field("Maintainer"), PELGEN_PACKAGE_MAINTAINER);
    EXPECT_EQ(p.field("Homepage"), "");
}

TEST(DebianPackage, TheMaintainerIsSetWhenConfiguring) {
    TempDir dir;
    const std::string maintainer = "Jane Packager <jane@example.org>";
    mustRun(kCMake, {"-S", kSourceDir, "-B", dir.file("build"), "-DBUILD_TESTING=OFF",
                     "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=" + maintainer});
    mustRun(kCMake, {"--build", dir.file("build"), "--parallel", "4"});
    const Package p = makePackage(dir, dir.file("build"));
    EXPECT_EQ(p.field("Maintainer"), maintainer);
    const std::string changelog = gunzip(p.root + "/usr/share/doc/pelgen/changelog.gz");
    EXPECT_NE(changelog.find("\n -- " + maintainer + "  "), std::string::npos) << changelog;
}

TEST(DebianPackage, CPackRefusesToPackageWithoutDpkgShlibdeps) {
    TempDir dir;
    // Nowhere to find programs: no PATH, and the usual folders ignored.
    const RunResult r = runProgram("env", {"PATH=/nonexistent", kCPack, "-G", "DEB", "-B", dir.file("deb"), "--config",
                                           kBuildDir + "/CPackConfig.cmake", "-D",
                                           "CMAKE_IGNORE_PATH=/usr/local/sbin;/usr/local/bin;/usr/sbin;/usr/bin;/sbin;/bin"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(unwrapped(r.out + r.err).find("cpack -G DEB needs dpkg-shlibdeps (Debian: dpkg-dev), which works out the "
                                   "package's Depends"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(runProgram("sh", {"-c", "ls \"$0\"/*.deb", dir.file("deb")}).status, 2) << "a package was made";
}

TEST(DebianPackage, ManFindsThePagesInstalledFromSource) {
    REQUIRE_TOOL(haveCommand("man"), "man (Debian: man-db)");
    for (const std::string page : {"pelgen", "pelgen-palette"}) {
        const RunResult r = runProgram("man", {"-M", installedPrefix() + "/share/man", "-w", page});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, installedPrefix() + "/share/man/man1/" + page + ".1.gz\n");
    }
}

// The changelog generator run on a CHANGELOG.md of the test's own.
RunResult debianChangelog(const TempDir& dir, const std::string& markdown, const std::string& version = "1.1.0") {
    writeFile(dir.file("CHANGELOG.md"), markdown);
    return runProgram(kCMake, {"-DCHANGELOG=" + dir.file("CHANGELOG.md"), "-DVERSION=" + version,
                               "-DMAINTAINER=Jane Packager <jane@example.org>", "-DOUTPUT=" + dir.file("changelog"),
                               "-P", kSourceDir + "/cmake/debianDocs.cmake"});
}

TEST(DebianChangelog, EveryReleaseBecomesAnEntryInDebiansSyntax) {
    TempDir dir;
    const std::string item78 = "- " + std::string(76, 'x');  // the longest line that fits
    const RunResult r = debianChangelog(dir,
                                        "# Changelog\n\nSome words of introduction; [ignored].\n\n"
                                        "## 1.1.0 (2024-02-29)\n\n"
                                        "- Faster; [much] faster,\n  and smaller.\n" +
                                            item78 +
                                            "\n\n"
                                            "- After a blank line.\n"
                                            "## 1.0.0 (2000-01-01)\n"
                                            "- First.\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string want =
        "pelgen (1.1.0) unstable; urgency=medium\n\n"
        "  * Faster; [much] faster,\n    and smaller.\n"
        "  * " + std::string(76, 'x') + "\n"
        "  * After a blank line.\n\n"
        " -- Jane Packager <jane@example.org>  Thu, 29 Feb 2024 00:00:00 +0000\n\n"
        "pelgen (1.0.0) unstable; urgency=medium\n\n"
        "  * First.\n\n"
        " -- Jane Packager <jane@example.org>  Sat, 01 Jan 2000 00:00:00 +0000\n";
    EXPECT_EQ(readText(dir.file("changelog")), want);
    const RunResult parsed =
        runProgram("dpkg-parsechangelog", {"-l", dir.file("changelog"), "--format", "rfc822", "--all"});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.err, "");
    std::string versions;
    for (const std::string& line : linesOf(parsed.out)) {
        if (startsWith(line, "Version: ")) versions += line.substr(9) + "\n";
    }
    EXPECT_EQ(versions, "1.1.0\n1.0.0\n");
}

TEST(DebianChangelog, TheWeekdayIsTheCalendarsOwn) {
    for (const std::string date : {"1900-03-01", "1999-12-31", "2000-02-29", "2023-01-01", "2026-12-23",
                                   "2100-02-28", "2400-02-29"}) {
        SCOPED_TRACE(date);
        TempDir dir;
        ASSERT_EQ(debianChangelog(dir, "## 1.1.0 (" + date + ")\n- A change.\n").status, 0);
        const std::string want = mustRun("date", {"-u", "-R", "-d", date}).out;
        const std::string changelog = readText(dir.file("changelog"));
        EXPECT_EQ(changelog.substr(changelog.rfind(">  ") + 3), want);
    }
}

// Debian wants each entry later than the one below it: releases of one day
// are a minute apart, the newest latest.
TEST(DebianChangelog, ReleasesOfOneDayFollowEachOther) {
    TempDir dir;
    const RunResult r = debianChangelog(dir,
                                        "## 1.3.0 (2026-12-25)\n- Three.\n"
                                        "## 1.2.0 (2026-12-25)\n- Two.\n"
                                        "## 1.1.0 (2026-12-25)\n- One.\n"
                                        "## 1.0.0 (2026-12-23)\n- Zero.\n",
                                        "1.3.0");
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult parsed =
        runProgram("dpkg-parsechangelog", {"-l", dir.file("changelog"), "--format", "rfc822", "--all"});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    std::string dates;
    for (const std::string& line : linesOf(parsed.out)) {
        if (startsWith(line, "Date: ")) dates += line.substr(6) + "\n";
    }
    EXPECT_EQ(dates,
              "Fri, 25 Dec 2026 00:02:00 +0000\n"
              "Fri, 25 Dec 2026 00:01:00 +0000\n"
              "Fri, 25 Dec 2026 00:00:00 +0000\n"
              "Wed, 23 Dec 2026 00:00:00 +0000\n");
}

TEST(DebianChangelog, WhatDebianCannotTakeIsRefusedWithItsLine) {
    const std::string heading = "## 1.1.0 (2026-12-23)\n";
    const struct {
        const char* name;
        std::string markdown;
        std::string version;
        std::string err;
    } cases[] = {
        {"no entry", "# Changelog\n\nNothing yet.\n", "1.1.0",
         "CHANGELOG.md has no entry: add \"## 1.1.0 (<YYYY-MM-DD>)\" and its changes"},
        {"an older release first", "## 1.0.0 (2026-12-23)\n- A change.\n", "1.1.0",
         "CHANGELOG.md's newest entry is 1.0.0, but this is pelgen 1.1.0: add an entry for 1.1.0 at the top"},
        {"a heading without its date", "## 1.1.0\n- A change.\n", "1.1.0",
         "CHANGELOG.md line 1: a release's heading is \"## <version> (<YYYY-MM-DD>)\""},
        {"a day February does not have", "## 1.1.0 (2026-02-29)\n- A change.\n", "1.1.0",
         "CHANGELOG.md line 1: 2026-02-29 is no date"},
        {"nor in 1900", "## 1.1.0 (1900-02-29)\n- A change.\n", "1.1.0", "1900-02-29 is no date"},
        {"a thirteenth month", "## 1.1.0 (2026-13-01)\n- A change.\n", "1.1.0", "2026-13-01 is no date"},
        {"a line too long", heading + "- " + std::string(77, 'x') + "\n", "1.1.0",
         "CHANGELOG.md line 2 is longer than 78 characters, which Debian's changelog does not fit"},
        {"prose in an entry", heading + "- A change.\nMore words.\n", "1.1.0",
         "CHANGELOG.md line 3: an entry holds \"- \" items, each continued on lines that start with two spaces"},
        {"a continuation with no item", heading + "  more words\n", "1.1.0", "CHANGELOG.md line 2: an entry holds"},
        {"an entry with no changes", heading + "\n## 1.0.0 (2026-01-01)\n- A change.\n", "1.1.0",
         "CHANGELOG.md: the entry before line 3 lists no changes"},
        {"the last entry with no changes", heading + "- A change.\n## 1.0.0 (2026-01-01)\n", "1.1.0",
         "CHANGELOG.md: the last entry lists no changes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const RunResult r = debianChangelog(dir, c.markdown, c.version);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(unwrapped(r.err).find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(dir.file("changelog")));
    }
}

}  // namespace
