#include "app/darkstyle.h"
#include "app/letravoapplication.h"
#include "app/letravounit.h"
#include "platform/programfolder.h"
#include "platform/shell.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    LetravoApplication app(argc, argv);
    // The program takes no arguments; what Qt did not consume is ignored.

    if (!applyDarkStyle(app))
        std::fputs("letravo: the dark style cannot be applied; running with the default look\n",
                   stderr);
    LetravoApplication::setTitle(QString::fromUtf16(kLetravoTitle));

    DesktopShell shell;
    TForm102 form({programFolder(), programFileWithExtension(QStringLiteral(".ini")),
                   programFileWithExtension(QStringLiteral(".tsv")), &shell});
    form.show();
    return app.exec();
}
