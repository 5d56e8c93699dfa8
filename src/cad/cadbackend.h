#pragma once

#include "cad/cadconnection.h"

#include <QList>
#include <QString>

// One CAD that LETRAVO can drive, with everything about it that differs from
// another CAD: how its running main window is found, how its drawing view is
// measured (within the automation), where its application object comes from
// and what the window's caption calls it. Adding a CAD is one more entry in
// cadBackends().
//
// Both CADs answer OSMODE, VIEWSIZE and VIEWCTR: the stand-in keeps them as
// system variables; LibreCAD has none, and its bridge answers them from the
// snap toolbar and from the canvas's drawing-to-pixel mapping, so that the
// cut and the centring read them the same way from either.
struct CadBackend {
    // The value of [TargetCAD] Backend in the settings file.
    QString key;
    // Shown in the main window's title as " [ caption ]".
    QString caption;
    // The title of the CAD's main window by which a running CAD is found;
    // empty when the CAD's application object names its main window itself
    // (getAppWindowHandle), as a CAD does whose title changes with the drawing.
    QString mainWindowTitle;
    CadApplicationFactory createApplication;
};

// The settings file's name for the stand-in, which is also the CAD of a file
// that names none.
inline constexpr char16_t kStandinBackendKey[] = u"standin";
inline constexpr char16_t kLibreCadBackendKey[] = u"librecad";
