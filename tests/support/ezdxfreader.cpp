/*
 * Reads a DXF file with the Python library ezdxf and returns what it found as a JSON object,
 * giving tests a reader independent of the program's own code. The embedded script prints one JSON
 * document, which is parsed from the process's standard output.
 */
#include "ezdxfreader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// With -c, argv[1] is the path and argv[2] the encoding; an empty encoding becomes None, leaving
// the choice to ezdxf. "entities" lists every type in model space, while "texts" details TEXT
// only.
const char* const kReport = R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1], encoding=sys.argv[2] or None)
layers = {l.dxf.name: l.dxf.color for l in doc.layers}
styles = {s.dxf.name: {"font": s.dxf.font, "bigfont": s.dxf.bigfont} for s in doc.styles}
entities = []
texts = []
for e in doc.modelspace():
    entities.append(e.dxftype())
    if e.dxftype() != "TEXT":
        continue
    d = e.dxf
    texts.append({"text": ezdxf.decode_dxf_unicode(d.text), "rawText": d.text,
                  "layer": d.layer, "style": d.style, "color": d.color,
                  "linetype": d.linetype, "insert": [d.insert.x, d.insert.y],
                  "align": [d.align_point.x, d.align_point.y] if d.hasattr("align_point") else None,
                  "height": d.height, "width": d.width, "rotation": d.rotation,
                  "halign": d.halign, "valign": d.valign})
print(json.dumps({"version": doc.dxfversion, "encoding": doc.encoding, "layers": layers,
                  "styles": styles, "entities": entities, "texts": texts}))
)";

} // namespace

QJsonObject readDxfWithEzdxf(const QString& path, const QString& encoding) {
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    python.setProcessEnvironment(env);
    python.start(QStringLiteral(LETRAVO_EZDXF_PYTHON),
                 {u"-c"_s, QString::fromUtf8(kReport), path, encoding});
    // Also false when Python cannot be started or takes over 60 seconds. Callers then get an empty
    // object and the reason appears as a warning.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning().noquote() << "ezdxf could not read" << path
                             << QString::fromLocal8Bit(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
