/* SPDX-License-Identifier: MIT */
/* Shows a picture that pelgen compiled into this program, in the colours
 * of the palette exported with it.
 *
 *   show_sunset [--resaved]              draws it in the terminal (24-bit colour)
 *   show_sunset [--resaved] --ppm FILE   writes it as a binary PPM image
 *
 * --resaved shows the copy that ImageMagick saved with its colour table in
 * another order; the build remaps it to the VGA palette, so it looks the
 * same.
 */
#include <stdio.h>
#include <string.h>

/* Declares PX_sunset and PAL_sunset, and every other picture that
   pelgen_add_bitmap gives this program; it includes bitmaps.h. */
#include "pelgen_bitmaps.h"

typedef struct {
    const BitmapData *picture;
    const unsigned char (*palette)[3]; /* by the values pelgen writes */
} Shown;

/* The value pelgen wrote for pixel (x, y): its palette entry. */
static unsigned valueAt(const BitmapData *picture, unsigned x, unsigned y) {
    unsigned char pair = picture->data[y * (picture->width / 2u) + x / 2u];
    return x % 2u == 0 ? pair >> 4 : pair & 0x0Fu;
}

static void draw(Shown shown) {
    unsigned x, y;
    for (y = 0; y < shown.picture->height; ++y) {
        for (x = 0; x < shown.picture->width; ++x) {
            const unsigned char *rgb = shown.palette[valueAt(shown.picture, x, y)];
            /* Two spaces make a roughly square pixel. */
            printf("\033[48;2;%u;%u;%um  ", rgb[0], rgb[1], rgb[2]);
        }
        printf("\033[0m\n");
    }
}

static int writePpm(Shown shown, const char *path) {
    unsigned x, y;
    FILE *out = fopen(path, "wb");
    if (out == NULL) {
        perror(path);
        return 1;
    }
    fprintf(out, "P6\n%u %u\n255\n", shown.picture->width, shown.picture->height);
    for (y = 0; y < shown.picture->height; ++y) {
        for (x = 0; x < shown.picture->width; ++x) {
            fwrite(shown.palette[valueAt(shown.picture, x, y)], 1, 3, out);
        }
    }
    if (fclose(out) != 0) {
        perror(path);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    Shown shown;
    int next = 1;
    shown.picture = &PX_sunset;
    shown.palette = PAL_sunset;
    if (next < argc && strcmp(argv[next], "--resaved") == 0) {
        shown.picture = &PX_sunset_resaved;
        shown.palette = PAL_sunset_resaved;
        ++next;
    }
    if (next + 2 == argc && strcmp(argv[next], "--ppm") == 0) return writePpm(shown, argv[next + 1]);
    if (next != argc) {
        fprintf(stderr, "usage: %s [--resaved] [--ppm FILE]\n", argv[0]);
        return 2;
    }
    draw(shown);
    return 0;
}
