// SPDX-License-Identifier: MIT
// Sheets and animations in real projects: the guide's game, whose walk
// cycle is a sheet, its explosion a GIF and its hero an Aseprite file with
// two tags, built as strict C and as C++ with Ninja and with Unix
// Makefiles; every frame drawn through the tables must be its source's.
// Then the builds that follow: a frame more in the GIF with no configure, a
// pixel edited that recompiles the frames' file alone. PAD on odd widths,
// and what is refused when configuring and when building.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/asefile.h"
#include "support/bmpfile.h"
#include "support/docblocks.h"
#include "support/expected.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

const std::string kSourceDir = PELGEN_SOURCE_DIR;
const std::string kNinja = PELGEN_NINJA;
const std::string kImageMagick = PELGEN_IMAGEMAGICK;
const std::string kMingw64 = PELGEN_MINGW64_GCC;
const std::string kWine64 = PELGEN_WINE64;

// The game's palette, written as game.gpl: sixteen colours far apart.
constexpr std::array<std::uint32_t, 16> kColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::string gamePalette() {
    std::string text = "GIMP Palette\nName: game\n#\n";
    for (const std::uint32_t c : kColours) {
        text += std::to_string(c >> 16) + " " + std::to_string(c >> 8 & 0xFF) + " " + std::to_string(c & 0xFF) +
                "\tentry\n";
    }
    return text;
}

// A frame as the program must see it: each pixel's palette index, -1 for
// a transparent pixel (index 0, TRANSPARENT 0).
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::function<int(std::uint32_t, std::uint32_t)> index;
};

// What the program prints of a frame's pixels: pelgen's bytes, two values
// a byte, index n as (n + 1) mod 16.
std::string bytesOf(const Frame& f) {
    std::string text;
    const auto value = [&](std::uint32_t x, std::uint32_t y) {
        const int i = f.index(x, y);
        return static_cast<unsigned>(i < 0 ? 0 : i);
    };
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::uint32_t x = 0; x < f.width; x += 2) {
            text += " " + std::to_string(shiftedPair(value(x, y), value(x + 1, y)));
        }
    }
    return text;
}

// ---- the walk cycle: a sheet of 4 by 2 cells of 16x24, 2 pixels apart in
// a margin of 1, the last row half full; cell k is drawn in colours of its
// own, cell 3 as cell 1 (a repeat), cells 6 and 7 left transparent. The
// spacing and the margin are opaque, so that a cell cut one pixel off
// shows. `edited`: one pixel of cell 0 drawn in another colour.
constexpr std::uint32_t kCellW = 16, kCellH = 24, kAcross = 4, kSpacing = 2, kMargin = 1;
constexpr std::uint32_t kDrawnCells = 6;

int walkIndex(std::uint32_t cell, std::uint32_t x, std::uint32_t y, bool edited) {
    if (cell == 3) cell = 1;
    if (x < 2 || y < 2 || x + 2 >= kCellW) return -1;
    const int index = static_cast<int>(1 + (cell * 4 + x / 4 + y / 6) % 15);
    return edited && cell == 0 && x == 4 && y == 5 ? index % 15 + 1 : index;
}

Frame walkFrame(std::uint32_t cell, bool edited) {
    return {kCellW, kCellH, [=](std::uint32_t x, std::uint32_t y) { return walkIndex(cell, x, y, edited); }};
}

Bytes walkSheetBmp(bool edited) {
    const std::uint32_t width = 2 * kMargin + kAcross * kCellW + (kAcross - 1) * kSpacing;
    const std::uint32_t height = 2 * kMargin + 2 * kCellH + kSpacing;
    return truecolourPicture(width, height, [=](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        const std::uint32_t cx = x < kMargin ? kCellW : (x - kMargin) % (kCellW + kSpacing);
        const std::uint32_t cy = y < kMargin ? kCellH : (y - kMargin) % (kCellH + kSpacing);
        const bool inCell = cx < kCellW && cy < kCellH && x >= kMargin && y >= kMargin &&
                            x < width - kMargin && y < height - kMargin;
        if (!inCell) return 0xFF000000u | kColours[15];
        const std::uint32_t cell = (y - kMargin) / (kCellH + kSpacing) * kAcross + (x - kMargin) / (kCellW + kSpacing);
        const int i = cell < kDrawnCells ? walkIndex(cell, cx, cy, edited) : -1;
        return i < 0 ? 0u : 0xFF000000u | kColours[static_cast<std::size_t>(i)];
    }, true);
}

