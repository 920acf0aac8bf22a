// The data set's settings dialog: its tabs, the sections it writes and reads,
// the friction and detonation lists, the grid preview, and a job written with
// it that the solver reads and runs and the checker accepts.
#include "Model/ModelFixtures.h"

#include "LathwerkPreDataSetDialog.h"
#include "input/ParseXMP.h"
#include "pqBodyPropertyPass.h"
#include "pqCoefficientGroup.h"
#include "pqDetonation.h"
#include "pqDetonationPointActor.h"
#include "pqMatCoefficient.h"
#include "pqPointPlane.h"
#include "ui_Coefficient.h"
#include "ui_Detonation.h"
#include "ui_PointPlane.h"
#include "ui_PreDataSetDialog.h"
#include "vtkBgGridActor.h"
#include "vtkBgGridSource.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QProcess>
#include <QScrollArea>
#include <functional>
#include <gtest/gtest.h>
#include <vtkSphereSource.h>
#include <vtkStructuredGrid.h>

namespace
{
using Ui::PreDataSetDialog;

// A settings dialog as the document makes one, released at the end.
struct Settings
{
    // Held as a plain pointer because the dialog is given up through release() in the destructor
    // and not with delete.
    LathwerkPreDataSetDialog* dialog = new LathwerkPreDataSetDialog;
    // Both arguments may be left out: the dialog then works without a document or a register of
    // material names, which is enough for tests of the fields alone.
    explicit Settings(pqCmodal* modal = nullptr, pqWriteMatHelper* helper = nullptr)
    {
        dialog->setDataModal(modal);
        dialog->setWriteMatHelper(helper);
    }
    // Runs on each way out of a test, also when a failed ASSERT returns early, so the dialog is
    // let go there too.
    ~Settings() { dialog->release(); }
    // Gives access to the widgets for changes even from a const Settings, since only the pointer
    // is const and not the form behind it.
    PreDataSetDialog& ui() const { return *dialog->form(); }
    // The friction list and the detonation list sit in the form under these two widget names. Both
    // lists have a form of the same type, Ui::Detonation, so their New, Delete and Apply buttons
    // carry the same names.
    pqCoefficientGroup* friction() const { return ui().widget_2; }
    pqDetonation* detonation() const { return ui().widget; }

    // Every section in the input file's order, under one root.
    std::unique_ptr<LathwerkXmlElement> write() const
    {
        // Each writer appends its section to the root it is given, or nothing when the section is
        // off. The tests compare whole texts, so the calls have to stay in this order.
        auto root = std::make_unique<LathwerkXmlElement>("Orvantide");
        dialog->OutPutMaterialCoefficient(root.get());
        dialog->OutPutWorkPlane(root.get());
        dialog->OutPutDetonation(root.get());
        dialog->OutPutBackGrid(root.get());
        dialog->OutPutContact(root.get());
        dialog->OutPutSolve(root.get());
        dialog->OutPutResult(root.get());
        return root;
    }
    QString text() const { return write()->toString(); }
};

// Wraps a fragment in the root element and parses it, so a test writes down just the sections it
// cares about.
std::unique_ptr<LathwerkXmlElement> Parse(const QString& inner)
{
    auto root = LathwerkXmlParser::parseData(("<Orvantide>" + inner + "</Orvantide>").toUtf8());
    // EXPECT is used because ASSERT needs a function returning void. The fragment is printed,
    // which shows the broken text of a failing case.
    EXPECT_TRUE(root) << inner.toStdString();
    return root;
}

// Sends the event straight to the widget, so no window has to be shown or hold the focus, and the
// handlers have run by the time this returns.
void FocusOut(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w, &out);
}

// Collects the words in list order, whatever the order in which the items were checked; the
// expected lists follow that order.
QStringList CheckedItems(const QListWidget* list)
{
    QStringList words;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            words << list->item(i)->text();
    return words;
}

// A document whose material set holds the given names.
void AddMaterials(Document& d, const QStringList& names)
{
    // The numbers are the same for each name, since these tests look at the names and not at the
    // material behaviour.
    for (const QString& n : names)
        d.modal->GetCurrentXml()->addMaterial(ElasticMaterial(n, "2700", "7e10", "0.33"));
}

// A document's one job, named `name` and kept in dir, whose data set holds
// one component with a stand-in block of 0.4 m (points 0.1 m apart): a job
// the solver reads and the checker passes. The job is left selected.
void OneBlockJob(Document& d, const QTemporaryDir& dir, const QString& name)
{
    // The material has to be there first: the block below picks entry 0 of the material list.
    AddMaterials(d, {"aluminium"});
    d.modal->createDefaultJob();
    CreateNewModel* header = d.modal->getCurrentHeader();
    // The path and the name are stored when the header dialog is updated. SaveJob() builds the
    // file from them, so the callers look for name + ".xmp" in dir.
    header->setPath(dir.path() + "/");
    header->form()->lineEdit_2->setText(name);
    header->UpdateNewModelDialog();
    // A failed ASSERT returns from this helper only, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(d.modal->getPreDataSet());
    LathwerkDialogFactor::instance()->registerDialog("StandInBlock", [] { return new StandInBlockDialog; });
    pqBody* dataSet = d.job(0)->child(0);
    // createComponent() and createBody() act on the selected tree item, so the data set is
    // selected before the first call and the new component before the second.
    d.select(dataSet);
    d.modal->createComponent();
    d.select(dataSet->child(0));
    d.modal->createBody("StandInBlock");
    // createBody() returns nothing usable here, so the block's dialog is fetched from the tree:
    // data set, first component, first body.
    auto* block = dynamic_cast<StandInBlockDialog*>(dataSet->child(0)->child(0)->getBodyDlg());
    ASSERT_TRUE(block);
    block->selected = 0;
    block->dp = "0.1";
    block->lx = block->ly = block->lz = "0.4";
    d.select(d.job(0));
}

// A save refused with the message text: no file at path, one "Error !" box.
void ExpectTheSaveRefused(Document& d, const pqUserPromptRecorder& prompts, const QString& path, const QString& text)
{
    // Needs a recorder that is empty on entry, because exactly one request is expected. A test
    // that saves more than once clears it in between.
    d.modal->SaveJob();
    EXPECT_FALSE(QFileInfo::exists(path));
    // An ASSERT, as the lines below read the first request and an empty list would be read out of
    // range.
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, text);
}

// A save made: the file at path, one "Save Model" box.
void ExpectTheSaveMade(Document& d, const pqUserPromptRecorder& prompts, const QString& path)
{
    // As with the refused save, the recorder must be empty before the call. The single box is the
    // report of success, so no warning came with it.
    d.modal->SaveJob();
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Save Model");
}

