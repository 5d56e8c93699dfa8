#pragma once

#include "cad/cadautomation.h"

#include <QDBusConnection>
#include <memory>

// The CAD's application object over D-Bus: a proxy for the program that owns
// the CAD's bus name. Throws CadError when the bus cannot be reached or no
// program owns the name.
std::unique_ptr<InanoCADApplication> createDbusCadApplication();
std::unique_ptr<InanoCADApplication> createDbusCadApplication(const QDBusConnection& bus);
