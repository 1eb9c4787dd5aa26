/*
 * Holds a 4 by 2 picture; 22 (0x16) means indices 0 and 5.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_valid-4x2[] = {
20, 25, 


17, 22


};
const BitmapData PX_valid-4x2 = {
4, 2, 
 PLX_raw_valid-4x2 }; 
