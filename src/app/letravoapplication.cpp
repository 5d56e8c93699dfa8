#include "app/letravoapplication.h"

#include <QMessageBox>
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
} // namespace

LetravoApplication::LetravoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString LetravoApplication::title() {
    return titleStorage();
}

void LetravoApplication::setTitle(const QString& title) {
    titleStorage() = title;
}

void LetravoApplication::reportError(const QString& text) {
    if (sinkStorage()) {
        sinkStorage()(text);
        return;
    }
    QMessageBox::critical(nullptr, title(), text);
}

void LetravoApplication::setErrorSink(ErrorSink sink) {
    sinkStorage() = std::move(sink);
}

void LetravoApplication::showMessage(const QString& text) {
    if (messageSinkStorage()) {
        messageSinkStorage()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok);
    box.exec();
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
    return false;
}
