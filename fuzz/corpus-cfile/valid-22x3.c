/*
 * Holds a 22 by 3 picture; byte 32 (0x20) means indices 1 and 15, which wraps to 0.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_valid-22x3[] = {
23, 28, 33, 38, 43, 32, 53, 58, 63, 68, 73, 



20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 



17, 22, 27, 16, 37, 42, 47, 52, 57, 62, 67



};
const BitmapData PX_valid-22x3 = {
22, 3, 
 PLX_raw_valid-22x3 }; 
