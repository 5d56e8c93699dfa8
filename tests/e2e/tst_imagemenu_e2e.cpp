// The image menu after a cut, as a user does it: "画像確認" pops the menu
// up, its items are found by their captions over AT-SPI, and the black fill's
// item writes resultBK.png beside the program and has the desktop's opener
// show it. The opener LETRAVO finds is a stand-in that only notes what it
// was asked to open, so no image viewer starts.
#include "cutsession.h"
#include "erasedimages.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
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

} // namespace

class TestImageMenuE2e : public QObject {
    Q_OBJECT
private slots:
    void blackFillWritesAndOpensResultBk();
};

void TestImageMenuE2e::blackFillWritesAndOpensResultBk() {
    e2e::CutSession session;
    const QProcessEnvironment env = session.withNotingOpener();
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
    QVERIFY2(e2e::waitUntil([&] { return !session.openedFiles().isEmpty(); }, 20000),
             "the desktop's opener was not asked to open anything");
    QCOMPARE(session.openedFiles(), QStringList{QFileInfo(result).canonicalFilePath()});

    // The fill: the capture's size, every box black, the rest as captured.
    const QImage source =
        QImage(session.folder() + u"/source.png"_s).convertToFormat(QImage::Format_RGB888);
    const QImage filled = QImage(result).convertToFormat(QImage::Format_RGB888);
    QVERIFY(!source.isNull() && std::max(source.width(), source.height()) < 2048);
    QCOMPARE(filled.size(), source.size());
    const QList<QPolygonF> boxes = e2e::resultBoxes(session.folder() + u"/result.txt"_s);
    QVERIFY2(!boxes.isEmpty(), "result.txt holds no boxes");
    const QString wrong = e2e::fillMismatch(source, filled, boxes, qRgb(0, 0, 0));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

QTEST_MAIN(TestImageMenuE2e)
#include "tst_imagemenu_e2e.moc"
