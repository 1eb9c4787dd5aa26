// Running the built pelgen binary, and the files around it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/bmpfile.h"

struct RunResult {
    int status = -1;      // exit status, or 128 + signal number if it was killed
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

struct RunOptions {
    std::string dir = ".";        // working directory of the run
    bool unprivileged = false;    // when running as root, drop to nobody first
};

// Runs a program with exactly these arguments (no shell in between).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the pelgen binary under test.
RunResult runPelgen(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh directory, removed again with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Everything below it: each path with what it is, and a file's bytes.
    std::map<std::string, std::string> snapshot() const;

private:
    std::string path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);
bool fileExists(const std::string& path);
bool runningAsRoot();
