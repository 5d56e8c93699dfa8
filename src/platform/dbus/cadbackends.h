#pragma once

#include "cad/cadbackend.h"

#include <QStringList>

// Every CAD that LETRAVO knows, the stand-in first.
const QList<CadBackend>& cadBackends();
// The CAD that the settings file names, its letter case aside; nothing for a
// name that is none of them. An empty name is the stand-in's.
const CadBackend* cadBackendNamed(const QString& key);
// The names cadBackendNamed() knows, for messages.
QStringList cadBackendKeys();
