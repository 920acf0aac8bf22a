#pragma once
// The items of the job tree: job > data set > component > body. Each refers
// to one dialog that keeps its values; data sets and jobs own theirs.
#include "lathwerk_export.h"

#include <QStandardItem>
#include <QStringList>
#include <QVector>
#include <memory>

class LathwerkDialog;
class LathwerkXmlElement;
class pqKeptInput;
class QTextStream;
class vtkRenderer;
class XML;

class LATHWERK_EXPORT pqBody : public QStandardItem
{
public:
    pqBody() = default;
    explicit pqBody(const QString& text) : QStandardItem(text) {}
    pqBody(const pqBody& other);
    pqBody& operator=(const pqBody& other);
    ~pqBody() override = default;

    virtual QString getType() const { return "pqBody"; }
    virtual void Render(vtkRenderer* renderer);
    virtual LathwerkDialog* getBodyDlg() const { return m_dialog; }
    virtual void OutPutPrestysDataFile(LathwerkXmlElement*) {}
    virtual void OutPutBody(LathwerkXmlElement* element);
    virtual void OutPutMaterial(LathwerkXmlElement* root, bool write);
    virtual void setMaterialList();
    virtual void setWorkPlaneList();
    virtual void OutPutComponentWeight(QTextStream&) {}
    virtual void VisibilityType(int) {}
    virtual void VisibilityEnable(int state, bool component);
    virtual void SetBodySurfaceColor() {}
    virtual void SetBodyEdgeColor(double*, bool) {}
    virtual void SetBodyPointColor(double* rgb, bool component);
    virtual void SetBodyPointSize(int size, bool component);
    virtual void SetBodyLineWidth(int) {}
    virtual void SerialModelState(LathwerkXmlElement* element);
    virtual void UnSerialModelState(LathwerkXmlElement* element);
    virtual void SetTranslateXYZ(double x, double y, double z);
    virtual void SetRotateXYZAngle(double ax, double ay, double az, double angle);

    // A plain body with the same item name, text, icon and dialog.
    pqBody* clone() const override;

    void setItemName(const QString& name) { m_itemName = name; }
    QString getItemName() const { return m_itemName; }
    void setBodyDlg(LathwerkDialog* dialog) { m_dialog = dialog; }
    void PassVandMaterial(QStringList values, QVector<bool> flags);
    // A material of the job renamed: this item's dialog and those of every
    // item below it name the new name where they named the old one.
    void renameMaterial(const QString& from, const QString& to);
    // Row i as a tree item.
    pqBody* child(int i) const { return static_cast<pqBody*>(QStandardItem::child(i)); }

protected:
    QString m_itemName;
    LathwerkDialog* m_dialog = nullptr;
    QStringList m_texts;
};

class LATHWERK_EXPORT pqComponent : public pqBody
{
public:
    using pqBody::pqBody;
    QString getType() const override { return "pqComponent"; }
    void Render(vtkRenderer* renderer) override;
    void OutPutBody(LathwerkXmlElement* element) override;
    void OutPutMaterial(LathwerkXmlElement* root, bool write) override;
    void setMaterialList() override;
    void setWorkPlaneList() override;
    void VisibilityEnable(int state, bool component) override;
    void SetBodyPointColor(double* rgb, bool component) override;
    void SetBodyPointSize(int size, bool component) override;
    void SerialModelState(LathwerkXmlElement* element) override;
    virtual QString OutPutComponentWeight();
    void PassVandMaterial(QStringList values, QVector<bool> flags);
    void add(pqBody* body) { appendRow(body); }
};

class LATHWERK_EXPORT pqPreDataSet : public pqComponent
{
public:
    using pqComponent::pqComponent;
    ~pqPreDataSet() override;
    QString getType() const override { return "pqPreDataSet"; }
    void Render(vtkRenderer* renderer) override;
    void OutPutPrestysDataFile(LathwerkXmlElement* root) override;
    void OutPutBody(LathwerkXmlElement* root) override;
    void setMaterialList() override;
    void setWorkPlaneList() override;
    void UnSerialModelState(LathwerkXmlElement* element) override;
    void add(pqComponent* component) { appendRow(component); }

