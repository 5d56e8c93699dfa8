/*
 * Reads an XML description of bus interfaces into lists of interfaces, methods and arguments, and
 * answers lookups and signature questions from them. Parsing goes down level by level, from node
 * to interface to method to argument, and the levels share one QXmlStreamReader, whose error state
 * stops the loops. The same data is written out again as introspection XML. automation() holds the
 * one description built into the program.
 */
#include "busdescription.h"

#include <QDBusSignature>
#include <QFile>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// Joins the types of one direction in the order they are listed: with "ad" in, "s" in and "ad"
// out, the in signature is "ads" and the out signature "ad".
QString signatureOf(const QList<BusArgument>& arguments, bool out) {
    QString signature;
    for (const BusArgument& argument : arguments)
        if (argument.out == out)
            signature += argument.type;
    return signature;
}

// Calls `read` on each child element of the current one, all of which must
// be <`element`>; `read` consumes its element.
template <typename Read>
void readChildren(QXmlStreamReader& xml, QLatin1StringView element, const QString& parent,
                  Read read) {
    // The error test lets a mistake raised inside a nested read end the loops above it too. If
    // read() did not consume its element, the next round would take that element's children for
    // siblings.
    while (!xml.hasError() && xml.readNextStartElement()) {
        if (xml.name() != element) {
            xml.raiseError(
                u"%1 holds a <%2>, where only <%3> may stand."_s.arg(parent, xml.name(), element));
            return;
        }
        read();
    }
}

// Reads one <method>; the reader stands on its start element.
BusMethod readMethod(QXmlStreamReader& xml) {
    // Raising an error does not leave the function: reading goes on to the next loop test, and
    // fromXml throws the half-filled result away.
    BusMethod method{xml.attributes().value("name"_L1).toString(), {}};
    if (method.name.isEmpty())
        xml.raiseError(u"A method has no name."_s);
    readChildren(xml, "arg"_L1, method.name, [&] {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView direction = attributes.value("direction"_L1);
        BusArgument argument{attributes.value("name"_L1).toString(),
                             attributes.value("type"_L1).toString(), direction == "out"_L1};
        if (direction != "in"_L1 && direction != "out"_L1)
            xml.raiseError(u"An argument of %1 goes neither in nor out."_s.arg(method.name));
        // QDBusSignature empties itself when given an invalid signature, so the comparison fails
        // for a bad type. An empty type is itself a valid signature and needs its own test.
        if (argument.type.isEmpty() || QDBusSignature(argument.type).signature() != argument.type)
            xml.raiseError(
                u"An argument of %1 has the bad type \"%2\"."_s.arg(method.name, argument.type));
        method.arguments.append(argument);
        // Moves past the end of the argument, as readChildren requires, and skips elements nested
        // in it.
        xml.skipCurrentElement();
    });
    return method;
}

BusInterface readInterface(QXmlStreamReader& xml) {
    // clang-format 14 takes "interface" for a keyword and spreads this.
    // clang-format off
    BusInterface interface{xml.attributes().value("name"_L1).toString(), {}};
    // clang-format on
    if (interface.name.isEmpty())
        xml.raiseError(u"An interface has no name."_s);
    readChildren(xml, "method"_L1, interface.name, [&] {
        BusMethod method = readMethod(xml);
        // Lookup by name returns the first match, so a second method of the same name could not be
        // reached.
        if (interface.method(method.name))
            xml.raiseError(u"%1 has two methods %2."_s.arg(interface.name, method.name));
        interface.methods.append(std::move(method));
    });
    return interface;
}

} // namespace

QString BusMethod::inSignature() const {
    return signatureOf(arguments, false);
}

QString BusMethod::outSignature() const {
    return signatureOf(arguments, true);
}

// The pointer leads into the list and holds only as long as the list is not changed.
const BusMethod* BusInterface::method(const QString& name) const {
    for (const BusMethod& m : methods)
        if (m.name == name)
            return &m;
    return nullptr;
}

QString BusInterface::introspectionXml() const {
    QString xml = u"<interface name=\"%1\">"_s.arg(name.toHtmlEscaped());
    for (const BusMethod& m : methods) {
        xml += u"<method name=\"%1\">"_s.arg(m.name.toHtmlEscaped());
        for (const BusArgument& a : m.arguments) {
            xml += u"<arg"_s;
            // Argument names are optional in introspection XML, so an empty one is left out rather
            // than written as an empty attribute.
            if (!a.name.isEmpty())
                xml += u" name=\"%1\""_s.arg(a.name.toHtmlEscaped());
            xml += u" direction=\"%1\" type=\"%2\"/>"_s.arg(a.out ? u"out"_s : u"in"_s,
                                                            a.type.toHtmlEscaped());
        }
        xml += u"</method>"_s;
    }
    return xml + u"</interface>"_s;
}

// On failure returns an empty description and sets the error text if the caller gave a place for
// it. On success the error text is left untouched, so it should be empty beforehand.
BusDescription BusDescription::fromXml(const QByteArray& bytes, QString* error) {
    BusDescription description;
    QXmlStreamReader xml(bytes);
    if (xml.readNextStartElement() && xml.name() != "node"_L1)
        xml.raiseError(u"The document is no <node>."_s);
    readChildren(xml, "interface"_L1, u"The node"_s, [&] {
        BusInterface interface = readInterface(xml);
        if (description.interface(interface.name))
            xml.raiseError(u"The interface %1 comes twice."_s.arg(interface.name));
        description.m_interfaces.append(std::move(interface));
    });
    // Tested only when there is no error yet, so that the message about the first problem is not
    // replaced by this one.
    if (!xml.hasError() && description.m_interfaces.isEmpty())
        xml.raiseError(u"The document has no interface."_s);
    if (xml.hasError()) {
        if (error)
            *error = u"line %1: %2"_s.arg(xml.lineNumber()).arg(xml.errorString());
        return {};
    }
    return description;
}

const BusDescription& BusDescription::automation() {
    // Parsed on the first call and kept until the program ends, so pointers found in it stay good.
    // A missing or malformed description ends the program here.
    static const BusDescription description = [] {
        QFile file(u":/standin-cad/automation.xml"_s);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The automation's description is not compiled in.");
        QString error;
        BusDescription parsed = fromXml(file.readAll(), &error);
        if (!error.isEmpty())
            qFatal("The automation's description is malformed: %s", qPrintable(error));
        return parsed;
    }();
    return description;
}

const BusInterface* BusDescription::interface(const QString& name) const {
    for (const BusInterface& i : m_interfaces)
        if (i.name == name)
            return &i;
    return nullptr;
}

// Null stands for an unknown interface as well as an unknown method; callers cannot tell the two
// apart.
const BusMethod* BusDescription::method(const QString& interfaceName, const QString& name) const {
    const BusInterface* i = interface(interfaceName);
    return i ? i->method(name) : nullptr;
}
