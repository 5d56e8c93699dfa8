/*
 * Switches the application to the Fusion style and then gives it a palette built from a few shared
 * shades. The palette is filled in two passes, general colours first and those of disabled
 * controls after.
 */
#include "app/darkstyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

bool applyDarkStyle(QApplication& app) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    // Leaves before anything is changed, so the application keeps the look it had.
    if (!fusion)
        return false;
    // The application takes ownership of the style; it must not be deleted here.
    app.setStyle(fusion);

    const QColor window(43, 43, 43);
    const QColor base(30, 30, 30);
    const QColor button(55, 55, 55);
    const QColor text(240, 240, 240);
    const QColor disabledText(120, 120, 120);
    const QColor highlight(0, 120, 215);

    // setColor without a group sets the active, inactive and disabled colours alike, so the
    // Disabled entries further down must come last or they would be overwritten.
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    // arrowPicture in form102ui.cpp fills its ground with this same colour.
    p.setColor(QPalette::Dark, QColor(24, 25, 28));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(90, 160, 255));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(48, 48, 48));
    app.setPalette(p);
    return true;
}
