// FLTK's drawing functions and its X11 side. Their headers bring X11's, whose type
// Window would clash with the struct behind the layer's HWND, so within the layer
// X11's is named XWindow. Include before any other header.
#pragma once

#define Window XWindow
#include <FL/fl_draw.H>
#include <FL/x.H>
#undef Window
