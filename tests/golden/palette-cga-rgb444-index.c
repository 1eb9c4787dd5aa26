/* The colours of cga, in index order: entry n holds colour index n.
   pelgen writes index n as (n + 1) mod 16, so a program that draws its
   value v takes entry (v + 15) mod 16. Written by pelgen-palette; do not edit. */
/* Each entry is RGB444, 0x0RGB: the top 4 bits of red, green, blue. */
const unsigned short PAL_cga[16] = {
    0x0000,  /* index 0 */
    0x000A,  /* index 1 */
    0x00A0,  /* index 2 */
    0x00AA,  /* index 3 */
    0x0A00,  /* index 4 */
    0x0A0A,  /* index 5 */
    0x0A50,  /* index 6 */
    0x0AAA,  /* index 7 */
    0x0555,  /* index 8 */
    0x055F,  /* index 9 */
    0x05F5,  /* index 10 */
    0x05FF,  /* index 11 */
    0x0F55,  /* index 12 */
    0x0F5F,  /* index 13 */
    0x0FF5,  /* index 14 */
    0x0FFF   /* index 15 */
};
