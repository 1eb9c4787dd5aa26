// SPDX-License-Identifier: MIT
// File systems mounted for a test, as root: the places where two names can
// be one file without the same device and inode, and where a disk fills up.
// Each is unmounted again when it goes out of scope.
#pragma once

#include <string>
#include <vector>

#include "support/run.h"

// An exFAT file system served through FUSE, as USB sticks often are: it
// ignores letter case (accented letters too), and gives each spelling of
// a name its own inode number. Two mounts made alike number their files
// alike: the same inode numbers on two devices.
class ExfatMount {
public:
    ExfatMount(const TempDir& dir, const std::string& name);
    ~ExfatMount();
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return mountPoint_; }

private:
    std::string image_;
    std::string mountPoint_;
    std::string device_;
    bool mounted_ = false;
};

// How an overlay is given its lower folders: "lowerdir=a:b" as mount(8)
// passes it, or one "lowerdir+=" a folder through the new mount calls
// (Linux 6.8 on); /proc/self/mountinfo shows each as it was given.
enum class OverlaySyntax { Colons, OneOptionAFolder };

// An overlay of `lower` (and of an empty folder <merged>.base below it,
// with an upper and a work folder beside it) on `merged`: an unchanged
// file of the lower folder shows through the merged one with the same
// inode number and another device number; once changed through the merged
// folder, it is the upper folder's (<merged>.upper), with an inode number
// of its own too.
class OverlayMount {
public:
    OverlayMount(const TempDir& dir, const std::string& lower, const std::string& merged,
                 OverlaySyntax syntax = OverlaySyntax::Colons);
    ~OverlayMount();
    OverlayMount(const OverlayMount&) = delete;
    OverlayMount& operator=(const OverlayMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string merged_;
    bool mounted_ = false;
};

// A small tmpfs, to fill up.
class TmpfsMount {
public:
    TmpfsMount(const TempDir& dir, const std::string& name, unsigned kilobytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return mountPoint_; }

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

// A folder nested below `base` deeper than the longest path the system
// takes (PATH_MAX, 4096 bytes on Linux): its absolute path can not be
// had from getcwd, nor opened in one go. Made and removed again one level
// at a time; files in it are written and read through the open folder.
class DeepFolder {
public:
    explicit DeepFolder(const std::string& base);
    ~DeepFolder();
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made() const { return !levels_.empty(); }
    const std::string& path() const { return path_; }
    bool write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;

private:
    std::string path_;
    std::vector<int> levels_;  // an open descriptor of each level, the deepest last
    mutable std::vector<std::string> files_;
};

// Whether this run may mount file systems (root, and /dev/fuse for exFAT).
bool canMount();
bool canMountFuse();

// Fails the test where test tools are required, else skips it, unless the
// mount is there.
#define REQUIRE_MOUNT(mount, what) REQUIRE_TOOL((mount).mounted(), what)
