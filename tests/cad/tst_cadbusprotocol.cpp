// The program's calls on the bus against the stand-in's one description of
// its interfaces (tools/standin-cad/automation.xml). A CAD made from that
// description answers the real client: every call must name a described
// method with the described argument types, and the client must accept the
// described reply types. A method renamed or a signature changed on either
// side fails here, without a screen.
#include "busdescription.h"
#include "cadbus/cadbusprotocol.h"
#include "platform/dbus/dbuscad.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A value of one D-Bus type, as the CAD could send it; nothing for a type
// this fake cannot make.
std::optional<QVariant> sampleOf(const QString& type) {
    // The C++ type of the value decides the D-Bus type that goes out, so each code needs its
    // matching type. A path given as a plain QString would be sent as "s" and not as "o". The path
    // itself is free to choose, as DescribedCad answers on every path.
    if (type == "o"_L1)
        return QVariant::fromValue(QDBusObjectPath(u"/Document/Described"_s));
    if (type == "i"_L1)
        return QVariant(qint32(1));
    if (type == "u"_L1)
        return QVariant(quint32(1));
    if (type == "t"_L1)
        return QVariant(qulonglong(1));
    if (type == "d"_L1)
        return QVariant(1.0);
    if (type == "s"_L1)
        return QVariant(u"described"_s);
    // The wrapper makes this a variant on the bus; the bare number would go out as "i".
    if (type == "v"_L1)
        return QVariant::fromValue(QDBusVariant(qint32(1)));
    // Three doubles, as many as a CadPoint has coordinates.
    if (type == "ad"_L1)
        return QVariant::fromValue(QList<double>{1, 2, 0});
    return std::nullopt;
}

// Serves every object path with the methods of the description, answering
// each described call with values of the described reply types.
class DescribedCad final : public QDBusVirtualObject {
public:
    explicit DescribedCad(const BusDescription& description) : m_description(description) {}

    QString introspect(const QString&) const override { return {}; }

    // Runs in the CAD's thread, while the test's thread waits in the client's call. True means
    // that a reply or an error has been sent; false leaves the message to QtDBus. The call is
    // recorded before it is checked, so refused calls appear in takeCalls() as well.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface().startsWith("org.freedesktop.DBus."_L1))
            return false;
        {
            // The lock has a scope of its own because lacks() takes the same mutex further down.
            // QMutex is not recursive, so holding it until then would block this thread for good.
            QMutexLocker lock(&m_mutex);
            m_calls.append(message.interface() + u'.' + message.member());
        }
        const BusMethod* method = m_description.method(message.interface(), message.member());
        // The last part of the interface name is enough here: "org.letravo.StandinCad.TextEntity"
        // and "GetHandle" give "TextEntity.GetHandle", the form that setLacking takes.
        if (lacks(message.interface().section(u'.', -1) + u'.' + message.member()))
            return refuse(message, connection, u"This CAD lacks the method."_s);
        if (!method)
            return refuse(
                message, connection,
                u"automation.xml has no %1.%2."_s.arg(message.interface(), message.member()));
        // The signatures are compared as text, with no conversion between types: a call that sends
        // "i" where "d" is described is refused.
        if (message.signature() != method->inSignature())
            return refuse(message, connection,
                          u"automation.xml has %1 take \"%2\", the call gave \"%3\"."_s.arg(
                              method->name, method->inSignature(), message.signature()));
        QVariantList reply;
        // The reply holds the out arguments in the order of the description. A method with none
        // still gets an empty reply, as the caller is waiting for one.
        for (const BusArgument& argument : method->arguments) {
            if (!argument.out)
                continue;
            const std::optional<QVariant> value = sampleOf(argument.type);
            if (!value)
                return refuse(
                    message, connection,
                    u"This test cannot answer with the type \"%1\"."_s.arg(argument.type));
            reply.append(*value);
        }
        connection.send(message.createReply(reply));
        return true;
    }

    // Methods ("Interface.Method") answered as a CAD without them answers,
    // as the LibreCAD bridge may.
    void setLacking(const QStringList& methods) {
        QMutexLocker lock(&m_mutex);
        m_lacking = methods;
    }
    bool lacks(const QString& method) {
        QMutexLocker lock(&m_mutex);
        return m_lacking.contains(method);
    }

    // "interface.member" of each call since the last time.
    QStringList takeCalls() {
        QMutexLocker lock(&m_mutex);
        // Reads and empties the list under one lock, so a call recorded meanwhile by the CAD's
        // thread is neither lost nor given twice.
        return std::exchange(m_calls, {});
    }

private:
    // Each refusal carries the same error name, so a wrong signature and a lacking method differ
    // only in the text. The result is true because the message has been answered, if only with an
    // error.
    static bool refuse(const QDBusMessage& message, const QDBusConnection& connection,
                       const QString& why) {
        connection.send(
            message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, why));
        return true;
    }

    // Held by reference, so the description must outlive this object.
    const BusDescription& m_description;
    // Guards both lists, which the test's thread and the CAD's thread use.
    QMutex m_mutex;
    QStringList m_calls;
    QStringList m_lacking;
};