// The checker, run in dir on the job file at path, passes it.
void ExpectTheCheckerPasses(const QTemporaryDir& dir, const QString& path)
{
    QProcess checker;
    // The checker runs inside the temporary folder, so files it writes relative to its working
    // folder go away with the test.
    checker.setWorkingDirectory(dir.path());
    // Error output is merged into normal output, so the one readAll() below shows both when the
    // check fails.
    checker.setProcessChannelMode(QProcess::MergedChannels);
    // The program is looked for beside the test program itself, not on the search path.
    checker.start(QCoreApplication::applicationDirPath() + "/Scrutel", {path});
    // A program that does not start or hangs for a minute fails here, before the exit code is
    // read, which would mean nothing then.
    ASSERT_TRUE(checker.waitForFinished(60000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();
}
} // namespace

// Pins a new dialog in full: the tabs, the field texts, the links between boxes and fields, and
// the exact text it writes.
TEST(SettingsDialog, NewDialogShowsItsDefaultsAndWritesGridSolutionOutputOnly)
{
    Settings s;
    const PreDataSetDialog& ui = s.ui();
    EXPECT_EQ(s.dialog->objectName(), "PreDataSetDialog");
    // The loop below asks for six tabs by index, so a wrong count has to stop the test.
    ASSERT_EQ(ui.tabWidget->count(), 6);
    const QStringList titles = {"WorkPlane", "Grid", "Contact ", "Detonation", "Solution", "Output"};
    // The tabs' object names do not follow their order on screen, so title and page are compared
    // pair by pair.
    const QWidget* tabs[6] = {ui.tab_6, ui.tab, ui.tab_3, ui.tab_4, ui.tab_2, ui.tab_5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ui.tabWidget->tabText(i), titles[i]);
        EXPECT_EQ(ui.tabWidget->widget(i), tabs[i]);
    }
    // The dialog opens on the tab "Solution", index 4.
    EXPECT_EQ(ui.tabWidget->currentIndex(), 4);
    EXPECT_FALSE(s.dialog->groupBox_10->isChecked());
    EXPECT_EQ(s.dialog->parameterTable->rowCount(), 0);
    EXPECT_EQ(s.dialog->getScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QStringList grid;
    // The first six fields are the lower and upper bounds of x, y and z. The cell sizes follow as
    // 17, 16, 15: dx has the highest number and dz the lowest.
    for (const QLineEdit* e : {ui.lineEdit_7, ui.lineEdit_8, ui.lineEdit_9, ui.lineEdit_10, ui.lineEdit_11,
                               ui.lineEdit_12, ui.lineEdit_17, ui.lineEdit_16, ui.lineEdit_15})
        grid << e->text();
    EXPECT_EQ(grid, QStringList({"0", "10", "0", "10", "0", "10", "1", "1", "1"}));
    // The five check boxes drive their fields.
    const std::pair<QCheckBox*, QLineEdit*> links[5] = {{ui.checkBox_12, ui.lineEdit_14},
                                                        {ui.checkBox_13, ui.lineEdit_20},
                                                        {ui.checkBox_14, ui.lineEdit_21},
                                                        {ui.checkBox_15, ui.energyFraction},
                                                        {ui.checkBox_18, ui.dynamicRelax}};
    for (const auto& [box, field] : links) {
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
        box->setChecked(true);
        EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();
        // Each box is switched off again, because the text compared below is that of an untouched
        // dialog.
        box->setChecked(false);
    }
    // A new job writes a useful variable list and has times: it checks and runs.
    EXPECT_EQ(CheckedItems(ui.listWidget),
              QStringList({"body", "epef", "pres", "seqv", "velocity_0", "velocity_1", "velocity_2"}));
    EXPECT_EQ(ui.listWidget->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(ui.listWidget_2->count(), 24);

    // Friction, work planes, detonation and contact are missing: a section whose box is off or
    // whose list is empty leaves no element behind, not even an empty one.
    EXPECT_EQ(s.text(), "<Orvantide>\n"
                        "  <Grid gimp=\"0\">\n"
                        "    <Cell type=\"regular\">\n"
                        "      <XMin value=\"0\" boundary=\"0\"/>\n"
                        "      <XMax value=\"10\" boundary=\"0\"/>\n"
                        "      <YMin value=\"0\" boundary=\"0\"/>\n"
                        "      <YMax value=\"10\" boundary=\"0\"/>\n"
                        "      <ZMin value=\"0\" boundary=\"0\"/>\n"
                        "      <ZMax value=\"10\" boundary=\"0\"/>\n"
                        "      <DCell dx=\"1\" dy=\"1\" dz=\"1\"/>\n"
                        "    </Cell>\n"
                        "  </Grid>\n"
                        "  <Solution algorithm=\"MUSL\" near_boundary_stop=\"0\" Integration=\"expl\">\n"
                        "    <TimeStep factor=\"0.3\" const=\"0\"/>\n"
                        "    <EndTime value=\"0.01\"/>\n"
                        "  </Solution>\n"
                        "  <Output>\n"
                        "    <Console print_time=\"0.001\" print_momentum=\"0\"/>\n"
                        "    <PostProcessing h5part=\"0\" vtk_data=\"1\" time_interval=\"0.001\" "
                        "var=\"body|epef|pres|seqv|velocity_0|velocity_1|velocity_2\"/>\n"
                        "  </Output>\n"
                        "</Orvantide>\n");
}

// Drives the writers through a table of cases. A new dialog for each case keeps the settings of
// one from reaching the next.
TEST(SettingsDialog, WritersFollowTheWidgets)
{
    // Each case sets widgets of a new dialog; the written sections then hold
    // every expected line, and none of the lines it must not have.
    struct Case
    {
        const char* name;
        // Sets the widgets of this case; it gets the whole dialog so that it can reach the lists
        // and tables too.
        std::function<void(Settings&)> set;
        QStringList lines;
        QStringList absent;
    };
    const Case cases[] = {
        {"mass cutoff, rigid plane, fixed",
         [](Settings& s) {
             // The cutoff is written once its box is on, here with the offered 0.2. The boundary
             // codes are the indexes of the choosers: entry 4 for ZMax and entry 1 for XMin.
             s.ui().checkBox_12->setChecked(true);
             s.ui().comboBox_6->setCurrentIndex(4);
             s.ui().comboBox->setCurrentIndex(1);
         },
         {"<Grid mass_cutoff=\"0.2\" gimp=\"0\">", "<ZMax value=\"10\" boundary=\"4\"/>",
          "<XMin value=\"0\" boundary=\"1\"/>"},
         {"DynamicCell", "MovingGrid"}},
        {"gimp, dynamic cell, moving grid with empty bounds (written as 0)",
         [](Settings& s) {
             s.ui().checkBox->setChecked(true);
             // Switching a group on is enough: its fields go out with the values they offer, such
             // as 10 clear steps and the step factor 0.8.
             s.ui().groupBox_18->setChecked(true);
             s.ui().groupBox_19->setChecked(true);
         },
         {"<Grid gimp=\"1\">", "<DynamicCell enable=\"1\" clear_steps=\"10\"/>",
          "<MovingGrid enable=\"1\" consider_failure_particle=\"0\" time_step_factor=\"0.8\" x_min=\"0\" x_max=\"0\" "
          "y_min=\"0\" y_max=\"0\" z_min=\"0\" z_max=\"0\"/>"},
         {}},
        {"solution options",
         [](Settings& s) {
             PreDataSetDialog& ui = s.ui();
             ui.radioButton->setChecked(true);
             ui.timeIntegrationBox->setCurrentIndex(1);
             ui.checkBox_13->setChecked(true);
             ui.lineEdit_20->setText("1e-7");
             ui.warningBox->setChecked(true);
             ui.ieBox->setChecked(true);
             ui.gridBox->setChecked(true);
             // The level is the index of the chooser, while the types are the names of the checked
             // boxes joined with a bar.
             ui.comboBox_7->setCurrentIndex(2);
             ui.groupBox_6->setChecked(true);
             ui.checkBox_22->setChecked(true);
             // Of the volume limits just the maximum is on, so "max" is written alone, and a text
             // in the field of an unchecked limit stays out of the file.
             ui.volumeMaxEdit->setText("5");
             ui.erodeLineEdit->setText("0.1"); // its box is off
             ui.groupBox_12->setChecked(true);
             ui.openMPgroupBox->setChecked(true);
             ui.decompositionComboBox->setCurrentIndex(2);
         },
         {"<Solution algorithm=\"USF\" near_boundary_stop=\"0\" Integration=\"impl\">",
          "<TimeStep factor=\"0.3\" const=\"0\" specified=\"1e-7\"/>", "<Warn type=\"ie|grid\" level=\"2\"/>",
          "<Volume update_type=\"0\" max=\"5\"/>", "<Gravity ax=\"0\" ay=\"0\" az=\"-9.8e-3\"/>",
          "<OpenMPSetting nthread=\"2\" directionofdecomposition=\"2\"/>"},
         {"erode", "LimitVelocity", "EnergyFraction", "DynamicRelax"}},
        {"warning without a type",
         [](Settings& s) { s.ui().warningBox->setChecked(true); },
         {"<Warn type=\"\" level=\"0\"/>"},
         {}},
        {"output variables in list order, both formats off",
         [](Settings& s) {
             PreDataSetDialog& ui = s.ui();
             // Clears the default choice first, so that the expected list holds the three items
             // checked here and no others.
             for (int i = 0; i < ui.listWidget->count(); ++i)
                 ui.listWidget->item(i)->setCheckState(Qt::Unchecked);
             // Checked in the order 21, 0, 18 but written as 0, 18, 21: body, seqv, velocity_0.
             // The file follows the list and not the clicks.
             for (int i : {21, 0, 18})
                 ui.listWidget->item(i)->setCheckState(Qt::Checked);
             // The other format is off from the start, so now neither is on. The interval belongs
             // to the formats and is left out even though its field has a text.
             ui.checkBox_11->setChecked(false);
             ui.lineEdit_5->setText("1e-3");
             ui.groupBox_17->setChecked(true);
             ui.groupBox_16->setChecked(true);
         },
         {"<PostProcessing h5part=\"0\" vtk_data=\"0\" var=\"body|seqv|velocity_0\"/>", "<TimeHistory var=\"\"/>",
          "<Statistics/>"},
         {"time_interval"}},
        {"time history points, a new row and an emptied cell (kept blank)",
         [](Settings& s) {
             PreDataSetDialog& ui = s.ui();
             ui.groupBox_17->setChecked(true);
             ui.listWidget_2->item(17)->setCheckState(Qt::Checked);
             // The first row stays as it is added, with three blank cells. The second is filled
             // with 1 and then loses its y, which gives the two different Point lines expected.
             ui.addButton_2->click();
             ui.addButton_2->click();
             for (int c = 0; c < 3; ++c)
                 ui.parameterTable_2->item(1, c)->setText("1");
             ui.parameterTable_2->item(1, 1)->setText("");
             ui.groupBox_16->setChecked(true);
             ui.checkBox_17->setChecked(true);
             // With "All" chosen the list of names is replaced by the one word "all", whatever the
             // boxes in the list say.
             ui.radioButton_4->setChecked(true);
         },
         {"<TimeHistory var=\"pres\">", "<Point x=\"\" y=\"\" z=\"\"/>", "<Point x=\"1\" y=\"\" z=\"1\"/>",
          "<Statistics cell_occupy=\"1\"/>", "time_interval=\"0.001\" var=\"all\"/>"},
         {}},
        {"contact on only",
         [](Settings& s) { s.ui().groupBox_9->setChecked(true); },
         {"<Contact enable=\"1\" failure_to_component=\"0\" normal_vector_excluding_failure_particle=\"0\" "
          "auto_normal_vector_weight=\"0\" distance_type=\"0\" contact_time_step=\"0\"/>"},
         {"min_distance"}},
        {"contact distance type 1 with an empty distance",
         [](Settings& s) {
             s.ui().groupBox_9->setChecked(true);
             s.ui().checkBox_9->setChecked(true);
             // Distance type 1 needs a distance, so the attribute appears with this type. The
             // emptied field is written as 0, not as an empty text.
             s.ui().distaceTypeBox->setCurrentIndex(1);
             s.ui().minDistanceEidt->clear();
         },
         {"normal_vector_excluding_failure_particle=\"1\" auto_normal_vector_weight=\"0\" distance_type=\"1\" "
          "min_distance=\"0\" contact_time_step=\"0\"/>"},
         {}},
        {"contact off with boxes inside checked",
         [](Settings& s) { s.ui().checkBox_8->setChecked(true); },
         {},
         {"Contact"}},
        {"friction checked without rows; work planes checked without rows",
         [](Settings& s) {
             // A box that is on with an empty list writes nothing: an element needs at least one
             // row.
             s.ui().groupBox_11->setChecked(true);
             s.dialog->groupBox_10->setChecked(true);
         },
         {},
         {"Friction", "WorkPlane"}},
        {"detonation point and plane",
         [](Settings& s) {
             // Both rows start as points. The second one is switched to a plane, and its other
             // fields go out with their offered values, 5.0 for right and top.
             s.detonation()->CreatePointPlane();
             s.detonation()->CreatePointPlane()->form()->comboBox->setCurrentIndex(1);
         },
         {"<Item type=\"point\" time=\"0.0\" x=\"0.0\" y=\"0.0\" z=\"0.0\"/>",
          "<Item type=\"plane\" time=\"0.0\" normal=\"0\" location=\"0.0\" left=\"0.0\" right=\"5.0\" bottom=\"0.0\" "
          "top=\"5.0\"/>"},
         {}},
        {"work planes: WorkPlane2 again after delete and add",
         [](Settings& s) {
             s.dialog->groupBox_10->setChecked(true);
             s.dialog->addRow();
             s.dialog->addRow();
             // deleteRow() removes the row of the current cell, so one has to be made current
             // first; here it is the row of WorkPlane1.
             s.dialog->parameterTable->setCurrentCell(0, 0);
             s.dialog->deleteRow();
             // New names count the rows: one row is left after the delete, so the new one is
             // called WorkPlane2 as well, and the file then holds two planes of that name.
             s.dialog->addRow();
             // The blanks around the 0 reach the file as typed, since the table's texts are not
             // trimmed. They also tell the two rows apart in the expected lines.
             s.dialog->parameterTable->item(1, 9)->setText(" 0 ");
         },
         {"<WorkPlane name=\"WorkPlane2\" r0x=\"0\" r0y=\"0\" r0z=\"0\" ex=\"0\" ey=\"0\" ez=\"1\" a11=\"1\" a21=\"0\" "
          "a31=\"0\"/>",
          "<WorkPlane name=\"WorkPlane2\" r0x=\"0\" r0y=\"0\" r0z=\"0\" ex=\"0\" ey=\"0\" ez=\"1\" a11=\"1\" a21=\"0\" "
          "a31=\" 0 \"/>"},
         {"WorkPlane1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case starts from the defaults and its dialog is
        // released before the next one is made.
        Settings s;
        c.set(s);
        const QString text = s.text();
        // The lines are searched one by one, so a case says nothing about their order or about
        // other lines. The whole text is printed when one is missing.
        for (const QString& line : c.lines)
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
        for (const QString& word : c.absent)
            EXPECT_FALSE(text.contains(word)) << word.toStdString() << "\n" << text.toStdString();
    }
    // Only the exact text "point" makes a point.
    Settings s;
    // The chooser takes free text. The comparison minds the case, so "Point" counts as not being a
    // point and is written as a plane.
    s.detonation()->CreatePointPlane()->form()->comboBox->setEditText("Point");
    EXPECT_TRUE(s.text().contains("<Item type=\"plane\""));
}

// Changes settings on each tab, writes them, reads them into a second dialog and compares the
// second text with the first. A field that is written but not read back, or the reverse, shows up
// as a difference.
TEST(SettingsDialog, EveryTabRoundTripsThroughTheFile)
{
    // Stands before the dialogs so that it catches each message; a clean load must not raise one.
    pqUserPromptRecorder prompts;
    Document d;
    // Both names have to be known to the document, or reading the friction rows would drop them
    // with a warning.
    AddMaterials(d, {"steel", "aluminium"});
    Settings first(d.modal.get());
    PreDataSetDialog& ui = first.ui();
    // Work planes.
    first.dialog->groupBox_10->setChecked(true);
    for (int i = 0; i < 3; ++i)
        first.dialog->addRow();
    // A name with a blank and a letter outside ASCII has to survive the encoding, and the "abc" in
    // a number column has to come back as it was typed.
    first.dialog->parameterTable->item(0, 0)->setText("Tilted ä");
    first.dialog->parameterTable->item(1, 4)->setText("0.5");
    first.dialog->parameterTable->item(2, 9)->setText("abc");
    // Grid.
    ui.checkBox_12->setChecked(true);
    ui.lineEdit_14->setText("1e-9");
    ui.checkBox->setChecked(true);
    ui.lineEdit_8->setText("20.5");
    // The choosers are set to entries other than the first, since a reader that ignored them would
    // leave entry 0 and go unnoticed.
    ui.comboBox_3->setCurrentIndex(3);
    ui.lineEdit_16->setText("0.25");
    ui.groupBox_19->setChecked(true);
    ui.checkBox_2->setChecked(true);
    ui.xMinEdit->setText("-1");
    ui.zMaxEdit->setText("4");
    ui.groupBox_18->setChecked(true);
    ui.lineEdit_13->setText("7");
    // Contact and friction.
    ui.groupBox_9->setChecked(true);
    ui.checkBox_6->setChecked(true);
    ui.checkBox_4->setChecked(true);
    ui.distaceTypeBox->setCurrentIndex(2);
    ui.minDistanceEidt->setText("0.05");
    ui.groupBox_11->setChecked(true);
    // The two factors have short exact texts, so turning them into numbers and back gives the same
    // text.
    first.friction()->newCoefficient("steel", "aluminium", 0.3);
    first.friction()->newCoefficient("aluminium", "aluminium", 0.125);
    // Detonation.
    pqPointPlane* point = first.detonation()->CreatePointPlane();
    // A changed point and a changed plane are both needed, because each type writes attributes of
    // its own.
    point->form()->lineEdit_13->setText("1e-6");
    point->form()->lineEdit_5->setText("2");
    pqPointPlane* plane = first.detonation()->CreatePointPlane();
    plane->form()->comboBox->setCurrentIndex(1);
    plane->form()->comboBox_2->setCurrentIndex(2);
    plane->form()->lineEdit_11->setText("7.5");
    // Solution.
    ui.radioButton_2->setChecked(true);
    // The options that are off in a new dialog are switched on, with values unlike the offered
    // ones. Otherwise the second dialog could match by its defaults alone.
    ui.checkBox_20->setChecked(true);
    ui.timeIntegrationBox->setCurrentIndex(1);
    ui.lineEdit->setText("1e-3");
    ui.checkBox_3->setChecked(true);
    ui.checkBox_13->setChecked(true);
    ui.lineEdit_20->setText("1e-7");
    ui.checkBox_14->setChecked(true);
    ui.lineEdit_21->setText("1000");
    ui.groupBox_6->setChecked(true);
    ui.volumeBox->setCurrentIndex(3);
    ui.checkBox_19->setChecked(true);
    ui.erodeLineEdit->setText("0.1");
    ui.checkBox_21->setChecked(true);
    ui.volumeMinEdit->setText("0.2");
    ui.openMPgroupBox->setChecked(true);
    ui.nthreadLineEdit->setText("4");
    ui.decompositionComboBox->setCurrentIndex(1);
    ui.warningBox->setChecked(true);
    ui.volBox->setChecked(true);
    ui.comboBox_7->setCurrentIndex(1);
    ui.checkBox_15->setChecked(true);
    ui.energyFraction->setText("0.5");
    ui.groupBox_12->setChecked(true);
    ui.lineEdit_19->setText("-9.81");
    ui.checkBox_18->setChecked(true);
    ui.dynamicRelax->setText("0.05");
    // Output.
    ui.lineEdit_4->setText("1e-5");
    ui.checkBox_7->setChecked(true);
    ui.groupBox_16->setChecked(true);
    ui.checkBox_16->setChecked(true);
    ui.groupBox_17->setChecked(true);
    ui.listWidget_2->item(6)->setCheckState(Qt::Checked);
    ui.listWidget_2->item(17)->setCheckState(Qt::Checked);
    // A row with all three cells filled, so that the point's text comes back exactly as written.
    ui.addButton_2->click();
    ui.parameterTable_2->item(0, 0)->setText("0");
    ui.parameterTable_2->item(0, 1)->setText("0");
    ui.parameterTable_2->item(0, 2)->setText("0.5");
    ui.checkBox_10->setChecked(true);
    ui.lineEdit_5->setText("1e-4");
    ui.listWidget->item(4)->setCheckState(Qt::Checked);

    const auto written = first.write();
    const QString text = written->toString();
    // Makes sure the changed setting reached the text at all; two equal texts without it would
    // prove nothing.
    EXPECT_TRUE(text.contains("Integration=\"impl\""));
    // Goes through bytes and the parser, as a file on disk would, instead of handing the written
    // elements over directly.
    auto parsed = LathwerkXmlParser::parseData(text.toUtf8());
    ASSERT_TRUE(parsed);
    Settings second(d.modal.get());
    second.dialog->UnSerialModelState(parsed.get());
    // The second dialog writes the same text only if the reader put each value back into the
    // widget it came from.
    EXPECT_EQ(second.text(), text);
    EXPECT_EQ(second.ui().timeIntegrationBox->currentText(), "Implicit");
    EXPECT_TRUE(prompts.requests.empty());

    // The two exceptions: after "All" every item comes back checked; with both
    // formats off the interval is not written and comes back empty.
    ui.radioButton_4->setChecked(true);
    ui.checkBox_10->setChecked(false);
    ui.checkBox_11->setChecked(false);
    auto again = LathwerkXmlParser::parseData(first.text().toUtf8());
    Settings third(d.modal.get());
    third.dialog->UnSerialModelState(again.get());
    // All 24 entries are checked after reading the single word "all"; the choice made before is
    // not in the file and cannot come back.
    EXPECT_EQ(CheckedItems(third.ui().listWidget).size(), 24);
    EXPECT_TRUE(third.ui().radioButton_4->isChecked());
    EXPECT_EQ(third.ui().lineEdit_5->text(), "");
}

// Feeds the reader files with missing, repeated and odd content, and checks what each widget shows
// afterwards.
TEST(SettingsDialog, ReaderTakesTheFirstSectionAndLeavesAbsentOnesAtTheirDefaults)
{
    Settings blank;
    // Taken from a dialog that has read nothing, as the measure for the widgets a file does not
    // mention.
    const QString defaults = blank.text();
    {
        // No sections at all, and sections without their usual children.
        Settings s;
        // A file without a step factor runs with the solver's, not a new job's.
        const QString read = QString(defaults).replace("factor=\"0.3\"", "factor=\"0.6\"");
        s.dialog->UnSerialModelState(Parse("<Header/>").get());
        EXPECT_EQ(s.text(), read);
        Settings t;
        // Sections that are there but nearly empty act like missing ones, apart from the
        // attributes they have: the gimp flag is taken over and the rest stays.
        t.dialog->UnSerialModelState(Parse("<Grid gimp=\"1\"/><Solution algorithm=\"MUSL\"/><Output/>").get());
        EXPECT_EQ(t.text(), QString(read).replace("<Grid gimp=\"0\">", "<Grid gimp=\"1\">"));
    }
    Settings s;
    // One file with many edge cases: two grids, planes with missing and unreadable values, odd
    // case and word order in the name lists, and a child element with an unknown name.
    s.dialog->UnSerialModelState(
        Parse("<WorkPlane name=\"A\" r0x=\"1\" r0y=\"2\" r0z=\"3\" ex=\"0\" ey=\"0\" ez=\"1\" a11=\"1\" a21=\"0\"/>"
              "<WorkPlane name=\"B\"/><WorkPlane name=\"C\" r0x=\"x\"/>"
              "<Grid gimp=\"0\" mass_cutoff=\"0.5\"><Cell><XMax value=\"3\" boundary=\"2\"/></Cell>"
              "<DynamicCell enable=\"0\" clear_steps=\"4\"/></Grid>"
              "<Grid gimp=\"1\"/>"
              "<Solution><TimeStep const=\"1\"/><Warn type=\"GRID and Vol\" level=\"1\"/></Solution>"
              "<Output><Console print_momentum=\"yes\"/><Statistics cell_occupy=\"1\"/>"
              "<TimeHistory var=\"all\"><Anything x=\"1\"/></TimeHistory>"
              "<PostProcessing var=\"PRES|Seqv|xdensityx|velocity\"/></Output>")
            .get());
    const PreDataSetDialog& ui = s.ui();
    // Work planes in file order, a missing attribute as an empty cell.
    EXPECT_TRUE(s.dialog->groupBox_10->isChecked());
    // "None" comes first and is no plane of the table, so entry i of this list is row i - 1 of the
    // table.
    EXPECT_EQ(s.dialog->getWorkPlaneList(), QStringList({"None", "A", "B", "C"}));
    const auto para = s.dialog->getWorkPlanePara();
    ASSERT_EQ(para.size(), 3u);
    // Nine numbers for each plane, in the order of the columns after the name: the origin, then e,
    // then a. The missing a31 counts as 0, and so does the "x" of plane C.
    EXPECT_EQ(para[0], (std::vector<float>{1, 2, 3, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(para[2][0], 0.0f);
    EXPECT_EQ(s.dialog->parameterTable->item(0, 9)->text(), "");
    // Only the first Grid; the faces not in the file and the cell sizes stay.
    EXPECT_FALSE(ui.checkBox->isChecked());
    EXPECT_TRUE(ui.checkBox_12->isChecked());
    EXPECT_TRUE(ui.lineEdit_14->isEnabled());
    // The attribute mass_cutoff switches its box on, which in turn enables the field. There is no
    // separate flag for it in the file.
    EXPECT_EQ(ui.lineEdit_14->text(), "0.5");
    EXPECT_EQ(ui.lineEdit_8->text(), "3");
    EXPECT_EQ(ui.comboBox_2->currentIndex(), 2);
    EXPECT_EQ(ui.lineEdit_7->text(), "0");
    EXPECT_EQ(ui.lineEdit_17->text(), "1");
    // The flag and the value are read apart: enable 0 leaves the group off while its field still
    // takes the 4.
    EXPECT_FALSE(ui.groupBox_18->isChecked());
    EXPECT_EQ(ui.lineEdit_13->text(), "4");
    // A Solution without algorithm is USL; a missing factor reads as the solver's.
    EXPECT_TRUE(ui.radioButton_2->isChecked());
    EXPECT_EQ(ui.lineEdit_2->text(), "0.6");
    EXPECT_TRUE(ui.checkBox_3->isChecked());
    EXPECT_EQ(ui.lineEdit->text(), "0.01"); // no EndTime: as a new dialog
    EXPECT_EQ(ui.timeIntegrationBox->currentIndex(), 0);
    EXPECT_TRUE(ui.warningBox->isChecked());
    // The type text is searched for each known word without regard to case: "GRID and Vol"
    // contains grid and vol but not ie.
    EXPECT_FALSE(ui.ieBox->isChecked());
    EXPECT_TRUE(ui.volBox->isChecked());
    EXPECT_TRUE(ui.gridBox->isChecked());
    EXPECT_EQ(ui.comboBox_7->currentIndex(), 1);
    // No OpenMPSetting element was read, so the group stays off.
    EXPECT_FALSE(ui.openMPgroupBox->isChecked());
    // Output: substring match without regard to case, never "all" in a history.
    EXPECT_FALSE(ui.checkBox_7->isChecked());
    EXPECT_TRUE(ui.groupBox_16->isChecked());
    EXPECT_FALSE(ui.checkBox_16->isChecked());
    EXPECT_TRUE(ui.checkBox_17->isChecked());
    EXPECT_TRUE(ui.groupBox_17->isChecked());
    EXPECT_TRUE(CheckedItems(ui.listWidget_2).isEmpty());
    // The child is called "Anything" and still makes a point: the reader takes the children of a
    // TimeHistory without looking at their name.
    ASSERT_EQ(ui.parameterTable_2->rowCount(), 1);
    EXPECT_EQ(ui.parameterTable_2->item(0, 0)->text(), "1");
    EXPECT_EQ(ui.parameterTable_2->item(0, 1)->text(), "0"); // absent: the solver's 0
    // "xdensityx" contains density and so checks it. The bare "velocity" checks none of velocity_0
    // to velocity_2, as the item's full name has to be inside the text.
    EXPECT_EQ(CheckedItems(ui.listWidget), QStringList({"density", "pres", "seqv"}));
    EXPECT_FALSE(ui.radioButton_4->isChecked());
    EXPECT_FALSE(ui.checkBox_10->isChecked());
    EXPECT_FALSE(ui.checkBox_11->isChecked()); // PostProcessing without vtk_data
    // The Console element is there but gives no print time, so the field is emptied and does not
    // keep its 0.001.
    EXPECT_EQ(ui.lineEdit_4->text(), "");

    // Contact: enable is not read, "true" is not "1", distance type 0 keeps
    // the line edit.
    Settings c;
    // A dialog of its own, so that the file above has no part in the result.
    c.dialog->UnSerialModelState(Parse("<Contact enable=\"0\" failure_to_component=\"true\" distance_type=\"0\" "
                                       "min_distance=\"2.5\" contact_time_step=\"1\"/>")
                                     .get());
    // The section being there is what switches contact on, even with enable 0, and the next save
    // writes enable 1.
    EXPECT_TRUE(c.ui().groupBox_9->isChecked());
    EXPECT_FALSE(c.ui().checkBox_8->isChecked());
    // The 2.5 belongs to a distance type above 0 and is passed over here, so the offered 0.0
    // stays.
    EXPECT_EQ(c.ui().minDistanceEidt->text(), "0.0");
    EXPECT_TRUE(c.ui().checkBox_4->isChecked());
    EXPECT_TRUE(c.text().contains("<Contact enable=\"1\" failure_to_component=\"0\""));
}

// A new job offers the step factor 0.3 (impacts of the bodies the workbench
// builds hold their energy at 1-3 km/s); a job read keeps its own factor,
// and one whose file gives none shows the solver's.
TEST(SettingsDialog, AJobReadKeepsTheStepFactorItRunsWith)
{
    // Covers the four ways a file can look: no Solution, a Solution without TimeStep, a TimeStep
    // without a factor, and a factor given.
    const struct
    {
        const char* solution;
        const char* factor;
    } cases[] = {{"", "0.6"},
                 {"<Solution algorithm=\"MUSL\"><EndTime value=\"1\"/></Solution>", "0.6"},
                 {"<Solution algorithm=\"MUSL\"><TimeStep const=\"0\"/></Solution>", "0.6"},
                 {"<Solution algorithm=\"MUSL\"><TimeStep factor=\"0.9\"/></Solution>", "0.9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.solution);
        Settings s;
        // Before reading, the dialog shows the factor of a new job. This proves that the 0.6
        // afterwards comes from the reader and is not a value that was there already.
        EXPECT_EQ(s.ui().lineEdit_2->text(), "0.3");
        // The grid keeps the fragment from being empty when the case itself has no Solution text.
        s.dialog->UnSerialModelState(Parse(QString("<Grid gimp=\"0\"/>") + c.solution).get());
        EXPECT_EQ(s.ui().lineEdit_2->text(), c.factor);
    }
}

// A number beyond the entries of a chooser must not turn into another one by being loaded and
// saved. The dialog shows no entry and keeps the number for the writer.
TEST(SettingsDialog, CodesOutOfRangeSurviveALoadSaveCycle)
{
    // Each code lies outside its list, once as a negative number and once as a word that is no
    // number at all.
    const QString file =
        "<Detonation><Item type=\"plane\" time=\"0\" normal=\"5\" location=\"1\" left=\"0\" right=\"1\" bottom=\"0\" "
        "top=\"1\"/></Detonation>"
        "<Grid gimp=\"0\"><Cell type=\"regular\"><XMin value=\"0\" boundary=\"7\"/><XMax value=\"1\" boundary=\"-1\"/>"
        "<YMin value=\"0\" boundary=\"abc\"/><YMax value=\"1\" boundary=\"0\"/><ZMin value=\"0\" boundary=\"0\"/>"
        "<ZMax value=\"1\" boundary=\"0\"/><DCell dx=\"1\" dy=\"1\" dz=\"1\"/></Cell></Grid>"
        "<Contact distance_type=\"4\" min_distance=\"0.5\"/>"
        "<Solution algorithm=\"MUSL\" near_boundary_stop=\"0\" Integration=\"expl\">"
        "<TimeStep factor=\"0.9\" const=\"0\"/><EndTime value=\"1\"/><Volume update_type=\"9\"/>"
        "<OpenMPSetting nthread=\"2\" directionofdecomposition=\"3\"/><Warn type=\"ie\" level=\"5\"/></Solution>";
    Settings s;
    s.dialog->UnSerialModelState(Parse(file).get());
    const PreDataSetDialog& ui = s.ui();
    // Index -1 means that no entry is shown, so the user sees that the code is not one of the
    // choices.
    for (const QComboBox* combo : {ui.comboBox, ui.comboBox_2, ui.distaceTypeBox, ui.volumeBox,
                                   ui.decompositionComboBox, ui.comboBox_7})
        EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();
    EXPECT_EQ(ui.comboBox_3->currentIndex(), 0); // no number reads as 0
    const QString text = s.text();
    // The writers put out the kept number instead of the index. With the index alone, 7 and 5
    // would both have become -1.
    for (const char* line : {"<XMin value=\"0\" boundary=\"7\"/>", "<XMax value=\"1\" boundary=\"-1\"/>",
                             "<YMin value=\"0\" boundary=\"0\"/>", "normal=\"5\"", "distance_type=\"4\" min_distance=\"0.5\"",
                             "<Volume update_type=\"9\"/>", "directionofdecomposition=\"3\"", "level=\"5\""})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    // Picking an item replaces the kept code.
    ui.comboBox->setCurrentIndex(2);
    s.detonation()->row(0)->form()->comboBox_2->setCurrentIndex(1);
    const QString picked = s.text();
    EXPECT_TRUE(picked.contains("<XMin value=\"0\" boundary=\"2\"/>"));
    EXPECT_TRUE(picked.contains("normal=\"1\""));
}

// Follows friction rows from the file through a save and a refresh of the material list: which
// names stay, which are dropped, and what is reported.
TEST(SettingsDialog, FrictionRowsReadWarnAndKeepTheirNamesOnRefresh)
{
    pqUserPromptRecorder prompts;
    Document d;
    AddMaterials(d, {"steel", "aluminium", "copper"});
    // Declared before the dialog, so it is destroyed after it and the dialog's pointer to it stays
    // good to the end.
    pqWriteMatHelper helper;
    Settings s(d.modal.get(), &helper);
    s.dialog->UnSerialModelState(
        Parse("<Friction><Coefficient value=\"0.30\" mat1=\"aluminium\" mat2=\"copper\"/><Other/>"
              "<Coefficient value=\"abc\" mat1=\"lead\" mat2=\"steel\"/>"
              "<Coefficient mat1=\"steel\"/></Friction>")
            .get());
    EXPECT_TRUE(s.ui().groupBox_11->isChecked());
    pqCoefficientGroup* list = s.friction();
    ASSERT_EQ(list->rowCount(), 3);
    // The factor passes through a number, so "0.30" comes back as 0.3 and "abc" as 0.
    EXPECT_EQ(list->row(0)->form()->lineEdit->text(), "0.3");
    EXPECT_EQ(list->row(1)->form()->lineEdit->text(), "0");
    // One warning, for the undefined name; a missing name is not reported.
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(prompts.requests[0].title, "Orvantide");
    EXPECT_EQ(prompts.requests[0].text, "Material lead was not defined.");
    // The last row read is the current one, so "Delete" straight after loading would remove it.
    EXPECT_EQ(list->currentRow(), list->row(2));
    // The undefined "lead" is not kept for the file: its chooser is empty, and so mat1 is written
    // empty, like the name that was missing from the start.
    const QString friction = "<Friction>\n"
                             "    <Coefficient value=\"0.3\" mat1=\"aluminium\" mat2=\"copper\"/>\n"
                             "    <Coefficient value=\"0\" mat1=\"\" mat2=\"steel\"/>\n"
                             "    <Coefficient value=\"0\" mat1=\"steel\" mat2=\"\"/>\n"
                             "  </Friction>";
    EXPECT_TRUE(s.text().contains(friction)) << s.text().toStdString();
    // The written names are registered, each once.
    EXPECT_EQ(helper.Count(), 3);

    // A refresh keeps every name still listed, also on a collapsed row; a
    // name that is gone leaves its chooser empty; an empty chooser stays so.
    list->row(0)->setExpanded(true);
    ASSERT_FALSE(list->row(0)->isExpanded());
    // The set now has the name that row 1 lost on reading. The row must stay empty all the same:
    // it no longer knows the name, and a refresh must not pick one.
    d.modal->GetCurrentXml()->addMaterial(ElasticMaterial("lead", "11340", "1.6e10", "0.44"));
    s.dialog->setMaterialList();
    EXPECT_FALSE(list->row(0)->isExpanded());
    EXPECT_TRUE(list->row(1)->isExpanded());
    // The choosers did get the new material: steel, aluminium, copper and lead.
    EXPECT_EQ(list->row(0)->form()->comboBox->count(), 4);
    EXPECT_TRUE(s.text().contains(friction)) << s.text().toStdString();
    EXPECT_EQ(list->currentRow(), list->row(2));
}

// A refresh drops a name the set no longer lists; a material renamed
// (Modify's Apply renames it in the rows first) keeps its rows under the
// new name, and the other names stay.
TEST(SettingsDialog, ARefreshDropsANameThatIsGoneAndKeepsARenamedOne)
{
    // Both runs change the material set in the same way. They differ only in whether the dialog is
    // told of the new name before its refresh.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed" : "gone");
        pqUserPromptRecorder prompts;
        Document d;
        AddMaterials(d, {"steel", "aluminium"});
        Settings s(d.modal.get());
        s.ui().groupBox_11->setChecked(true);
        s.friction()->newCoefficient("aluminium", "steel", 0.2);
        s.friction()->newCoefficient("aluminium", "aluminium", 0.1);
        // The set now lists copper where aluminium was.
        d.modal->GetCurrentXml()->GetMaterial("aluminium")->ListName = "copper";
        ASSERT_EQ(d.modal->getController()->materialList(), QStringList({"steel", "copper"}));
        // The order matters: renamed first, the rows already hold "copper" when the new list
        // arrives and find it there. After the refresh their old name would be gone.
        if (renamed)
            s.dialog->renameMaterial("aluminium", "copper");
        s.dialog->setMaterialList();
        // The list is now steel, copper, so the renamed row shows entry 1. Without the renaming,
        // "aluminium" is not found and no entry is shown.
        EXPECT_EQ(s.friction()->row(0)->form()->comboBox->currentIndex(), renamed ? 1 : -1);
        const QString name = renamed ? "copper" : "";
        EXPECT_TRUE(s.text().contains("<Coefficient value=\"0.2\" mat1=\"" + name + "\" mat2=\"steel\"/>\n"
                                      "    <Coefficient value=\"0.1\" mat1=\"" + name + "\" mat2=\"" + name + "\"/>"))
            << s.text().toStdString();
        // A name dropped by a refresh is not reported, unlike an undefined name met while reading
        // a file.
        EXPECT_TRUE(prompts.requests.empty());
    }
}

// Works the buttons of both lists by clicks. The two lists treat a new row differently: friction
// expands it and makes it current, detonation does neither.
TEST(SettingsDialog, ListButtonsActOnTheCurrentRow)
{
    pqUserPromptRecorder prompts;
    Document d;
    AddMaterials(d, {"steel", "aluminium"});
    Settings s(d.modal.get());
    // Friction: "New" makes an expanded current row on the first material;
    // "Delete" removes it, a second "Delete" does nothing.
    Ui::Detonation* f = s.friction()->form();
    EXPECT_FALSE(f->pushButton->isEnabled()); // "Contact on" is off
    // The friction group lies within contact, so both boxes have to be on before its buttons can
    // be clicked.
    s.ui().groupBox_9->setChecked(true);
    s.ui().groupBox_11->setChecked(true);
    // The friction list has nothing to apply, so that button is hidden and "Delete" takes its
    // place. isVisibleTo() gives the right answer though the dialog is never shown; isVisible()
    // would be false for everything.
    EXPECT_FALSE(f->pushButton_2->isVisibleTo(s.friction()));
    EXPECT_EQ(f->pushButton_3->geometry(), f->pushButton_2->geometry());
    f->pushButton->click();
    ASSERT_EQ(s.friction()->rowCount(), 1);
    pqMatCoefficient* row = s.friction()->row(0);
    EXPECT_TRUE(row->isExpanded());
    // The toggle shows "-" while the row is open.
    EXPECT_EQ(row->form()->pushButton->text(), "-");
    EXPECT_EQ(row->form()->comboBox->currentText(), "steel");
    EXPECT_EQ(row->form()->lineEdit->text(), "0.0");
    f->pushButton_3->click();
    EXPECT_EQ(s.friction()->rowCount(), 0);
    f->pushButton_3->click();
    // After collapsing the first of two rows, "Delete" removes the first.
    f->pushButton->click();
    f->pushButton->click();
    pqMatCoefficient* second = s.friction()->row(1);
    // A click on the toggle makes the row current as well as collapsing it. Before the click the
    // second row was the current one, being the newest.
    s.friction()->row(0)->form()->pushButton->click();
    EXPECT_FALSE(s.friction()->row(0)->isExpanded());
    EXPECT_LT(s.friction()->row(0)->height(), second->height());
    f->pushButton_3->click();
    ASSERT_EQ(s.friction()->rowCount(), 1);
    // Compares the row objects: it is the second row that moved up to index 0, so the first one
    // was deleted.
    EXPECT_EQ(s.friction()->row(0), second);

    // Detonation: a new row is collapsed, a point, and not current.
    Ui::Detonation* g = s.detonation()->form();
    g->pushButton->click();
    pqPointPlane* p = s.detonation()->row(0);
    EXPECT_FALSE(p->isExpanded());
    EXPECT_EQ(p->form()->comboBox->currentText(), "point");
    // No row is current yet, so the click has no effect and the row count stays at 1.
    g->pushButton_3->click();
    EXPECT_EQ(s.detonation()->rowCount(), 1);
    // The toggle expands the row and makes it current, which is why the same "Delete" button works
    // at the end.
    p->form()->pushButton->click();
    EXPECT_TRUE(p->form()->groupBox->isVisibleTo(p));
    // Only the group of the chosen type is shown. The two share one place in the row, so both at
    // once would overlap.
    EXPECT_FALSE(p->form()->groupBox_2->isVisibleTo(p));
    p->form()->comboBox->setCurrentIndex(1); // plane shown in the point group's place
    EXPECT_TRUE(p->form()->groupBox_2->isVisibleTo(p));
    EXPECT_EQ(p->form()->groupBox_2->pos(), p->form()->groupBox->pos());
    g->pushButton_3->click();
    EXPECT_EQ(s.detonation()->rowCount(), 0);
}

// An item of an unknown type is skipped with a message, and the items after it are still read.
TEST(SettingsDialog, AnUnknownDetonationTypeGivesOneMessageAndNoRow)
{
    pqUserPromptRecorder prompts;
    Settings s;
    s.dialog->UnSerialModelState(
        Parse("<Detonation><Item type=\"point\" time=\"1e-6\" x=\"1\" y=\"2\"/><Item type=\"line\" time=\"5\"/>"
              "<Item type=\"plane\" normal=\"2\" location=\"3\"/></Detonation>")
            .get());
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::ErrorMessage);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, "Unknown detonation type: line!");
    // Two rows from three items: the plane after the bad item moves up to index 1.
    ASSERT_EQ(s.detonation()->rowCount(), 2);
    // Rows read from a file are expanded, while one made with the button starts collapsed.
    EXPECT_TRUE(s.detonation()->row(0)->isExpanded());
    EXPECT_EQ(s.detonation()->currentRow(), s.detonation()->row(1));
    const QString text = s.text();
    // Attributes the file leaves out are read as 0, not as the values a new row offers, such as
    // 5.0 for the right side of a plane.
    EXPECT_TRUE(text.contains("<Item type=\"point\" time=\"1e-6\" x=\"1\" y=\"2\" z=\"0\"/>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Item type=\"plane\" time=\"0\" normal=\"2\" location=\"3\" left=\"0\"")) << text.toStdString();
    // The skipped item leaves nothing behind, not even its time, in the next save.
    EXPECT_FALSE(text.contains("time=\"5\""));
    // "Delete" after loading removes the last row read.
    s.detonation()->form()->pushButton_3->click();
    EXPECT_EQ(s.detonation()->rowCount(), 1);
}

// Checks when the fields reach the 3D view: the grid on leaving a field or on loading, the
// detonation markers on "Apply".
TEST(SettingsDialog, MarkersAndGridPreviewFollowTheFields)
{
    Document d;
    Settings s(d.modal.get());
    const PreDataSetDialog& ui = s.ui();
    // The dialog's own preview source, the one that is drawn, so its bounds show what the user
    // would see.
    vtkBgGridSource* grid = s.dialog->gridActor()->GetSource();
    // Typing alone changes nothing; leaving the field moves the preview.
    ui.lineEdit_8->setText("20");
    EXPECT_EQ(grid->GetX1(), 10);
    FocusOut(ui.lineEdit_8);
    EXPECT_EQ(grid->GetX0(), 0);
    EXPECT_EQ(grid->GetX1(), 20);
    ui.lineEdit_8->setText("abc");
    FocusOut(ui.lineEdit_8);
    // A text that is no number moves the bound to 0 and does not keep the 20 of before.
    EXPECT_EQ(grid->GetX1(), 0);
    // A tiny cell draws at most the capped lattice; a cell of 0 draws nothing.
    ui.lineEdit_8->setText("10");
    // 10 / 0.001 is 10000 cells, which the preview thins out to 101 planes on x, with 11 on each
    // of the other axes.
    ui.lineEdit_17->setText("1e-3");
    FocusOut(ui.lineEdit_17);
    // The setters only mark the source as changed; its output is rebuilt by Update(), so it has to
    // run before the points are counted.
    grid->Update();
    EXPECT_LE(grid->GetOutput()->GetNumberOfPoints(), 101 * 11 * 11);
    ui.lineEdit_17->setText("0");
    FocusOut(ui.lineEdit_17);
    grid->Update();
    EXPECT_EQ(grid->GetOutput()->GetNumberOfPoints(), 0);
    // The reader sets the texts and moves the preview to the grid read.
    Settings loaded(d.modal.get());
    loaded.dialog->UnSerialModelState(
        Parse("<Grid gimp=\"0\"><Cell><XMax value=\"50\" boundary=\"0\"/></Cell></Grid>").get());
    EXPECT_EQ(loaded.ui().lineEdit_8->text(), "50");
    // The file names the upper x bound alone, so the lower one stays at its default, and the
    // preview shows both without any field being left.
    EXPECT_EQ(loaded.dialog->gridActor()->GetSource()->GetX0(), 0);
    EXPECT_EQ(loaded.dialog->gridActor()->GetSource()->GetX1(), 50);

    // "Apply" moves each row's markers; text that is no number counts as 0.
    pqPointPlane* row = s.detonation()->CreatePointPlane();
    // The three fields are x, y and z of the point. Setting their texts does not move the marker;
    // the click below does.
    row->form()->lineEdit_2->setText("abc");
    row->form()->lineEdit_5->setText("2");
    row->form()->lineEdit_6->setText("3");
    s.detonation()->form()->pushButton_2->click();
    double* c = row->pointMarker()->GetSource()->GetCenter();
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 3);
}

// Fills in a complete job through the dialogs, reads the file with the solver's own parser and
// compares the values, then runs the solver and the checker on it.
TEST(SettingsDialog, AFilledJobIsReadByTheSolverRunsAndPassesTheChecker)
{
    pqUserPromptRecorder prompts;
    Document d;
    // The order of adding sets the entries in the material list: aluminium is 0 and steel is 1,
    // which the blocks below rely on.
    AddMaterials(d, {"aluminium"});
    d.modal->GetCurrentXml()->addMaterial(ElasticMaterial("steel", "7850", "2e11", "0.3"));
    d.modal->createDefaultJob();
    QTemporaryDir dir;
    CreateNewModel* header = d.modal->getCurrentHeader();
    header->setPath(dir.path() + "/");
    header->form()->lineEdit_2->setText("settings");
    for (QComboBox* units : {header->form()->comboBox_1, header->form()->comboBox_2, header->form()->comboBox_3})
        units->setCurrentIndex(2); // kg, m, s
    // Applies the units before the settings are filled in. The gravity offered depends on them:
    // -9.8 in kg, m and s, checked below, and -9.8e-3 in a new dialog without them.
    header->UpdateNewModelDialog();

    LathwerkPreDataSetDialog* settings = d.modal->getPreDataSet();
    ASSERT_TRUE(settings);
    PreDataSetDialog& ui = *settings->form();
    settings->groupBox_10->setChecked(true);
    for (int i = 0; i < 3; ++i)
        settings->addRow();
    // Column 0 is the name, 1 to 3 the origin, 4 to 6 the vector e and 7 to 9 the vector a. So
    // this is r0x of WorkPlane2.
    settings->parameterTable->item(1, 1)->setText("0.5");
    settings->parameterTable->item(2, 5)->setText("1"); // z axis (0, 1, 1), x axis (1, 0, 0)

    // Lower and upper bounds of x, y and z, then the three cell sizes, matched below to fields
    // whose numbers run 17, 16, 15 for dx, dy, dz.
    const QString bounds[9] = {"-0.5", "3", "-0.5", "1", "-0.5", "1", "0.1", "0.1", "0.1"};
    QLineEdit* fields[9] = {ui.lineEdit_7,  ui.lineEdit_8,  ui.lineEdit_9,  ui.lineEdit_10, ui.lineEdit_11,
                            ui.lineEdit_12, ui.lineEdit_17, ui.lineEdit_16, ui.lineEdit_15};
    for (int i = 0; i < 9; ++i)
        fields[i]->setText(bounds[i]);
    ui.comboBox->setCurrentIndex(1);
    ui.comboBox_5->setCurrentIndex(2);
    ui.checkBox_12->setChecked(true);
    ui.lineEdit_14->setText("1e-12");
    ui.groupBox_18->setChecked(true);
    ui.groupBox_19->setChecked(true);
    // Wider than the grid itself on each side: -1 to 4 around -0.5 to 3 on x.
    const QString moving[6] = {"-1", "4", "-1", "2", "-1", "2"};
    QLineEdit* movingFields[6] = {ui.xMinEdit, ui.xMaxEdit, ui.yMinEdit, ui.yMaxEdit, ui.zMinEdit, ui.zMaxEdit};
    for (int i = 0; i < 6; ++i)
        movingFields[i]->setText(moving[i]);

    ui.groupBox_9->setChecked(true);
    ui.distaceTypeBox->setCurrentIndex(1);
    ui.minDistanceEidt->setText("0.01");
    ui.groupBox_11->setChecked(true);
    // Pairs steel with aluminium and with itself. The names are compared after reading, so the
    // order within a pair has to be kept too.
    ui.widget_2->newCoefficient("steel", "aluminium", 0.3);
    ui.widget_2->newCoefficient("steel", "steel", 0.1);

    pqPointPlane* point = ui.widget->CreatePointPlane();
    point->form()->lineEdit_2->setText("0.2");
    pqPointPlane* plane = ui.widget->CreatePointPlane();
    // Switches the second row to a plane with normal 2 and a time of its own. Its upper side keeps
    // the offered 5.0, which the values below expect as 5.
    plane->form()->comboBox->setCurrentIndex(1);
    plane->form()->comboBox_2->setCurrentIndex(2);
    plane->form()->lineEdit_13->setText("1e-6");

    // Turns on the step given by the user, the constant step and the velocity cap, so that the
    // file holds these optional attributes as well.
    ui.checkBox_13->setChecked(true);
    ui.lineEdit_20->setText("1e-6");
    ui.checkBox_3->setChecked(true);
    ui.lineEdit->setText("1e-3");
    ui.checkBox_14->setChecked(true);
    ui.lineEdit_21->setText("1e4");
    ui.groupBox_6->setChecked(true);
    ui.checkBox_21->setChecked(true);
    ui.volumeMinEdit->setText("0.1");
    ui.checkBox_22->setChecked(true);
    ui.volumeMaxEdit->setText("10");
    ui.openMPgroupBox->setChecked(true);
    ui.nthreadLineEdit->setText("3");
    ui.decompositionComboBox->setCurrentIndex(1);
    ui.warningBox->setChecked(true);
    ui.ieBox->setChecked(true);
    ui.gridBox->setChecked(true);
    ui.checkBox_15->setChecked(true);
    ui.energyFraction->setText("0.1");
    ui.groupBox_12->setChecked(true);
    ui.checkBox_18->setChecked(true);
    ui.dynamicRelax->setText("0.01");

    ui.lineEdit_4->setText("1e-4");
    ui.checkBox_7->setChecked(true);
    ui.groupBox_16->setChecked(true);
    ui.checkBox_16->setChecked(true);
    ui.checkBox_17->setChecked(true);
    ui.groupBox_17->setChecked(true);
    ui.listWidget_2->item(6)->setCheckState(Qt::Checked);  // engk
    ui.listWidget_2->item(17)->setCheckState(Qt::Checked); // pres
    ui.addButton_2->click();
    ui.addButton_2->click();
    // New rows are blank, and the solver needs a number for each coordinate of a point, so the
    // cells are all filled before the file is written.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            ui.parameterTable_2->item(r, c)->setText("0");
    ui.parameterTable_2->item(1, 0)->setText("1.2");
    ui.checkBox_10->setChecked(true);
    ui.lineEdit_5->setText("1e-4");
    // Visits each item, so that the default choice is cleared in the same pass that checks seqv.
    for (int i = 0; i < ui.listWidget->count(); ++i)
        ui.listWidget->item(i)->setCheckState(i == 18 ? Qt::Checked : Qt::Unchecked); // seqv alone

    // Two components of one block each; the stand-in block goes by a word of
    // its own, so that a real block dialog may own "Block".
    LathwerkDialogFactor::instance()->registerDialog("StandInBlock", [] { return new StandInBlockDialog; });
    pqBody* dataSet = d.job(0)->child(0);
    // Each round selects the data set again, because adding the body left the component selected
    // and createComponent() works from the selection.
    for (int c = 0; c < 2; ++c) {
        d.select(dataSet);
        d.modal->createComponent();
        pqBody* component = dataSet->child(c);
        d.select(component);
        d.modal->createBody("StandInBlock");
        auto* block = dynamic_cast<StandInBlockDialog*>(component->child(0)->getBodyDlg());
        ASSERT_TRUE(block);
        // The first block takes aluminium and the second steel, so both materials named in the
        // friction rows are in use.
        block->selected = c;
        block->dp = "0.1";
        // Starts 1 m apart with sides of 0.4 m, so the two blocks do not touch.
        block->x0 = QString::number(c);
        block->lx = block->ly = block->lz = "0.4";
    }
    // Selects the job again after the last body was made.
    d.select(d.job(0));

    const QString path = dir.path() + "/settings.xmp";
    ASSERT_TRUE(d.modal->writeJobFile(path));
    // The message is read only if the check fails, so indexing the first request is fine on the
    // normal path, where the list is empty.
    ASSERT_TRUE(prompts.requests.empty()) << prompts.requests[0].text.toStdString();

    // The solver's own reader, so the names and forms of the attributes are checked against the
    // program that has to understand them.
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    // Maps and lists are read with at(), which throws for a missing key. The square brackets of a
    // map would add the key with a value of 0 and hide that it is not in the file.
    const auto& grid = parser.Grids.at(0);
    const auto& sol = parser.Solution;
    const auto& out = parser.Output;
    // Flags and counts are turned into doubles, so that one table and one comparison serve all the
    // values.
    struct Value
    {
        const char* what;
        double got, expected;
    };
    const Value values[] = {
        {"x max", grid.Cells.at("XMax").at("value"), 3},
        {"x min boundary", grid.Cells.at("XMin").at("boundary"), 1},
        {"z min boundary", grid.Cells.at("ZMin").at("boundary"), 2},
        {"dy", grid.Cells.at("DCell").at("dy"), 0.1},
        {"mass cutoff", grid.mass_cutoff, 1e-12},
        {"dynamic cell", double(grid.DynamicCellEnable), 1},
        {"clear steps", double(grid.clear_steps), 10},
        {"moving grid x max", grid.Cells.at("MovingGrid").at("x_max"), 4},
        {"moving grid factor", grid.Cells.at("MovingGrid").at("time_step_factor"), 0.8},
        {"contact distance type", parser.Contact.at("distance_type"), 1},
        {"contact min distance", parser.Contact.at("min_distance"), 0.01},
        {"friction rows", double(parser.Frictions.size()), 2},
        {"friction 1", parser.Frictions.at(0).value, 0.3},
        {"friction 2", parser.Frictions.at(1).value, 0.1},
        {"detonations", double(parser.Detonations.size()), 2},
        {"point x", parser.Detonations.at(0).Parameters.at("x"), 0.2},
        {"plane normal", parser.Detonations.at(1).Parameters.at("normal"), 2},
        {"plane top", parser.Detonations.at(1).Parameters.at("top"), 5},
        {"plane time", parser.Detonations.at(1).Parameters.at("time"), 1e-6},
        {"end time", sol.EndTime, 1e-3},
        {"specified step", sol.TimeStepSpecified, 1e-6},
        {"constant step", double(sol.TimeStepConst), 1},
        {"velocity cap", sol.LimitVelocity, 1e4},
        {"volume min", sol.VolumeMin, 0.1},
        {"volume max", sol.VolumeMax, 10},
        {"threads", double(sol.OpenMPThreads), 3},
        {"decomposition", double(sol.OpenMPDirection), 1},
        {"warn types", double(sol.WarnType.size()), 2},
        {"energy fraction", sol.EnergyFraction, 0.1},
        {"gravity z", sol.Gravity.at("az"), -9.8}, // g offered in the job's kg, m, s
        {"damping", sol.DynamicRelax.at("damping"), 0.01},
        {"print time", out.print_time, 1e-4},
        {"momentum", double(out.print_momentum), 1},
        {"memory", double(out.memory), 1},
        {"cell occupancy", double(out.cell_occupy), 1},
        {"histories", double(out.TimeHistories.size()), 1},
        {"history points", double(out.TimeHistories.at(0).Points.size()), 2},
        {"second point x", out.TimeHistories.at(0).Points.at(1).at("x"), 1.2},
        {"h5part", double(out.h5part), 1},
        {"vtk", double(out.vtk_data), 1},
        {"interval", out.time_interval, 1e-4},
        {"work planes", double(parser.WorkPlanes.count("WorkPlane1") + parser.WorkPlanes.count("WorkPlane3")), 2},
        {"second plane origin", parser.WorkPlanes.at("WorkPlane2").at("r0x"), 0.5},
        {"third plane ey", parser.WorkPlanes.at("WorkPlane3").at("ey"), 1},
    };
    // Allows a difference of a few units in the last place, so a value cut to float on its way
    // through the file would be noticed.
    for (const Value& v : values)
        EXPECT_DOUBLE_EQ(v.got, v.expected) << v.what;
    EXPECT_EQ(parser.Frictions.at(0).mat1, "steel");
    EXPECT_EQ(parser.Frictions.at(0).mat2, "aluminium");
    EXPECT_EQ(parser.Detonations.at(1).type, "plane");
    EXPECT_EQ(sol.algorithm, "MUSL");
    EXPECT_EQ(sol.Integration, "expl");
    // Only the types that were checked, in the order of the boxes; each name is an entry of its
    // own again after the reader split the text.
    EXPECT_EQ(sol.WarnType, (std::vector<std::string>{"ie", "grid"}));
    EXPECT_EQ(out.TimeHistories.at(0).var, (std::vector<std::string>{"engk", "pres"}));
    EXPECT_EQ(out.var, (std::vector<std::string>{"seqv"}));

    const QString bin = QCoreApplication::applicationDirPath();
    // Runs the solver in the temporary folder and returns its exit code with its output. It uses
    // EXPECT throughout, because ASSERT cannot be used in a function that returns a value.
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin + "/tolvapp", args);
        EXPECT_TRUE(p.waitForFinished(120000));
        // A crash is told apart from a refusal here: the refused run also has a non-zero exit code
        // but ends normally.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return std::make_pair(p.exitCode(), p.readAll());
    };
    // The solver keeps time histories at points on a grid that does not
    // move: with both it stops, naming the conflict; without the moving
    // grid the same job runs.
    const auto refused = run({path, "-nsteps", "3"});
    EXPECT_NE(refused.first, 0);
    EXPECT_TRUE(refused.second.contains("Time histories at points need a regular grid of fixed size"));
    ui.groupBox_19->setChecked(false);
    ASSERT_TRUE(d.modal->writeJobFile(path));
    const auto ran = run({path, "-nsteps", "3"});
    EXPECT_EQ(ran.first, 0) << ran.second.toStdString();
    // The moving grid is put back and the file written again, so the checker sees the full set of
    // settings and not the reduced one that was run.
    ui.groupBox_19->setChecked(true);
    ASSERT_TRUE(d.modal->writeJobFile(path));

    ExpectTheCheckerPasses(dir, path);
}

// The solver and the checker refuse a time history without a variable. The
// save says so and writes nothing, and the tab keeps its points; with a
// variable checked the same job is saved, read by the solver and passed by
// the checker.
TEST(SettingsDialog, ATimeHistoryWithoutAVariableIsRefusedAtSaveAndKeepsItsPoints)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(OneBlockJob(d, dir, "history"));
    // The settings of the job just made. The same form is looked at again after the refused save.
    PreDataSetDialog& ui = *d.modal->getPreDataSet()->form();

    // The history is switched on with a point but without a variable, the one thing missing for a
    // valid job.
    ui.groupBox_17->setChecked(true);
    ui.addButton_2->click();
    ui.parameterTable_2->item(0, 0)->setText("0.2");
    ui.parameterTable_2->item(0, 1)->setText("0");
    ui.parameterTable_2->item(0, 2)->setText("0");
    const QString path = dir.path() + "/history.xmp";
    ASSERT_NO_FATAL_FAILURE(ExpectTheSaveRefused(d, prompts, path,
                                                 "Time history output is on but no variable of it is checked: "
                                                 "check a variable or turn the time history off !"));
    // The refusal must not tidy up the tab: the box, the row and its text are all as the user left
    // them.
    EXPECT_TRUE(ui.groupBox_17->isChecked());
    ASSERT_EQ(ui.parameterTable_2->rowCount(), 1);
    EXPECT_EQ(ui.parameterTable_2->item(0, 0)->text(), "0.2");

    // The helper expects a single request, so the refusal's message has to be cleared first.
    prompts.requests.clear();
    // The only change made to the job, which shows that the missing variable was the one reason
    // for the refusal.
    ui.listWidget_2->item(17)->setCheckState(Qt::Checked); // pres
    ASSERT_NO_FATAL_FAILURE(ExpectTheSaveMade(d, prompts, path));
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    ASSERT_EQ(parser.Output.TimeHistories.size(), 1u);
    EXPECT_EQ(parser.Output.TimeHistories[0].var, (std::vector<std::string>{"pres"}));
    ASSERT_EQ(parser.Output.TimeHistories[0].Points.size(), 1u);
    EXPECT_DOUBLE_EQ(parser.Output.TimeHistories[0].Points[0].at("x"), 0.2);
    ExpectTheCheckerPasses(dir, path);
}

// More output variables checked than the result files hold (the material
// number counted, checked or not: it is always written): the save says so
// and writes nothing, and the checks stay; with twenty columns the job is
// saved, read by the solver and passed by the checker.
TEST(SettingsDialog, MoreOutputVariablesThanTheResultFilesHoldAreRefusedAtSave)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(OneBlockJob(d, dir, "variables"));
    PreDataSetDialog& ui = *d.modal->getPreDataSet()->form();

    ASSERT_EQ(ui.listWidget->count(), 24);
    // Sets one item by its index, so that the steps below read as changes to the current choice.
    auto check = [&](int item, bool on) {
        ui.listWidget->item(item)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    const int com = 1, mat = 13, posx = 14, posy = 15, posz = 16;
    // The counting rule turns on this one item, so its place in the list is checked before it is
    // used by index.
    ASSERT_EQ(ui.listWidget->item(mat)->text(), "mat");
    for (int i = 0; i < ui.listWidget->count(); ++i)
        check(i, true);
    const QString path = dir.path() + "/variables.xmp";
    const QString tail = " output variables are selected, with the material number that is always written; the "
                         "result files hold at most 20: uncheck some !";
    // With all 24 items on, "mat" is among them and is not counted a second time.
    ASSERT_NO_FATAL_FAILURE(ExpectTheSaveRefused(d, prompts, path, "24" + tail));
    EXPECT_EQ(ui.listWidget->item(posx)->checkState(), Qt::Checked);

    // Twenty boxes without "mat": 21 columns.
    prompts.requests.clear();
    // 24 - 4 leaves 20 boxes, but the material number is written anyway and makes column 21. The
    // limit is therefore on the columns and not on the boxes.
    for (int i : {mat, posx, posy, posz})
        check(i, false);
    ASSERT_NO_FATAL_FAILURE(ExpectTheSaveRefused(d, prompts, path, "21" + tail));

    // Twenty boxes with "mat": 20 columns, saved.
    prompts.requests.clear();
    // Swaps "com" for "mat": still 20 boxes, but the material number is now one of them, so the
    // count is exactly the 20 allowed.
    check(mat, true);
    check(com, false);
    ASSERT_NO_FATAL_FAILURE(ExpectTheSaveMade(d, prompts, path));
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    // All twenty names are in the file, "mat" among them.
    EXPECT_EQ(parser.Output.var.size(), 20u);
    ExpectTheCheckerPasses(dir, path);
}

TEST(SettingsDialog, NumberFieldsLeftBlankAreWrittenAsZeroAndReadByTheSolver)
{
    // The solver refuses an empty number: a blank field is written as 0,
    // except where it needs a number (an end time, a detonation item's or a
    // time-history point's coordinate), which is kept blank and refused.
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    QTemporaryDir dir;
    d.modal->getCurrentHeader()->setPath(dir.path() + "/");
    LathwerkPreDataSetDialog* settings = d.modal->getPreDataSet();
    ASSERT_TRUE(settings);
    PreDataSetDialog& ui = *settings->form();
    settings->groupBox_10->setChecked(true);
    settings->addRow();
    // Column 2 is r0y of the plane, read back as 0 at the end of the test.
    settings->parameterTable->item(0, 2)->setText("");
    ui.lineEdit_9->clear(); // YMin
    // The group is switched on and its six bounds stay as offered, which is blank.
    ui.groupBox_19->setChecked(true); // moving grid, bounds blank
    ui.groupBox_9->setChecked(true);
    ui.distaceTypeBox->setCurrentIndex(1);
    ui.minDistanceEidt->clear();
    ui.groupBox_12->setChecked(true);
    ui.lineEdit_19->clear(); // gravity z
    const QString path = dir.path() + "/blank.xmp";
    // Written directly instead of through SaveJob(), so this test is about the text of the file
    // and needs neither materials nor bodies.
    ASSERT_TRUE(d.modal->writeJobFile(path));

    CParseXMP parser;
    parser.setFile(path.toStdString());
    // The real check: an empty number anywhere would make the solver's reader refuse the file.
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.Grids.at(0).Cells.at("YMin").at("value"), 0.0);
    EXPECT_EQ(parser.Grids.at(0).Cells.at("MovingGrid").at("x_max"), 0.0);
    EXPECT_EQ(parser.Contact.at("min_distance"), 0.0);
    EXPECT_EQ(parser.Solution.Gravity.at("az"), 0.0);
    EXPECT_EQ(parser.WorkPlanes.at("WorkPlane1").at("r0y"), 0.0);
}