// As a PNG, through the BMP that ImageMagick saves again.
void writeWalkSheet(const std::string& path, bool edited, const TempDir& scratch) {
    writeFile(scratch.file("walk.bmp"), walkSheetBmp(edited));
    mustRun(kImageMagick, {scratch.file("walk.bmp"), "PNG32:" + path});
}

// ---- the explosion: a GIF of 16x16 frames that ImageMagick writes from
// BMPs, each frame opaque, shown 100, 200, 0 (and 150) ms.
Frame explosionFrame(std::uint32_t f) {
    return {16, 16, [f](std::uint32_t x, std::uint32_t y) { return static_cast<int>(1 + (f * 4 + x / 4 + y / 4) % 15); }};
}
const std::vector<unsigned> kExplosionDelays = {10, 20, 0, 15};  // in hundredths of a second, as GIF keeps them

void writeExplosion(const std::string& path, std::size_t frames, const TempDir& scratch) {
    std::vector<std::string> args;
    for (std::size_t f = 0; f < frames; ++f) {
        const Frame frame = explosionFrame(static_cast<std::uint32_t>(f));
        const std::string bmp = scratch.file("explosion-" + std::to_string(f) + ".bmp");
        writeFile(bmp, truecolourPicture(frame.width, frame.height, [&](std::uint32_t x, std::uint32_t y) {
                      return kColours[static_cast<std::size_t>(frame.index(x, y))];
                  }));
        args.insert(args.end(), {"-delay", std::to_string(kExplosionDelays[f]), bmp});
    }
    args.insert(args.end(), {"-loop", "0", "GIF:" + path});
    args.insert(args.begin(), {"-dispose", "none"});
    mustRun(kImageMagick, args);
}

// ---- the hero: an indexed Aseprite sprite of 8x8 in the game's palette,
// index 0 transparent, four frames of one layer shown 50 to 80 ms, tagged
// "walk" (0 to 1, forward) and "idle" (1 to 3, ping-pong: 1 2 3 2).
Frame heroFrame(std::uint32_t f) {
    return {8, 8, [f](std::uint32_t x, std::uint32_t y) {
                if (x == 0 || y == 0) return -1;
                return static_cast<int>(1 + (f * 4 + x + y) % 15);
            }};
}

Bytes heroSprite() {
    AseFile ase;
    ase.width = 8;
    ase.height = 8;
    ase.depth = kAseIndexed;
    ase.transparentIndex = 0;
    ase.layers = {AseLayer{"body"}};
    for (const std::uint32_t c : kColours) {
        ase.palette.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c), 255});
    }
    for (std::uint32_t f = 0; f < 4; ++f) {
        const Frame frame = heroFrame(f);
        AseCel cel;
        cel.width = 8;
        cel.height = 8;
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 8; ++x) cel.pixels.push_back(static_cast<std::uint8_t>(std::max(0, frame.index(x, y))));
        }
        AseFrame aseFrame;
        aseFrame.duration = static_cast<std::uint16_t>(50 + 10 * f);
        aseFrame.cels = {cel};
        ase.frames.push_back(aseFrame);
    }
    ase.tags = {AseTag{0, 1, 0, "walk"}, AseTag{1, 3, 2, "idle"}};
    return encode(ase);
}

// The game's program, C and C++ alike: every frame of every source through
// its table (which frame it first was, its size, its bytes), the
// durations, the tags' frames by their number in the table, the hero's
// palette; the counts in a static assertion and an array's size.
const char* const kGameProgram = R"(/* main.c: every frame through the tables. */
#include <stdio.h>
#include "pelgen_bitmaps.h"

#ifdef __cplusplus
static_assert(sizeof PX_walk_frames / sizeof PX_walk_frames[0] == PX_walk_frame_count, "walk");
#else
_Static_assert(sizeof PX_walk_frames / sizeof PX_walk_frames[0] == PX_walk_frame_count, "walk");
#endif

static const BitmapData *drawn[PX_walk_frame_count + PX_explosion_frame_count + PX_hero_frame_count];

static void frames(const char *name, const BitmapData *const *table, unsigned count, unsigned *at) {
    unsigned i, j, n;
    for (i = 0; i < count; ++i) {
        const BitmapData *b = table[i];
        drawn[(*at)++] = b;
        for (j = 0; table[j] != b; ++j) {
        }
        n = (unsigned)(b->width / 2) * b->height;
        printf("%s %u first %u size %u %u", name, i, j, (unsigned)b->width, (unsigned)b->height);
        for (j = 0; j < n; ++j) printf(" %u", (unsigned)b->data[j]);
        printf("\n");
    }
}

