/*
 * Holds a 10 by 2 picture, five bytes a row.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_header-124-10x2[] = {
20, 25, 30, 35, 40, 


17, 22, 27, 16, 37


};
const BitmapData PX_header-124-10x2 = {
10, 2, 
 PLX_raw_header-124-10x2 }; 
