/*
 * Holds a 6 by 3 picture: nine bytes, three a row.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_nonzero-padding-6x3[] = {
23, 28, 33, 


20, 25, 30, 


17, 22, 27


};
const BitmapData PX_nonzero-padding-6x3 = {
6, 3, 
 PLX_raw_nonzero-padding-6x3 }; 
