// SPDX-License-Identifier: MIT
// pelgen-palette export in every format and order: the shipped palettes
// written as C, compiled as strict C99 and as C++ by GCC and clang, and the
// values a program prints against the ones worked out here from the palette
// files; the texts pinned by golden files; bad options refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

// The build has to define these six macros. The two tests that run a compiler check its string for
// being empty first, so they depend on more than the palette tool.
const std::string kPalettes = PELGEN_PALETTES;
const std::string kGolden = PELGEN_GOLDEN;
const std::string kGcc = PELGEN_GCC;
const std::string kGxx = PELGEN_GXX;
const std::string kClang = PELGEN_CLANG;
const std::string kClangxx = PELGEN_CLANGXX;

// The fields are unsigned so that sscanf's %u can fill them directly and the packing in entryText
// stays in unsigned arithmetic.
struct Rgb {
    unsigned red, green, blue;
};

// A shipped palette's colours, read from its file: "R G B<tab>name" lines.
std::vector<Rgb> colorsOf(const std::string& name) {
    std::istringstream lines(readText(kPalettes + "/" + name + ".gpl"));
    std::vector<Rgb> colors;
    for (std::string line; std::getline(lines, line);) {
        Rgb c{};
        // A line counts as a colour if three numbers convert at its start. Headings and comments
        // stop the conversion early and drop out, and the name after the blue value is ignored.
        if (std::sscanf(line.c_str(), " %u %u %u", &c.red, &c.green, &c.blue) == 3) colors.push_back(c);
    }
    // Callers index the result from 0 to 15. A gtest ASSERT_ returns without a value, so it can't
    // stand in a function that returns one.
    EXPECT_EQ(colors.size(), 16u) << name;
    return colors;
}

// The name is both the word passed to --format and the key entryText goes by. The flag picks the
// declaration and the print helper in printingProgram, so it must agree with the table type the
// export writes.
struct Format {
    std::string name;
    bool bytes;  // unsigned char [16][3]; otherwise unsigned short [16]
};
// A format added here needs its branch in entryText as well, because a name unknown there yields a
// single 0.
const Format kFormats[] = {
    {"rgb888", true}, {"vga6", true}, {"rgb565", false}, {"bgr555", false}, {"rgb444", false},
};
// The expected values treat "shifted" specially and take any other word as plain index order.
const char* const kOrders[] = {"shifted", "index"};
const char* const kShipped[] = {"vga", "cga"};

// An entry as the hardware takes it, worked out channel by channel.
std::string entryText(const std::string& format, const Rgb& c) {
    // The two byte formats return three numbers straight away. The word formats fall through and
    // pack their channels into this one.
    unsigned value = 0;
    if (format == "rgb888") return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
    if (format == "vga6") return std::to_string(c.red / 4) + " " + std::to_string(c.green / 4) + " " + std::to_string(c.blue / 4);
    // Division drops a channel's low bits and multiplication moves it to its field: 2048 is bit 11
    // and 32 is bit 5. F8FCF8 gives 31 * 2048 + 63 * 32 + 31 = 65535.
    if (format == "rgb565") value = c.red / 8 * 2048 + c.green / 4 * 32 + c.blue / 8;
    // Red sits in the low bits here and blue at bit 10, so pure red FF0000 gives 31, where rgb565
    // gives 63488.
    if (format == "bgr555") value = c.blue / 8 * 1024 + c.green / 8 * 32 + c.red / 8;
    if (format == "rgb444") value = c.red / 16 * 256 + c.green / 16 * 16 + c.blue / 16;
    return std::to_string(value);
}

// The root ends the symbol PAL_<root>, begins the file name and opens each printed line. It must
// be unique, since all the tables meet in one program.
struct Exported {
    std::string palette, root, file;
    Format format;
    std::string expected;  // what the program prints for it
};

