#include "cad/captureimage.h"

#include <QSaveFile>

bool saveCapture(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // A write that fails in the buffer shows only at the flush; committing
    // then would put a cut-off image in place.
    if (rgb.isNull() || !rgb.save(&file, "PNG") || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
