#include "app/settings.h"

#include "base/inifile.h"

using namespace Qt::StringLiterals;

namespace {

// A stored width or height as the window can have it. No window is 0 pixels
// or less: the design size. One more than twice the screen is a broken value
// (a window the user could neither see whole nor reach the edges of to shrink
// it): the screen's size. Anything between stays, so a window that spans two
// monitors comes back as it was.
int windowExtent(int stored, int design, int screen) {
    if (stored <= 0)
        return design;
    if (screen > 0 && stored > 2 * qint64(screen))
        return screen;
    return stored;
}

} // namespace

Settings readSettings(const IniFile& ini, QSize current, QSize screen, const Settings& defaults) {
    Settings s = defaults;

    // Each default is taken from the window as it stands at that point of
    // the pass, so the order of these reads matters.
    int left = ini.readInteger(u"Form"_s, u"Left"_s, (screen.width() - current.width()) / 2);
    int top = ini.readInteger(u"Form"_s, u"Top"_s, (screen.height() - current.height()) / 2);
    const int width = windowExtent(ini.readInteger(u"Form"_s, u"Width"_s, current.width()),
                                   current.width(), screen.width());
    const int height = windowExtent(ini.readInteger(u"Form"_s, u"Height"_s, current.height()),
                                    current.height(), screen.height());
    if (qint64(left) + width > screen.width())
        left = screen.width() - width;
    if (qint64(top) + height > screen.height())
        top = screen.height() - height;
    s.bounds = QRect(left, top, width, height);

    s.targetProgId = ini.readString(u"TargetCAD"_s, u"ProgID"_s, defaults.targetProgId);
    s.targetName = ini.readString(u"TargetCAD"_s, u"Name"_s, defaults.targetName);
    s.cadBackend = readCadBackend(ini);
    s.zoomCenter = ini.readBool(u"Zoom"_s, u"Center"_s, defaults.zoomCenter);
    s.drawArrow = ini.readBool(u"Draw"_s, u"Arrow"_s, defaults.drawArrow);
    s.degStep = ini.readString(u"Deg"_s, u"Step"_s, defaults.degStep);
    s.xyStep = ini.readString(u"XY"_s, u"Step"_s, defaults.xyStep);
    // A value that is neither a colour name nor a number falls back to lime:
    // the frame colour must be a colour from the first paint on.
    s.lineColor =
        stringToColor(ini.readString(u"Color"_s, u"Line"_s, colorToString(kLime))).value_or(kLime);
    s.zcadSleep = ini.readInteger(u"Zcad"_s, u"Sleep"_s, defaults.zcadSleep);
    s.acadSleep = ini.readInteger(u"Acad"_s, u"Sleep"_s, defaults.acadSleep);
    // No text of the file holds a NUL: it tells a missing key from an empty one.
    if (const QString steps = ini.readString(u"Height"_s, u"Steps"_s, QString(QChar(0)));
        steps != QString(QChar(0)))
        s.heightSteps = steps;
    return s;
}

QString readCadBackend(const IniFile& ini) {
    return ini.readString(u"TargetCAD"_s, u"Backend"_s, QString());
}

void writeSettings(IniFile& ini, const Settings& s) {
    ini.writeInteger(u"Form"_s, u"Left"_s, s.bounds.left());
    ini.writeInteger(u"Form"_s, u"Top"_s, s.bounds.top());
    ini.writeInteger(u"Form"_s, u"Width"_s, s.bounds.width());
    ini.writeInteger(u"Form"_s, u"Height"_s, s.bounds.height());
    ini.writeString(u"TargetCAD"_s, u"ProgID"_s, s.targetProgId);
    ini.writeString(u"TargetCAD"_s, u"Name"_s, s.targetName);
    // A file that never named a CAD keeps its bytes: the stand-in is its CAD.
    if (!s.cadBackend.isEmpty())
        ini.writeString(u"TargetCAD"_s, u"Backend"_s, s.cadBackend);
    ini.writeBool(u"Zoom"_s, u"Center"_s, s.zoomCenter);
    ini.writeBool(u"Draw"_s, u"Arrow"_s, s.drawArrow);
    ini.writeString(u"Deg"_s, u"Step"_s, s.degStep);
    ini.writeString(u"XY"_s, u"Step"_s, s.xyStep);
    ini.writeString(u"Color"_s, u"Line"_s, colorToString(s.lineColor));
    ini.writeInteger(u"Zcad"_s, u"Sleep"_s, s.zcadSleep);
    ini.writeInteger(u"Acad"_s, u"Sleep"_s, s.acadSleep);
    if (s.heightSteps)
        ini.writeString(u"Height"_s, u"Steps"_s, *s.heightSteps);
}

QString Settings::heightStepsText() const {
    return heightSteps.value_or(QString::fromUtf16(kDefaultHeightSteps));
}
