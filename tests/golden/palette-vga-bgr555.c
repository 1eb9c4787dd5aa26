/* The colours of vga, in the order of the values that pelgen
   writes: it writes colour index n as (n + 1) mod 16, so entry v holds the
   colour of index (v + 15) mod 16. Written by pelgen-palette; do not edit. */
/* Each entry is BGR555, 0bbbbbgggggrrrrr: the top 5 bits of blue, green, red. */
const unsigned short PAL_vga[16] = {
    0x7FFF,  /* value 0: index 15 */
    0x0000,  /* value 1: index 0 */
    0x0010,  /* value 2: index 1 */
    0x0200,  /* value 3: index 2 */
    0x0210,  /* value 4: index 3 */
    0x4000,  /* value 5: index 4 */
    0x4010,  /* value 6: index 5 */
    0x4200,  /* value 7: index 6 */
    0x6318,  /* value 8: index 7 */
    0x4210,  /* value 9: index 8 */
    0x001F,  /* value 10: index 9 */
    0x03E0,  /* value 11: index 10 */
    0x03FF,  /* value 12: index 11 */
    0x7C00,  /* value 13: index 12 */
    0x7C1F,  /* value 14: index 13 */
    0x7FE0   /* value 15: index 14 */
};
