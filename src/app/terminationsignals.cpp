/*
 * Turns SIGTERM and SIGINT into an ordinary close of the window. The handler only puts a byte into
 * one end of a socket pair; the notifier on the other end wakes the Qt event loop, where closing
 * widgets is allowed. The pair has to exist before the handlers are installed, because they write
 * to it.
 */
#include "app/terminationsignals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write, errno kept.
void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void closeWindow(QPointer<QWidget> window) {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog)
            break;
        dialog->reject();
    }
    // After the dismissed boxes' loops have returned.
    QTimer::singleShot(0, window, [window] {
        if (window)
            window->close();
    });
}

} // namespace

void closeOnTerminationSignals(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(
        notifier, &QSocketNotifier::activated, window, [window = QPointer<QWidget>(window)] {
            // Takes up to 16 waiting bytes at once, so signals in quick succession lead to one
            // close.
            char bytes[16];
            [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], bytes, sizeof bytes);
            closeWindow(window);
        });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that support it resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
