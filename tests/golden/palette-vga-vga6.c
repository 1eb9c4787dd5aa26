/* The colours of vga, in the order of the values that pelgen
   writes: it writes colour index n as (n + 1) mod 16, so entry v holds the
   colour of index (v + 15) mod 16. Written by pelgen-palette; do not edit. */
/* Each entry is red, green, blue for the VGA DAC: 0 to 63, the top 6 bits of each. */
const unsigned char PAL_vga[16][3] = {
    {63, 63, 63},  /* value 0: index 15 */
    { 0,  0,  0},  /* value 1: index 0 */
    {32,  0,  0},  /* value 2: index 1 */
    { 0, 32,  0},  /* value 3: index 2 */
    {32, 32,  0},  /* value 4: index 3 */
    { 0,  0, 32},  /* value 5: index 4 */
    {32,  0, 32},  /* value 6: index 5 */
    { 0, 32, 32},  /* value 7: index 6 */
    {48, 48, 48},  /* value 8: index 7 */
    {32, 32, 32},  /* value 9: index 8 */
    {63,  0,  0},  /* value 10: index 9 */
    { 0, 63,  0},  /* value 11: index 10 */
    {63, 63,  0},  /* value 12: index 11 */
    { 0,  0, 63},  /* value 13: index 12 */
    {63,  0, 63},  /* value 14: index 13 */
    { 0, 63, 63}   /* value 15: index 14 */
};
