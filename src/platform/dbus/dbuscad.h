#pragma once

#include "cad/cadautomation.h"

#include <memory>

// The CAD's application object over D-Bus: a proxy for the program that owns
// the CAD's bus name on the session bus. Throws CadError when the bus cannot
// be reached or no program owns the name. One function, no overloads, so
// that its name can be passed as connectCad's factory.
std::unique_ptr<CadApplication> createDbusCadApplication();
