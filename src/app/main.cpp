#include "app/darkstyle.h"
#include "app/letravoapplication.h"
#include "app/letravounit.h"
#include "app/programlock.h"
#include "app/settings.h"
#include "app/terminationsignals.h"
#include "base/inifile.h"
#include "base/programfolder.h"
#include "platform/dbus/cadbackends.h"
#include "platform/desktopshell.h"
#include "platform/qtprocessrunner.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QtGlobal>
#include <cstdio>

// The one place that makes the platform's objects: the X11 window services,
// the CAD over D-Bus, the desktop's shell and the process runner. The window
// and its commands know them only through their interfaces.
int main(int argc, char* argv[]) {
    // Qt shows the window over AT-SPI only while the desktop's accessibility
    // bus says assistive technology is on (org.a11y.Status, which a screen
    // reader or the desktop's accessibility setting turns on); a client that
    // only reads the tree, as automated checks of the captions do, would find
    // no LETRAVO at all. Qt reads this switch as the application starts; a
    // value set by the user stays.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    LetravoApplication app(argc, argv);
    // The program takes no arguments; what Qt did not consume is ignored.

    if (!applyDarkStyle(app))
        std::fputs("letravo: the dark style cannot be applied; running with the default look\n",
                   stderr);
    LetravoApplication::setTitle(QString::fromUtf16(kLetravoTitle));

    if (!isProgramFolderWritable(programFolder())) {
        const QString message = unwritableFolderMessage(programFolder());
        std::fprintf(stderr, "letravo: %s\n", qPrintable(message));
        LetravoApplication::showMessage(message);
        return 1;
    }
    const ProgramFolderLock lock(programFolder());
    if (!lock.isOurs()) {
        const QString message = ProgramFolderLock::heldMessage(programFolder(), lock.holder());
        std::fprintf(stderr, "letravo: %s\n", qPrintable(message));
        LetravoApplication::showMessage(message);
        return 1;
    }

    DesktopShell shell;
    XcbWindowSystem windows;
    QtProcessRunner processes;
    FormContext context;
    context.programFolder = programFolder();
    context.settingsPath = programFileWithExtension(QStringLiteral(".ini"));
    context.resultCopyPath = programFileWithExtension(QStringLiteral(".tsv"));
    context.shell = &shell;
    context.windows = &windows;
    const QString backendKey = readCadBackend(IniFile(context.settingsPath));
    const CadBackend* backend = cadBackendNamed(backendKey);
    if (!backend) {
        // The key stays in the file as the user wrote it, for the user to mend.
        const QString message =
            QStringLiteral("[TargetCAD] Backend=%1 in %2 names no CAD that LETRAVO knows (%3); "
                           "LETRAVO drives the stand-in CAD.")
                .arg(backendKey, context.settingsPath, cadBackendKeys().join(u", "));
        std::fprintf(stderr, "letravo: %s\n", qPrintable(message));
        LetravoApplication::showMessage(message);
        backend = cadBackendNamed(QString());
    }
    context.createCad = backend->createApplication;
    context.cadCaption = backend->caption;
    context.cadWindowTitle = backend->mainWindowTitle;
    context.processes = &processes;
    TForm102 form(context);
    closeOnTerminationSignals(&form);
    form.show();
    return app.exec();
}
