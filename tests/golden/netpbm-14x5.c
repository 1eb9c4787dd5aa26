/*
 * Holds a picture of 14 by 5 pixels as 35 bytes, two pixels to each.
 */
#include "bitmaps.h"
const static unsigned char PLX_raw_picture[] = {
179, 122, 103, 166, 100, 76, 204, 


39, 119, 208, 215, 155, 84, 92, 


255, 250, 136, 136, 17, 59, 84, 


255, 254, 232, 128, 225, 51, 148, 


255, 254, 232, 136, 17, 25, 153


};
const BitmapData PX_picture = {
14, 5, 
 PLX_raw_picture }; 
