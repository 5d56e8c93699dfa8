#pragma once

#include <QList>
#include <QString>

// The interfaces of a D-Bus introspection document: what the stand-in
// answers to Introspect, and the methods and argument types it accepts.
struct BusArgument {
    QString name; // may be empty
    QString type; // a D-Bus signature
    bool out = false;
};

struct BusMethod {
    QString name;
    QList<BusArgument> arguments; // in the document's order

    // The D-Bus signature of the call's arguments, or of its reply.
    QString inSignature() const;
    QString outSignature() const;
};

struct BusInterface {
    QString name;
    QList<BusMethod> methods;

    const BusMethod* method(const QString& name) const;
    // The <interface> element for an introspection answer.
    QString introspectionXml() const;
};

class BusDescription {
public:
    // Reads the <interface> elements of a <node> document; on a malformed
    // one, `error` says what was wrong and the description is empty.
    static BusDescription fromXml(const QByteArray& xml, QString* error);
    // The stand-in's own automation (automation.xml, compiled in).
    static const BusDescription& automation();

    const QList<BusInterface>& interfaces() const { return m_interfaces; }
    const BusInterface* interface(const QString& name) const;
    const BusMethod* method(const QString& interface, const QString& name) const;

private:
    QList<BusInterface> m_interfaces;
};
