#pragma once

#include "editing/resulttable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CadDocument;
class CadApplication;

// The DXF file of the inserted texts, in the program folder.
inline constexpr char16_t kDxfFile[] = u"temp.dxf";

// What every inserted text carries, in the drawing and in the DXF file.
inline constexpr char16_t kTextLayer[] = u"ZENBRA";
inline constexpr qint32 kTextLayerColour = 6; // magenta
inline constexpr double kTextWidthFactor = 0.8;
// The height of a text whose height cell is not a number.
inline constexpr double kDefaultTextHeight = 2.5;

// Makes sure that the drawing has the layer `name` (an existing one matches
// whatever the letter case of a to z) and gives it `colour`; a missing layer
// is added under `name` as spelled.
void ensureLayer(CadDocument& document, const QString& name, qint32 colour);

// The insert command once connected: puts every grid row with a string into
// the drawing as a TEXT entity on layer ZENBRA, middle left at the row's base
// point, with the row's height (2.5 when not a number) and rotation, and
// writes the same texts to `dxfPath` (DXF R12), replacing an earlier file
// only once all rows are in. The layer is made first, also when `hasResult`
// is false (no OCR result loaded), which ends the command there. A failed
// automation call throws CadError and ends the command: texts already added
// stay in the drawing, and no file is written. A file that cannot be written
// throws std::runtime_error naming it.
//
// `progress`, when given, hears (i, n) before the i-th of the n texts goes in
// (i from 1) and (n, n) once all are in. Returns n, the texts inserted.
//
// `inserted`, when given, gets the handle of each text as it goes in (also
// when a later call fails), so that the texts can be taken out again.
using InsertionProgress = std::function<void(int done, int total)>;
struct InsertedTexts {
    QStringList handles;  // in the order the texts went in
    bool allNamed = true; // false when the CAD gave a text no handle
};
int insertTexts(CadApplication& application, const ResultTable& grid, bool hasResult,
                const QString& dxfPath, const InsertionProgress& progress = {},
                InsertedTexts* inserted = nullptr);

// Takes the texts `handles` names out of the current drawing. Returns how
// many the CAD deleted (one already gone is not counted), nothing when the
// CAD cannot delete entities. The DXF file stays as it was.
std::optional<int> removeInsertedTexts(CadApplication& application, const QStringList& handles);