// Writes a job without touching a single field, and expects the solver's reader to get the times
// and the variable list a new dialog offers.
TEST(SettingsDialog, ANewDialogsTimesAndVariablesAreReadByTheSolver)
{
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    QTemporaryDir dir;
    d.modal->getCurrentHeader()->setPath(dir.path() + "/");
    const QString path = dir.path() + "/defaults.xmp";
    // The dialog is never opened here, so its defaults have to be in place from the moment the job
    // is made.
    ASSERT_TRUE(d.modal->writeJobFile(path));
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    EXPECT_DOUBLE_EQ(parser.Solution.EndTime, 0.01);
    EXPECT_DOUBLE_EQ(parser.Output.print_time, 0.001);
    EXPECT_DOUBLE_EQ(parser.Output.time_interval, 0.001);
    EXPECT_EQ(parser.Output.var, (std::vector<std::string>{"body", "epef", "pres", "seqv", "velocity_0",
                                                            "velocity_1", "velocity_2"}));
}

// A dialog may be without a register of names. The writer then has to skip the registering but
// still write the rows.
TEST(SettingsDialog, FrictionWithoutANameRegisterIsStillWritten)
{
    pqUserPromptRecorder prompts;
    Document d;
    AddMaterials(d, {"steel"});
    // The factory path hands the dialog no register.
    LathwerkDialog* made = LathwerkDialogFactor::instance()->CreateDialog("PreDataSet");
    // The factory returns the base type. The cast gives null for another dialog class, and the
    // next line stops the test in that case.
    auto* dialog = qobject_cast<LathwerkPreDataSetDialog*>(made);
    ASSERT_TRUE(dialog);
    // The document is set by hand, since the material names of the friction rows come from it.
    dialog->setDataModal(d.modal.get());
    EXPECT_EQ(dialog->writeMatHelper(), nullptr);
    dialog->form()->groupBox_11->setChecked(true);
    dialog->form()->widget_2->newCoefficient("steel", "steel", 0.5);
    LathwerkXmlElement root("R");
    dialog->OutPutMaterialCoefficient(&root);
    EXPECT_EQ(root.toString(), "<R>\n  <Friction>\n    <Coefficient value=\"0.5\" mat1=\"steel\" mat2=\"steel\"/>\n"
                               "  </Friction>\n</R>\n");
    // No Settings object owns this dialog, so it has to be released here.
    made->release();
}