// Declares every table as pelgen_bitmaps.h would, then includes the
// generated files and prints each entry: "<root> <entry> <values>".
std::string printingProgram(const std::vector<Exported>& all) {
    // A const at namespace scope has internal linkage in C++ unless an earlier declaration says
    // extern, so the declarations must come before the included definitions. In C++ they also give
    // the tables C linkage.
    std::string text = "#include <stdio.h>\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    for (const Exported& e : all) {
        // A table of another type or size than its declaration here is a compile error, so this
        // checks the shape of the export too.
        text += "extern const unsigned " + std::string(e.format.bytes ? "char PAL_" : "short PAL_") + e.root +
                (e.format.bytes ? "[16][3];\n" : "[16];\n");
    }
    text += "#ifdef __cplusplus\n}\n#endif\n";
    for (const Exported& e : all) text += "#include \"" + e.file + "\"\n";
    // The helpers copy entries into unsigned variables before printing. Passed directly, an
    // unsigned char or short would promote to int, which is not what %u asks for, and the builds
    // treat warnings as errors.
    text += "static void bytes(const char *root, const unsigned char (*pal)[3]) {\n"
            "    unsigned i;\n"
            "    for (i = 0; i < 16u; ++i) {\n"
            "        unsigned r = pal[i][0], g = pal[i][1], b = pal[i][2];\n"
            "        printf(\"%s %u %u %u %u\\n\", root, i, r, g, b);\n"
            "    }\n"
            "}\n"
            "static void words(const char *root, const unsigned short *pal) {\n"
            "    unsigned i;\n"
            "    for (i = 0; i < 16u; ++i) {\n"
            "        unsigned v = pal[i];\n"
            "        printf(\"%s %u %u\\n\", root, i, v);\n"
            "    }\n"
            "}\n"
            "int main(void) {\n";
    // The calls follow the order of the list, and so must the expected text that the output is
    // compared with.
    for (const Exported& e : all) {
        text += "    " + std::string(e.format.bytes ? "bytes" : "words") + "(\"" + e.root + "\", PAL_" + e.root + ");\n";
    }
    return text + "    return 0;\n}\n";
}

// gtest makes a new fixture object for each test, so each has its own TempDir. The tests pass the
// tool bare file names and look for the results under this directory.
class PaletteExport : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& args) { return runPaletteTool(args, {dir.path()}); }
    TempDir dir;
};

