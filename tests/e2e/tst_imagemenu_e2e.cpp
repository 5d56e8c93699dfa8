// The image menu after a cut, as a user does it: "画像確認" pops the menu
// up, its items are found by their captions over AT-SPI, and the black fill's
// item writes resultBK.png beside the program and has the desktop's opener
// show it. The opener LETRAVO finds is a stand-in that only notes what it
// was asked to open, so no image viewer starts.
#include "cutsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineF>
#include <QPolygonF>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QStringList kMenuItems{
    u"■  CAD からの切り取り画像 (source.png) "_s,
    u"■ OCR 後の字消し画像 (resultLN.png) : 文字枠色でライン描画"_s,
    u"■ OCR 後の字消し画像 (resultBK.png) : 黒色で塗りつぶし"_s,
    u"■ OCR 後の字消し画像 (resultWH.png) : 白色で塗りつぶし"_s,
    u"■ エクスプローラーで ZENBRA.exe のフォルダを開く"_s,
    u"取り消し（メニューを閉じる）"_s,
};
constexpr int kBlackFillItem = 2;

// Each line's box from result.txt: its last four "(x, y)", pixels of source.png.
QList<QPolygonF> resultBoxes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression corner(uR"(\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\))"_s);
    QList<QPolygonF> boxes;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QPolygonF box;
        for (const QRegularExpressionMatch& m : corner.globalMatch(line))
            box << QPointF(m.captured(1).toInt(), m.captured(2).toInt());
        if (box.size() < 4)
            return {};
        boxes.append(box.mid(box.size() - 4));
    }
    return boxes;
}

double distanceToEdges(const QPolygonF& box, const QPointF& p) {
    double nearest = qInf();
    for (qsizetype k = 0; k < box.size(); ++k) {
        const QPointF a = box[k];
        const QPointF b = box[(k + 1) % box.size()];
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        const double t =
            length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, QLineF(p, a + t * ab).length());
    }
    return nearest;
}

} // namespace

class TestImageMenuE2e : public QObject {
    Q_OBJECT
private slots:
    void blackFillWritesAndOpensResultBk();
};

void TestImageMenuE2e::blackFillWritesAndOpensResultBk() {
    e2e::CutSession session;
    // xdg-open, which Qt's desktop services start, found first on LETRAVO's PATH.
    const QString bin = session.scratchPath(u"bin"_s);
    const QString opened = session.scratchPath(u"opened.txt"_s);
    QVERIFY(QDir().mkpath(bin));
    QFile opener(bin + u"/xdg-open"_s);
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + QFile::encodeName(opened) + "'\n");
    opener.close();
    QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PATH"_s, bin + u':' + env.value(u"PATH"_s));

    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo(env));
    E2E_STEP(session.cut());

    const QJsonArray items = session.popupMenuItems(u"画像確認"_s, kMenuItems);
    QVERIFY2(items.size() == kMenuItems.size(), qPrintable(session.atspiError()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i][u"name"_s].toString(), kMenuItems[i]);
        QVERIFY(!e2e::rectOf(items[i].toObject()).isEmpty());
    }
    session.desk().click(e2e::centreOf(items[kBlackFillItem].toObject()));

    // The opener is asked for resultBK.png beside the program, and only that.
    const QString result = session.folder() + u"/resultBK.png"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFileInfo(opened).size() > 0; }, 20000),
             "the desktop's opener was not asked to open anything");
    QFile asked(opened);
    QVERIFY(asked.open(QIODevice::ReadOnly));
    const QStringList urls =
        QString::fromLocal8Bit(asked.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(urls.size(), 1);
    QCOMPARE(QUrl(urls[0]).toLocalFile(), QFileInfo(result).canonicalFilePath());

    // The fill: the capture's size, every box black, the rest as captured.
    const QImage source =
        QImage(session.folder() + u"/source.png"_s).convertToFormat(QImage::Format_RGB888);
    const QImage filled = QImage(result).convertToFormat(QImage::Format_RGB888);
    QVERIFY(!source.isNull() && std::max(source.width(), source.height()) < 2048);
    QCOMPARE(filled.size(), source.size());
    const QList<QPolygonF> boxes = resultBoxes(session.folder() + u"/result.txt"_s);
    QVERIFY2(!boxes.isEmpty(), "result.txt holds no boxes");

    QList<int> inside(boxes.size(), 0);
    QList<int> inkless(boxes.size(), 0); // inside and not black in the capture
    QString firstWrong;
    for (int y = 0; y < source.height() && firstWrong.isEmpty(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPointF middle(x + 0.5, y + 0.5);
            bool nearAnyBox = false;
            for (qsizetype b = 0; b < boxes.size(); ++b) {
                const bool within = boxes[b].containsPoint(middle, Qt::WindingFill);
                const double distance = distanceToEdges(boxes[b], middle);
                nearAnyBox = nearAnyBox || within || distance < 2;
                if (!within || distance < 1)
                    continue;
                ++inside[b];
                if (source.pixel(x, y) != qRgb(0, 0, 0))
                    ++inkless[b];
                if (filled.pixel(x, y) != qRgb(0, 0, 0))
                    firstWrong = u"pixel %1, %2 in box %3 is not black"_s.arg(x).arg(y).arg(b + 1);
            }
            if (!nearAnyBox && filled.pixel(x, y) != source.pixel(x, y))
                firstWrong = u"pixel %1, %2 outside every box changed"_s.arg(x).arg(y);
        }
    }
    QVERIFY2(firstWrong.isEmpty(), qPrintable(firstWrong));
    for (qsizetype b = 0; b < boxes.size(); ++b)
        QVERIFY2(inkless[b] > 0,
                 qPrintable(u"box %1 covers %2 pixels, none but ink"_s.arg(b + 1).arg(inside[b])));
}

QTEST_MAIN(TestImageMenuE2e)
#include "tst_imagemenu_e2e.moc"
