// FLTK's drawing functions and its X11 side, with the Xft fonts it draws in. Their headers bring X11's, whose type
// Window would clash with the struct behind the layer's HWND, so within the layer
// X11's is named XWindow. Include before any other header.
#pragma once

#define Window XWindow
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xft/Xft.h>
#undef Window
