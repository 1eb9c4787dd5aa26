// SPDX-License-Identifier: MIT
// File systems mounted for a test, as root: the places where two names can
// be one file without the same device and inode, and where a disk fills up.
// Each is unmounted again when it goes out of scope.
#pragma once

#include <string>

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

// An overlay of `lower` (with an upper and a work folder beside it) on
// `merged`: an unchanged file of the lower folder shows through the merged
// one with the same inode number and another device number.
class OverlayMount {
public:
    OverlayMount(const TempDir& dir, const std::string& lower, const std::string& merged);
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

// Whether this run may mount file systems (root, and /dev/fuse for exFAT).
bool canMount();
bool canMountFuse();

// Fails the test where test tools are required, else skips it, unless the
// mount is there.
#define REQUIRE_MOUNT(mount, what) REQUIRE_TOOL((mount).mounted(), what)
