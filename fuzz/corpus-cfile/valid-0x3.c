/*
 * Holds a picture of width 0, so its array is empty.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_valid-0x3[] = {









};
const BitmapData PX_valid-0x3 = {
0, 3, 
 PLX_raw_valid-0x3 }; 