using ClientCall = std::function<void(CadApplication&)>;

constexpr CadPoint kPoint{1, 2, 0};

} // namespace

Q_DECLARE_METATYPE(ClientCall)

class TestCadBusProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyClientCallIsDescribed_data();
    void everyClientCallIsDescribed();
    void aCadWithoutHandlesCannotDelete();

private:
    // Declared before the object that lives in it, so it is destroyed after it. It must have
    // stopped by then, which cleanupTestCase sees to.
    QThread m_cadThread;
    std::unique_ptr<DescribedCad> m_cad;
    // Empty until initTestCase gets as far as connecting, which cleanupTestCase checks.
    std::optional<QDBusConnection> m_cadBus;
};

void TestCadBusProtocol::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QFAIL("no session bus: run this test under dbus-run-session");
    // The CAD answers on a connection of its own and in a thread of its own,
    // as the client's calls block the thread that makes them.
    m_cad = std::make_unique<DescribedCad>(BusDescription::automation());
    m_cadThread.start();
    // Moved before it is registered, as QtDBus delivers calls in the thread that the object lives
    // in. In the test's thread the object could not answer while that thread is blocked in a call.
    m_cad->moveToThread(&m_cadThread);
    m_cadBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"described-cad"_s);
    QVERIFY(m_cadBus->isConnected());
    // SubPath lets the one object answer for "/" and every path below it, such as the
    // "/Document/Described" that sampleOf gives out.
    QVERIFY(m_cadBus->registerVirtualObject(u"/"_s, m_cad.get(), QDBusConnection::SubPath));
    // The name is taken last, so that the CAD can be found only when there is an object to answer.
    QVERIFY(m_cadBus->registerService(QString::fromLatin1(cadbus::serviceName)));
}

void TestCadBusProtocol::cleanupTestCase() {
    // QtTest calls this slot even after a failed initTestCase, so there may be no connection to
    // undo.
    if (m_cadBus) {
        m_cadBus->unregisterObject(u"/"_s, QDBusConnection::UnregisterTree);
        // Our handle has to go first, since the named connection is closed only when no
        // QDBusConnection refers to it any more.
        m_cadBus.reset();
        QDBusConnection::disconnectFromBus(u"described-cad"_s);
    }
    m_cadThread.quit();
    m_cadThread.wait();
}

