/*
 * Keeps the job header twice, as the record m_header and as form fields, and holds the two in
 * step. Edits reach the record through the connected slots, and UpdateNewModelDialog pushes the
 * record into the fields. The text getters and the Header output read the fields, while
 * getFilePath and GetTransParamete read the record, so code that changes the record directly must
 * refresh the form before output. Units are held as code strings; the tables translate between
 * code, combo index and the text used in the input file.
 */
#include "CreateNewModel.h"

#include "LathwerkXmlElement.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"
#include "ui_pqNewModel.h"

#include <QDir>

CreateNewModel* CreateNewModel::Instance = nullptr;

namespace {
// Item texts and codes of the three unit boxes, in index order.
const char* const kMass[3][2] = {{"mg", "6"}, {"g", "3"}, {"kg", "0"}};
// The row number is used directly as the combo index, so the rows must stay in the order of the
// form's items. Length index 1 is "cm" with code "2".
const char* const kLength[3][2] = {{"mm", "3"}, {"cm", "2"}, {"m", "0"}};
const char* const kTime[3][2] = {{"ms", "3"}, {"us", "6"}, {"s", "0"}};

int IndexOfCode(const char* const table[3][2], const QString& code)
{
    for (int i = 0; i < 3; ++i)
        if (code == QLatin1String(table[i][1]))
            return i;
    // A code that is not in the table selects the first row.
    return 0;
}

void SetCode(const char* const table[3][2], int index, QString& code)
{
    // A combo without a selection reports -1; the code then stays as it was.
    if (index >= 0 && index < 3)
        code = table[index][1];
}

// Sets code from a unit text; another text leaves it.
void ReadUnit(const char* const table[3][2], const std::optional<QString>& text, QString& code)
{
    if (!text)
        return;
    for (int i = 0; i < 3; ++i)
        if (*text == QLatin1String(table[i][0]))
            code = table[i][1];
}
} // namespace

CreateNewModel::CreateNewModel(QWidget* parent) : LathwerkDialog(parent), m_ui(new Ui::pqNewModel)
{
    m_ui->setupUi(this);
    // The form places its widgets itself: the dock scrolls rather than squeezes it.
    setMinimumSize(size());
    QDir data = pqXMLUtil::directoryOf("data");
    QString folder = data.absolutePath() + "/work";
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    if (!folder.endsWith('/'))
        folder += '/';
    m_header.folder = folder;
    m_header.name = "JobName";
    m_header.heading = "Heading of the job.";
    m_header.description = "A brief description about this job.";
    m_header.mass = "6";
    m_header.length = "3";
    m_header.time = "3";
    // Runs before the connections below are made, so filling the form with the defaults triggers
    // none of these slots.
    UpdateNewModelDialog();

    connect(m_ui->comboBox_1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CreateNewModel::SetMassUnit);
    connect(m_ui->comboBox_2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CreateNewModel::SetLengthUnit);
    connect(m_ui->comboBox_3, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CreateNewModel::SetTimeUnit);
    connect(m_ui->lineEdit_2, &QLineEdit::textChanged, this, &CreateNewModel::setIdent);
    connect(m_ui->lineEdit_3, &QLineEdit::textChanged, this, &CreateNewModel::setHeading);
    connect(m_ui->textEdit, &QTextEdit::textChanged, this, &CreateNewModel::onSetDescription);
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &CreateNewModel::setPath);
}

CreateNewModel::~CreateNewModel()
{
    // Clears the shared pointer so that existingInstance() cannot return a destroyed dialog. A
    // dialog made directly through the constructor is never registered there and leaves the
    // pointer alone.
    if (Instance == this)
        Instance = nullptr;
    // Frees only the struct of widget pointers; the widgets are children of the dialog and go with
    // it.
    delete m_ui;
}

CreateNewModel* CreateNewModel::instance()
{
    if (!Instance)
        Instance = new CreateNewModel(nullptr);
    return Instance;
}

void CreateNewModel::UpdateNewModelDialog()
{
    // Copy first: filling a field feeds the record back through its binding.
    const tagJOBHEADER h = m_header;
    m_ui->lineEdit->setText(h.folder);
    m_ui->lineEdit_2->setText(h.name);
    m_ui->lineEdit_3->setText(h.heading);
    // Setting the same text again would reset the cursor and the undo history.
    if (m_ui->textEdit->toPlainText() != h.description)
        m_ui->textEdit->setPlainText(h.description);
    m_ui->comboBox_1->setCurrentIndex(MassUnitIndex(h.mass));
    m_ui->comboBox_2->setCurrentIndex(LengthUnitIndex(h.length));
    m_ui->comboBox_3->setCurrentIndex(TimeUnitIndex(h.time));
    // Undoes what the slots changed while the fields were filled. A folder without a final slash,
    // for example, gets one from setPath, and an unknown unit code shows as row 0; the record
    // keeps the values it came with.
    m_header = h;
}

