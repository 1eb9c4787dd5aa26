// SPDX-License-Identifier: MIT
#include "files/samefile.h"

bool sameFileStatus(const FileStatus& a, const FileStatus& b) {
    if (a.inode != b.inode) return false;
    return a.device == b.device || (a.size == b.size && a.modified == b.modified && a.type == b.type);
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
bool namesSameFile(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return fileIdentity(first, a) && fileIdentity(second, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

#else
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace {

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
    bool resolve(const std::string& name, std::string& path) const override {
        char* resolved = realpath(name.c_str(), nullptr);
        if (resolved == nullptr) return false;
        path = resolved;
        std::free(resolved);
        return true;
    }
    bool list(const std::string& folder, std::vector<std::string>& names) const override {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) return false;
        while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        closedir(dir);
        return true;
    }
};

// What one spelling of a file shows of it, whatever inode number the file
// system made up for the spelling.
bool lookAlike(const FileStatus& a, const FileStatus& b) {
    return a.device == b.device && a.size == b.size && a.modified == b.modified && a.type == b.type;
}

// "/a/b.bmp" into "/a" and "b.bmp"; "/b.bmp" into "/" and "b.bmp".
void split(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    folder = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
}

bool listed(const FileSystemView& view, const std::string& folder, const std::string& base) {
    std::vector<std::string> names;
    // A folder that cannot be read cannot show that the name is an entry of
    // its own; taking the two for one file costs a refusal, not a picture.
    if (!view.list(folder, names)) return false;
    return std::find(names.begin(), names.end(), base) != names.end();
}

// Two resolved paths whose files look alike: one file when they sit in one
// folder and at least one of the two names is not an entry of its own.
bool spellingsOfOneEntry(const std::string& first, const std::string& second, const FileSystemView& view) {
    std::string firstFolder, firstBase, secondFolder, secondBase;
    split(first, firstFolder, firstBase);
    split(second, secondFolder, secondBase);
    if (firstFolder != secondFolder) {
        // The folders may be two spellings of one folder themselves; each
        // step up shortens both paths, so this ends at the root.
        if (firstFolder == "/" || secondFolder == "/" ||
            !namesSameFile(firstFolder, secondFolder, view)) {
            return false;
        }
    }
    return !listed(view, firstFolder, firstBase) || !listed(view, secondFolder, secondBase);
}

}  // namespace

bool namesSameFile(const std::string& first, const std::string& second, const FileSystemView& view) {
    FileStatus a{};
    FileStatus b{};
    if (!view.status(first, a) || !view.status(second, b)) return false;
    if (sameFileStatus(a, b)) return true;
    // Anything else that could be one file shows the same size, time and
    // type on the same device; only then is it worth listing a folder.
    if (!lookAlike(a, b)) return false;
    std::string firstPath, secondPath;
    if (!view.resolve(first, firstPath) || !view.resolve(second, secondPath)) return false;
    return firstPath == secondPath || spellingsOfOneEntry(firstPath, secondPath, view);
}

bool namesSameFile(const char* first, const char* second) {
    static const RealFileSystem real;
    return namesSameFile(std::string(first), std::string(second), real);
}
#endif
