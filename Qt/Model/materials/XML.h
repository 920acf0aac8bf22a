#pragma once
// A material set: an ordered list of shared material records with lookup by
// name. It converts values into a job's units, reads and writes material
// library files (".mlb") and writes the Material elements of the input file.
#include "lathwerk_export.h"

#include "CMaterial.h"
#include "tagSTRUCT.h"
// The other material classes the document's users reach through this header.
#include "MaterialDefinition.h"
#include "NewBuildXML.h"
#include "pqWriteMatHelper.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <functional>

class LathwerkXmlElement;
class QFileDevice;
class QSaveFile;
class QXmlStreamWriter;

// 10 to the power e, as an exact product of powers of ten.
LATHWERK_EXPORT double pqPowerOfTen(int e);

class LATHWERK_EXPORT XML : public QObject
{
    Q_OBJECT
public:
    XML() = default;

    // ------------------------------------------------------------ the set
    int count() const { return m_materials.size(); }
    // The first record of that name; null when none.
    CMaterialPtr GetMaterial(const QString& name) const;
    CMaterialPtr GetMaterialFromIndex(int index) const;
    // Position of the record (identity); -1 when absent.
    int GetMaterialIndex(const CMaterial* material) const;
    // ListName of every record, in set order.
    QStringList materialList() const;
    // Drops every record named like the new one's ListName, then appends it.
    void addMaterial(const CMaterialPtr& material);
    // A copy of the record with rows of its own: a change to either never
    // reaches the other.
    static CMaterialPtr detachedCopy(const CMaterial& material);
    // Appends a copy named Name + "-new"; the copy shares the source's rows.
    void copyMaterial(const CMaterialPtr& material);
    // Puts the record at that position in place of the one there.
    void replace(int index, const CMaterialPtr& material);
    // Drops every record of that name.
    void deleteMaterial(const QString& name);
    // Removes every material of the name but the one kept.
    void deleteMaterial(const QString& name, const CMaterialPtr& kept);
    // Appends every record of the other set, names unchecked.
    void AppendXML(const XML* other);

    // Converts a value into a job's units (codes: mass, length, time):
    // value x 10^(UTM + M*mass + L*length + T*time); empty or non-numeric
    // exponents count 0, an empty value gives 0. The text has 15 digits.
    static void transformUnit(const int* units, const QString& M, const QString& L, const QString& T,
                              const QString& UTM, const QString& value, QString& out);
    static QString transformUnit(const int* units, const tagSTRUCT& row);
    // The inverse: a value in the job's units back into the row's unit.
    static QString inverseTransformUnit(const int* units, const QString& M, const QString& L, const QString& T,
                                        const QString& UTM, const QString& value);

    // A row whose dimension the material definition does not give (a
    // parameter of a model the editor does not list, or one it has no row
    // for) holds the value as a job's file gives it, in that job's units; its
    // unit text names them: "kg-m-s" for unit codes 0, 0, 0, "mg-mm-ms" for
    // 6, 3, 3.
    static QString fileUnits(const int* units);
    // True when the row's unit is such a text, or "file units" (a library
    // written before they were named); units gets the codes it names, or -1
    // each when it names none.
    static bool inFileUnits(const tagSTRUCT& row, int* units);
    // Why the record cannot go into a job of these unit codes: it holds
    // values in another job's file units (or in file units it does not
    // name), which nothing here can convert. Empty when it can.
    static QString unconvertible(const CMaterial& material, const int* units);

    // ------------------------------------------------------ library files
    // Replaces the set's records with the materials of the file. The path is
    // remembered whatever happens. False when the file cannot be read or is
    // not a complete library; the complete materials before a break are kept.
    bool readFile(const QString& path);
    // Fills the record from the reader's position up to the end of one
    // "Material" element; false when the input ends first.
    bool readMaterial(CMaterial& material);
    // The library file last read (empty before any).
    const QString& libraryPath() const { return m_path; }

    // Writing a library: startWriteFile, writeFile, endWriteFile.
    static bool startWriteFile(QSaveFile& file, QXmlStreamWriter& writer, const QString& count);
    void writeFile(QXmlStreamWriter& writer) const;
    static void writeMaterial(const CMaterial& material, QXmlStreamWriter& writer);
    // Term 0: equation of state, 1: strength, 2: failure.
    static void writeMaterialTerm(int term, const CMaterial& material, QXmlStreamWriter& writer);
    // Closes the root and commits the file; false when nothing was written.
    static bool endWriteFile(QSaveFile& file, QXmlStreamWriter& writer);
    // The whole sequence for this set; true once the file is committed.
    bool writeLibrary(const QString& path) const;

    // --------------------------------------------------- the input file
    // Appends ReferenceDensity, StrengthModel, EquationOfState and
    // FailureModel to the element, values in the job's units. False, writing
    // nothing, when the set holds no material of that name.
    bool writeTolvaMaterial(LathwerkXmlElement* material, const int* units, const QString& name) const;
    static void writeTolvaMaterial(LathwerkXmlElement* material, const int* units, const CMaterial& record);
    // One term element: "type" = the first row's keyword, then one converted
    // attribute per further row.
    static void writeTolvaList(const TermList& terms, const int* units, const QString& name,
                               LathwerkXmlElement* parent);
    // The four children of every checked record, into the one element.
    void writeTolvaMaterials(LathwerkXmlElement* element, const int* units) const;
    // The named record's density in the job's units; 0 when absent.
    double getDensityFromName(const QString& name, const int* units) const;

    // State form of one material: values unconverted.
    void SerialMaterial(QString name, LathwerkXmlElement* element) const;
    // Builds a record of that name from a state-form element and adds it;
    // nothing when the element lacks its four children.
    void UnSerialMaterial(QString name, LathwerkXmlElement* element);

private:
    bool readPhase(const char* endName, const std::function<void()>& handle);
    QList<CMaterialPtr> m_materials;
    QXmlStreamReader m_reader;
    QString m_path;
};
