#pragma once

#include "readonlyfolder.h"

// ReadOnlyFolder under the name the DXF writer's test still uses; it goes
// once that test names ReadOnlyFolder itself.
class UnwritableFolder : public ReadOnlyFolder {
public:
    using ReadOnlyFolder::ReadOnlyFolder;
    bool isUnwritable() const { return active(); }
};