void CreateNewModel::setPath(QString folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    m_header.folder = folder;
}

void CreateNewModel::setIdent(QString name)
{
    m_header.name = name;
    // Listeners hear of each change of the name field, whether typed or filled in by
    // UpdateNewModelDialog.
    emit IdentChanged(name);
}

void CreateNewModel::setHeading(QString heading) { m_header.heading = heading; }
void CreateNewModel::onSetDescription() { m_header.description = m_ui->textEdit->toPlainText(); }

// Connected by its name through setupUi, so it must keep matching the button's object name. A
// cancelled choice returns an empty path and changes nothing; a chosen one reaches the record
// through the field's textChanged signal.
void CreateNewModel::on_pushButton_clicked()
{
    const QString folder =
        pqUserPrompt::existingDirectory(this, "QFileDialog::getExistingDirectory()", m_ui->lineEdit->text());
    if (!folder.isEmpty())
        m_ui->lineEdit->setText(folder);
}

void CreateNewModel::SetMassUnit(int index) { SetCode(kMass, index, m_header.mass); }
void CreateNewModel::SetLengthUnit(int index) { SetCode(kLength, index, m_header.length); }
void CreateNewModel::SetTimeUnit(int index) { SetCode(kTime, index, m_header.time); }
int CreateNewModel::MassUnitIndex(QString code) { return IndexOfCode(kMass, code); }
int CreateNewModel::LengthUnitIndex(QString code) { return IndexOfCode(kLength, code); }
int CreateNewModel::TimeUnitIndex(QString code) { return IndexOfCode(kTime, code); }

QString CreateNewModel::getName() const { return m_ui->lineEdit_2->text(); }
QString CreateNewModel::getHeading() const { return m_ui->lineEdit_3->text(); }
QString CreateNewModel::getDescription() const { return m_ui->textEdit->toPlainText(); }
QString CreateNewModel::GetWorkFolderPath() const { return m_ui->lineEdit->text(); }

QString CreateNewModel::getFilePath() const
{
    QString path = m_header.folder;
    if (!path.endsWith('/'))
        path += '/';
    // Has no extension: folder "/data/work/" and name "JobName" give "/data/work/JobName", to
    // which the callers add their own.
    return path + m_header.name;
}

QString CreateNewModel::GetOutPutPrestysDataFilePath() const { return getFilePath() + ".xmp"; }
QString CreateNewModel::GetOutPutPointsFilePath() const { return m_ui->lineEdit->text() + "/points.xmp"; }

void CreateNewModel::GetTransParamete(int* codes) const
{
    // The caller provides room for three ints, in the order mass, length, time. The constructor's
    // defaults give 6, 3, 3.
    codes[0] = m_header.mass.toInt();
    codes[1] = m_header.length.toInt();
    codes[2] = m_header.time.toInt();
}

void CreateNewModel::OutPutHeading(LathwerkXmlElement* header)
{
    header->addNestedElement("Name")->setAttribute("value", getName());
    header->addNestedElement("Heading")->setAttribute("value", getHeading());
    header->addNestedElement("Description")->setAttribute("value", getDescription());
    // Units are written as item texts, not codes, and ReadUnit matches them exactly on loading.
    // The form's item texts must therefore equal those in the tables.
    LathwerkXmlElement* unit = header->addNestedElement("Unit");
    unit->setAttribute("mass", m_ui->comboBox_1->currentText());
    unit->setAttribute("length", m_ui->comboBox_2->currentText());
    unit->setAttribute("time", m_ui->comboBox_3->currentText());
}

void CreateNewModel::LoadHeader(LathwerkXmlElement* root)
{
    // A file that names no units is in the solver's: kg, m, s.
    m_header.mass = kMass[2][1];
    m_header.length = kLength[2][1];
    m_header.time = kTime[2][1];
    if (const LathwerkXmlElement* header = pqXMLUtil::FindNestedElementByName(root, "Header")) {
        // The "Name" element is not read back, so the job name and folder stay as they are. A
        // missing Heading or Description element also keeps the current text, while an element
        // without a value clears it.
        for (int i = 0; i < header->nestedElementCount(); ++i) {
            const LathwerkXmlElement* e = header->nestedElement(i);
            if (e->name() == QLatin1String("Heading"))
                m_header.heading = e->attribute("value").value_or(QString());
            else if (e->name() == QLatin1String("Description"))
                m_header.description = e->attribute("value").value_or(QString());
            else if (e->name() == QLatin1String("Unit")) {
                // Each unit is read on its own: an element with only length="mm" gives mass "0",
                // length "3" and time "0".
                ReadUnit(kMass, e->attribute("mass"), m_header.mass);
                ReadUnit(kLength, e->attribute("length"), m_header.length);
                ReadUnit(kTime, e->attribute("time"), m_header.time);
            }
        }
    }
    UpdateNewModelDialog();
}
