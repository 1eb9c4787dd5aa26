/*
 * Holds a 2 by 5 picture, one byte for each row.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_valid-2x5[] = {
29, 


26, 


23, 


20, 


17


};
const BitmapData PX_valid-2x5 = {
2, 5, 
 PLX_raw_valid-2x5 }; 