static void played(const char *name, const BitmapData *const *tag, unsigned count, const BitmapData *const *table) {
    unsigned i, j;
    printf("%s", name);
    for (i = 0; i < count; ++i) {
        for (j = 0; table[j] != tag[i]; ++j) {
        }
        printf(" %u", j);
    }
    printf("\n");
}

int main(void) {
    unsigned at = 0, i;
    frames("walk", PX_walk_frames, PX_walk_frame_count, &at);
    frames("explosion", PX_explosion_frames, PX_explosion_frame_count, &at);
    frames("hero", PX_hero_frames, PX_hero_frame_count, &at);
    printf("drawn %u of %u\n", at, (unsigned)(sizeof drawn / sizeof drawn[0]));
    printf("explosion durations");
    for (i = 0; i < PX_explosion_frame_count; ++i) printf(" %u", (unsigned)PX_explosion_durations[i]);
    printf("\nhero durations");
    for (i = 0; i < PX_hero_frame_count; ++i) printf(" %u", (unsigned)PX_hero_durations[i]);
    printf("\n");
    played("hero walk", PX_hero_walk_frames, PX_hero_walk_frame_count, PX_hero_frames);
    played("hero idle", PX_hero_idle_frames, PX_hero_idle_frame_count, PX_hero_frames);
    printf("hero palette");
    for (i = 0; i < 16; ++i) {
        printf(" %u %u %u", (unsigned)PAL_hero[i][0], (unsigned)PAL_hero[i][1], (unsigned)PAL_hero[i][2]);
    }
    printf("\n");
    return 0;
}
)";

// What that program must print for the game's art, the GIF with this many
// frames, the walk cycle edited or not.
std::string expectedGame(std::size_t explosionFrames, bool edited = false) {
    std::string text;
    const auto frames = [&](const std::string& name, const std::vector<std::pair<unsigned, Frame>>& table) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Frame& f = table[i].second;
            text += name + " " + std::to_string(i) + " first " + std::to_string(table[i].first) + " size " +
                    std::to_string(f.width) + " " + std::to_string(f.height) + bytesOf(f) + "\n";
        }
    };
    std::vector<std::pair<unsigned, Frame>> walk;
    for (unsigned cell = 0; cell < kDrawnCells; ++cell) walk.push_back({cell == 3 ? 1 : cell, walkFrame(cell, edited)});
    frames("walk", walk);
    std::vector<std::pair<unsigned, Frame>> explosion;
    for (unsigned f = 0; f < explosionFrames; ++f) explosion.push_back({f, explosionFrame(f)});
    frames("explosion", explosion);
    std::vector<std::pair<unsigned, Frame>> hero;
    for (unsigned f = 0; f < 4; ++f) hero.push_back({f, heroFrame(f)});
    frames("hero", hero);
    const std::size_t all = walk.size() + explosion.size() + hero.size();
    text += "drawn " + std::to_string(all) + " of " + std::to_string(all) + "\n";
    text += "explosion durations";
    for (std::size_t f = 0; f < explosionFrames; ++f) text += " " + std::to_string(kExplosionDelays[f] * 10);
    text += "\nhero durations 50 60 70 80\nhero walk 0 1\nhero idle 1 2 3 2\nhero palette";
    for (std::size_t v = 0; v < 16; ++v) {
        const std::uint32_t c = kColours[(v + 15) % 16];  // value v is index v - 1
        text += " " + std::to_string(c >> 16) + " " + std::to_string(c >> 8 & 0xFF) + " " + std::to_string(c & 0xFF);
    }
    return text + "\n";
}

// The objects a build compiled: "main.c", "walk.frames.c", ...
std::multiset<std::string> compiled(const std::string& log) {
    std::multiset<std::string> objects;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" object ");
        if (at == std::string::npos || line.find("Building C") == std::string::npos) continue;
        std::string object = line.substr(line.rfind('/') + 1);
        object = object.substr(0, object.rfind(".o"));
        objects.insert(object);
    }
    return objects;
}

const std::string kHead = "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C CXX)\n"
                          "find_package(pelgen 1 REQUIRED)\n";

