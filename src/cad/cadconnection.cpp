#include "cad/cadconnection.h"

#include "cad/windowsystem.h"

#include <exception>

bool connectCad(std::unique_ptr<CadApplication>& application, bool activate, WindowSystem& windows,
                const CadApplicationFactory& createApplication, const QString& mainWindowTitle) {
    application.reset();
    const auto usable = [&windows](WindowHandle window) {
        return window != 0 && windows.isWindowEnabled(window);
    };
    if (!mainWindowTitle.isEmpty() && !usable(windows.findTopLevelWindow(mainWindowTitle)))
        return false;

    // A titled window only tells that a CAD runs; the object comes from the
    // factory, which hands out the running CAD whatever window was found.
    try {
        std::unique_ptr<CadApplication> cad = createApplication();
        if (!cad)
            return false;
        if (mainWindowTitle.isEmpty() && !usable(cad->getAppWindowHandle()))
            return false;
        if (activate) {
            if (cad->getAppWindowState() == cadcode::windowMinimised)
                cad->setAppWindowState(cadcode::windowMaximised);
            windows.setForegroundWindow(cad->getAppWindowHandle());
        }
        application = std::move(cad);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
