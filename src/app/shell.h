#pragma once

#include <QString>

// The desktop's "open": a file in the program the user chose for its type, a
// folder in the file manager.
class Shell {
public:
    virtual ~Shell() = default;
    // False when the desktop refused; callers that report nothing ignore it.
    virtual bool open(const QString& path) = 0;
};
