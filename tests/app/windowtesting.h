#pragma once

// What the window's tests share: a desktop opener that only records, and
// finding a control of the window by its component name.

#include "app/shell.h"

#include <QStringList>
#include <QWidget>
#include <QtGlobal>

class RecordingShell : public Shell {
public:
    bool open(const QString& path) override {
        opened << path;
        return true;
    }
    QStringList opened;
};

// The window's control of that name; a warning names it when it is missing,
// so that the null pointer that fails the test is explained.
template <typename T> T* control(QWidget& window, const QString& name) {
    T* c = window.findChild<T*>(name);
    if (!c)
        qWarning("no control %s", qPrintable(name));
    return c;
}