// The guide's game, and the same as C++ beside it, built with every
// generator: the tables draw every source's frames; then a fourth frame of
// the explosion needs no configure, and a pixel of the walk cycle edited
// recompiles the walk cycle's file and nothing else.
TEST(BuildWithFrames, TheGuidesGameDrawsEveryFrameThroughTheTables) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    const DocBlock block = docBlock("docs/art-to-build.md", "cmake", "# A walk cycle, an explosion and a hero");
    // The guide's drawing functions, compiled into both programs beside
    // theirs, with a draw() that does nothing.
    const std::string drawing = docBlock("docs/art-to-build.md", "c", "/* Drawing the frames").text;
    const std::string draw = "#include \"bitmaps.h\"\n"
                             "void draw(const BitmapData *picture, int x, int y);\n"
                             "void draw(const BitmapData *picture, int x, int y) { (void)picture; (void)x; (void)y; }\n";
    ASSERT_NE(block.text.find("(game "), std::string::npos) << block.text;
    std::string asCxx = block.text;
    for (std::size_t at = 0; (at = asCxx.find("(game ", at)) != std::string::npos; at += 10) {
        asCxx.replace(at, 6, "(game_cxx ");
    }
    for (const std::string generator : {"Ninja", "Unix Makefiles"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        TempDir scratch;
        const std::string strict = "-Wall -Wextra -Werror -pedantic";
        project.write(kHead + "add_executable(game main.c play.c draw.c)\ntarget_include_directories(game PRIVATE include)\n"
                              "target_compile_options(game PRIVATE " + strict + ")\n" +
                          block.text +
                          "add_executable(game_cxx main.cpp play.cpp draw.cpp)\n"
                          "target_include_directories(game_cxx PRIVATE include)\n"
                          "target_compile_options(game_cxx PRIVATE " + strict + ")\n" + asCxx,
                      {});
        writeFile(project.source("game.gpl"), gamePalette());
        writeFile(project.source("assets/hero.aseprite"), heroSprite());  // and the folder, for ImageMagick
        writeWalkSheet(project.source("assets/walk.png"), false, scratch);
        writeExplosion(project.source("assets/explosion.gif"), 3, scratch);
        writeFile(project.source("main.c"), std::string(kGameProgram));
        writeFile(project.source("main.cpp"), std::string(kGameProgram));
        for (const std::string language : {"c", "cpp"}) {
            writeFile(project.source("play." + language), drawing);
            writeFile(project.source("draw." + language), draw);
        }
        const RunResult configured = project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(built.err, "");
        for (const std::string program : {"game", "game_cxx"}) {
            EXPECT_EQ(mustRun(project.build(program), {}).out, expectedGame(3)) << program;
        }
        // The repeat is declared once: its number is a gap.
        const std::string header = readText(project.build("pelgen/game/include/walk_frames.h"));
        EXPECT_NE(header.find("PX_walk_2;"), std::string::npos) << header;
        EXPECT_EQ(header.find("PX_walk_3;"), std::string::npos) << header;
        EXPECT_NE(header.find("PX_walk_5;"), std::string::npos) << header;

        // A fourth frame drawn into the GIF: the next build takes it, with no
        // configure, and recompiles what includes the explosion's header.
        writeExplosion(project.source("assets/explosion.gif"), 4, scratch);
        const RunResult more = project.buildAll();
        ASSERT_EQ(more.status, 0) << more.out << more.err;
        EXPECT_EQ(more.out.find("Configuring"), std::string::npos) << more.out;
        for (const std::string program : {"game", "game_cxx"}) {
            EXPECT_EQ(mustRun(project.build(program), {}).out, expectedGame(4)) << program;
        }

        // One pixel of the walk cycle drawn again, in a colour of the
        // palette: its header is the same, so the programs' own sources
        // stay as they were compiled.
        writeWalkSheet(project.source("assets/walk.png"), true, scratch);
        const RunResult edited = project.buildAll();
        ASSERT_EQ(edited.status, 0) << edited.out << edited.err;
        EXPECT_EQ(compiled(edited.out), (std::multiset<std::string>{"walk.frames.c", "walk.frames.c"})) << edited.out;
        for (const std::string program : {"game", "game_cxx"}) {
            EXPECT_EQ(mustRun(project.build(program), {}).out, expectedGame(4, true)) << program;
        }

        // Nothing changed: nothing runs.
        const RunResult idle = project.buildAll();
        ASSERT_EQ(idle.status, 0);
        EXPECT_EQ(idle.out.find("pelgen:"), std::string::npos) << idle.out;
        EXPECT_EQ(compiled(idle.out), std::multiset<std::string>{}) << idle.out;
    }
}