    // The material numbering walk: bodies of the components, in tree order.
    int BodyCount() const;
    void GetBodysId(int* out) const;
    void SetBodysId(const int* in);
    void SetIdBools(const int* in);
    int OutPutMaterialNum(LathwerkXmlElement*) { return 1; }

protected:
    // Calls f on each body dialog in tree order.
    template <class F> void forEachBodyDialog(F f) const;
};

class LATHWERK_EXPORT pqJob : public pqPreDataSet
{
public:
    using pqPreDataSet::pqPreDataSet;
    ~pqJob() override;
    QString getType() const override { return "pqJob"; }
    // A job shows its whole model: every data set with its bodies.
    void Render(vtkRenderer* renderer) override { pqComponent::Render(renderer); }
    void OutPutPrestysDataFile(LathwerkXmlElement* root) override;
    void add(pqPreDataSet* dataSet) { appendRow(dataSet); }

    // A job loaded from a file keeps the file and the writer's tree of
    // loading, so that saving writes the same job (null for a new job).
    void setKeptInput(std::shared_ptr<pqKeptInput> kept) { m_kept = std::move(kept); }
    const pqKeptInput* keptInput() const { return m_kept.get(); }

    // A job whose loading reported a problem holds only part of its file:
    // that file (absolute path) must not be saved over. Empty when the job
    // loaded whole, or once it was saved to another file.
    void setPartlyLoadedFrom(const QString& path) { m_partlyLoadedFrom = path; }
    const QString& partlyLoadedFrom() const { return m_partlyLoadedFrom; }
    // What the writer made of the job when it was created, last loaded or
    // last saved: what "unsaved" is measured by.
    void setSavedState(const QString& state) { m_savedState = state; }
    const QString& savedState() const { return m_savedState; }
    // The file the job was last loaded from or saved to (absolute path, empty
    // for a job never loaded or saved) and a digest of what it held then: a
    // Save over another file, or over this one changed since, says so first.
    void setFileOfRecord(const QString& path, const QByteArray& digest)
    {
        m_fileOfRecord = path;
        m_digestOfRecord = digest;
    }
    const QString& fileOfRecord() const { return m_fileOfRecord; }
    const QByteArray& digestOfRecord() const { return m_digestOfRecord; }
    // What the last save said keeps the file from running (its lead and its
    // lines); empty when the job was saved whole, or loaded.
    void setIncompleteOfRecord(const QString& text) { m_incompleteOfRecord = text; }
    const QString& incompleteOfRecord() const { return m_incompleteOfRecord; }
    // The job's own materials: loading, the material manager and the writer
    // act on this set alone, so that jobs naming a material alike keep
    // their own (made on first use).
    XML* materials();

private:
    std::shared_ptr<XML> m_materials;
    std::shared_ptr<pqKeptInput> m_kept;
    QString m_partlyLoadedFrom;
    QString m_savedState;
    QString m_fileOfRecord;
    QByteArray m_digestOfRecord;
    QString m_incompleteOfRecord;
};

// Numbers a data set's materials by first use and sets the body dialogs'
// material numbers and first-use flags.
class LATHWERK_EXPORT pqOutputMPHelp
{
public:
    void SetPreDataSet(pqPreDataSet* dataSet) { m_dataSet = dataSet; }
    void NumberMaterials();
    // (material position, material number) of the last run, in body order.
    const QVector<QPair<int, int>>& numbers() const { return m_numbers; }
    const QVector<int>& firstUse() const { return m_firstUse; }

private:
    pqPreDataSet* m_dataSet = nullptr;
    QVector<QPair<int, int>> m_numbers;
    QVector<int> m_firstUse;
};
