#pragma once
// Reads a test case's descriptor: the root element "sampledatabase" holds the
// case's properties, one element each, the value in the attribute "value".
// Every value read is appended to `values` in document order; readers take
// the properties by position.
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

class XbelReader : public QXmlStreamReader
{
public:
    XbelReader();

    // Reads one descriptor from an open device; true when the stream ended
    // without an error. After false, errorString, lineNumber and
    // columnNumber describe the failure.
    bool read(QIODevice* device);

    QStringList values;

    QString CreatedTime;
    QString version;
    QString level;
    QString title;
    QString description;
    QString category;
    QString material;
    QString eos;
    QString shapefunction;
    QString fail;
    QString updatestress;
    QString adap;
    QString vtype;
    QString grid;
    QString contact;

private:
    void readXBEL();
    void readCreatedTime();
    void readVersion();
    void readLevel();
    void readTitle();
    void readDescription();
    void readCategory();
    void readMaterial();
    void readEos();
    void readShapefunction();
    void readFail();
    void readUpdatestress();
    void readAdap();
    void readVtype();
    void readGrid();
    void readContact();
    void skipUnknownElement();

    // Stores the current element's "value" in field and in `values`.
    void readValue(QString& field);
    // Reads the element that the reader stands on, if its name is known.
    bool readKnownElement();
};
