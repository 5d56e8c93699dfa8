// LibreCAD's bridge against the stand-in's description of the automation
// (tools/standin-cad/automation.xml): every method the bridge serves of the
// stand-in's interfaces takes and gives exactly what the stand-in's does, so
// that LETRAVO's one client drives both, and what the bridge leaves out is
// only what is named here. The bridge checks each call against its own
// description (bridge.xml), which it serves to Introspect.
#include "busdescription.h"
#include "cadbus/cadbusprotocol.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The stand-in's test hooks, and a save that LibreCAD does itself.
const QStringList kLeftOut = {
    u"org.letravo.StandinCad.Testing.AnswerBusy"_s,
    u"org.letravo.StandinCad.Testing.OpenModalDialog"_s,
    u"org.letravo.StandinCad.Testing.PromptText"_s,
    u"org.letravo.StandinCad.Document.SaveDxf"_s,
    // LibreCAD's plugin interface deletes no entity: "挿入取消" says the CAD
    // cannot take an insertion back.
    u"org.letravo.StandinCad.Document.DeleteEntities"_s,
    u"org.letravo.StandinCad.TextEntity.GetHandle"_s,
};

QString argumentsOf(const BusMethod& method) {
    QStringList args;
    for (const BusArgument& a : method.arguments)
        args.append((a.out ? u"out "_s : u"in "_s) + a.type);
    return args.join(u", "_s);
}

BusDescription bridgeDescription() {
    QFile file(QStringLiteral(LETRAVO_BRIDGE_XML));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", LETRAVO_BRIDGE_XML);
    QString error;
    const BusDescription d = BusDescription::fromXml(file.readAll(), &error);
    if (!error.isEmpty())
        qFatal("bridge.xml: %s", qPrintable(error));
    return d;
}

} // namespace

class TestBridgeDescription : public QObject {
    Q_OBJECT
private slots:
    void servedMethodsMatchTheStandin();
    void onlyTheNamedMethodsAreLeftOut();
    void canvasTellsItsRectangle();
};

void TestBridgeDescription::servedMethodsMatchTheStandin() {
    const BusDescription bridge = bridgeDescription();
    const BusDescription& standin = BusDescription::automation();
    int compared = 0;
    for (const BusInterface& interface : bridge.interfaces()) {
        if (!interface.name.startsWith(u"org.letravo.StandinCad."_s))
            continue;
        for (const BusMethod& method : interface.methods) {
            const BusMethod* theirs = standin.method(interface.name, method.name);
            QVERIFY2(theirs, qPrintable(interface.name + u'.' + method.name +
                                        u" is not in automation.xml"_s));
            QCOMPARE(argumentsOf(method), argumentsOf(*theirs));
            ++compared;
        }
    }
    QVERIFY(compared > 0);
}

void TestBridgeDescription::onlyTheNamedMethodsAreLeftOut() {
    const BusDescription bridge = bridgeDescription();
    QStringList leftOut;
    for (const BusInterface& interface : BusDescription::automation().interfaces())
        for (const BusMethod& method : interface.methods)
            if (!bridge.method(interface.name, method.name))
                leftOut.append(interface.name + u'.' + method.name);
    QCOMPARE(leftOut, kLeftOut);
}

void TestBridgeDescription::canvasTellsItsRectangle() {
    const BusDescription bridge = bridgeDescription();
    const BusMethod* method =
        bridge.method(QString::fromLatin1(cadbus::canvasInterface), u"GetCanvasRect"_s);
    QVERIFY(method);
    QCOMPARE(method->inSignature(), u""_s);
    QCOMPARE(method->outSignature(), u"iiii"_s);
}

QTEST_GUILESS_MAIN(TestBridgeDescription)
#include "tst_bridgedescription.moc"
