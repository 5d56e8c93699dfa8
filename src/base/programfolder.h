#pragma once

#include <QString>

// The folder of the running executable, with a trailing "/". Every file the
// program reads or writes lies in it.
QString programFolder();

// The running executable's path with its extension (if any) replaced by
// `extension` (".ini", ".tsv"): the settings file and the result copy are
// named after the executable.
QString programFileWithExtension(const QString& extension);