namespace
{
// A body dialog that keeps the work-plane names it was last given.
class PlaneProbe : public StandInBlockDialog
{
public:
    // The names as the document gave them at the last refresh. They are kept as a copy, so a later
    // edit in the table does not show here.
    QStringList planes;
    // Counts the refreshes, so that one which brings an unchanged list is noticed too.
    int refreshes = 0;
    // Called when the list of work planes is to be taken over anew. It asks the document for the
    // names and does not get them as an argument.
    void setWorkPlaneList() override
    {
        ++refreshes;
        planes = m_modal->getWorkPlaneList();
    }
};
} // namespace

// Puts a probe in place of a body and checks which actions on the work-plane table reach it:
// adding, deleting and "Apply" do, typing does not.
TEST(SettingsDialog, WorkPlaneButtonsRefreshTheBodiesOfTheDataSet)
{
    pqUserPromptRecorder prompts;
    Document d;
    LathwerkDialogFactor::instance()->registerDialog("PlaneProbe", [] { return new PlaneProbe; });
    d.modal->createDefaultJob();
    pqBody* dataSet = d.job(0)->child(0);
    d.select(dataSet);
    d.modal->createComponent();
    d.select(dataSet->child(0));
    d.modal->createBody("PlaneProbe");
    auto* probe = dynamic_cast<PlaneProbe*>(dataSet->child(0)->child(0)->getBodyDlg());
    ASSERT_TRUE(probe);
    // Back to the data set, since getPreDataSet() is called with it selected here.
    d.select(dataSet);
    LathwerkPreDataSetDialog* settings = d.modal->getPreDataSet();
    // Making the body may already have refreshed the probe, so the count is compared with its
    // value at this point and not with 0.
    const int before = probe->refreshes;
    settings->addRow(); // "Parameters" still off: the bodies see "None" only
    EXPECT_EQ(probe->refreshes, before + 1);
    EXPECT_EQ(probe->planes, QStringList({"None"}));
    settings->groupBox_10->setChecked(true);
    // With the group on, the row added before counts as a plane, and "Apply" hands the new list to
    // the bodies.
    settings->form()->workPlaneApplyButton->click();
    EXPECT_EQ(probe->planes, QStringList({"None", "WorkPlane1"}));
    // An edited name reaches the bodies with the next "Apply" only.
    settings->parameterTable->item(0, 0)->setText("Inclined");
    EXPECT_EQ(probe->planes, QStringList({"None", "WorkPlane1"}));
    // The cell edited above was never made current, so there is no row to delete. The button still
    // refreshes the bodies, and that is how the edited name reaches them without "Apply".
    settings->deleteRow(); // no current row: nothing removed, still a refresh
    EXPECT_EQ(settings->parameterTable->rowCount(), 1);
    EXPECT_EQ(probe->planes, QStringList({"None", "Inclined"}));
}
