/*
 * Pulls a descriptor token by token from a device into the property fields and the value list.
 * Once read has accepted the root, readXBEL consumes the rest of the stream, offering start
 * elements to the name table in readKnownElement and skipping the subtree of an unmatched one. The
 * methods share the stream's current token, so each relies on where the previous one left the
 * reader.
 */
#include "XbelReader.h"

#include <QCoreApplication>

XbelReader::XbelReader() = default;

bool XbelReader::read(QIODevice* device)
{
    // This resets the stream but not the fields or `values`: a second read on the same object
    // would append to the first one's list.
    setDevice(device);
    while (!atEnd()) {
        readNext();
        if (isStartElement()) {
            // For another root the raised error makes atEnd true, which ends the loop with a false
            // result.
            if (name() == QLatin1String("sampledatabase"))
                readXBEL();
            else
                raiseError(QCoreApplication::translate("XbelReader", "The file is not an XML version file."));
        }
    }
    return !error();
}

void XbelReader::readXBEL()
{
    while (!atEnd()) {
        readNext();
        // A known element is not consumed to its end tag, so a known element nested in it is read
        // as well; one inside an unknown element is skipped with it.
        if (isStartElement() && !readKnownElement())
            skipUnknownElement();
    }
}

bool XbelReader::readKnownElement()
{
    using Reader = void (XbelReader::*)();
    static const struct
    {
        const char* name;
        Reader read;
    } elements[] = {
        {"CreatedTime", &XbelReader::readCreatedTime},
        {"version", &XbelReader::readVersion},
        {"level", &XbelReader::readLevel},
        {"title", &XbelReader::readTitle},
        {"description", &XbelReader::readDescription},
        {"category", &XbelReader::readCategory},
        {"material", &XbelReader::readMaterial},
        {"eos", &XbelReader::readEos},
        {"shapefunction", &XbelReader::readShapefunction},
        {"fail", &XbelReader::readFail},
        {"updatestress", &XbelReader::readUpdatestress},
        {"adap", &XbelReader::readAdap},
        {"vtype", &XbelReader::readVtype},
        {"grid", &XbelReader::readGrid},
        {"contact", &XbelReader::readContact},
    };
    // The comparison is case-sensitive: "Title" counts as unknown and adds nothing to `values`.
    for (const auto& e : elements) {
        if (name() == QLatin1String(e.name)) {
            (this->*e.read)();
            return true;
        }
    }
    return false;
}

void XbelReader::readValue(QString& field)
{
    // A missing attribute gives an empty string that still takes its place in `values`, whereas a
    // missing element shifts the later positions.
    field = attributes().value(QLatin1String("value")).toString();
    values.append(field);
}

void XbelReader::readCreatedTime() { readValue(CreatedTime); }
void XbelReader::readVersion() { readValue(version); }
void XbelReader::readLevel() { readValue(level); }
void XbelReader::readTitle() { readValue(title); }
void XbelReader::readDescription() { readValue(description); }
void XbelReader::readCategory() { readValue(category); }
void XbelReader::readMaterial() { readValue(material); }
void XbelReader::readEos() { readValue(eos); }
void XbelReader::readShapefunction() { readValue(shapefunction); }
void XbelReader::readFail() { readValue(fail); }
void XbelReader::readUpdatestress() { readValue(updatestress); }
void XbelReader::readAdap() { readValue(adap); }
void XbelReader::readVtype() { readValue(vtype); }
void XbelReader::readGrid() { readValue(grid); }
void XbelReader::readContact() { readValue(contact); }

// Each nested start gets its own call, so the end tag that stops the loop is this element's own:
// with b inside a, the inner call takes b's end and the outer one a's.
void XbelReader::skipUnknownElement()
{
    while (!atEnd()) {
        readNext();
        if (isEndElement())
            break;
        if (isStartElement())
            skipUnknownElement();
    }
}
