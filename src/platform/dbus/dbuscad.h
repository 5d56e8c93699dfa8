#pragma once

#include "cad/cadconnection.h"

#include <QString>
#include <memory>

// The CAD's application object over D-Bus: a proxy for the program that owns
// the CAD's bus name on the session bus. Throws CadError when the bus cannot
// be reached or no program owns the name. One function, no overloads, so
// that its name can be passed as connectCad's factory. The stand-in's name.
std::unique_ptr<CadApplication> createDbusCadApplication();

// A CAD that serves the same interfaces under a bus name of its own.
struct DbusCadPeer {
    QString serviceName;
    enum class View {
        WindowOfItsOwn, // the drawing window's first child and its next sibling
        ReportedByCad,  // the document's canvas interface tells its rectangle
    } view = View::WindowOfItsOwn;
};
CadApplicationFactory dbusCadFactory(const DbusCadPeer& target);
