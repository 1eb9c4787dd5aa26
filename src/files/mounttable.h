// SPDX-License-Identifier: MIT
// The system's table of mounts (/proc/self/mountinfo on Linux), read for
// what the same-file test needs of it: which mounts are overlays, and which
// folders (layers) each one shows. An overlay's merged view and a layer
// hold one file after a copy-up, but report different devices and inodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct tagMountEntry {
    std::uint32_t major = 0;   // of the device its files report
    std::uint32_t minor = 0;
    std::string root;          // the folder of the file system seen at the mount point
    std::string mountPoint;
    std::string type;          // "overlay", "ext4", ...
    // An overlay's layers: its upper folder first, then its lower ones (data
    // layers included), as the mount was given them.
    std::vector<std::string> layers;
} MountEntry;

// Every well-formed line of a mountinfo text; lines it cannot read are
// skipped. Paths are given with their octal escapes (\040 for a space,
// \134 for a backslash) undone; an overlay's lower folders come from either
// syntax: "lowerdir=a:b" (a colon in a path escaped as "\:", "::" before
// data layers) or one "lowerdir+=" or "datadir+=" option a folder.
std::vector<MountEntry> parseMountTable(const std::string& text);
