#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The application object. It carries the application title (shown in the
// taskbar and as the caption of the program's message boxes) and is the
// program's last line of error handling: an exception that leaves an event
// handler is shown to the user with its text, and the program goes on.
class LetravoApplication : public QApplication {
public:
    LetravoApplication(int& argc, char** argv);

    static QString title();
    static void setTitle(const QString& title);

    // The toolkit's standard error display: a message box with the text.
    static void reportError(const QString& text);
    // Tests put a sink here in place of the message box.
    using ErrorSink = std::function<void(const QString&)>;
    static void setErrorSink(ErrorSink sink);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The title the program sets at start.
inline constexpr char16_t kLetravoTitle[] = u"LETRAVO 0.97e 2025.12.15";
