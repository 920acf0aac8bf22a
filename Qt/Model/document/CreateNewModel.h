#pragma once
// The job header: the job's name, work folder, heading, description and units.
// It writes the input file's "Header" element and reads it back.
#include "LathwerkDialog.h"

namespace Ui {
class pqNewModel;
}

struct tagJOBHEADER
{
    QString folder, name, heading, description, mass, length, time;
};

class LATHWERK_EXPORT CreateNewModel : public LathwerkDialog
{
    Q_OBJECT
public:
    explicit CreateNewModel(QWidget* parent = nullptr);
    ~CreateNewModel() override;

    // The shared header of the default job; made on the first call, never freed.
    static CreateNewModel* instance();
    // The shared header when it exists, without making it.
    static CreateNewModel* existingInstance() { return Instance; }

    void SetCmodal(pqCmodal* modal) { m_cmodal = modal; }
    void UpdateNewModelDialog();
    void setDescription(const QString& text) { m_header.description = text; }
    QString getName() const;
    QString getHeading() const;
    QString getDescription() const;
    QString GetWorkFolderPath() const;
    QString getFilePath() const;
    QString GetOutPutPrestysDataFilePath() const;
    QString GetOutPutPointsFilePath() const;
    void GetTransParamete(int* codes) const;
    void OutPutHeading(LathwerkXmlElement* header);
    void LoadHeader(LathwerkXmlElement* root);
    const tagJOBHEADER& header() const { return m_header; }
    Ui::pqNewModel* form() const { return m_ui; }

signals:
    void IdentChanged(QString name);

public slots:
    void setPath(QString folder);
    void setIdent(QString name);
    void setHeading(QString heading);
    void onSetDescription();
    void on_pushButton_clicked();
    void SetMassUnit(int index);
    void SetLengthUnit(int index);
    void SetTimeUnit(int index);
    int MassUnitIndex(QString code);
    int LengthUnitIndex(QString code);
    int TimeUnitIndex(QString code);

private:
    tagJOBHEADER m_header;
    pqCmodal* m_cmodal = nullptr;
    Ui::pqNewModel* m_ui = nullptr;
    static CreateNewModel* Instance;
};
