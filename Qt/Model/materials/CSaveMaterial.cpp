/*
 * Runs the dialog that writes selected materials of a job's set into a library file. updateData
 * lists the names of the set given by setXml, and apply() gathers the selected records in a
 * temporary set, picks the target file from the radio buttons and writes it. For an existing
 * library the file's own records are merged in first, because writing replaces the file's content.
 */
#include "CSaveMaterial.h"

#include "XML.h"
#include "pqUserPrompt.h"
#include "ui_pqSaveMaterial.h"

CSaveMaterial::CSaveMaterial(QWidget* parent) : QDialog(parent), m_ui(new Ui::pqSaveMaterial)
{
    m_ui->setupUi(this);
    connect(m_ui->pushButtonApply, &QPushButton::pressed, this, &CSaveMaterial::apply);
    connect(m_ui->pushButton_ok, &QPushButton::released, this, &CSaveMaterial::ok);
}

CSaveMaterial::~CSaveMaterial() { delete m_ui; }

void CSaveMaterial::setXml(XML* library, XML* current)
{
    m_library = library;
    // The same set given again must not connect destroyed a second time.
    if (m_current == current)
        return;
    if (m_current)
        disconnect(m_current, &QObject::destroyed, this, &CSaveMaterial::closeWhenSetGone);
    m_current = current;
    if (current)
        connect(current, &QObject::destroyed, this, &CSaveMaterial::closeWhenSetGone);
}

void CSaveMaterial::closeWhenSetGone() { hide(); }

void CSaveMaterial::updateData()
{
    m_ui->listWidget->clear();
    if (m_current)
        m_ui->listWidget->addItems(m_current->materialList());
}

void CSaveMaterial::ok() { hide(); }

void CSaveMaterial::write(XML& set, const QString& path)
{
    if (set.writeLibrary(path))
        pqUserPrompt::information(nullptr, "Message", "Material Data Saved Successfully !");
    else
        pqUserPrompt::errorMessage(nullptr, "Error !", "Cannot write the file '" + path + "' !");
}

bool CSaveMaterial::merge(XML& selected, const QString& path)
{
    // A library that cannot be read is not overwritten with the selection alone.
    XML old;
    if (path.isEmpty() || !old.readFile(path)) {
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "The material library '" + path + "' cannot be read; nothing was saved.");
        return false;
    }
    // From here on selected holds the chosen records followed by the library's, ready to be
    // written as one set.
    selected.AppendXML(&old);
    return true;
}

void CSaveMaterial::apply()
{
    if (!m_current)
        return;
    // This set lives only during the call; it takes the record pointers found by name in the job's
    // set.
    XML selected;
    for (const QListWidgetItem* item : m_ui->listWidget->selectedItems())
        selected.addMaterial(m_current->GetMaterial(item->text()));

    if (m_ui->NewlibraryRadio->isChecked()) {
        const QString name = pqUserPrompt::saveFileName(nullptr, QString(), QString(), QString());
        // The suffix is added here, so the name "steel" is written as "steel.mlb"; an empty name
        // means the user cancelled.
        if (!name.isEmpty())
            write(selected, name + ".mlb");
    } else if (m_ui->CurrentlibraryRadio->isChecked()) {
        // The manager's path comes first, then the path of the library last read; with neither,
        // the path is empty and merge() refuses it, so nothing is written.
        const QString path = !m_currentLibrary.isEmpty() ? m_currentLibrary
                             : m_library                ? m_library->libraryPath()
                                                        : QString();
        if (merge(selected, path))
            write(selected, path);
    } else if (m_ui->ExistinLibraryRadio->isChecked()) {
        const QString path = pqUserPrompt::openFileName(nullptr, QString(), QString(), QString());
        if (!path.isEmpty() && merge(selected, path))
            write(selected, path);
    }
}
