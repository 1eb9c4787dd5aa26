// SPDX-License-Identifier: MIT
#include "files/samefile.h"

bool sameFileStatus(const FileStatus& a, const FileStatus& b) {
    if (a.inode != b.inode) return false;
    return a.device == b.device || (a.size == b.size && a.modified == b.modified && a.type == b.type);
}

bool namesSameFile(const char* first, const char* second) {
    return compareNames(first, second).sameness != Sameness::Different;
}

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

bool fileIdentity(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
    // Zero access rights: enough to ask for the identity, even of a file
    // another program holds open. Backup semantics lets a directory open too.
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

// NTFS and FAT give every spelling of a name the one file index, so the
// system's answer is the whole answer here.
SameFileAnswer compareNames(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const bool same = fileIdentity(first, a) && fileIdentity(second, b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    return SameFileAnswer{same ? Sameness::Same : Sameness::Different, 0};
}

#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "files/mounttable.h"

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

constexpr int kMostLinks = 40;  // as the system's own path lookup allows

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joined(bool absolute, const std::vector<std::string>& parts) {
    std::string path = absolute ? "/" : "";
    for (const std::string& part : parts) path += (path.empty() || path == "/" ? "" : "/") + part;
    return path.empty() ? "." : path;
}

class RealFileSystem : public FileSystemView {
public:
    bool status(const std::string& name, FileStatus& out) const override {
        struct stat st {};
        if (stat(name.c_str(), &st) != 0) return false;
        out.device = static_cast<std::uint64_t>(st.st_dev);
        out.inode = static_cast<std::uint64_t>(st.st_ino);
        out.size = static_cast<std::uint64_t>(st.st_size);
        out.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        out.type = static_cast<std::uint32_t>(st.st_mode & S_IFMT);
        return true;
    }
    // Component by component, each looked at relative to the current
    // folder: once the components before it are known to be no links, a
    // ".." can be taken away with the one before it.
    bool resolve(const std::string& name, std::string& path) const override {
        bool absolute = !name.empty() && name[0] == '/';
        std::vector<std::string> done;
        std::vector<std::string> left = componentsOf(name);
        std::reverse(left.begin(), left.end());
        int links = 0;
        while (!left.empty()) {
            const std::string part = left.back();
            left.pop_back();
            if (part == ".") continue;
            if (part == "..") {
                if (!done.empty() && done.back() != "..") {
                    done.pop_back();
                } else if (!absolute) {
                    done.push_back(part);
                }
                continue;
            }
            done.push_back(part);
            const std::string sofar = joined(absolute, done);
            struct stat st {};
            if (lstat(sofar.c_str(), &st) != 0) return false;
            if (!S_ISLNK(st.st_mode)) continue;
            if (++links > kMostLinks) {
                errno = ELOOP;
                return false;
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(sofar.c_str(), target.data(), target.size());
            if (length < 0) return false;
            if (static_cast<std::size_t>(length) >= target.size()) {
                errno = ENAMETOOLONG;
                return false;
            }
            target.resize(static_cast<std::size_t>(length));
            done.pop_back();
            if (!target.empty() && target[0] == '/') {
                absolute = true;
                done.clear();
            }
            std::vector<std::string> more = componentsOf(target);
            left.insert(left.end(), more.rbegin(), more.rend());
        }
        path = joined(absolute, done);
        return true;
    }
    bool list(const std::string& folder, std::vector<std::string>& names) const override {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) return false;
        errno = 0;
        while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        const int why = errno;
        closedir(dir);
        errno = why;
        return why == 0;
    }
    bool mountTable(std::string& text) const override {
        const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char chunk[16384];
        ssize_t got = 0;
        while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
        const int why = errno;
        close(fd);
        errno = why;
        return got == 0;
    }
    bool onOverlay(const std::string& name) const override {
#ifdef __linux__
        constexpr long kOverlayMagic = 0x794c7630;  // OVERLAYFS_SUPER_MAGIC
        struct statfs fs {};
        return statfs(name.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kOverlayMagic;
#else
        (void)name;
        return false;
#endif
    }
    bool currentFolder(std::string& path) const override {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) return false;
        path = here;
        return true;
    }
};

SameFileAnswer answer(Sameness sameness) { return SameFileAnswer{sameness, 0}; }
SameFileAnswer unknown() { return SameFileAnswer{Sameness::Unknown, errno != 0 ? errno : EIO}; }

// What every view of one file shows alike, whatever device and inode
// number the view reports.
bool sameShape(const FileStatus& a, const FileStatus& b) {
    return a.size == b.size && a.modified == b.modified && a.type == b.type;
}

// "a/b.bmp" into "a" and "b.bmp"; "b.bmp" into "." and "b.bmp"; "/b.bmp"
// into "/" and "b.bmp". False for what names no entry of a folder: ".",
// "..", "/" and paths that end in "..".
bool split(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return false;
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return true;
}

// Whether `base` is spelt that way in the folder's own listing.
bool listed(const FileSystemView& view, const std::string& folder, const std::string& base, bool& found) {
    std::vector<std::string> names;
    if (!view.list(folder, names)) return false;
    found = std::find(names.begin(), names.end(), base) != names.end();
    return true;
}

SameFileAnswer compareResolved(const std::string& first, const std::string& second, const FileSystemView& view);

// Two resolved paths on one device whose files look alike: one file when
// they are one entry of one folder, or when they sit in one folder and at
// least one of the two names is not an entry of its own.
SameFileAnswer spellingsOfOneEntry(const std::string& first, const std::string& second, const FileSystemView& view) {
    if (first == second) return answer(Sameness::Same);
    std::string firstFolder, firstBase, secondFolder, secondBase;
    if (!split(first, firstFolder, firstBase) || !split(second, secondFolder, secondBase)) {
        // Two spellings of a folder high up, or of the root: nothing left
        // to list.
        if (first == "/" || second == "/") return answer(Sameness::Different);
        errno = EINVAL;
        return unknown();
    }
    if (firstFolder != secondFolder) {
        // The folders may be two spellings of one folder themselves; each
        // step up shortens both paths, so this ends.
        const SameFileAnswer folders = compareResolved(firstFolder, secondFolder, view);
        if (folders.sameness != Sameness::Same) return folders;
    }
    if (firstBase == secondBase) return answer(Sameness::Same);
    bool firstListed = false;
    bool secondListed = false;
    if (!listed(view, firstFolder, firstBase, firstListed) || !listed(view, secondFolder, secondBase, secondListed)) {
        return unknown();
    }
    return answer(firstListed && secondListed ? Sameness::Different : Sameness::Same);
}

SameFileAnswer compareResolved(const std::string& first, const std::string& second, const FileSystemView& view) {
    FileStatus a{};
    FileStatus b{};
    if (!view.status(first, a) || !view.status(second, b)) return answer(Sameness::Different);
    if (sameFileStatus(a, b)) return answer(Sameness::Same);
    if (!sameShape(a, b) || a.device != b.device) return answer(Sameness::Different);
    return spellingsOfOneEntry(first, second, view);
}

// An absolute path with no "..": the current folder's path before a
// relative one.
bool absolutePath(const std::string& resolved, const FileSystemView& view, std::string& path) {
    if (!resolved.empty() && resolved[0] == '/') {
        path = resolved;
        return true;
    }
    std::string here;
    if (!view.currentFolder(here)) return false;
    std::vector<std::string> parts = componentsOf(here);
    for (const std::string& part : componentsOf(resolved)) {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (part != ".") {
            parts.push_back(part);
        }
    }
    path = joined(true, parts);
    return true;
}

// The path below `folder`, with its slash ("/a.bmp"), when `path` lies in
// it; false otherwise.
bool below(const std::string& path, const std::string& folder, std::string& rest) {
    if (folder == "/") {
        rest = path;
        return true;
    }
    if (path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() != folder.size() && path[folder.size()] != '/') return false;
    rest = path.substr(folder.size());
    return true;
}

bool onDevice(const MountEntry& mount, std::uint64_t device) {
    return static_cast<std::uint64_t>(makedev(mount.major, mount.minor)) == device;
}

// The files an overlay's merged name stands for: the same path in each of
// its layers.
bool layerFilesOf(const std::string& resolved, const FileStatus& status, const std::vector<MountEntry>& mounts,
                  const FileSystemView& view, std::vector<FileStatus>& files) {
    bool onOverlay = false;
    for (const MountEntry& mount : mounts) onOverlay = onOverlay || (mount.type == "overlay" && onDevice(mount, status.device));
    if (!onOverlay) return true;
    std::string path;
    if (!absolutePath(resolved, view, path)) return false;
    for (const MountEntry& mount : mounts) {
        std::string rest;
        if (mount.type != "overlay" || !onDevice(mount, status.device) || !below(path, mount.mountPoint, rest)) continue;
        const std::string inside = (mount.root == "/" ? "" : mount.root) + rest;
        for (const std::string& layer : mount.layers) {
            FileStatus file{};
            // A layer given as a relative path is relative to wherever the
            // mount was made, which cannot be known here.
            if (!layer.empty() && layer[0] == '/' && view.status(layer + inside, file)) files.push_back(file);
        }
    }
    return true;
}

// Two files that look alike on two devices: one file when one of them is
// an overlay's merged view of the other's path in a layer.
SameFileAnswer overlayViews(const std::string& first, const FileStatus& a, const std::string& second,
                            const FileStatus& b, const FileSystemView& view) {
    std::string table;
    if (!view.mountTable(table)) return answer(Sameness::Different);
    const std::vector<MountEntry> mounts = parseMountTable(table);
    std::string firstPath, secondPath;
    std::vector<FileStatus> firstFiles{a};
    std::vector<FileStatus> secondFiles{b};
    if (!view.resolve(first, firstPath) || !view.resolve(second, secondPath) ||
        !layerFilesOf(firstPath, a, mounts, view, firstFiles) || !layerFilesOf(secondPath, b, mounts, view, secondFiles)) {
        return unknown();
    }
    for (const FileStatus& x : firstFiles) {
        for (const FileStatus& y : secondFiles) {
            if (x.device == y.device && x.inode == y.inode) return answer(Sameness::Same);
        }
    }
    return answer(Sameness::Different);
}

}  // namespace

SameFileAnswer compareNames(const std::string& first, const std::string& second, const FileSystemView& view) {
    errno = 0;
    FileStatus a{};
    FileStatus b{};
    if (!view.status(first, a) || !view.status(second, b)) return answer(Sameness::Different);
    if (sameFileStatus(a, b)) return answer(Sameness::Same);
    // An overlay's merged file and its file in a layer (which, once the
    // file has been copied up, may differ from the merged one: the lower
    // file of a mounted overlay is not to be written).
    if (a.device != b.device) {
        if (sameShape(a, b) || view.onOverlay(first) || view.onOverlay(second)) {
            return overlayViews(first, a, second, b, view);
        }
        return answer(Sameness::Different);
    }
    // Anything else that could be one file shows the same size, time and
    // type; only then is it worth listing a folder.
    if (!sameShape(a, b)) return answer(Sameness::Different);
    std::string firstPath, secondPath;
    if (!view.resolve(first, firstPath) || !view.resolve(second, secondPath)) return unknown();
    return spellingsOfOneEntry(firstPath, secondPath, view);
}

SameFileAnswer compareNames(const char* first, const char* second) {
    static const RealFileSystem real;
    return compareNames(std::string(first), std::string(second), real);
}
#endif
