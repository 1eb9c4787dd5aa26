// SPDX-License-Identifier: MIT
// Other people's builds that use pelgen: an installed pelgen to find, a
// user's project to write, configure, build and run, and the values its
// program must print for its pictures.
#pragma once

#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/run.h"

// pelgen as this build made it, installed into a temporary prefix once for
// the whole test program.
const std::string& installedPrefix();

// One picture of a user's project.
struct Picture {
    std::string path;  // where the project keeps it, such as "assets/hero.bmp"
    std::string root;  // the identifiers' root it must get: PX_<root>
    Bytes bmp;
};

// Two small pictures of different sizes and pixels, at these paths.
std::vector<Picture> samplePictures(const std::string& first, const std::string& firstRoot,
                                    const std::string& second, const std::string& secondRoot);

// A C (or, with cplusplus, C++) program that includes pelgen_bitmaps.h and
// prints each picture: "<root> <width> <height> <every byte>" a line.
std::string printingProgram(const std::vector<Picture>& pictures, bool cplusplus);

// What that program prints, worked out from the BMPs.
std::string expectedPrinting(const std::vector<Picture>& pictures);

// CMake's message text with its line wrapping undone.
std::string oneLine(const std::string& text);

// Runs a program that CMake, make or a compiler is, and expects success.
RunResult mustRun(const std::string& program, const std::vector<std::string>& args, const std::string& dir = ".");

// A user's project in its own folder: source/ and build/.
class UserProject {
public:
    UserProject();
    std::string source(const std::string& name = "") const { return dir_.file("source/" + name); }
    std::string build(const std::string& name = "") const { return dir_.file("build/" + name); }
    // Writes CMakeLists.txt, the README's bitmaps.h and the pictures.
    void write(const std::string& cmakeLists, const std::vector<Picture>& pictures) const;
    RunResult configure(const std::vector<std::string>& args) const;
    RunResult buildAll(const std::vector<std::string>& args = {}) const;

    // Writes this CMakeLists.txt and expects configuring (against the
    // installed pelgen) to fail with `message` in its text.
    void expectRefusedWhenConfiguring(const std::string& cmakeLists, const std::string& message) const;

private:
    TempDir dir_;
};