TEST(BuildWithFrames, BadCallsAreRefusedWhenConfiguring) {
    UserProject project;
    const std::string head = kHead + "add_executable(game main.c)\n";
    const std::string needsSheet = ", which cuts a picture into cells; give SHEET, or leave ";
    const std::string rename = "; give one of them a different NAME";
    const struct {
        std::string calls;
        std::string message;
    } cases[] = {
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 FRAMES)",
         "pelgen_add_bitmap: SHEET and FRAMES for assets/walk.png can not be given together; SHEET cuts one picture "
         "into cells, FRAMES takes the frames of a GIF or an Aseprite file"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16*24)",
         "pelgen_add_bitmap: SHEET \"16*24\" for assets/walk.png is no cell size; it takes the width and height of a "
         "cell in pixels, as in SHEET 16x24"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 0x24)", "SHEET \"0x24\" for assets/walk.png is no cell size"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x)", "SHEET \"16x\" for assets/walk.png is no cell size"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET)", "pelgen_add_bitmap: SHEET for assets/walk.png needs a value"},
        {"pelgen_add_bitmap(game assets/walk.png COUNT 3)",
         "pelgen_add_bitmap: COUNT for assets/walk.png goes with SHEET <width>x<height>" + needsSheet + "COUNT out"},
        {"pelgen_add_bitmap(game assets/walk.png FRAMES SPACING 2 MARGIN 1)",
         "pelgen_add_bitmap: SPACING and MARGIN for assets/walk.png go with SHEET <width>x<height>" + needsSheet +
             "SPACING and MARGIN out"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 SPACING -1)",
         "pelgen_add_bitmap: SPACING \"-1\" for assets/walk.png is no number of pixels; it takes 0 or more"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 MARGIN 1px)",
         "pelgen_add_bitmap: MARGIN \"1px\" for assets/walk.png is no number of pixels"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 COUNT 0)",
         "pelgen_add_bitmap: COUNT \"0\" for assets/walk.png is no number of frames; it takes one from 1 to 4096"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 COUNT 4097)",
         "pelgen_add_bitmap: COUNT \"4097\" for assets/walk.png is no number of frames"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 COUNT 99999999999999999999)",
         "pelgen_add_bitmap: COUNT \"99999999999999999999\" for assets/walk.png is no number of frames"},
        // A table of the frames against a picture's root, in both orders.
        {"pelgen_add_bitmap(game assets/walk-frames.png)\npelgen_add_bitmap(game assets/walk.png SHEET 16x24)",
         "pelgen_add_bitmap: the frames of assets/walk.png and the picture assets/walk-frames.png would both make "
         "PX_walk_frames in game (the frames' table and the picture's descriptor)" + rename},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24)\npelgen_add_bitmap(game assets/walk-frames.png)",
         "pelgen_add_bitmap: the picture assets/walk-frames.png and the frames of assets/walk.png would both make "
         "PX_walk_frames in game (the picture's descriptor and the frames' table)" + rename},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24)\npelgen_add_bitmap(game assets/coin.png NAME walk_frame_count)",
         "pelgen_add_bitmap: the picture assets/coin.png and the frames of assets/walk.png would both make "
         "PX_walk_frame_count in game"},
        {"pelgen_add_bitmap(game assets/walk.png FRAMES NAME hero)\npelgen_add_bitmap(game assets/coin.png NAME hero_durations)",
         "pelgen_add_bitmap: the picture assets/coin.png and the frames of assets/walk.png would both make "
         "PX_hero_durations in game"},
        // One root for a sheet and a picture, as for two pictures.
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24)\npelgen_add_bitmap(game assets/coin.png NAME Walk)",
         "pelgen_add_bitmap: assets/coin.png and assets/walk.png would both be named \"Walk\" in game"},
        {"pelgen_add_bitmap(game assets/walk.png SHEET 16x24 EXPORT_PALETTE)\npelgen_add_palette(game vga NAME walk)",
         "the frames of assets/walk.png (EXPORT_PALETTE) would both make PAL_walk in game"},
    };
    project.write(head, {});
    writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
    for (const std::string picture : {"walk.png", "walk-frames.png", "coin.png"}) {
        writeFile(project.source("assets/" + picture), truecolourPicture(32, 24, [](std::uint32_t, std::uint32_t) { return 0u; }));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        project.expectRefusedWhenConfiguring(head + c.calls + "\n", c.message);
    }
    // Well formed, the same options configure: numbers with leading zeros,
    // a root that only looks like a table's, PAD on its own.
    writeFile(project.source("CMakeLists.txt"),
              head + "pelgen_add_bitmap(game assets/walk.png SHEET 016x24 SPACING 00 MARGIN 01 COUNT 0004 PAD)\n"
                     "pelgen_add_bitmap(game assets/walk-frames.png FRAMES NAME walk_framesets)\n"
                     "pelgen_add_bitmap(game assets/coin.png PAD TRANSPARENT 3)\n");
    const RunResult r = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A frame whose descriptor another picture of the target has, added after
