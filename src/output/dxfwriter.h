#pragma once

#include "cad/cadpoint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A DXF R12 file of TEXT entities, built as a list of chunks (`dxfLines`):
// each chunk is one or more lines joined by CR LF, never ending in a break.
// A string value (a name, a text) is written as one line: its line breaks
// and NULs as blanks (oneLineText).
// The writers are called in this order: writeDxfHeader, writeDxfStyleTable,
// writeDxfEntitiesStart, writeDxfText for each text, writeDxfEnd.

// Empties the list, then the HEADER section ($ACADVER AC1009, $DWGCODEPAGE
// ANSI_932, the code page of dxfBytes) and the start of TABLES.
void writeDxfHeader(QStringList& dxfLines);

// The STYLE table with one entry; the names are written as given.
void writeDxfStyleTable(QStringList& dxfLines, const QString& styleName, const QString& fontFile,
                        const QString& bigFontFile);

// The end of TABLES and the start of ENTITIES.
void writeDxfEntitiesStart(QStringList& dxfLines);

// One TEXT entity. Only X and Y of the points are written. The justification
// starts from the two defaults; a code of two letters "[TMB][LCR]" or one of
// "LCRAMF" (upper case) overrides what it names. A layer or style name that
// starts with a double quote loses its first and last characters; an empty
// style name writes no style group.
void writeDxfText(QStringList& dxfLines, const QString& text, const CadPoint& firstAlignment,
                  const CadPoint& secondAlignment, double height, double widthFactor,
                  double rotationDegrees, int defaultHorizontal, int defaultVertical,
                  const QString& justification, const QString& layer, const QString& style,
                  int colour);

// The end of ENTITIES and the end-of-file marker.
void writeDxfEnd(QStringList& dxfLines);

// A real as the file holds it: at most 15 significant digits, no trailing
// zeros, "." as separator; plain notation for magnitudes from 0.0001 up to
// below 1E15, exponent notation ("1E15", "-4E-5") outside; zero is "0".
QString dxfReal(double value);

// The file's bytes: every chunk followed by CR LF, in code page 932 with "?"
// for a character the code page cannot hold.
QByteArray dxfBytes(const QStringList& dxfLines);

// Writes dxfBytes to `path`, replacing an existing file only once the new one
// is written whole. On failure throws std::runtime_error whose what() (UTF-8)
// names the path, leaving an existing file as it was.
void saveDxfLines(const QStringList& dxfLines, const QString& path);
