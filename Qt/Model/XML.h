#pragma once
// The material library as the job document uses it: parameter rows, material
// records, material sets, the definition-file reader, the numbering object and
// the material manager dialog.
#include "lathwerk_export.h"

#include <QBrush>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class LathwerkXmlElement;
class QListWidget;
class pqCmodal;

// One parameter row of a material model: eleven texts, all empty at first.
struct LATHWERK_EXPORT tagSTRUCT
{
    QString keyword, displayname, value, unit, M, L, T, UTM, max, min, datatype;
};

// One material record; owns its parameter rows.
class LATHWERK_EXPORT CMaterial
{
public:
    CMaterial() = default;
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    QBrush brush;
    QString name;
    QString strengthType, eosType, failureType;
    QString listName; // the second copy of the name: the name the set lists
    QString densityKeyword, densityValue, densityUnit, index;
    QList<tagSTRUCT*> eosRows, strengthRows, failureRows; // first row: the model type
    QString densityM, densityL, densityT, densityUTM;
    QString last;
};

// 10 to the power e, as an exact product of powers of ten.
LATHWERK_EXPORT double pqPowerOfTen(int e);

// An ordered set of material records; owns them.
class LATHWERK_EXPORT XML : public QObject
{
    Q_OBJECT
public:
    XML() = default;
    ~XML() override;

    QStringList materialList() const;
    CMaterial* GetMaterial(const QString& name) const;
    // Replaces a record of the same listed name, else appends.
    void addMaterial(CMaterial* material);
    int count() const { return m_materials.size(); }

    // Fills the "Material" element with ReferenceDensity, StrengthModel,
    // EquationOfState and FailureModel, each value scaled from the set's units
    // into the job's (unit codes mass, length, time). False, writing nothing,
    // when the set holds no such material.
    bool writeTolvaMaterial(LathwerkXmlElement* material, const int units[3], const QString& name) const;

    // Adds to the element a "material" child holding the named record's
    // density, equation of state, strength and failure models with their
    // parameters, in the set's own units; nothing for a name the set lacks.
    void SerialMaterial(QString name, LathwerkXmlElement* element) const;
    // Builds a record of that name from a "material" element written by
    // SerialMaterial and adds it, replacing a record of the same name;
    // nothing when the element lacks its four children.
    void UnSerialMaterial(QString name, LathwerkXmlElement* element);

private:
    QList<CMaterial*> m_materials;
};

// Reader of the material definition file.
class LATHWERK_EXPORT NewBuildXML
{
public:
    NewBuildXML() = default;
    ~NewBuildXML();
    NewBuildXML(const NewBuildXML&) = delete;
    NewBuildXML& operator=(const NewBuildXML&) = delete;

    // Replaces what the reader held; false (keeping it) when the file gives no root.
    bool readFile(const QString& path);
    // The rows of that model of that category; null when there is none.
    QList<tagSTRUCT*>* getCurrentParamete(const QString& category, const QString& model);
    int getCurrentSpinList(const QString& category, QStringList& keywords) const;
    void getCurrentTermArray(const QString& category, int* counts) const;

private:
    struct Model
    {
        QString category, keyword, displayname;
        QList<tagSTRUCT*> rows;
    };
    void clear();
    QList<Model> m_models;
};

// The material-numbering object handed to the dialogs: the names of the
// materials written so far, in the order they were first met.
class LATHWERK_EXPORT pqWriteMatHelper
{
public:
    // Empties the name list.
    void startWriteMat() { m_names.clear(); }
    // A name not yet listed is appended: *number receives its 1-based
    // position and the result is true. A known name gives its position and
    // false. number may be null.
    bool inputMaterialName(const QString& name, int* number)
    {
        const int at = m_names.indexOf(name);
        if (at >= 0)
        {
            if (number) *number = at + 1;
            return false;
        }
        m_names.append(name);
        if (number) *number = m_names.size();
        return true;
    }
    // Number of names listed.
    int Count() const { return m_names.size(); }

private:
    QStringList m_names;
};

// The material manager dialog: lists the job's materials.
class LATHWERK_EXPORT MaterialDefinition : public QDialog
{
    Q_OBJECT
public:
    explicit MaterialDefinition(QWidget* parent = nullptr);
    void setXml(XML* library, XML* current);
    void setCmodal(pqCmodal* modal) { m_modal = modal; }
    void updateData();
    QListWidget* listWidget() const { return m_list; }

private:
    XML* m_library = nullptr;
    XML* m_current = nullptr;
    pqCmodal* m_modal = nullptr;
    QListWidget* m_list = nullptr;
};
