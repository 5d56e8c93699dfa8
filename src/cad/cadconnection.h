#pragma once

#include "cad/cadautomation.h"

#include <functional>
#include <memory>

class WindowSystem;

// The title of the CAD's main window, by which the running CAD is found.
inline constexpr char16_t kCadWindowTitle[] = u"nanoCAD 5";

// Makes the CAD's application object; throws CadError when it cannot.
using CadApplicationFactory = std::function<std::unique_ptr<CadApplication>()>;

// Connects to the running CAD for one command. True when `application` holds
// the CAD's application object for the caller to use until the command ends;
// false, with `application` empty, when no enabled window titled
// `mainWindowTitle` is shown or any step failed (nothing is reported). An
// empty title leaves the main window to the CAD to name (getAppWindowHandle),
// which must be shown and enabled likewise. With `activate` a minimised CAD
// is maximised and its main window brought to the front.
bool connectCad(std::unique_ptr<CadApplication>& application, bool activate, WindowSystem& windows,
                const CadApplicationFactory& createApplication,
                const QString& mainWindowTitle = QString::fromUtf16(kCadWindowTitle));
