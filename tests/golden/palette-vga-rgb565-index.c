/* The colours of vga, in index order: entry n holds colour index n.
   pelgen writes index n as (n + 1) mod 16, so a program that draws its
   value v takes entry (v + 15) mod 16. Written by pelgen-palette; do not edit. */
/* Each entry is RGB565, rrrrrggggggbbbbb: the top 5, 6 and 5 bits of red, green, blue. */
const unsigned short PAL_vga[16] = {
    0x0000,  /* index 0 */
    0x8000,  /* index 1 */
    0x0400,  /* index 2 */
    0x8400,  /* index 3 */
    0x0010,  /* index 4 */
    0x8010,  /* index 5 */
    0x0410,  /* index 6 */
    0xC618,  /* index 7 */
    0x8410,  /* index 8 */
    0xF800,  /* index 9 */
    0x07E0,  /* index 10 */
    0xFFE0,  /* index 11 */
    0x001F,  /* index 12 */
    0xF81F,  /* index 13 */
    0x07FF,  /* index 14 */
    0xFFFF   /* index 15 */
};
