/*
 * Sends errors and plain messages to a sink if one is set, otherwise to a modal box, and turns
 * exceptions that escape an event's delivery into such errors. The title, both sinks and the
 * boxes' parent live in function-local statics, built on first use, so the static methods work
 * without an application instance.
 */
#include "app/letravoapplication.h"

#include <QMessageBox>
#include <QPointer>
#include <exception>

namespace {
QString& titleStorage() {
    static QString title;
    return title;
}
LetravoApplication::ErrorSink& sinkStorage() {
    static LetravoApplication::ErrorSink sink;
    return sink;
}
LetravoApplication::ErrorSink& messageSinkStorage() {
    static LetravoApplication::ErrorSink sink;
    return sink;
}
// QPointer turns null when the widget is destroyed, so a later box opens without a parent instead
// of using a dangling pointer.
QPointer<QWidget>& dialogParentStorage() {
    static QPointer<QWidget> parent;
    return parent;
}
} // namespace

LetravoApplication::LetravoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString LetravoApplication::title() {
    return titleStorage();
}

void LetravoApplication::setTitle(const QString& title) {
    titleStorage() = title;
}

void LetravoApplication::reportError(const QString& text) {
    // An empty std::function tests false, so setting an empty sink brings the box back.
    if (sinkStorage()) {
        sinkStorage()(text);
        return;
    }
    QMessageBox::critical(dialogParentStorage(), title(), text);
}

void LetravoApplication::setErrorSink(ErrorSink sink) {
    sinkStorage() = std::move(sink);
}

void LetravoApplication::showMessage(const QString& text) {
    if (messageSinkStorage()) {
        messageSinkStorage()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, dialogParentStorage());
    box.exec();
}

void LetravoApplication::setDialogParent(QWidget* parent) {
    dialogParentStorage() = parent;
}

void LetravoApplication::setMessageSink(ErrorSink sink) {
    messageSinkStorage() = std::move(sink);
}

bool LetravoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("予期しないエラーが発生しました。"));
    }
    // After an exception the event counts as not handled.
    return false;
}
