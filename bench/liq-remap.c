/* SPDX-License-Identifier: MIT */
/* libimagequant's own 16 colours for a picture, the yardstick that
 * bench/make-palette.sh measures pelgen-palette's made palettes against:
 * the PNG read with libpng, quantised by libimagequant at its defaults to
 * 16 colours, and remapped onto them with its dithering (--dither, a
 * dithering level of 1) or without (--nearest), written as an 8-bit RGB
 * PNG; --quantise stops after the quantisation, writing nothing, for the
 * cost of choosing the colours alone. Built by the benchmark, not by the
 * project's build.
 *
 *   liq-remap --dither|--nearest|--quantise <in.png> [<out.png>]
 */
#include <libimagequant.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char *what, const char *name) {
    fprintf(stderr, "liq-remap: %s: %s\n", name, what);
    return 1;
}

/* The picture as 8-bit RGBA, top row first. */
static unsigned char *readRgba(const char *name, unsigned *width, unsigned *height) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, name)) return NULL;
    image.format = PNG_FORMAT_RGBA;
    unsigned char *pixels = malloc(PNG_IMAGE_SIZE(image));
    if (pixels == NULL || !png_image_finish_read(&image, NULL, pixels, 0, NULL)) {
        free(pixels);
        png_image_free(&image);
        return NULL;
    }
    *width = image.width;
    *height = image.height;
    return pixels;
}

static int writeRgb(const char *name, unsigned width, unsigned height, const unsigned char *rgb) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, name, 0, rgb, 0, NULL) ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc < 3 || (strcmp(argv[1], "--quantise") != 0 && argc != 4)) {
        fputs("usage: liq-remap --dither|--nearest|--quantise <in.png> [<out.png>]\n", stderr);
        return 2;
    }
    const int quantiseOnly = strcmp(argv[1], "--quantise") == 0;
    const int dither = strcmp(argv[1], "--dither") == 0;
    unsigned width = 0, height = 0;
    unsigned char *rgba = readRgba(argv[2], &width, &height);
    if (rgba == NULL) return fail("can not be read as a PNG", argv[2]);

    liq_attr *attr = liq_attr_create();
    liq_set_max_colors(attr, 16);
    liq_image *image = liq_image_create_rgba(attr, rgba, (int)width, (int)height, 0);
    liq_result *result = NULL;
    if (image == NULL || liq_image_quantize(image, attr, &result) != LIQ_OK) return fail("was not quantised", argv[2]);
    if (quantiseOnly) {
        printf("%u colours\n", liq_get_palette(result)->count);
        return 0;
    }
    liq_set_dithering_level(result, dither ? 1.0f : 0.0f);
    unsigned char *indices = malloc((size_t)width * height);
    if (indices == NULL || liq_write_remapped_image(result, image, indices, (size_t)width * height) != LIQ_OK) {
        return fail("was not remapped", argv[2]);
    }
    const liq_palette *palette = liq_get_palette(result);
    unsigned char *rgb = malloc((size_t)width * height * 3);
    if (rgb == NULL) return fail("out of memory", argv[2]);
    for (size_t i = 0; i < (size_t)width * height; ++i) {
        const liq_color c = palette->entries[indices[i]];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    if (writeRgb(argv[3], width, height, rgb) != 0) return fail("can not be written", argv[3]);
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    free(rgb);
    free(indices);
    free(rgba);
    return 0;
}
