/* SPDX-License-Identifier: MIT */
/* The program's own description of a picture that pelgen turned into C. */
#ifndef BITMAPS_H
#define BITMAPS_H

typedef struct {
    unsigned short width;
    unsigned short height;
    /* Rows top first, two pixels a byte, the left one in the high four
       bits; every colour index n is stored as (n + 1) mod 16. */
    const unsigned char *data;
} BitmapData;

#endif
