// SPDX-License-Identifier: MIT
#include "support/mounts.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

bool canMount() { return geteuid() == 0; }

bool canMountFuse() { return canMount() && access("/dev/fuse", R_OK | W_OK) == 0; }

ExfatMount::ExfatMount(const TempDir& dir, const std::string& name)
    : image_(dir.file(name + ".img")), mountPoint_(dir.file(name)) {
    fs::create_directory(mountPoint_);
    if (!canMountFuse()) return;
    {
        std::ofstream(image_, std::ios::binary).put('\0');
    }
    fs::resize_file(image_, 16 << 20);
    if (runProgram("mkfs.exfat", {image_}).status != 0) return;
    // exfat-fuse mounts a block device when run as root: a loop device.
    const RunResult loop = runProgram("losetup", {"-f", "--show", image_});
    if (loop.status != 0) return;
    device_ = loop.out.substr(0, loop.out.find('\n'));
    mounted_ = runProgram("mount.exfat-fuse", {device_, mountPoint_}).status == 0;
}

ExfatMount::~ExfatMount() {
    if (mounted_) runProgram("umount", {mountPoint_});
    if (!device_.empty()) runProgram("losetup", {"-d", device_});
}

OverlayMount::OverlayMount(const TempDir& dir, const std::string& lower, const std::string& merged)
    : merged_(dir.file(merged)) {
    const std::string upper = dir.file(merged + ".upper");
    const std::string work = dir.file(merged + ".work");
    for (const std::string& folder : {dir.file(lower), upper, work, merged_}) fs::create_directories(folder);
    if (!canMount()) return;
    mounted_ = runProgram("mount", {"-t", "overlay", "overlay", "-o",
                                    "lowerdir=" + dir.file(lower) + ",upperdir=" + upper + ",workdir=" + work,
                                    merged_})
                   .status == 0;
}

OverlayMount::~OverlayMount() {
    if (mounted_) runProgram("umount", {merged_});
}

TmpfsMount::TmpfsMount(const TempDir& dir, const std::string& name, unsigned kilobytes)
    : mountPoint_(dir.file(name)) {
    fs::create_directory(mountPoint_);
    if (!canMount()) return;
    mounted_ = runProgram("mount", {"-t", "tmpfs", "-o", "size=" + std::to_string(kilobytes) + "k", "tmpfs",
                                    mountPoint_})
                   .status == 0;
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) runProgram("umount", {mountPoint_});
}
