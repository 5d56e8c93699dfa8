#pragma once

#include "editing/colortext.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class IniFile;

// Everything the settings file keeps between runs. The window bounds are in
// screen pixels; the step texts are kept exactly as the user typed them.
struct Settings {
    QRect bounds;
    QString targetProgId = QStringLiteral("BricscadApp.AcadApplication");
    QString targetName = QStringLiteral("BricsCAD");
    // The CAD LETRAVO drives, as [TargetCAD] Backend names it; empty when the
    // file names none (the stand-in), and then the key is not written.
    QString cadBackend;
    bool zoomCenter = false;
    bool drawArrow = false;
    QString degStep = QStringLiteral("90");
    QString xyStep = QStringLiteral("0.5");
    ColorValue lineColor = kLime;
    int zcadSleep = 300;
    int acadSleep = 200;
    // [Height] Steps as the file holds it; nothing when the file has no such
    // key, which is then not written either, so a file without it keeps its
    // bytes. The standard heights in use: heightStepsText().
    std::optional<QString> heightSteps;

    QString heightStepsText() const;
};

// The standard text heights of ISO 3098 and JIS Z 8313, in drawing units
// (millimetres on a sheet drawn 1:1): the table without a [Height] Steps key.
inline constexpr char16_t kDefaultHeightSteps[] = u"1.8,2.5,3.5,5,7,10,14,20";

// The read pass. `current` is the window's size before the pass (its design
// size) and `screen` the primary screen's size: the defaults centre the
// window, and a stored right or bottom edge beyond the primary screen is
// pulled back onto it. A negative left or top stays: the window may sit on a
// monitor to the left of or above the primary one. `defaults` supplies the
// values the pass falls back on.
Settings readSettings(const IniFile& ini, QSize current, QSize screen,
                      const Settings& defaults = {});

// [TargetCAD] Backend alone: the CAD is chosen before the window is made.
QString readCadBackend(const IniFile& ini);

// The write pass, in the file's key order. Throws IniWriteError at the first
// key that cannot be written; the keys after it are not written.
void writeSettings(IniFile& ini, const Settings& settings);
