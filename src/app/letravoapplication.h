#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The application object. It carries the application title (shown in the
// taskbar and as the caption of the program's message boxes) and the
// application's error display, where the window's handlers show the errors
// they end with. An exception that still reaches the event loop is shown
// there too, as a last line of defence, and the program goes on.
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

    // A plain message box (no icon, one OK button, the title as caption)
    // that returns when the user has closed it.
    static void showMessage(const QString& text);
    // Tests put a sink here in place of the message box.
    static void setMessageSink(ErrorSink sink);
    // The window the boxes belong to: a box of a stay-on-top window must
    // stand in front of it, not open half under it. None: the boxes stand alone.
    static void setDialogParent(QWidget* parent);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The title the program sets at start: the name and the version, with the
// release's letter and date, as the top CMakeLists.txt states them.
inline constexpr char16_t kLetravoTitle[] = u"LETRAVO " LETRAVO_VERSION_TEXT;