void TestCadBusProtocol::everyClientCallIsDescribed_data() {
    QTest::addColumn<ClientCall>("call");

    const auto document = [](CadApplication& app) { return app.currentDocument(); };
    // Each row is named after the method that its client call ends with.
    QTest::newRow("Application.CurrentDocument") << ClientCall(document);
    QTest::newRow("Application.GetWindowState")
        << ClientCall([](CadApplication& app) { app.getAppWindowState(); });
    QTest::newRow("Application.SetWindowState")
        << ClientCall([](CadApplication& app) { app.setAppWindowState(3); });
    QTest::newRow("Application.GetWindowHandle")
        << ClientCall([](CadApplication& app) { app.getAppWindowHandle(); });
    QTest::newRow("Application.ZoomToCorners") << ClientCall([](CadApplication& app) {
        app.zoomToCorners(kPoint, {5, 6, 0});
    });

    // The helpers are captured by copy because the calls are stored in the table and run after
    // this function has returned; references to its locals would dangle by then.
    QTest::newRow("Document.EntitySpace")
        << ClientCall([=](CadApplication& app) { document(app)->entitySpace(); });
    QTest::newRow("Document.LayerTable")
        << ClientCall([=](CadApplication& app) { document(app)->layerTable(); });
    QTest::newRow("Document.PointInput")
        << ClientCall([=](CadApplication& app) { document(app)->pointInput(); });
    QTest::newRow("Document.ReadSystemVariable") << ClientCall(
        [=](CadApplication& app) { document(app)->readSystemVariable(u"VIEWSIZE"_s); });
    QTest::newRow("Document.WriteSystemVariable") << ClientCall(
        [=](CadApplication& app) { document(app)->writeSystemVariable(u"OSMODE"_s, 0); });
    // The hex escape ends before the Z, which is no hex digit, so the text is an escape character,
    // "ZOOM" and a carriage return.
    QTest::newRow("Document.SendCommandText") << ClientCall(
        [=](CadApplication& app) { document(app)->sendCommandText(u"\x1bZOOM\r"_s); });
    QTest::newRow("Document.GetWindowHandle")
        << ClientCall([=](CadApplication& app) { document(app)->getDocWindowHandle(); });

    // Goes through the document and the entity space each time, so a row built on it makes those
    // calls first and its own method comes last, as the test demands.
    const auto text = [=](CadApplication& app) {
        return document(app)->entitySpace()->addTextEntity(u"洋室"_s, kPoint, 2.5);
    };
    QTest::newRow("EntitySpace.AddText") << ClientCall(text);
    QTest::newRow("TextEntity.SetJustification")
        << ClientCall([=](CadApplication& app) { text(app)->setTextJustification(9); });
    QTest::newRow("TextEntity.SetAlignPoint")
        << ClientCall([=](CadApplication& app) { text(app)->setTextAlignPoint(kPoint); });
    QTest::newRow("TextEntity.SetWidthFactor")
        << ClientCall([=](CadApplication& app) { text(app)->setTextWidthFactor(0.8); });
    QTest::newRow("TextEntity.SetRotation")
        << ClientCall([=](CadApplication& app) { text(app)->setTextRotation(1.5); });
    QTest::newRow("TextEntity.SetLayer")
        << ClientCall([=](CadApplication& app) { text(app)->setEntityLayer(u"ZENBRA"_s); });
    // "described" is the text that sampleOf gives for the type "s".
    QTest::newRow("TextEntity.GetHandle") << ClientCall([=](CadApplication& app) {
        QCOMPARE(text(app)->entityHandle(), std::optional<QString>(u"described"_s));
    });
    // The 1 is the fixed number from sampleOf, not a count of the two handles passed.
    QTest::newRow("Document.DeleteEntities") << ClientCall([=](CadApplication& app) {
        QCOMPARE(document(app)->deleteEntities({u"1A"_s, u"1B"_s}), std::optional<qint32>(1));
    });

    const auto layers = [=](CadApplication& app) { return document(app)->layerTable(); };
    QTest::newRow("LayerTable.Count")
        << ClientCall([=](CadApplication& app) { layers(app)->layerCount(); });
    QTest::newRow("LayerTable.Item")
        << ClientCall([=](CadApplication& app) { layers(app)->layerAt(0); });
    QTest::newRow("LayerTable.Add")
        << ClientCall([=](CadApplication& app) { layers(app)->addLayer(u"ZENBRA"_s); });
    QTest::newRow("Layer.GetName")
        << ClientCall([=](CadApplication& app) { layers(app)->layerAt(0)->layerName(); });
    QTest::newRow("Layer.SetColour") << ClientCall(
        [=](CadApplication& app) { layers(app)->addLayer(u"ZENBRA"_s)->setLayerColour(6); });

    const auto input = [=](CadApplication& app) { return document(app)->pointInput(); };
    QTest::newRow("PointInput.GetPoint")
        << ClientCall([=](CadApplication& app) { input(app)->promptPoint(kPoint, u"p"_s); });
    QTest::newRow("PointInput.GetPoint without a base point")
        << ClientCall([=](CadApplication& app) { input(app)->promptPoint(std::nullopt, u"p"_s); });
    QTest::newRow("PointInput.GetCorner")
        << ClientCall([=](CadApplication& app) { input(app)->promptCorner(kPoint, u"c"_s); });
}

void TestCadBusProtocol::everyClientCallIsDescribed() {
    QFETCH(ClientCall, call);
    // Empties the record, so that calls of an earlier row do not count for this one.
    m_cad->takeCalls();

    try {
        call(*createDbusCadApplication());
    } catch (const CadError& error) {
        QFAIL(
            qPrintable(u"The client refused or was refused: "_s + QString::fromUtf8(error.what())));
    }

    // The row's client call reached the method that it is named after (the
    // CAD refused every call on the way that the description lacks).
    const QStringList calls = m_cad->takeCalls();
    QVERIFY(!calls.isEmpty());
    // Only the part before the first blank counts, so two rows can name the same method:
    // "PointInput.GetPoint without a base point" gives "PointInput.GetPoint".
    const QString named = QString::fromUtf8(QTest::currentDataTag()).section(u' ', 0, 0);
    QCOMPARE(calls.last(), u"org.letravo.StandinCad."_s + named);
}

void TestCadBusProtocol::aCadWithoutHandlesCannotDelete() {
    m_cad->setLacking({u"TextEntity.GetHandle"_s, u"Document.DeleteEntities"_s});
    // The CAD object is shared by all tests, and a failed check returns from the middle of this
    // one, so the guard puts the methods back on every way out.
    const auto lackingEnds = qScopeGuard([this] { m_cad->setLacking({}); });
    try {
        const std::unique_ptr<CadApplication> app = createDbusCadApplication();
        const std::unique_ptr<CadDocument> document = app->currentDocument();
        // GetHandle is answered with the UnknownMethod error here. The client has to turn that
        // into an empty optional, where another failure would be a CadError.
        QCOMPARE(document->entitySpace()->addTextEntity(u"A"_s, kPoint, 2.5)->entityHandle(),
                 std::optional<QString>());
        QCOMPARE(document->deleteEntities({u"1A"_s}), std::optional<qint32>());
    } catch (const CadError& error) {
        QFAIL(qPrintable(u"A lacking method is no failure: "_s + QString::fromUtf8(error.what())));
    }
}

QTEST_GUILESS_MAIN(TestCadBusProtocol)
#include "tst_cadbusprotocol.moc"
