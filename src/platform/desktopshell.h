#pragma once

#include "app/shell.h"

// xdg-open through Qt.
class DesktopShell : public Shell {
public:
    bool open(const QString& path) override;
};
