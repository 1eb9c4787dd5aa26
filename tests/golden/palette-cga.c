/* The colours of cga, in the order of the values that pelgen
   writes: it writes colour index n as (n + 1) mod 16, so entry v holds the
   colour of index (v + 15) mod 16. Written by pelgen-palette; do not edit. */
const unsigned char PAL_cga[16][3] = {
    {255, 255, 255},  /* value 0: index 15 */
    {  0,   0,   0},  /* value 1: index 0 */
    {  0,   0, 170},  /* value 2: index 1 */
    {  0, 170,   0},  /* value 3: index 2 */
    {  0, 170, 170},  /* value 4: index 3 */
    {170,   0,   0},  /* value 5: index 4 */
    {170,   0, 170},  /* value 6: index 5 */
    {170,  85,   0},  /* value 7: index 6 */
    {170, 170, 170},  /* value 8: index 7 */
    { 85,  85,  85},  /* value 9: index 8 */
    { 85,  85, 255},  /* value 10: index 9 */
    { 85, 255,  85},  /* value 11: index 10 */
    { 85, 255, 255},  /* value 12: index 11 */
    {255,  85,  85},  /* value 13: index 12 */
    {255,  85, 255},  /* value 14: index 13 */
    {255, 255,  85}   /* value 15: index 14 */
};