// the sheet: the build fails naming the frame and the picture, with no C
// file of the frames left; renamed, it builds (though the sheet's folder,
// which the header's comment names, looks like the new name). A sheet that
// holds no whole cells fails with the tool's reason under the picture's
// name.
TEST(BuildWithFrames, WhatOnlyTheBuildCanTellFailsItNamingThePicture) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    UserProject project;
    TempDir scratch;
    const std::string head = kHead + "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n";
    const std::string sheet = "pelgen_add_bitmap(game assets/PX_four/walk.png SHEET 16x24 SPACING 2 MARGIN 1 "
                              "PALETTE game.gpl TRANSPARENT 0)\n";
    project.write(head + sheet + "pelgen_add_bitmap(game assets/walk-4.bmp)\n",
                  {{"assets/walk-4.bmp", "walk_4", encode(sampleImage(8, 2))}});
    writeFile(project.source("game.gpl"), gamePalette());
    writeFile(project.source("assets/PX_four/notes.txt"), std::string("the walk cycle\n"));
    writeWalkSheet(project.source("assets/PX_four/walk.png"), false, scratch);
    writeFile(project.source("main.c"), std::string("#include \"pelgen_bitmaps.h\"\n"
                                                    "int main(void) { return PX_walk_frames[4] == &PX_walk_4; }\n"));
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const std::string output = project.build("pelgen/game/walk.frames.c");
    const RunResult clash = project.buildAll();
    EXPECT_NE(clash.status, 0);
    const std::string source = project.source("assets/PX_four/walk.png");
    EXPECT_NE((clash.out + clash.err).find(source + ": error: frame 4 would make PX_walk_4, which the picture "
                                           "assets/walk-4.bmp makes too in game; give one of them a different NAME\n"),
              std::string::npos)
        << clash.out << clash.err;
    EXPECT_FALSE(fileExists(output));

    writeFile(project.source("CMakeLists.txt"), head + sheet + "pelgen_add_bitmap(game assets/walk-4.bmp NAME four)\n");
    writeFile(project.source("main.c"), std::string("#include \"pelgen_bitmaps.h\"\n"
                                                    "int main(void) { return PX_walk_frames[4] == &PX_four; }\n"));
    const RunResult renamed = project.buildAll();
    ASSERT_EQ(renamed.status, 0) << renamed.out << renamed.err;
    EXPECT_TRUE(fileExists(output));
    mustRun(project.build("game"), {});

    // A tag's table: the hero's "idle" against a picture named for it.
    writeFile(project.source("assets/hero.aseprite"), heroSprite());
    writeFile(project.source("assets/hero-idle-frames.bmp"), encode(sampleImage(8, 2)));
    writeFile(project.source("CMakeLists.txt"), head + sheet + "pelgen_add_bitmap(game assets/walk-4.bmp NAME four)\n"
                                                             "pelgen_add_bitmap(game assets/hero.aseprite FRAMES TRANSPARENT 0)\n"
                                                             "pelgen_add_bitmap(game assets/hero-idle-frames.bmp)\n");
    const RunResult tag = project.buildAll();
    EXPECT_NE(tag.status, 0);
    EXPECT_NE((tag.out + tag.err).find(project.source("assets/hero.aseprite") +
                                       ": error: the tag idle would make PX_hero_idle_frames, which the picture "
                                       "assets/hero-idle-frames.bmp makes too in game; give one of them a different "
                                       "NAME\n"),
              std::string::npos)
        << tag.out << tag.err;
    EXPECT_FALSE(fileExists(project.build("pelgen/game/hero.frames.c")));
    writeFile(project.source("CMakeLists.txt"), head + sheet + "pelgen_add_bitmap(game assets/walk-4.bmp NAME four)\n");

    // The sheet saved again one pixel narrower: no whole cells.
    writeFile(scratch.file("narrow.bmp"), truecolourPicture(71, 52, [](std::uint32_t, std::uint32_t) { return 0xFF0000FFu; }, true));
    mustRun(kImageMagick, {scratch.file("narrow.bmp"), "PNG32:" + source});
    const RunResult narrow = project.buildAll();
    EXPECT_NE(narrow.status, 0);
    const std::string log = narrow.out + narrow.err;
    const std::string heading = source + ": error: pelgen-palette prepare --frames exited with status 1, so no frame "
                                         "was converted:\n  ";
    const std::size_t at = log.find(heading);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("71x52", at), std::string::npos) << "the sheet's size, under the heading:\n" << log;
    EXPECT_FALSE(fileExists(output));
    writeWalkSheet(source, false, scratch);
    const RunResult mended = project.buildAll();
    ASSERT_EQ(mended.status, 0) << mended.out << mended.err;
    EXPECT_TRUE(fileExists(output));
}

