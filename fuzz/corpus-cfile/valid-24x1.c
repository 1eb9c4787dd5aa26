/*
 * Holds one 24-pixel row, its twelve bytes broken after the eleventh.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_valid-24x1[] = {
17, 22, 27, 16, 37, 42, 47, 52, 57, 62, 67, 
72


};
const BitmapData PX_valid-24x1 = {
24, 1, 
 PLX_raw_valid-24x1 }; 