TEST_F(PaletteExport, EveryFormatAndOrderCompilesAndHoldsTheShippedColours) {
    REQUIRE_TOOL(!kGcc.empty() && !kGxx.empty(), "GCC (Debian: gcc, g++)");
    REQUIRE_TOOL(!kClang.empty() && !kClangxx.empty(), "clang (Debian: clang)");
    std::vector<Exported> all;
    std::vector<std::string> files;
    for (const char* palette : kShipped) {
        writeFile(dir.file(std::string(palette) + ".gpl"), readText(kPalettes + "/" + palette + ".gpl"));
        const std::vector<Rgb> colors = colorsOf(palette);
        for (const Format& format : kFormats) {
            for (const char* order : kOrders) {
                // For example "vga_rgb565_index", exported to vga_rgb565_index.c. Two palettes,
                // five formats and two orders make 20 tables with distinct names.
                const std::string root = std::string(palette) + "_" + format.name + "_" + order;
                Exported e{palette, root, root + ".c", format, ""};
                const RunResult r = run({"export", "--format", format.name, "--order", order,
                                         std::string(palette) + ".gpl", e.file, root});
                ASSERT_EQ(r.status, 0) << root << ": " << r.err;
                EXPECT_EQ(r.out + r.err, "");
                // Adding 15 modulo 16 steps back by one without an unsigned value going below
                // zero: shifted entry 0 expects colour 15, entry 1 colour 0 and entry 15 colour
                // 14. The line built here must match the printf layout in printingProgram.
                for (unsigned entry = 0; entry < 16; ++entry) {
                    // Shifted: pelgen writes index n as (n + 1) mod 16.
                    const unsigned index = std::string(order) == "shifted" ? (entry + 15) % 16 : entry;
                    e.expected += root + " " + std::to_string(entry) + " " + entryText(format.name, colors[index]) + "\n";
                }
                // The host compilers read it with plain line ends.
                writeFile(dir.file(e.file), readOutput(dir.file(e.file)));
                files.push_back(e.file);
                // The list takes a copy, so the expected text has to be complete by now.
                all.push_back(e);
            }
        }
    }
    std::string expected;
    for (const Exported& e : all) expected += e.expected;
    writeFile(dir.file("main.c"), printingProgram(all));

    // Each file alone, as a C compiler builds it in a project.
    for (const std::string& cc : {kGcc, kClang}) {
        // With -c and no -o the compiler makes one object per source file, so no file can lean on
        // a declaration from another.
        std::vector<std::string> args = {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-c"};
        args.insert(args.end(), files.begin(), files.end());
        const RunResult built = runProgram(cc, args, {dir.path()});
        EXPECT_EQ(built.status, 0) << cc << "\n" << built.out << built.err;
    }
    // All of them in a program, in C and in C++, with a declaration first as
    // pelgen_bitmaps.h gives it.
    const struct {
        // The flags go before main.c on the command line, which "-x c++" needs because it applies
        // to the files after it. -Weverything also turns on the C++98 compatibility warnings,
        // which a C++17 build has to switch off.
        std::string compiler;
        std::vector<std::string> flags;
    } builds[] = {
        {kGcc, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror"}},
        {kClang, {"-std=c99", "-Weverything", "-Werror"}},
        {kGxx, {"-x", "c++", "-std=c++17", "-Wall", "-Wextra", "-pedantic", "-Werror"}},
        {kClangxx, {"-x", "c++", "-std=c++17", "-Weverything", "-Wno-c++98-compat", "-Werror"}},
    };
    for (const auto& b : builds) {
        SCOPED_TRACE(b.compiler);
        std::vector<std::string> args = b.flags;
        args.insert(args.end(), {"-o", "print", "main.c"});
        const RunResult built = runProgram(b.compiler, args, {dir.path()});
        // Each build writes the same "print", so a failed one must end the test here, or the
        // previous compiler's program could run in its place.
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(built.out + built.err, "");
        const RunResult printed = runProgram(dir.file("print"), {}, {dir.path()});
        EXPECT_EQ(printed.status, 0);
        EXPECT_EQ(printed.out, expected);
    }
}

// The texts of the export, reviewed: the default, today's RGB888 table
// in pelgen's value order, stays as it was, byte for byte, and each other
// format and order says what its entries are.
TEST_F(PaletteExport, TheTextsAreTheReviewedOnes) {
    // The cases put options before, between and after the plain arguments. The first and third
    // share a golden file, which pins the defaults to shifted and rgb888.
    const struct {
        std::vector<std::string> args;
        std::string golden;
    } cases[] = {
        {{"export", "vga", "out.c", "vga"}, "palette-vga.c"},
        {{"export", "cga", "out.c", "cga"}, "palette-cga.c"},
        {{"export", "vga", "out.c", "vga", "--order", "shifted", "--format", "rgb888"}, "palette-vga.c"},
        {{"export", "--order", "index", "vga", "out.c", "vga"}, "palette-vga-index.c"},
        {{"export", "--format", "vga6", "vga", "out.c", "vga"}, "palette-vga-vga6.c"},
        {{"export", "vga", "--format", "rgb565", "out.c", "--order", "index", "vga"}, "palette-vga-rgb565-index.c"},
        {{"export", "--format", "bgr555", "vga", "out.c", "vga"}, "palette-vga-bgr555.c"},
        {{"export", "--format", "rgb444", "--order", "index", "cga", "out.c", "cga"}, "palette-cga-rgb444-index.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const RunResult r = run(c.args);
        // All cases write out.c, so going on after a failed export could compare the text left by
        // the case before.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(readOutput(dir.file("out.c")), readText(kGolden + "/" + c.golden));
    }
}

// A palette of fewer colours: the rest are black, and say so.
TEST_F(PaletteExport, EntriesPastThePalettesColoursAreBlackAndUnused) {
    // F8FCF8 fills all 16 bits, giving 0xFFFF. 0F1E2D gives 1 * 2048 + 7 * 32 + 5 = 2277, which is
    // 0x08E5.
    writeFile(dir.file("pal.hex"), std::string("F8FCF8\n0F1E2D\n"));
    ASSERT_EQ(run({"export", "--format", "rgb565", "--order", "index", "pal.hex", "pal.c", "two"}).status, 0);
    const std::string c = readOutput(dir.file("pal.c"));
    EXPECT_NE(c.find("const unsigned short PAL_two[16] = {\n"
                     "    0xFFFF,  /* index 0 */\n"
                     "    0x08E5,  /* index 1 */\n"
                     "    0x0000,  /* index 2, unused */\n"),
              std::string::npos)
        << c;
    // The last entry has a space where the others have a comma, so this search also pins the end
    // of the initializer.
    EXPECT_NE(c.find("    0x0000   /* index 15, unused */\n};\n"), std::string::npos) << c;
}

// A path that holds "*/" would end the comment that names it.
TEST_F(PaletteExport, APathWithACommentsEndStillCompiles) {
    if (testingWindowsBuild()) GTEST_SKIP() << "Windows names hold no '*'";
    REQUIRE_TOOL(!kGcc.empty(), "GCC (Debian: gcc)");
    writeFile(dir.file("a*/pal.hex"), std::string("000080\n"));
    ASSERT_EQ(run({"export", "a*/pal.hex", "pal.c", "x"}).status, 0);
    // The 30 characters reach just past the file name and show the space put between the star and
    // the slash.
    EXPECT_EQ(readOutput(dir.file("pal.c")).substr(0, 30), "/* The colours of a* /pal.hex,");
    const RunResult built = runProgram(kGcc, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-c", "pal.c"},
                                       {dir.path()});
    EXPECT_EQ(built.status, 0) << built.err;
}

TEST_F(PaletteExport, BadOptionsAreUsageErrorsAndWriteNothing) {
    writeFile(dir.file("pal.hex"), std::string("000080\nFF0000\n"));
    // The output file already exists in most cases, so an overwrite would change the snapshot. The
    // snapshot has to be taken after both files are written.
    writeFile(dir.file("old.c"), std::string("/* the user's */\n"));
    const auto before = dir.snapshot();
    const std::string formats = "rgb888, vga6, rgb565, bgr555, rgb444";
    const std::string usage = "usage: pelgen-palette show <picture>\n";
    // The word after an option is taken as its value even when it is empty or looks like an
    // option, names are case-sensitive, and repeating an option is refused even with the same
    // value.
    const struct {
        std::vector<std::string> args;
        std::string err;  // all of it, or for a usage its start
    } cases[] = {
        {{"export", "--format"}, "pelgen-palette: --format takes one of " + formats + "\n"},
        {{"export", "pal.hex", "old.c", "x", "--format"}, "pelgen-palette: --format takes one of " + formats + "\n"},
        {{"export", "--format", "rgb555", "pal.hex", "old.c", "x"},
         "pelgen-palette: --format takes one of " + formats + ", not \"rgb555\"\n"},
        {{"export", "--format", "RGB565", "pal.hex", "old.c", "x"},
         "pelgen-palette: --format takes one of " + formats + ", not \"RGB565\"\n"},
        {{"export", "--format", "", "pal.hex", "old.c", "x"},
         "pelgen-palette: --format takes one of " + formats + ", not \"\"\n"},
        {{"export", "--format", "--order", "index", "pal.hex", "old.c", "x"},
         "pelgen-palette: --format takes one of " + formats + ", not \"--order\"\n"},
        {{"export", "pal.hex", "old.c", "x", "--order"}, "pelgen-palette: --order takes one of shifted, index\n"},
        {{"export", "--order", "reversed", "pal.hex", "old.c", "x"},
         "pelgen-palette: --order takes one of shifted, index, not \"reversed\"\n"},
        {{"export", "--format", "rgb565", "--format", "rgb565", "pal.hex", "old.c", "x"},
         "pelgen-palette: export takes --format once\n"},
        {{"export", "--order", "index", "pal.hex", "old.c", "x", "--order", "shifted"},
         "pelgen-palette: export takes --order once\n"},
        {{"export", "--format=rgb565", "pal.hex", "old.c", "x"}, "pelgen-palette: export has no option --format=rgb565\n"},
        {{"export", "--nearest", "pal.hex", "old.c", "x"}, "pelgen-palette: export has no option --nearest\n"},
        {{"export", "--format", "rgb565", "pal.hex", "old.c"}, usage},
        {{"export", "--order", "index", "pal.hex", "old.c", "x", "y"}, usage},
        {{"export"}, usage},
        {{"export", "--format", "vga6", "pal.hex", "old.c", "x y"},
         "pelgen-palette: \"x y\" would not make a C identifier PAL_x y\n"},
        {{"export", "--format", "rgb444", "none.hex", "old.c", "x"},
         "pelgen-palette: can not read none.hex: No such file or directory\n"},
        {{"export", "--order", "index", "pal.hex", "pal.hex", "x"}, "pelgen-palette: pal.hex is also an input; nothing was written\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE(line);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2);
        // Usage cases are told apart by their text. They match the start of the message and then
        // the line for export, while other messages must match in full.
        if (c.err == usage) {
            EXPECT_EQ(r.err.substr(0, usage.size()), usage);
            EXPECT_NE(r.err.find("export [--format rgb888|vga6|rgb565|bgr555|rgb444] [--order shifted|index]"),
                      std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(r.out, "");
        // Comparing after each case ties a stray write to the arguments in the trace.
        EXPECT_EQ(dir.snapshot(), before);
    }
}

}  // namespace
