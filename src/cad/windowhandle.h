#pragma once

#include <QtGlobal>

// A window of the windowing system as the CAD and the window services name
// it: an X11 window id here, a window handle on other systems. 0 is no window.
using WindowHandle = quint64;