// A coin of 15 by 15 and a sheet of such coins: with PAD each is 16 wide,
// its last column the transparent index; without it the build fails with
// a line that names PAD.
TEST(BuildWithFrames, PadMakesOddWidthsConvert) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    UserProject project;
    const auto coin = [](std::uint32_t cell, std::uint32_t x, std::uint32_t y) {
        return (x + y + cell) % 4 == 0 ? 0u : 0xFF000000u | kColours[1 + (x / 3 + y / 5 + cell) % 15];
    };
    writeFile(project.source("assets/coin.bmp"), truecolourPicture(15, 15, [&](std::uint32_t x, std::uint32_t y) {
                  return coin(0, x, y);
              }, true));
    writeFile(project.source("assets/coins.bmp"), truecolourPicture(45, 15, [&](std::uint32_t x, std::uint32_t y) {
                  return coin(x / 15, x % 15, y);
              }, true));
    writeFile(project.source("game.gpl"), gamePalette());
    writeFile(project.source("main.c"),
              std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                          "static void show(const BitmapData *b) {\n"
                          "    unsigned i;\n"
                          "    printf(\"%u %u\", (unsigned)b->width, (unsigned)b->height);\n"
                          "    for (i = 0; i < (unsigned)(b->width / 2) * b->height; ++i) printf(\" %u\", (unsigned)b->data[i]);\n"
                          "    printf(\"\\n\");\n"
                          "}\n"
                          "int main(void) {\n"
                          "    unsigned i;\n"
                          "    show(&PX_coin);\n"
                          "    for (i = 0; i < PX_coins_frame_count; ++i) show(PX_coins_frames[i]);\n"
                          "    return 0;\n"
                          "}\n"));
    const std::string head = kHead + "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n";
    project.write(head + "pelgen_add_bitmap(game assets/coin.bmp PALETTE game.gpl TRANSPARENT 0 PAD)\n"
                         "pelgen_add_bitmap(game assets/coins.bmp SHEET 15x15 PALETTE game.gpl TRANSPARENT 0 PAD)\n",
                  {});
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string expected;
    for (std::uint32_t cell : {0u, 0u, 1u, 2u}) {
        const Frame padded{16, 15, [&](std::uint32_t x, std::uint32_t y) {
                               if (x == 15 || coin(cell, x, y) == 0) return -1;
                               for (std::size_t i = 0; i < kColours.size(); ++i) {
                                   if ((0xFF000000u | kColours[i]) == coin(cell, x, y)) return static_cast<int>(i);
                               }
                               return -2;
                           }};
        expected += "16 15" + bytesOf(padded) + "\n";
    }
    EXPECT_EQ(mustRun(project.build("game"), {}).out, expected);

    // Without PAD: refused, for the picture and for the sheet, naming PAD.
    for (const std::string call : {"pelgen_add_bitmap(game assets/coin.bmp PALETTE game.gpl TRANSPARENT 0)\n",
                                   "pelgen_add_bitmap(game assets/coins.bmp SHEET 15x15 PALETTE game.gpl TRANSPARENT 0)\n"}) {
        SCOPED_TRACE(call);
        writeFile(project.source("CMakeLists.txt"), head + call);
        writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
        const RunResult refused = project.buildAll();
        EXPECT_NE(refused.status, 0);
        const std::string log = refused.out + refused.err;
        EXPECT_NE(log.find(project.source(call.find("coins") == std::string::npos ? "assets/coin.bmp" : "assets/coins.bmp") +
                           ": error: "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("PAD"), std::string::npos) << log;
    }
}

