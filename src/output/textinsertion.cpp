/*
 * Puts the grid's texts into the drawing through the CAD automation and collects the same texts as
 * DXF chunks in one pass over the rows. Both outputs are fed from the same row values, and the
 * chunks reach the disk only after the last row.
 */
#include "output/textinsertion.h"

#include "automation/layername.h"
#include "base/onelinetext.h"
#include "cad/cadautomation.h"
#include "editing/rowvalues.h"
#include "output/dxfwriter.h"

using namespace Qt::StringLiterals;

namespace {

// Pi / 180: the DXF file takes the rotation in degrees, the automation in radians, so 90 goes out
// as 1.5708.
constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace

void ensureLayer(CadDocument& document, const QString& name, qint32 colour) {
    const std::unique_ptr<CadLayerTable> layers = document.layerTable();
    const qint32 count = layers->layerCount();
    const QString wanted = asciiUpper(name);
    for (qint32 i = 0; i < count; ++i) {
        const std::unique_ptr<CadLayer> layer = layers->layerAt(i);
        if (asciiUpper(layer->layerName()) == wanted) {
            // The first match ends the search; the layer keeps its own spelling and only its
            // colour changes.
            layer->setLayerColour(colour);
            return;
        }
    }
    layers->addLayer(name)->setLayerColour(colour);
}

int insertTexts(CadApplication& application, const ResultTable& grid, bool hasResult,
                const QString& dxfPath, const InsertionProgress& progress,
                InsertedTexts* inserted) {
    const QString layer = QString::fromUtf16(kTextLayer);
    const std::unique_ptr<CadDocument> doc = application.currentDocument();
    ensureLayer(*doc, layer, kTextLayerColour);
    // One point serves every row: insertion point, alignment point and both
    // alignment points of the file.
    CadPoint point{0.0, 0.0, 0.0};
    if (!hasResult)
        return 0;

    // Counted beforehand because progress needs the total at the first text. The test must stay
    // the same as the one that skips rows below, or the count would not end at the total.
    int total = 0;
    for (int r = 1; r <= grid.rowCount(); ++r)
        total += grid.cell(r, ResultTable::Text).isEmpty() ? 0 : 1;
    int done = 0;

    QStringList dxfLines;
    writeDxfHeader(dxfLines);
    writeDxfStyleTable(dxfLines, u"Standard"_s, u"Txt.shx"_s, u"BigFont.shx"_s);
    writeDxfEntitiesStart(dxfLines);
    for (int r = 1; r <= grid.rowCount(); ++r) {
        if (grid.cell(r, ResultTable::Text).isEmpty())
            continue;
        if (progress)
            progress(++done, total);
        const RowValues row = rowValues(grid, r);
        const QString& text = row.text;
        const double height = row.height.valueOr(kDefaultTextHeight);
        const double degrees = row.angle.valueOr(0.0);
        point.x = row.x.valueOr(0.0);
        point.y = row.y.valueOr(0.0);
        // "ML" overrides both zeros: M is the second of "BMT" counted from 1, so vertical 2, and L
        // gives horizontal 0.
        writeDxfText(dxfLines, text, point, point, height, kTextWidthFactor, degrees, 0, 0, u"ML"_s,
                     layer, u"Standard"_s, kTextLayerColour);

        // The DXF writer turns breaks into blanks itself; doing so here gives the drawing the same
        // string.
        const std::unique_ptr<CadTextEntity> entity =
            doc->entitySpace()->addTextEntity(oneLineText(text), point, height);
        entity->setTextJustification(cadcode::justifyMiddleLeft);
        entity->setTextAlignPoint(point);
        entity->setTextWidthFactor(kTextWidthFactor);
        entity->setTextRotation(degrees * kRadiansPerDegree);
        entity->setEntityLayer(layer);
        if (inserted) {
            if (const std::optional<QString> handle = entity->entityHandle())
                inserted->handles << *handle;
            else
                inserted->allNamed = false;
        }
    }
    writeDxfEnd(dxfLines);
    saveDxfLines(dxfLines, dxfPath);
    // With three texts the calls are (1, 3), (2, 3), (3, 3) and this (3, 3). Without any text it
    // is the single call (0, 0), and the file is still written, with no entities.
    if (progress)
        progress(total, total);
    return total;
}

std::optional<int> removeInsertedTexts(CadApplication& application, const QStringList& handles) {
    return application.currentDocument()->deleteEntities(handles);
}
