// SPDX-License-Identifier: MIT
#include "support/mounts.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

// Sets up real file systems through the system's mount tools or the kernel's mount calls, and
// takes them down in destructors. The three mount classes share one pattern: make the folders,
// stop early without the needed rights, and set mounted_ from the last step's success, so that the
// destructor unmounts just what was mounted. DeepFolder mounts nothing; it keeps a descriptor open
// for each level and names everything relative to those.
bool canMount() { return geteuid() == 0; }

bool canMountFuse() { return canMount() && access("/dev/fuse", R_OK | W_OK) == 0; }

ExfatMount::ExfatMount(const TempDir& dir, const std::string& name)
    : image_(dir.file(name + ".img")), mountPoint_(dir.file(name)) {
    fs::create_directory(mountPoint_);
    if (!canMountFuse()) return;
    {
        std::ofstream(image_, std::ios::binary).put('\0');
    }
    // resize_file needs an existing file, hence the byte written first; the image then grows to 16
    // MiB, room for mkfs.exfat to lay out a file system.
    fs::resize_file(image_, 16 << 20);
    if (runProgram("mkfs.exfat", {image_}).status != 0) return;
    // exfat-fuse mounts a block device when run as root: a loop device.
    const RunResult loop = runProgram("losetup", {"-f", "--show", image_});
    if (loop.status != 0) return;
    // losetup prints the device's name and a newline, which is cut off. The name is kept before
    // mounting, so the destructor detaches the device even when the mount fails.
    device_ = loop.out.substr(0, loop.out.find('\n'));
    mounted_ = runProgram("mount.exfat-fuse", {device_, mountPoint_}).status == 0;
}

ExfatMount::~ExfatMount() {
    // The order matters: the file system has to let go of the loop device before that is detached.
    if (mounted_) runProgram("umount", {mountPoint_});
    if (!device_.empty()) runProgram("losetup", {"-d", device_});
}

OverlayMount::OverlayMount(const TempDir& dir, const std::string& lower, const std::string& merged,
                           OverlaySyntax syntax)
    : merged_(dir.file(merged)) {
    const std::string base = dir.file(merged + ".base");
    const std::string upper = dir.file(merged + ".upper");
    const std::string work = dir.file(merged + ".work");
    for (const std::string& folder : {dir.file(lower), base, upper, work, merged_}) fs::create_directories(folder);
    if (!canMount()) return;
    if (syntax == OverlaySyntax::Colons) {
        // The leftmost lower folder is the topmost layer, so `lower` lies above the empty base. A
        // colon within a path would be read as a separator.
        mounted_ = runProgram("mount", {"-t", "overlay", "overlay", "-o",
                                        "lowerdir=" + dir.file(lower) + ":" + base + ",upperdir=" + upper +
                                            ",workdir=" + work,
                                        merged_})
                       .status == 0;
        return;
    }
#ifdef FSOPEN_CLOEXEC
    const int context = fsopen("overlay", FSOPEN_CLOEXEC);
    if (context < 0) return;
    const std::pair<const char*, std::string> options[] = {
        {"lowerdir+", dir.file(lower)}, {"lowerdir+", base}, {"upperdir", upper}, {"workdir", work}};
    bool configured = true;
    for (const auto& option : options) {
        // After the first refused option the rest are skipped, and the overlay is not created.
        configured = configured && fsconfig(context, FSCONFIG_SET_STRING, option.first, option.second.c_str(), 0) == 0;
    }
    if (configured && fsconfig(context, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0) {
        const int mount = fsmount(context, FSMOUNT_CLOEXEC, 0);
        if (mount >= 0) {
            // The new mount is attached nowhere until this call puts it on the merged folder;
            // closing its descriptor earlier would discard it.
            mounted_ = move_mount(mount, "", AT_FDCWD, merged_.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
            close(mount);
        }
    }
    close(context);
#endif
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

namespace {

const std::string kLevelName(200, 'd');
constexpr int kLevels = 22;  // 22 * 201 bytes: beyond PATH_MAX wherever the base lies

}  // namespace

DeepFolder::DeepFolder(const std::string& base) : path_(base) {
    int at = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    if (at < 0) return;
    std::vector<int> levels{at};
    for (int level = 0; level < kLevels; ++level) {
        if (mkdirat(at, kLevelName.c_str(), 0755) != 0) break;
        // Opened relative to the parent's descriptor, so the kernel is handed one short name
        // however deep the level lies.
        at = openat(at, kLevelName.c_str(), O_RDONLY | O_DIRECTORY);
        if (at < 0) break;
        levels.push_back(at);
        path_ += "/" + kLevelName;
    }
    levels_ = levels;
    if (static_cast<int>(levels_.size()) != kLevels + 1) {
        this->~DeepFolder();
        levels_.clear();
    }
}

DeepFolder::~DeepFolder() {
    if (levels_.empty()) return;
    // Files go first and then the folders from the deepest up, since a folder can only be removed
    // when empty. The base itself is closed but stays.
    for (const std::string& file : files_) unlinkat(levels_.back(), file.c_str(), 0);
    for (std::size_t level = levels_.size() - 1; level > 0; --level) {
        close(levels_[level]);
        unlinkat(levels_[level - 1], kLevelName.c_str(), AT_REMOVEDIR);
    }
    close(levels_[0]);
    levels_.clear();
}

bool DeepFolder::write(const std::string& name, const Bytes& bytes) const {
    // Needs made() to be true, as there is no deepest descriptor otherwise; the same holds for
    // read.
    const int fd = openat(levels_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // Noted as soon as the file exists, so that it is removed at the end even if writing its bytes
    // fails.
    files_.push_back(name);
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

Bytes DeepFolder::read(const std::string& name) const {
    Bytes bytes;
    const int fd = openat(levels_.back(), name.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    unsigned char chunk[65536];
    // Reads until the end or an error, and returns what came so far; an empty result may thus mean
    // an empty file or one that did not open.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    close(fd);
    return bytes;
}
