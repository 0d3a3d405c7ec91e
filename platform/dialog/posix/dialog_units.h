// Dialog units to pixels as Windows converts them: horizontally by a quarter of the
// dialog font's average character width, vertically by an eighth of its height.
#pragma once

struct DialogBaseUnits {
    int x;  // average character width in pixels
    int y;  // character height in pixels
};

// Windows' MulDiv: number * numerator / denominator, rounded half away from zero.
inline int MulDivRounded(int number, int numerator, int denominator) {
    long long product = static_cast<long long>(number) * numerator;
    long long half = denominator / 2;
    long long quotient = product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
    return static_cast<int>(quotient);
}

// The average width of a font the Windows way, from the width of "A".."Z" "a".."z".
inline int AverageCharWidth(int widthOfTheLetters) { return (widthOfTheLetters / 26 + 1) / 2; }

// A font's height as Windows' GetTextMetrics gives it (tmHeight): its Windows ascent
// and descent, in font units, each scaled to the pixel size and rounded.
inline int WindowsFontHeight(int winAscent, int winDescent, int pixelsPerEm, int unitsPerEm) {
    return MulDivRounded(winAscent, pixelsPerEm, unitsPerEm) + MulDivRounded(winDescent, pixelsPerEm, unitsPerEm);
}

// A point size at the 96 pixels per inch that Windows assumes at 100 %.
inline int PointsToPixels(int points) { return MulDivRounded(points, 96, 72); }

inline int HorizontalPixels(int dialogUnits, DialogBaseUnits units) { return MulDivRounded(dialogUnits, units.x, 4); }

inline int VerticalPixels(int dialogUnits, DialogBaseUnits units) { return MulDivRounded(dialogUnits, units.y, 8); }