// A cross build for Windows whose own pelgen, pelgen-run and pelgen-palette
// run under the emulator (no build of them for this machine): the frames
// step runs them the way the build step of one picture does, and the
// program, run under wine, draws the walk cycle's frames.
TEST(BuildWithFrames, ACrossBuildRunsTheFramesStepUnderTheEmulator) {
    REQUIRE_TOOL(!kMingw64.empty(), "mingw-w64 (Debian: g++-mingw-w64-x86-64)");
    REQUIRE_TOOL(!kWine64.empty(), "wine (Debian: wine, wine64)");
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C CXX)\n"
                  "add_subdirectory(\"" + kSourceDir + "\" pelgen)\n"
                  "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n"
                  "pelgen_add_bitmap(game assets/walk.bmp SHEET 16x24 SPACING 2 MARGIN 1 PALETTE game.gpl "
                  "TRANSPARENT 0)\n",
                  {});
    writeFile(project.source("game.gpl"), gamePalette());
    writeFile(project.source("assets/walk.bmp"), walkSheetBmp(false));
    writeFile(project.source("main.c"),
              std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                          "int main(void) {\n"
                          "    unsigned i, j;\n"
                          "    for (i = 0; i < PX_walk_frame_count; ++i) {\n"
                          "        const BitmapData *b = PX_walk_frames[i];\n"
                          "        printf(\"%u %u\", (unsigned)b->width, (unsigned)b->height);\n"
                          "        for (j = 0; j < (unsigned)(b->width / 2) * b->height; ++j) printf(\" %u\", (unsigned)b->data[j]);\n"
                          "        printf(\"\\n\");\n"
                          "    }\n"
                          "    return 0;\n"
                          "}\n"));
    const RunResult configured = project.configure(
        {"-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=" + kSourceDir + "/cmake/mingw-w64-x86_64.cmake", "-DBUILD_TESTING=OFF",
         "-DPELGEN_HOST_BUILD=OFF", "-DCMAKE_CROSSCOMPILING_EMULATOR=" + kWine64});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll({"-j6"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string expected;
    for (std::uint32_t cell = 0; cell < kDrawnCells; ++cell) {
        expected += "16 24" + bytesOf(walkFrame(cell, false)) + "\n";
    }
    std::string printed = mustRun(kWine64, {project.build("game.exe")}).out;
    for (std::size_t at; (at = printed.find("\r\n")) != std::string::npos;) printed.erase(at, 1);
    EXPECT_EQ(printed, expected);
}

// A frame whose colour NEAREST moved far: one warning in the build log,
// naming the sheet and the frame, as for one picture; nothing else of the
// tool's text, and the frames are converted all the same.
TEST(BuildWithFrames, AColourMovedFarInAFrameIsAWarningInTheBuildLog) {
    UserProject project;
    const std::string head = kHead + "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n";
    project.write(head + "pelgen_add_bitmap(game assets/sheet.bmp SHEET 8x4 PALETTE game.gpl NEAREST)\n", {});
    // Frame 0 the guide's dark green, which NEAREST makes black; frame 1 in
    // the palette's own red.
    writeFile(project.source("assets/sheet.bmp"), truecolourPicture(16, 4, [](std::uint32_t x, std::uint32_t) {
                  return x < 8 ? 0x1E3C1Eu : kColours[9];
              }));
    writeFile(project.source("game.gpl"), gamePalette());
    writeFile(project.source("main.c"), std::string("#include \"pelgen_bitmaps.h\"\n"
                                                    "int main(void) { return PX_sheet_frames[1]->data[0] != 0xAA; }\n"));
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string warnings;
    std::istringstream lines(built.out + built.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("sheet") != std::string::npos && line.find("] ") == std::string::npos) warnings += line + "\n";
    }
    EXPECT_EQ(warnings, project.source("assets/sheet.bmp") +
                            ": warning: frame 0: NEAREST made #1E3C1E (32 pixels) #000000, a CIEDE2000 difference of "
                            "23.2\n")
        << built.out << built.err;
    mustRun(project.build("game"), {});
}

}  // namespace
