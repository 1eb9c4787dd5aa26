// SPDX-License-Identifier: MIT
#include "palette/shipped.h"

#include <sys/stat.h>

#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

// Turns a palette name into the path of an existing file, starting from the program's own
// location. The name is checked first, then the program's folder is found, then candidates are
// probed; failure at any step gives "".
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The folder the running program lies in, with a separator at its end; ""
// when it cannot be told.
std::string programFolder() {
    std::string path;
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A path too long for the buffer is cut and the buffer's size returned, so that length counts
    // as failure.
    if (length == 0 || length >= sizeof buffer) return "";
    path.assign(buffer, length);
    const std::size_t slash = path.find_last_of("\\/");
#else
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return "";
    // readlink writes no terminating null, so the returned length must bound the copy.
    path.assign(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

std::string shippedPaletteFile(const std::string& name) {
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                            std::string::npos) {
        return "";
    }
    const std::string folder = programFolder();
    if (folder.empty()) return "";
    // The first hit wins: a file in palettes/ beside the program hides an installed one of that
    // name.
    for (const std::string& candidate :
         std::vector<std::string>{folder + "palettes/" + name + ".gpl", folder + "../share/pelgen/palettes/" + name + ".gpl"}) {
        if (exists(candidate)) return candidate;
    }
    return "";
}
