#pragma once

#include <QFont>

// The window's fonts keep the names it was designed with; Tahoma and
// "ＭＳ ゴシック" do not exist on Linux and are mapped once to fonts the
// project installs, so the look does not depend on what else a machine has.
// The grid's font must stay monospaced: its numbers are aligned with blanks.
void installFontSubstitutions();

// A font of the design with its character height in pixels.
QFont designFont(const QString& family, int pixelHeight);
QFont tahoma(int pixelHeight);
QFont gridFont();
