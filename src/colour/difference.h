// SPDX-License-Identifier: MIT
// The one colour difference every mapping uses: CIEDE2000 (Sharma, Wu and
// Dalal's formulation, kL = kC = kH = 1), under which the palette colour
// picked is the one a person would call closest. Unlike a distance in
// OKLab, it weighs hue and chroma as the CIE found people weigh them: a
// dark green goes to black, not to the maroon across the colour wheel, and
// a grey to a grey. Computed from the ieeemath functions, so that the same
// colours give the same bits everywhere.
#pragma once

#include "colour/spaces.h"
#include "picture/picture.h"

// A colour ready for many differences: its L*, a*, b* and chroma.
typedef struct tagLabPoint {
    double L;
    double a;
    double b;
    double C;
} LabPoint;

LabPoint labPointOf(const LabColour& lab);

// CIEDE2000 squared (the square root changes no comparison).
double ciede2000Squared(const LabPoint& first, const LabPoint& second);

// The same, or, when it is certainly above `limit`, a value above `limit`
// that it is at least: cheaper for a colour that loses a comparison.
double ciede2000SquaredUnless(const LabPoint& first, const LabPoint& second, double limit);

// A lower bound of ciede2000Squared that costs a tenth of it: the lightness
// term with S_L at its largest for the pair's mean L*, and the a*b* plane's
// distance with S_C at its largest (G = 0.5), shrunk by what the rotation
// term can take away at most (R_T = -sqrt 3). A palette entry whose bound
// is already past the best difference found cannot be the nearest.
double ciede2000LowerBoundSquared(const LabPoint& first, const LabPoint& second);

// The CIEDE2000 difference of two colours: 0 for the same colour, about 1
// for a just noticeable difference, 23.2 from #1E3C1E to black.
double colourDifference(const RGBColor& first, const RGBColor& second);
double colourDifference(const LabColour& first, const LabColour& second);

// How far apart two colours' hues lie on the colour wheel (CIE LCh), in
// degrees from 0 to 180; 0 when either is a grey (chroma under 0.01),
// which has no hue.
double hueDifference(const RGBColor& first, const RGBColor& second);
