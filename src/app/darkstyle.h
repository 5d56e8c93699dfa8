#pragma once

class QApplication;

// The program's dark look: Fusion with a dark palette close to the dark
// Windows style its users know. False when the style is not available.
bool applyDarkStyle(QApplication& app);
