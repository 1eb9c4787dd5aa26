/* Shows a picture that pelgen compiled into this program.
 *
 *   show_sunset              draws it in the terminal with ANSI colours
 *   show_sunset --ppm FILE   writes it as a binary PPM image
 */
#include <stdio.h>
#include <string.h>

/* Declares PX_sunset, and every other picture pelgen_add_bitmap gives this
   program; it includes bitmaps.h. */
#include "pelgen_bitmaps.h"

/* The standard 16-colour palette, in the order of the terminal's 16 ANSI
   colours: 0-7 normal, 8-15 bright. */
static const unsigned char palette[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

/* The colour index of pixel (x, y), with pelgen's shift undone. */
static unsigned colourAt(const BitmapData *picture, unsigned x, unsigned y) {
    unsigned char pair = picture->data[y * (picture->width / 2u) + x / 2u];
    unsigned stored = x % 2u == 0 ? pair >> 4 : pair & 0x0Fu;
    return (stored + 15u) % 16u;
}

static void draw(const BitmapData *picture) {
    unsigned x, y;
    for (y = 0; y < picture->height; ++y) {
        for (x = 0; x < picture->width; ++x) {
            unsigned c = colourAt(picture, x, y);
            /* Background colours 40-47, bright ones 100-107; two spaces make
               a roughly square pixel. */
            printf("\033[%um  ", c < 8 ? 40 + c : 100 + c - 8);
        }
        printf("\033[0m\n");
    }
}

static int writePpm(const BitmapData *picture, const char *path) {
    unsigned x, y;
    FILE *out = fopen(path, "wb");
    if (out == NULL) {
        perror(path);
        return 1;
    }
    fprintf(out, "P6\n%u %u\n255\n", picture->width, picture->height);
    for (y = 0; y < picture->height; ++y) {
        for (x = 0; x < picture->width; ++x) fwrite(palette[colourAt(picture, x, y)], 1, 3, out);
    }
    if (fclose(out) != 0) {
        perror(path);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--ppm") == 0) return writePpm(&PX_sunset, argv[2]);
    if (argc != 1) {
        fprintf(stderr, "usage: %s [--ppm FILE]\n", argv[0]);
        return 2;
    }
    draw(&PX_sunset);
    return 0;
}
