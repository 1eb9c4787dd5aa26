// SPDX-License-Identifier: MIT
// The colour spaces the colour work needs: linear-light sRGB, CIE L*a*b*
// (D65), whose CIEDE2000 difference decides every match, and OKLab, whose
// chroma says which palette entries are greys.
#pragma once

#include "picture/picture.h"

// Linear light, 0 to 1 a channel within the gamut; a dither's carried
// light may stray beyond.
typedef struct tagLight {
    double r;
    double g;
    double b;
} Light;

Light lightOfColour(const RGBColor& color);

// L*, a*, b* (CIE, D65), or OKLab's L, a, b, by context.
typedef struct tagLabColour {
    double L;
    double a;
    double b;
} LabColour;

// CIE L*a*b* of linear light (negative light, which a dither may owe, has a
// negative L*), and of an 8-bit colour.
LabColour cielabOf(const Light& light);
LabColour cielabOf(const RGBColor& color);

// OKLab (Ottosson's matrices) of linear light and of an 8-bit colour.
LabColour oklabOf(const Light& light);
LabColour oklabOf(const RGBColor& color);

// sqrt(a^2 + b^2) of OKLab: how coloured a colour is.
double oklabChroma(const RGBColor& color);

// An entry of OKLab chroma under this is a grey: it draws neutral pixels.
inline constexpr double kGreyChroma = 0.02;
