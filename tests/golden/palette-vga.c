/* The colours of vga, in the order of the values that pelgen
   writes: it writes colour index n as (n + 1) mod 16, so entry v holds the
   colour of index (v + 15) mod 16. Written by pelgen-palette; do not edit. */
const unsigned char PAL_vga[16][3] = {
    {255, 255, 255},  /* value 0: index 15 */
    {  0,   0,   0},  /* value 1: index 0 */
    {128,   0,   0},  /* value 2: index 1 */
    {  0, 128,   0},  /* value 3: index 2 */
    {128, 128,   0},  /* value 4: index 3 */
    {  0,   0, 128},  /* value 5: index 4 */
    {128,   0, 128},  /* value 6: index 5 */
    {  0, 128, 128},  /* value 7: index 6 */
    {192, 192, 192},  /* value 8: index 7 */
    {128, 128, 128},  /* value 9: index 8 */
    {255,   0,   0},  /* value 10: index 9 */
    {  0, 255,   0},  /* value 11: index 10 */
    {255, 255,   0},  /* value 12: index 11 */
    {  0,   0, 255},  /* value 13: index 12 */
    {255,   0, 255},  /* value 14: index 13 */
    {  0, 255, 255}   /* value 15: index 14 */
};
