/* The colours of vga, in index order: entry n holds colour index n.
   pelgen writes index n as (n + 1) mod 16, so a program that draws its
   value v takes entry (v + 15) mod 16. Written by pelgen-palette; do not edit. */
const unsigned char PAL_vga[16][3] = {
    {  0,   0,   0},  /* index 0 */
    {128,   0,   0},  /* index 1 */
    {  0, 128,   0},  /* index 2 */
    {128, 128,   0},  /* index 3 */
    {  0,   0, 128},  /* index 4 */
    {128,   0, 128},  /* index 5 */
    {  0, 128, 128},  /* index 6 */
    {192, 192, 192},  /* index 7 */
    {128, 128, 128},  /* index 8 */
    {255,   0,   0},  /* index 9 */
    {  0, 255,   0},  /* index 10 */
    {255, 255,   0},  /* index 11 */
    {  0,   0, 255},  /* index 12 */
    {255,   0, 255},  /* index 13 */
    {  0, 255, 255},  /* index 14 */
    {255, 255, 255}   /* index 15 */
};
