// The body dialogs (block, cylinder, sphere, ogive, user-defined point set)
// and the component dialog: forms, the Body element they write and restore,
// the load settings, work planes, materials, particle lists, the hexahedron
// import, and what the solver's reader makes of their elements.
#include "Model/ModelFixtures.h"

#include "LathwerkBlockDialog.h"
#include "LathwerkBodyDialog.h"
#include "LathwerkComponentDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "pqUserDefinedFileImport.h"
#include "pqUserDefinedSourceDialog.h"
#include "vtkPlacedModelProp3D.h"

#include "input/ParseXMP.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <array>
#include <functional>
#include <gtest/gtest.h>

#include <QDir>
#include <csignal>
#include <sys/resource.h>
#include <vtkMatrix4x4.h>
#include <vtkTransform.h>

namespace {
// The object names that differ between the five body forms.
struct KindNames
{
    // The string passed to createBody and CreateDialog. The writer puts the same string in the
    // body's type attribute, and the solver's reader returns it as Type.
    const char* type;
    // The checkable group around both velocity rows. While it is cleared, the body writes neither
    // InitialVelocity nor PrescribedVelocity.
    const char* velocityGroup;
    // The x, y and z edits of the initial velocity, in that order. They are enabled while the
    // group is on and radioButton is chosen.
    const char* initial[3];
    // The x, y and z edits of the prescribed velocity. They take over from the initial row when
    // radioButton_2 is chosen.
    const char* prescribed[3];
    // The edit of the AdaptiveSplit value, enabled by checkBox_3 on the five forms.
    const char* split;
    // The checkable group of the HarmExcit element. Its nine edits have the same names on the
    // forms that use them here, so the group name alone has to vary.
    const char* harm;
    // The tests read the first character (*k.workPlane) to see whether there is a plane, so a kind
    // without one needs "" and not a null pointer.
    const char* workPlane; // empty: no work plane
};

// The order matters. BodyState pairs entries 0 to 3 with its expected strings by index, and the
// round-trip test gives even entries an initial velocity and odd ones a prescribed velocity.
// Moving or inserting a kind changes both.
const KindNames kKinds[] = {
    {"Block", "groupBox_10", {"VelX", "VelY", "VelZ"}, {"PreVelX", "PreVelY", "PreVelZ"}, "AdapSplit", "groupBox_9",
     "workPlaneBox_2"},
    {"Cylinder", "groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
     {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_25", "groupBox_11", "workPlaneBox"},
    {"Sphere", "groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
     {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_19", "groupBox_9", "workPlaneBox_2"},
    {"Ogive", "groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
     {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_25", "groupBox_11", "workPlaneBox"},
    {"Point", "groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
     {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_25", "groupBox_11", ""},
};

// Finds a child of the dialog at any depth by object name and type. A miss is recorded with the
// name but does not stop the test, and null is returned, so a caller that chains a call on the
// result must pass a name that exists on that form.
template <class T = QLineEdit> T* W(QWidget* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// setText emits textChanged but neither textEdited nor editingFinished, so a dialog reacts to this
// helper only through textChanged. It also works on disabled edits.
void Set(QWidget* dialog, const char* name, const QString& text) { W(dialog, name)->setText(text); }

// Gives the Body element as text, with the name set before the dialog adds its own attributes,
// because attributes are written in the order they were set. For a point set with a file,
// OutPutBody also copies the particle list into the work folder, so a second call can raise the
// overwrite question.
QString Body(LathwerkDialog* dialog, const QString& name)
{
    LathwerkXmlElement e("Body");
    e.setAttribute("name", name);
    dialog->OutPutBody(&e);
    return e.toString();
}

// A file that cannot be opened gives the same empty result as an empty file, so comparing with ""
// does not prove that the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. ASSERT_TRUE needs a void function and leaves just this helper,
// so after a failed open the test itself runs on.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A job with the materials m and n, one component and a work folder; bodies
// are made as the job tree makes them.
struct BodyJob
{
    // Declared first and therefore destroyed last, after the work folder has been removed.
    Document d;
    QTemporaryDir work;
    // The component's item in the document's tree. The tree owns it; this is a plain pointer,
    // valid as long as the document lives. The bodies are its children, one per row.
    pqBody* component = nullptr;

    BodyJob()
    {
        // The materials go in before a body is made, m before n, so that m is index 0 and n index
        // 1 in the material lists. Tests that set index 1 mean n.
        XML* set = d.modal->GetCurrentXml();
        set->addMaterial(ElasticMaterial("m", "2700", "7e10", "0.33"));
        set->addMaterial(ElasticMaterial("n", "7850", "2e11", "0.3"));
        d.modal->createDefaultJob();
        // The work folder is read from this form field. Saved particle lists land there, and
        // relative file names are resolved from it.
        d.modal->getCurrentHeader()->form()->lineEdit->setText(work.path());
        pqBody* dataSet = d.job(0)->child(0);
        // createComponent takes no parent, so the data set has to be the selected item before the
        // call; add() selects the component for the same reason before createBody.
        d.select(dataSet);
        d.modal->createComponent();
        component = dataSet->child(0);
    }
    // Makes a body below the component and returns its dialog. The new body is the last row, so
    // rows follow the order of the calls: after Block and Cylinder, row 1 is the cylinder. The
    // cast holds for the body types of kKinds, whose dialogs derive from LathwerkBodyDialog.
    LathwerkBodyDialog* add(const QString& type)
    {
        d.select(component);
        d.modal->createBody(type);
        return static_cast<LathwerkBodyDialog*>(component->child(component->rowCount() - 1)->getBodyDlg());
    }
    // The text of the tree item, which is the name the tests hand to Body().
    QString name(int row) const { return component->child(row)->text(); }
    // A new dialog of the type, restored from the element as the loader does.
    LathwerkBodyDialog* restore(const QString& type, LathwerkXmlElement* body)
    {
        // The order of these steps counts: the material list comes from the job, so the dialog
        // needs the job first, and the list must be filled before the element is read, or its
        // material name would find no entry. The dialog is not part of the tree, so the caller
        // ends it with release().
        auto* dialog = static_cast<LathwerkBodyDialog*>(LathwerkDialogFactor::instance()->CreateDialog(type));
        dialog->setDataModal(d.modal.get());
        dialog->setMaterialList();
        dialog->UnSerialModelState(body);
        return dialog;
    }
    // The settings dialog that belongs to the current job. Its table holds the work planes the
    // body dialogs offer.
    LathwerkPreDataSetDialog* settings() const { return d.modal->getPreDataSet(); }
    // One work plane "wp" with origin r0, Z axis e and X axis a.
    void workPlane(const QList<float>& row, bool groupChecked = true)
    {
        // The row must hold nine values. Column 0 takes the name, columns 1 to 3 the origin, 4 to
        // 6 the Z axis and 7 to 9 the X axis; {1, 2, 3, 0, 0, 1, 1, 0, 0} is origin (1, 2, 3), Z
        // (0, 0, 1) and X (1, 0, 0).
        QTableWidget* t = W<QTableWidget>(settings(), "parameterTable");
        t->setRowCount(1);
        // setItem takes ownership and deletes the item it replaces, so calling this again for
        // another plane is fine. QString::number gives six significant digits, which turns 0.001f
        // back into "0.001" without the float's rounding tail.
        t->setItem(0, 0, new QTableWidgetItem("wp"));
        for (int c = 0; c < 9; ++c)
            t->setItem(0, c + 1, new QTableWidgetItem(QString::number(row[c])));
        // With the group cleared the table keeps its row, but the body dialogs offer "None" alone.
        W<QGroupBox>(settings(), "groupBox_10")->setChecked(groupChecked);
    }
    QString particleFile(const QString& name, const QByteArray& text)
    {
        // The source lists sit in their own folder, because saving a body writes a copy under the
        // same file name directly in the work folder. Source/pts.txt and its copy pts.txt then
        // never meet.
        QDir().mkpath(work.path() + "/source");
        const QString path = work.path() + "/source/" + name;
        WriteText(path, text);
        return path;
    }
};

// Malformed text is recorded together with the text itself, and null is returned. The caller owns
// the element and must keep it while a dialog is being restored from it.
std::unique_ptr<LathwerkXmlElement> Parse(const QString& text)
{
    auto e = LathwerkXmlParser::parseData(text.toUtf8());
    EXPECT_TRUE(e) << text.toStdString();
    return e;
}

// Ten lines of mass, x, y and z: five points from x = 0.50 to 0.70 in steps of 0.05, on two rows
// at y = 0.60 and 0.65. At 0.001 each, the total mass is 0.01.
const QByteArray kTenParticles = "0.001 0.50 0.60 0.60\n0.001 0.55 0.60 0.60\n0.001 0.60 0.60 0.60\n"
                                 "0.001 0.65 0.60 0.60\n0.001 0.70 0.60 0.60\n0.001 0.50 0.65 0.60\n"
                                 "0.001 0.55 0.65 0.60\n0.001 0.60 0.65 0.60\n0.001 0.65 0.65 0.60\n"
                                 "0.001 0.70 0.65 0.60\n";
} // namespace

// ------------------------------------------------------------------ forms
TEST(BodyForms, NamesDefaultsEnabledStatesAndTabOrder)
{
    // Made before the job and destroyed after it, so that messages raised while the document is
    // built or torn down also land in the recorder and no message box waits for a click.
    pqUserPromptRecorder prompts;
    BodyJob job;
    // One line edit as a freshly made dialog must show it: object name, text and whether it can be
    // edited.
    struct Field
    {
        const char* name;
        const char* text;
        bool enabled;
    };
    // The load widgets that the five forms share, in tab order. Kept apart so that each case can
    // place them between its own widgets.
    const QStringList load = {"prescribedAccelerationBox", "axEdit", "ayEdit", "azEdit", "arxEdit", "aryEdit",
                              "arzEdit", "parameterTable", "addButton", "deleteButton"};
    // The shared display widgets, which follow the load groups in the tab order of each form.
    const QStringList display = {"checkBox_2", "pushButton", "pushButton_2", "pushButton_3", "pushButton_4",
                                 "comboBox_2", "spinBox", "spinBox_2"};
    const struct
    {
        const char* type;
        const char* form;
        QSize size;
        std::vector<Field> fields;
        QStringList tabs; // the tab order, in parts
        // The entries of comboBox_2 in order. The point set starts with "Point sprite", the shaped
        // bodies with "Surface".
        QStringList representations;
    } cases[] = {
        {"Block", "BlockDialog", {347, 610},
         {{"x0Edit", "5", true}, {"XLength", "1", true}, {"DivX", "0.1", true}, {"densityEdit", "", false},
          {"AdapSplit", "0.2", false}, {"VelX", "0.0", false}, {"PreVelZ", "0.0", false}, {"axEdit", "0", false},
          {"zEdit_3", "0", false}},
         QStringList{"tabWidget", "x0Edit", "y0Edit", "z0Edit", "XLength", "YLength", "ZLength", "workPlaneBox_2",
                     "comboBox", "checkBox", "densityEdit", "checkBox_3", "AdapSplit", "groupBox_10", "radioButton",
                     "VelX", "VelY", "VelZ", "radioButton_2", "PreVelX", "PreVelY", "PreVelZ"} +
             load + QStringList{"groupBox_9", "xEdit", "zEdit_3", "ConstrainRigidPositionBox"} + display +
             QStringList{"DivX"},
         {"Surface", "Wireframe", "Surface with edge", "Points"}},
        {"Cylinder", "CylinderDialog", {339, 626},
         {{"lineEdit_3", "5", true}, {"lineEdit_20", "0", true}, {"lineEdit_21", "1", true}, {"lineEdit_7", "1", true},
          {"angleEdit", "360", true}, {"dpBottomEdit", "0.1", true}, {"lineEdit_25", "0.2", false},
          {"lineEdit_13", "0.0", false}, {"lineEdit_14", "", false}, {"xEdit", "0", false}},
         QStringList{"Cylinder", "lineEdit_3", "workPlaneBox", "comboBox", "checkBox_3", "lineEdit_25", "groupBox_2"} +
             load + QStringList{"groupBox_11", "ConstrainRigidPositionBox"} + display +
             QStringList{"dpBottomEdit", "dpTopEdit", "discretizationBox"},
         {"Surface", "Wireframe", "Surface with edge", "Points"}},
        {"Sphere", "SphereDialog", {339, 626},
         {{"lineEdit_3", "5", true}, {"lineEdit_6", "0.5", true}, {"lineEdit_7", "0", true}, {"angleEdit", "360", true}, {"dpEdit", "0.1", true},
          {"lineEdit_19", "0.2", false}, {"lineEdit_14", "", false}, {"ayEdit", "0", false}},
         QStringList{"Sphere", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6", "angleEdit", "halfBox",
                     "workPlaneBox_2", "comboBox", "checkBox", "densityEdit", "checkBox_3", "lineEdit_19",
                     "groupBox_2"} +
             load + QStringList{"groupBox_9", "ConstrainRigidPositionBox"} + display +
             QStringList{"dpEdit", "discretizationBox"},
         {"Surface", "Wireframe", "Surface with edge", "Points"}},
        {"Ogive", "OgiveDialog", {331, 599},
         {{"lineEdit_3", "5", true}, {"lineEdit_20", "1.0", true}, {"lineEdit_21", "3.0", true},
          {"angleEdit", "360", true}, {"lineEdit_25", "", false}, {"lineEdit_13", "0.0", false},
          {"dpBottomEdit", "0.1", true}, {"dpTopEdit", "0.1", true}},
         QStringList{"pqOgive", "lineEdit_3", "lineEdit_20", "lineEdit_21", "angleEdit", "workPlaneBox", "comboBox",
                     "lineEdit_25", "groupBox_2"} +
             load + QStringList{"groupBox_11", "ConstrainRigidPositionBox"} + display +
             QStringList{"dpBottomEdit", "dpTopEdit", "discretizationBox"},
         {"Surface", "Wireframe", "Surface with edge", "Points"}},
        {"Point", "UserDefinedDialog", {333, 526},
         {{"nlistFileLineEdit", "", true}, {"lineEdit_25", "0.2", false}, {"axEdit", "", false},
          {"yEdit_2", "", false}, {"lineEdit_15", "", false}},
         QStringList{"Cylinder", "nlistFileLineEdit", "pushButton_nlistFile", "comboBox", "checkBox", "densityEdit",
                     "checkBox_3", "lineEdit_25", "groupBox_2"} +
             load + QStringList{"groupBox_11", "ConstrainRigidPositionBox"} + display,
         {"Point sprite", "Surface", "Wireframe", "Surface with edge"}},
    };
    // The bodies are added in the order of the cases, which the row numbers after the loop rely
    // on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LathwerkBodyDialog* dialog = job.add(c.type);
        EXPECT_EQ(dialog->objectName(), c.form);
        EXPECT_EQ(dialog->size(), c.size);
        EXPECT_EQ(dialog->windowTitle(), "Dialog");
        for (const Field& f : c.fields) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(W(dialog, f.name)->text(), f.text);
            EXPECT_EQ(W(dialog, f.name)->isEnabled(), f.enabled);
        }
        // Checkable groups and boxes start cleared; their switches enable fields.
        for (const char* group : {"prescribedAccelerationBox"})
            EXPECT_FALSE(W<QGroupBox>(dialog, group)->isChecked());
        EXPECT_FALSE(W<QCheckBox>(dialog, "ConstrainRigidPositionBox")->isChecked());
        EXPECT_TRUE(W<QCheckBox>(dialog, "checkBox_2")->isChecked());
        EXPECT_EQ(W<QSpinBox>(dialog, "spinBox_2")->value(), 5);
        // Switched on and off again, so the test covers both directions and leaves the density
        // field as it was.
        W<QCheckBox>(dialog, "checkBox")->setChecked(true);
        EXPECT_TRUE(W(dialog, "densityEdit")->isEnabled());
        W<QCheckBox>(dialog, "checkBox")->setChecked(false);
        EXPECT_FALSE(W(dialog, "densityEdit")->isEnabled());
        QStringList items;
        for (int i = 0; i < W<QComboBox>(dialog, "comboBox_2")->count(); ++i)
            items << W<QComboBox>(dialog, "comboBox_2")->itemText(i);
        EXPECT_EQ(items, c.representations);
        QTableWidget* table = W<QTableWidget>(dialog, "parameterTable");
        // A fatal check, since horizontalHeaderItem(6) below gives null for a table with fewer
        // columns. Column 0 is the time and the last of the six coefficients is crz.
        ASSERT_EQ(table->columnCount(), 7);
        EXPECT_EQ(table->horizontalHeaderItem(6)->text(), "crz");
        EXPECT_EQ(table->rowCount(), 0);
        // The listed widgets come in this order along the focus chain.
        QStringList chain;
        QWidget* w = W<QWidget>(dialog, qPrintable(c.tabs.first()));
        // The focus chain is a ring, so the walk would not end by itself; the bound of 2000 steps
        // stops it. Going round more than once does no harm because a name is taken only the first
        // time it appears.
        for (int i = 0; w && i < 2000; ++i, w = w->nextInFocusChain())
            if (!w->objectName().isEmpty() && !chain.contains(w->objectName()))
                chain << w->objectName();
        int at = 0;
        for (const QString& name : c.tabs) {
            // The search starts at the previous match, so unlisted widgets may stand between two
            // listed ones but a listed one may not come earlier. For a chain a, x, b the list a, b
            // passes and b, a fails at a. A missing name leaves the position unchanged, so later
            // names are still checked properly.
            const int found = chain.indexOf(name, at);
            EXPECT_GE(found, at) << name.toStdString();
            at = found < 0 ? at : found;
        }
    }
    // The user-defined dialog opens on "Load Setting"; the others on their first tab.
    EXPECT_EQ(W<QTabWidget>(job.component->child(4)->getBodyDlg(), "Cylinder")->currentIndex(), 1);
    // Row 0 is the Block and row 4 the Point, from the order of the cases above.
    EXPECT_EQ(W<QTabWidget>(job.component->child(0)->getBodyDlg(), "tabWidget")->currentIndex(), 0);
}

TEST(BodyForms, VelocityRowsFollowTheRadioButtonsAndTheGroup)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    for (const KindNames& k : kKinds) {
        SCOPED_TRACE(k.type);
        LathwerkBodyDialog* dialog = job.add(k.type);
        dialog->show(); // a click reaches only a visible group
        QGroupBox* group = W<QGroupBox>(dialog, k.velocityGroup);
        // The prescribed row is chosen while the group is still off, so the check that follows
        // shows that switching the group on respects the chosen button and does not simply enable
        // both rows.
        W<QRadioButton>(dialog, "radioButton_2")->setChecked(true);
        group->setChecked(true);
        // setChecked emits toggled but not clicked, so the signal a user's click would send is
        // emitted by hand.
        emit group->clicked(true);
        EXPECT_FALSE(W(dialog, k.initial[0])->isEnabled());
        EXPECT_TRUE(W(dialog, k.prescribed[2])->isEnabled());
        // With the group already on, changing the button alone must swap the rows. Other indices
        // than before are looked at, so that more than one edit of each row is covered.
        W<QRadioButton>(dialog, "radioButton")->setChecked(true);
        EXPECT_TRUE(W(dialog, k.initial[1])->isEnabled());
        EXPECT_FALSE(W(dialog, k.prescribed[1])->isEnabled());
        W<QCheckBox>(dialog, "checkBox_3")->setChecked(true);
        EXPECT_TRUE(W(dialog, k.split)->isEnabled());
        dialog->hide();
    }
    // The component's switches.
    auto* component = static_cast<LathwerkComponentDialog*>(job.component->getBodyDlg());
    // The weight edit of the component follows its own checkBox, as the density edit does on the
    // body forms.
    EXPECT_FALSE(W(component, "lineEdit_21")->isEnabled());
    W<QCheckBox>(component, "checkBox")->setChecked(true);
    EXPECT_TRUE(W(component, "lineEdit_21")->isEnabled());
    EXPECT_EQ(W(component, "lineEdit_19")->text(), "0.2");
    EXPECT_EQ(component->size(), QSize(335, 419));
}

// ------------------------------------------------------------- elements
TEST(BodyElement, NewDialogsWriteTheirDefaults)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    // The list mixes commas, blanks and an empty line on purpose. The copy checked at the end
    // shows that the reader accepts them and the writer brings them to one form.
    const QString pts = job.particleFile("pts.txt", "1, 0, 0, 0\n\n2 1 1 1\n");
    const struct
    {
        const char* type;
        // The exact Geometry element, attribute order included, that an untouched dialog writes.
        const char* geometry;
    } cases[] = {
        {"Block", R"(<Geometry dp="0.1" x0="5" y0="5" z0="5" lx="1" ly="1" lz="1"/>)"},
        {"Cylinder", R"(<Geometry x0="5" y0="5" z0="5" Bottom_Inner_Radius="0" Bottom_Outer_Radius="1" )"
                     R"(Top_Inner_Radius="0" Top_Outer_Radius="1" height="1" angle="360" dp_bottom="0.1" dp_top="0.1" )"
                     R"(discretization="0"/>)"},
        {"Sphere", R"(<Geometry dp="0.1" discretization="0" x0="5" y0="5" z0="5" Outer_Radius="0.5" )"
                   R"(Inner_Radius="0" angle="360"/>)"},
        {"Ogive", R"(<Geometry x0="5" y0="5" z0="5" dp_bottom="0.1" dp_top="0.1" discretization="0" )"
                  R"(End_Radius="1.0" Ogive_Radius="3.0" angle="360"/>)"},
        {"Point", R"(<Geometry file="pts.txt"/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LathwerkBodyDialog* dialog = job.add(c.type);
        if (auto* points = qobject_cast<pqUserDefinedSourceDialog*>(dialog)) {
            // The answer is queued before the call, because openNlistFile asks for the path while
            // it runs.
            prompts.answerPath(pts);
            points->openNlistFile();
            EXPECT_EQ(W(dialog, "nlistFileLineEdit")->text(), pts);
        }
        const QString name = job.name(job.component->rowCount() - 1);
        // The three-argument form of arg replaces the markers in a single pass, so text put in for
        // one marker is not searched for the next.
        EXPECT_EQ(Body(dialog, name), QString("<Body name=\"%1\" material=\"m\" type=\"%2\">\n  %3\n</Body>\n")
                                          .arg(name, c.type, c.geometry));
    }
    // The work folder got the copy of the particle list, each value followed by three blanks.
    EXPECT_EQ(ReadAll(job.work.path() + "/pts.txt"), "1   0   0   0   \n2   1   1   1   \n");
}

// Every group and box checked, written, restored into a new dialog and
// written again: the same bytes. The solver's reader takes the same values.
TEST(BodyElement, EveryKindRoundTripsAndTheSolverReadsTheSameValues)
{
    pqUserPromptRecorder prompts;
    // The point set is written twice, once by the first dialog and once by the restored one, and
    // the second copy meets the first. Answers left over in the queue have no effect.
    for (int i = 0; i < 200; ++i)
        prompts.answerButton(QMessageBox::Yes); // overwriting the particle copy
    BodyJob job;
    // Z (0, 0, 1) and X (1, 0, 0) are orthogonal, so choosing the plane raises no message. The
    // plane is set up before the loop because the dialogs take their lists from it.
    job.workPlane({0, 0, 0, 0, 0, 1, 1, 0, 0});
    const QString pts = job.particleFile("pts.txt", kTenParticles);
    int kindIndex = 0;
    for (const KindNames& k : kKinds) {
        SCOPED_TRACE(k.type);
        LathwerkBodyDialog* dialog = job.add(k.type);
        // Index 1 is n, not the default m, so a material lost on the way shows up as m.
        W<QComboBox>(dialog, "comboBox")->setCurrentIndex(1);
        W<QCheckBox>(dialog, "checkBox")->setChecked(true);
        Set(dialog, "densityEdit", "2.5");
        if (*k.workPlane) {
            // Refilled so that the list holds "None" at index 0 and "wp" at index 1.
            dialog->setWorkPlaneList();
            W<QComboBox>(dialog, k.workPlane)->setCurrentIndex(1);
        }
        // Which of these edits exists depends on the form: the block has DivX, the sphere dpEdit,
        // the cylinder and ogive the last two, the point set none. findChild is used directly
        // because W would report each absent one as a failure.
        for (const char* dp : {"DivX", "dpEdit", "dpBottomEdit", "dpTopEdit"})
            if (auto* e = dialog->findChild<QLineEdit*>(dp))
                e->setText("0.05");
        if (auto* points = qobject_cast<pqUserDefinedSourceDialog*>(dialog)) {
            // Both steps are needed. This one fills the particle list that gets copied; the edit
            // set next supplies the file name that goes into the Geometry element.
            ASSERT_TRUE(points->readInParticles(pts));
            Set(dialog, "nlistFileLineEdit", pts);
        }
        W<QGroupBox>(dialog, k.velocityGroup)->setChecked(true);
        // Alternates the two velocity kinds over the table: Block, Sphere and Point (0, 2, 4) get
        // an initial velocity, Cylinder and Ogive (1, 3) a prescribed one.
        const bool prescribed = kindIndex++ % 2 == 1;
        W<QRadioButton>(dialog, prescribed ? "radioButton_2" : "radioButton")->setChecked(true);
        // Writes 1.5, 2.5 and 3.5, different per axis, so that swapped components would be
        // noticed.
        for (int i = 0; i < 3; ++i)
            Set(dialog, prescribed ? k.prescribed[i] : k.initial[i], QString::number(i + 1.5));
        // The group has to be on before the clicks below, since the Add button works only then.
        W<QGroupBox>(dialog, "prescribedAccelerationBox")->setChecked(true);
        Set(dialog, "ayEdit", "-9.81");
        for (int i = 0; i < 3; ++i)
            W<QPushButton>(dialog, "addButton")->click();
        // A new row starts with time 1. Changing the third to 0.5 makes the rows distinguishable,
        // and the check of row 2 further down proves that their order survives.
        W<QTableWidget>(dialog, "parameterTable")->item(2, 0)->setText("0.5");
        W<QGroupBox>(dialog, k.harm)->setChecked(true);
        // One value in each of the three rows: xEdit is Omega x, yEdit_2 is Theta y and zEdit_3 is
        // EndTime z. The remaining six stay at their defaults.
        Set(dialog, "xEdit", "100");
        Set(dialog, "yEdit_2", "0.25");
        Set(dialog, "zEdit_3", "1e-3");
        W<QCheckBox>(dialog, "checkBox_3")->setChecked(true);
        Set(dialog, k.split, "0.3");
        W<QCheckBox>(dialog, "ConstrainRigidPositionBox")->setChecked(true);

        const QString name = job.name(job.component->rowCount() - 1);
        // For the point set this call also creates pts.txt in the work folder, which the restored
        // dialog then reads, so it has to come before restore().
        const QString first = Body(dialog, name);
        auto element = Parse(first);
        LathwerkBodyDialog* again = job.restore(k.type, element.get());
        // Compared as text, so attribute order and the spelling of numbers must survive too:
        // "1e-3" may not come back as "0.001".
        EXPECT_EQ(Body(again, name), first);
        again->release();

        // The solver's reader.
        const QString path = job.work.path() + "/job.xmp";
        // The reader expects a whole job, so the body is wrapped in a component and a root
        // element. The file lies in the work folder, where the relative name of the particle list
        // leads to the copy.
        WriteText(path, ("<Orvantide>\n<Component name=\"c\">\n" + first + "</Component>\n</Orvantide>\n").toUtf8());
        CParseXMP parser;
        parser.setFile(path.toStdString());
        ASSERT_TRUE(parser.parse());
        // Fatal, because the next line takes a reference to the first body.
        ASSERT_EQ(parser.Bodies.size(), 1u);
        const CParseXMP::BodyProp& b = parser.Bodies[0];
        EXPECT_EQ(b.Name, name.toStdString());
        EXPECT_EQ(b.Type, k.type);
        EXPECT_EQ(b.Material, "n");
        EXPECT_EQ(b.WorkPlane, *k.workPlane ? "wp" : "");
        EXPECT_DOUBLE_EQ(b.Density, 2.5);
        // Compares an element with the map the reader made from it. The sizes are checked first,
        // so the reader may not add values of its own, and then each attribute is looked up. The
        // ASSERT lines leave only this lambda, and the test carries on with the next element.
        const auto same = [](const LathwerkXmlElement* e, const std::map<std::string, double>& read) {
            ASSERT_TRUE(e);
            EXPECT_EQ(static_cast<size_t>(e->attributeCount()), read.size()) << e->name().toStdString();
            for (int i = 0; i < e->attributeCount(); ++i) {
                const auto it = read.find(e->attributeName(i).toStdString());
                ASSERT_NE(it, read.end()) << e->attributeName(i).toStdString();
                // Compared as numbers, because the element still holds the text typed into the
                // form.
                EXPECT_DOUBLE_EQ(it->second, e->attributeValue(i).toDouble()) << e->attributeName(i).toStdString();
            }
        };
        const LathwerkXmlElement* geometry = element->findNestedElementByName("Geometry");
        // A point set has a file instead of numbers. The element says pts.txt, and the reader is
        // expected to return the full path beside the job file.
        if (k.type == QLatin1String("Point"))
            EXPECT_EQ(b.PointFile, (job.work.path() + "/pts.txt").toStdString());
        else
            same(geometry, b.Geometry);
        same(element->findNestedElementByName(prescribed ? "PrescribedVelocity" : "InitialVelocity"),
             prescribed ? b.PrescribedVelocity : b.InitialVelocity);
        EXPECT_EQ(b.HasPrescribedVelocity, prescribed);
        const LathwerkXmlElement* acceleration = element->findNestedElementByName("PrescribedAcceleration");
        same(acceleration, b.PrescribedAcceleration);
        // Three clicks on Add made three rows. The count is fatal because the loop below indexes
        // both sides by row.
        ASSERT_EQ(b.AccelerationCoefficient.size(), 3u);
        for (int r = 0; r < 3; ++r)
            same(acceleration->nestedElement(r), b.AccelerationCoefficient[static_cast<size_t>(r)]);
        EXPECT_DOUBLE_EQ(b.AccelerationCoefficient[2].at("time"), 0.5);
        const LathwerkXmlElement* harm = element->findNestedElementByName("HarmExcit");
        for (const char* row : {"Omega", "Theta", "EndTime"})
            same(harm->findNestedElementByName(row), b.HarmExcit.at(row));
        EXPECT_DOUBLE_EQ(b.HarmExcit.at("EndTime").at("z"), 1e-3);
        EXPECT_DOUBLE_EQ(b.AdaptiveSplit, 0.3);
        EXPECT_TRUE(b.ConstrainRigidPosition);
    }
}

TEST(LoadSettings, WriterAndReaderCases)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    // Returns the load elements a dialog writes, joined in order. Geometry is left out since it
    // differs from type to type and would hide what the cases are about.
    const auto loads = [](LathwerkDialog* d) {
        LathwerkXmlElement e("Body");
        d->OutPutBody(&e);
        QString out;
        for (int i = 0; i < e.nestedElementCount(); ++i)
            if (e.nestedElement(i)->name() != QLatin1String("Geometry"))
                out += e.nestedElement(i)->toString();
        return out;
    };
    const struct
    {
        const char* type;
        const char* what;
        // The user's actions on a new dialog of this type before it is written.
        std::function<void(LathwerkBodyDialog*)> edit;
        const char* written;
    } writes[] = {
        {"Cylinder", "prescribed velocity left empty",
         [](LathwerkBodyDialog* d) {
             // These prescribed edits start blank. The expected text shows that a blank velocity
             // is written as 0, unlike a blank acceleration in the next case, which is left out.
             W<QGroupBox>(d, "groupBox_2")->setChecked(true);
             W<QRadioButton>(d, "radioButton_2")->setChecked(true);
         },
         "<PrescribedVelocity vx=\"0\" vy=\"0\" vz=\"0\"/>\n"},
        {"Block", "one Add, ay cleared",
         [](LathwerkBodyDialog* d) {
             W<QGroupBox>(d, "prescribedAccelerationBox")->setChecked(true);
             // A new row comes with time 1 and six zero coefficients, which is what the expected
             // Coefficient element shows.
             W<QPushButton>(d, "addButton")->click();
             // A cleared acceleration component loses its attribute: ay is missing from the
             // expected element while ax and az remain.
             Set(d, "ayEdit", "");
         },
         "<PrescribedAcceleration ax=\"0\" az=\"0\" arx=\"0\" ary=\"0\" arz=\"0\">\n"
         "  <Coefficient time=\"1\" cx=\"0\" cy=\"0\" cz=\"0\" crx=\"0\" cry=\"0\" crz=\"0\"/>\n"
         "</PrescribedAcceleration>\n"},
        {"Sphere", "all six cleared, a row of empty cells",
         [](LathwerkBodyDialog* d) {
             W<QGroupBox>(d, "prescribedAccelerationBox")->setChecked(true);
             for (const char* f : {"axEdit", "ayEdit", "azEdit", "arxEdit", "aryEdit", "arzEdit"})
                 Set(d, f, "");
             W<QPushButton>(d, "addButton")->click();
             // With every cell blank the row still yields an element, so the number of rows is
             // kept although it carries no attributes.
             for (int c = 0; c < 7; ++c)
                 W<QTableWidget>(d, "parameterTable")->item(0, c)->setText("");
         },
         "<PrescribedAcceleration>\n  <Coefficient/>\n</PrescribedAcceleration>\n"},
        {"Ogive", "split checked, its field empty",
         [](LathwerkBodyDialog* d) { W<QCheckBox>(d, "checkBox_3")->setChecked(true); },
         "<AdaptiveSplit value=\"0\"/>\n"},
        {"Point", "constraint", [](LathwerkBodyDialog* d) { W<QCheckBox>(d, "ConstrainRigidPositionBox")->setChecked(true); },
         "<ConstrainRigidPosition value=\"1\"/>\n"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.what);
        LathwerkBodyDialog* d = job.add(c.type);
        // Checked before the edit, so that what is compared afterwards comes from the edit alone.
        EXPECT_EQ(loads(d), "") << "a new dialog writes no load element";
        c.edit(d);
        EXPECT_EQ(loads(d), c.written);
    }

    // Reading: what the widgets show, and what writing again gives.
    const struct
    {
        const char* what;
        const char* body;
        std::function<void(LathwerkBodyDialog*)> check;
        const char* rewritten; // null: the children as read
    } reads[] = {
        {"constraint value 0", R"(<ConstrainRigidPosition value="0"/>)",
         [](LathwerkBodyDialog* d) { EXPECT_FALSE(W<QCheckBox>(d, "ConstrainRigidPositionBox")->isChecked()); }, ""},
        {"constraint enable 0, no value", R"(<ConstrainRigidPosition enable="0"/>)",
         [](LathwerkBodyDialog* d) { EXPECT_FALSE(W<QCheckBox>(d, "ConstrainRigidPositionBox")->isChecked()); }, ""},
        {"constraint enable 1", R"(<ConstrainRigidPosition enable="1"/>)",
         [](LathwerkBodyDialog* d) { EXPECT_TRUE(W<QCheckBox>(d, "ConstrainRigidPositionBox")->isChecked()); },
         "<ConstrainRigidPosition value=\"1\"/>\n"},
        {"constraint without flag", R"(<ConstrainRigidPosition/>)",
         [](LathwerkBodyDialog* d) { EXPECT_TRUE(W<QCheckBox>(d, "ConstrainRigidPositionBox")->isChecked()); },
         "<ConstrainRigidPosition value=\"1\"/>\n"},
        {"acceleration without ax, a time-only row",
         R"(<PrescribedAcceleration ay="2"><Coefficient time="0.5"/></PrescribedAcceleration>)",
         [](LathwerkBodyDialog* d) {
             // A missing ax shows as blank, not as the 0 a new block dialog has. That is how
             // writing again can give exactly the element that was read.
             EXPECT_EQ(W(d, "axEdit")->text(), "");
             QTableWidget* t = W<QTableWidget>(d, "parameterTable");
             ASSERT_EQ(t->rowCount(), 1);
             EXPECT_EQ(t->item(0, 0)->text(), "0.5");
             // Cells of a time-only row are present but empty, so each one can be read without a
             // null item.
             EXPECT_EQ(t->item(0, 6)->text(), "");
         },
         nullptr},
        {"harmonic excitation with Omega only", R"(<HarmExcit><Omega x="1" y="2" z="3"/></HarmExcit>)",
         [](LathwerkBodyDialog* d) {
             // The absent Theta and EndTime are filled with zeros, so this element grows from one
             // row to three when it is written again.
             EXPECT_TRUE(W<QGroupBox>(d, "groupBox_9")->isChecked());
             EXPECT_EQ(W(d, "zEdit")->text(), "3");
             EXPECT_EQ(W(d, "xEdit_2")->text(), "0");
         },
         "<HarmExcit>\n  <Omega x=\"1\" y=\"2\" z=\"3\"/>\n  <Theta x=\"0\" y=\"0\" z=\"0\"/>\n"
         "  <EndTime x=\"0\" y=\"0\" z=\"0\"/>\n</HarmExcit>\n"},
        {"split", R"(<AdaptiveSplit value="0.4"/>)",
         [](LathwerkBodyDialog* d) {
             EXPECT_TRUE(W<QCheckBox>(d, "checkBox_3")->isChecked());
             EXPECT_TRUE(W(d, "AdapSplit")->isEnabled());
         },
         nullptr},
        {"both velocities: prescribed wins, both rows kept",
         R"(<InitialVelocity vx="1" vy="2" vz="3"/><PrescribedVelocity vx="4" vy="5" vz="6"/>)",
         [](LathwerkBodyDialog* d) {
             // Both rows are loaded into the widgets, but the writer puts out just the row of the
             // chosen button. The initial values therefore remain visible and are missing from the
             // rewritten text.
             EXPECT_TRUE(W<QRadioButton>(d, "radioButton_2")->isChecked());
             EXPECT_EQ(W(d, "VelZ")->text(), "3");
         },
         "<PrescribedVelocity vx=\"4\" vy=\"5\" vz=\"6\"/>\n"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.what);
        // The fragment is put into a Block body without a Geometry element; loads() would skip
        // Geometry anyway.
        auto e = Parse(QString("<Body name=\"b\" material=\"m\" type=\"Block\">") + c.body + "</Body>");
        LathwerkBodyDialog* d = job.restore("Block", e.get());
        c.check(d);
        QString asRead;
        for (int i = 0; i < e->nestedElementCount(); ++i)
            asRead += e->nestedElement(i)->toString();
        // A null expectation means that nothing may be lost or added: the children as parsed are
        // the reference. An empty string instead means that no load element may be written.
        EXPECT_EQ(loads(d), c.rewritten ? QString(c.rewritten) : asRead);
        d->release();
    }

    // Del removes the current row only.
    LathwerkBodyDialog* d = job.add("Block");
    QTableWidget* t = W<QTableWidget>(d, "parameterTable");
    W<QGroupBox>(d, "prescribedAccelerationBox")->setChecked(true); // its buttons work only then
    for (int i = 0; i < 3; ++i)
        W<QPushButton>(d, "addButton")->click();
    // Marks the middle row, so that the last check can tell which one was deleted.
    t->item(1, 0)->setText("second");
    // No current cell: the Del button must then leave the three rows alone.
    t->setCurrentCell(-1, -1);
    W<QPushButton>(d, "deleteButton")->click();
    EXPECT_EQ(t->rowCount(), 3);
    t->setCurrentCell(1, 0);
    W<QPushButton>(d, "deleteButton")->click();
    ASSERT_EQ(t->rowCount(), 2);
    // Rows 0 and 2 are left, so the new row 1 shows the default time 1 and the marked row is gone.
    EXPECT_EQ(t->item(1, 0)->text(), "1");
}

// ------------------------------------------------------------ components
TEST(Component, ListsBodiesWritesWeightAndAppliesFill)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    auto* component = static_cast<LathwerkComponentDialog*>(job.component->getBodyDlg());
    LathwerkBodyDialog* block = job.add("Block");
    LathwerkBodyDialog* cylinder = job.add("Cylinder");
    LathwerkBodyDialog* points = job.add("Point");
    // Refills the component's list from the bodies below it in the tree. It is called after the
    // three bodies were added, so the list has three entries in tree order.
    component->UpDateBody();
    ASSERT_EQ(component->findChild<QListWidget*>("listWidget")->count(), 3);
    EXPECT_EQ(component->findChild<QListWidget*>("listWidget")->item(1)->text(), job.name(1));

    // An empty string stands for "no weight"; the text of the edit counts only while checkBox is
    // on.
    EXPECT_EQ(component->OutPutComponentWeight(), "");
    W<QCheckBox>(component, "checkBox")->setChecked(true);
    EXPECT_EQ(component->OutPutComponentWeight(), "1.0");
    auto restored = Parse(R"(<Component name="plate"/>)");
    // The element has no weight, so loading it must clear the box that was just switched on and
    // put the edit back to 1.0.
    component->UnSerialModelState(restored.get());
    EXPECT_FALSE(W<QCheckBox>(component, "checkBox")->isChecked());
    EXPECT_EQ(W(component, "lineEdit_21")->text(), "1.0");
    EXPECT_EQ(component->GetItemName(), "plate");

    // Fill: velocity group unchecked, split checked, material n.
    W<QComboBox>(component, "comboBox")->setCurrentIndex(1);
    W<QCheckBox>(component, "checkBox_3")->setChecked(true);
    // Fill copies the component's material, velocity and split settings to the bodies below it.
    W<QPushButton>(component, "pushButton_4")->click();
    for (LathwerkBodyDialog* d : {block, cylinder, points}) {
        SCOPED_TRACE(d->typeName().toStdString());
        EXPECT_EQ(W<QComboBox>(d, "comboBox")->currentText(), "n");
        EXPECT_EQ(d->GetMaterialIndex(), 1); // the writer's numbering sees the switch
        // The cleared state of the component's group is passed on as well, and radioButton stays
        // the chosen one. The block's velocity group has its own object name.
        EXPECT_FALSE(d->findChild<QGroupBox*>(d == block ? "groupBox_10" : "groupBox_2")->isChecked());
        EXPECT_TRUE(W<QRadioButton>(d, "radioButton")->isChecked());
        EXPECT_TRUE(W<QCheckBox>(d, "checkBox_3")->isChecked());
    }
    EXPECT_EQ(W(block, "PreVelX")->text(), "0.0");
    EXPECT_EQ(W(block, "AdapSplit")->text(), "0.2");

    // An empty or unknown material leaves each body's material; velocities still apply.
    W<QGroupBox>(component, "groupBox_2")->setChecked(true);
    W<QRadioButton>(component, "radioButton_6")->setChecked(true);
    // lineEdit_28 is the component's first prescribed component; the fill carries it to the
    // cylinder's first prescribed edit, checked below as -7.
    Set(component, "lineEdit_28", "-7");
    for (const QString& material : {QString(), QString("unknown")}) {
        // Emptying the list and adding one entry makes that entry the current text, which gives
        // the fill an empty name first and then one no body knows.
        component->findChild<QComboBox*>("comboBox")->clear();
        component->findChild<QComboBox*>("comboBox")->addItem(material);
        W<QPushButton>(component, "pushButton_4")->click();
        EXPECT_EQ(W<QComboBox>(block, "comboBox")->currentText(), "n");
        EXPECT_EQ(W(cylinder, "lineEdit_14")->text(), "-7");
        EXPECT_TRUE(W<QRadioButton>(cylinder, "radioButton_2")->isChecked());
    }

    // Saved, the switched material has its Material element and the solver reads the file.
    job.d.select(job.d.job(0));
    QTemporaryDir dir;
    job.d.modal->getCurrentHeader()->setPath(dir.path());
    for (int i = 0; i < 10; ++i)
        prompts.answerButton(QMessageBox::Yes);
    prompts.requests.clear();
    job.d.modal->writeJobFile(dir.path() + "/fill.xmp");
    const QByteArray text = ReadAll(dir.path() + "/fill.xmp");
    // The fill moved the three bodies to n, so m is in the job's material set but used by no body,
    // and a material element is expected for n alone.
    EXPECT_TRUE(text.contains("<Material name=\"n\">"));
    EXPECT_FALSE(text.contains("<Material name=\"m\">"));
    EXPECT_TRUE(text.contains("material=\"n\" type=\"Cylinder\""));
}

// ------------------------------------------------------------- materials
TEST(MaterialRow, RefillKeepsTheChoiceAndAVanishedOrUnknownMaterialIsReported)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    LathwerkBodyDialog* d = job.add("Sphere");
    EXPECT_EQ(W<QComboBox>(d, "comboBox")->currentText(), "m"); // a new dialog takes the first
    W<QComboBox>(d, "comboBox")->setCurrentIndex(1);
    // A third material changes the list under the dialog. The refill has to find n again by its
    // name, whatever index it has afterwards.
    job.d.modal->GetCurrentXml()->addMaterial(ElasticMaterial("a", "1000", "1e9", "0.3"));
    d->setMaterialList();
    EXPECT_EQ(W<QComboBox>(d, "comboBox")->currentText(), "n");
    EXPECT_EQ(W<QComboBox>(d, "comboBox")->count(), 3);

    // The material manager removed n: nothing chosen, and saving says so.
    // (The dialog now reads the list of a job whose set holds m alone.)
    Document other;
    other.modal->GetCurrentXml()->addMaterial(ElasticMaterial("m", "2700", "7e10", "0.33"));
    d->setDataModal(other.modal.get());
    d->setMaterialList();
    // The refilled list holds m alone. The choice becomes -1 and does not fall back to the first
    // entry, so a vanished material is noticed.
    EXPECT_EQ(d->GetMaterialIndex(), -1);
    LathwerkXmlElement root("Orvantide");
    d->OutPutMaterial(&root, true);
    // One message and no element: a body without a material is reported when it is saved, and root
    // stays empty.
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, "Sphere has not been assigned a material !");
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(root.nestedElementCount(), 0);
    d->setDataModal(job.d.modal.get());

    // A loaded material name the job lacks: nothing chosen either.
    auto e = Parse(R"(<Body name="s" material="steel" type="Block"/>)");
    LathwerkBodyDialog* loaded = job.restore("Block", e.get());
    EXPECT_EQ(loaded->GetMaterialIndex(), -1);
    loaded->release();

    // A body still showing a material the job's set no longer holds writes nothing.
    LathwerkBodyDialog* stale = job.add("Ogive");
    // The job is switched without refilling the list, so the combo still offers n while the set
    // behind it holds only m. That is the difference from the case above, where nothing was
    // chosen.
    stale->setDataModal(other.modal.get());
    W<QComboBox>(stale, "comboBox")->setCurrentIndex(1); // n
    prompts.requests.clear();
    stale->OutPutMaterial(&root, true);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, "Material n was not defined.");
    EXPECT_EQ(root.nestedElementCount(), 0);
    stale->setDataModal(job.d.modal.get());
    // Back with its own job, the same choice is found and written, so the refusal above came from
    // the set and not from the dialog's state.
    stale->OutPutMaterial(&root, true);
    ASSERT_EQ(root.nestedElementCount(), 1);
    EXPECT_EQ(root.nestedElement(0)->attribute("name").value_or(QString()), "n");
    EXPECT_TRUE(root.nestedElement(0)->findNestedElementByName("ReferenceDensity"));
    // A material shared by several bodies is written once, by the body whose flag is set. With the
    // flag cleared the count stays at 1.
    stale->SetIdBool(false); // not the first body of n
    stale->OutPutMaterial(&root, true);
    EXPECT_EQ(root.nestedElementCount(), 1);

    // The block's particle mass: density times dp cubed, 0 for an unknown material.
    auto* block = static_cast<LathwerkBlockDialog*>(job.add("Block"));
    Set(block, "DivX", "0.1");
    // m has density 2700, and 0.1 cubed is 0.001, so the mass is 2.7. The tolerance covers the
    // rounding of 0.1 cubed.
    EXPECT_NEAR(block->GetMass(), 2700 * 1e-3, 1e-12);
    W<QComboBox>(block, "comboBox")->setCurrentIndex(-1);
    EXPECT_EQ(block->GetMass(), 0.0);
}

// ------------------------------------------------------------ work planes
TEST(WorkPlane, FramesOfTheFourShapedBodies)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    // Reads the preview's transform row by row into 16 numbers. The translation sits in the last
    // column, at positions 3, 7 and 11, where the shifted matrix has 1, 2 and 3.
    const auto matrix = [](LathwerkBodyDialog* d) {
        vtkMatrix4x4* m = d->previewActor()->GetTransform()->GetMatrix();
        std::vector<double> v;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                v.push_back(m->GetElement(r, c));
        return v;
    };
    const std::vector<double> shifted = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (const KindNames& k : kKinds) {
        if (!*k.workPlane)
            continue;
        SCOPED_TRACE(k.type);
        // The work-plane group never checked: only "None", no attribute, no frame.
        job.workPlane({1, 2, 3, 0, 0, 1, 1, 0, 0}, false);
        LathwerkBodyDialog* d = job.add(k.type);
        // The row is in the table but its group is off, so "None" is the one entry offered.
        EXPECT_EQ(W<QComboBox>(d, k.workPlane)->count(), 1);
        EXPECT_FALSE(d->workPlaneFrame().enabled());
        EXPECT_FALSE(Body(d, "b").contains("workPlane"));

        // Origin (1, 2, 3), Z (0, 0, 1), X (1, 0, 0): identity and translation (1, 2, 3).
        W<QGroupBox>(job.settings(), "groupBox_10")->setChecked(true);
        // The list is refilled after the group was switched on; now "wp" follows "None".
        d->setWorkPlaneList();
        QComboBox* box = W<QComboBox>(d, k.workPlane);
        ASSERT_EQ(box->count(), 2);
        box->setCurrentIndex(1);
        EXPECT_EQ(matrix(d), shifted);
        EXPECT_TRUE(Body(d, "b").contains("workPlane=\"wp\""));

        // Refused axes: the message, and the frame stays.
        const QList<QList<float>> refused = {
            {0, 0, 0, 0, 0, 1, 0, 0.5f, 1}, {0, 0, 0, 0, 0, 1, 1, 0, 0.001f}, {0, 0, 0, 0, 0, 1, 1, 0, 1},
            {0, 0, 0, 0, 0, 0, 1, 0, 0},    {0, 0, 0, 0, 0, 1, 0, 0, 0}};
        // The dot products with Z are 1, 0.001 and 1 for the first three rows, so even a slight
        // tilt is refused. The last two have a zero Z and a zero X. Their dot product is 0, so
        // orthogonality alone would accept them, and they must be refused for their length.
        for (const auto& row : refused) {
            job.workPlane(row);
            prompts.requests.clear();
            d->setWorkPlaneList(); // "None" again: the identity, no message
            EXPECT_TRUE(prompts.requests.empty());
            // Choosing the plane is what checks its axes; refilling the list above raised nothing.
            box->setCurrentIndex(1);
            ASSERT_EQ(prompts.requests.size(), 1u);
            // The sphere's message has the extra word "defined"; the other three kinds share one
            // text.
            const bool sphere = k.type == QLatin1String("Sphere");
            EXPECT_EQ(prompts.requests[0].text,
                      QString("The X-axis is not orthogonal to the Z-axis in the %1Workplane !").arg(sphere ? "defined " : ""));
            EXPECT_EQ(prompts.requests[0].informative, "Please reset the vector parameters of wp!");
            EXPECT_EQ(prompts.requests[0].title, "Error !");
            const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            // A refused plane leaves the identity that "None" had set, not the translation of the
            // plane used before.
            EXPECT_EQ(matrix(d), identity);
        }
        // Axes of any length are normalised: Z (0, 0, 3), X (2, 0, 0).
        job.workPlane({0, 0, 0, 0, 0, 3, 2, 0, 0});
        d->setWorkPlaneList();
        box->setCurrentIndex(1);
        // Without normalising, the matrix would carry the axis lengths 2 and 3 and scale the
        // preview.
        EXPECT_EQ(matrix(d), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    }

    // The ogive's plane: origin (1, 2, 3), X (0, 1, 0), Z (1, 0, 0): Y = Z x X = (0, 0, 1);
    // the base centre (x0, y0, z0) is shown at (1, 2, 3) + x0 X + y0 Y + z0 Z.
    job.workPlane({1, 2, 3, 1, 0, 0, 0, 1, 0});
    LathwerkBodyDialog* ogive = job.add("Ogive");
    W<QComboBox>(ogive, "workPlaneBox")->setCurrentIndex(1);
    // The base centre in the plane's own axes: x0 = 0.5, y0 = 0.25, z0 = 2.
    Set(ogive, "lineEdit_3", "0.5");
    Set(ogive, "lineEdit_4", "0.25");
    Set(ogive, "lineEdit_5", "2");
    vtkTransform* t = ogive->previewActor()->GetTransform();
    double p[3] = {0.5, 0.25, 2}, q[3];
    // 0.5 along X adds 0.5 to the global y, 0.25 along Y adds to the global z and 2 along Z adds
    // to the global x, so the point lands at (3, 2.5, 3.25).
    t->TransformPoint(p, q);
    EXPECT_DOUBLE_EQ(q[0], 1 + 2.0);
    EXPECT_DOUBLE_EQ(q[1], 2 + 0.5);
    EXPECT_DOUBLE_EQ(q[2], 3 + 0.25);
    const double tip[3] = {0, 0, 1};
    // TransformVector ignores the translation, so the result is a pure direction.
    t->TransformVector(tip, q);
    EXPECT_DOUBLE_EQ(q[0], 1.0); // the nose points along the global X axis

    // A restored body selects its plane by name; a name the job lacks selects nothing.
    auto known = Parse(R"(<Body name="o" material="m" type="Ogive" workPlane="wp"/>)");
    LathwerkBodyDialog* r = job.restore("Ogive", known.get());
    EXPECT_EQ(W<QComboBox>(r, "workPlaneBox")->currentIndex(), 1);
    r->release();
    auto unknown = Parse(R"(<Body name="o" material="m" type="Ogive" workPlane="elsewhere"/>)");
    r = job.restore("Ogive", unknown.get());
    // Index -1 and not 0: an unknown plane is kept apart from a deliberate "None".
    EXPECT_EQ(W<QComboBox>(r, "workPlaneBox")->currentIndex(), -1);
    r->release();
}

// ------------------------------------------------------------ point sets
TEST(UserDefined, ReadsParticleListsAndKeepsTheListOnErrors)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    auto* d = static_cast<pqUserDefinedSourceDialog*>(job.add("Point"));
    // The line of blanks and a tab between the two particles is skipped and not taken for a format
    // error.
    ASSERT_TRUE(d->readInParticles(job.particleFile("a.txt", "1, 0, 0, 0\n \t \n2 1 1 1\n")));
    ASSERT_EQ(d->particles().size(), 2);
    EXPECT_EQ(d->particles()[1], (pqUserDefinedSourceDialog::Particle{2, 1, 1, 1}));
    EXPECT_EQ(d->previewActor()->GetMapper() != nullptr, true);
    // A tab after the last value, as the hexahedron import writes it.
    ASSERT_TRUE(d->readInParticles(job.particleFile("t.txt", "0.125\t1\t2\t3\t\n")));
    // One particle, not three: reading does not append. This list is also the one the failing
    // reads below must leave untouched.
    ASSERT_EQ(d->particles().size(), 1); // a read replaces the list
    EXPECT_EQ(d->particles()[0][3], 3.0);

    // A format error names the file, the line and its text.
    const struct
    {
        const char* text;
        // Lines are counted from 1. In the first case the good line before the bad one must not be
        // kept either. The last case shows that a comma after the fourth value is an error,
        // although a tab there is accepted.
        int line;
        const char* shown;
    } bad[] = {{"1 2 3 4\n1 2 3\n", 2, "1 2 3"}, {"1 2 3 4 5\n", 1, "1 2 3 4 5"}, {"1, 2, 3, 4,\n", 1, "1, 2, 3, 4,"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        prompts.requests.clear();
        const QString file = job.particleFile("bad.txt", c.text);
        EXPECT_FALSE(d->readInParticles(file));
        ASSERT_EQ(prompts.requests.size(), 1u);
        // The message gives the absolute path, so the expected text is built from the file the
        // case has just written.
        EXPECT_EQ(prompts.requests[0].text, "There is error in the file format ! '" + QFileInfo(file).absoluteFilePath() +
                                                "', line " + QString::number(c.line) + ": '" + c.shown +
                                                "' does not give four values (mass x y z).");
        ASSERT_EQ(d->particles().size(), 1); // the previous list stays
    }
    prompts.requests.clear();
    EXPECT_FALSE(d->readInParticles(job.work.path() + "/missing.txt"));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, "Unable to open file " + job.work.path() + "/missing.txt!");
    EXPECT_EQ(d->particles().size(), 1);
}

TEST(UserDefined, SavedCopyKeepsEveryDigitAndAsksBeforeOverwriting)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    auto* d = static_cast<pqUserDefinedSourceDialog*>(job.add("Point"));
    // 1234567.1 and 1234567.4 differ only in the eighth digit; written with six digits both would
    // become 1.23457e+06 and fall together.
    prompts.answerPath(job.particleFile("p.txt", "1234567.1 0.123456789 1e-05 0\n1234567.4 0 0 0\n"));
    d->openNlistFile();
    // The copy in the work folder sits under the chosen file's name.
    const QString copy = job.work.path() + "/p.txt";
    const QString body = Body(d, "UserDefined9");
    EXPECT_TRUE(body.contains("<Geometry file=\"p.txt\"/>"));
    // Writing the body also gives the dialog the name found on the element.
    EXPECT_EQ(d->GetItemName(), "UserDefined9");
    EXPECT_EQ(ReadAll(copy), "1234567.1   0.123456789   1e-05   0   \n1234567.4   0   0   0   \n");
    ASSERT_FALSE(prompts.requests.empty());
    EXPECT_EQ(prompts.requests.back().title, "Save Particles");
    // The last request is looked at, since others may have been recorded before it.
    EXPECT_EQ(prompts.requests.back().text, "Particles has been saved to file '" + copy + "'.");

    // Saving again asks; No keeps the first copy.
    ASSERT_TRUE(d->readInParticles(job.particleFile("q.txt", "9 9 9 9\n")));
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    Body(d, "UserDefined9");
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, "File 'p.txt' exists !");
    EXPECT_EQ(prompts.requests[0].informative, "Are you sure to over write ?");
    // No is the default button, so pressing Enter without reading keeps the old file.
    EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(ReadAll(copy).startsWith("1234567.1"));

    // A loaded body reads its list where the solver does: a relative name
    // from the job's folder (an absolute one as it is).
    QDir(job.work.path()).mkpath("sub");
    // A decoy with the same file name one level up. A reader that dropped the folder part of
    // sub/x.txt would give mass 7 instead of 5.
    WriteText(job.work.path() + "/x.txt", "7 0 0 0\n"); // not this one
    WriteText(job.work.path() + "/sub/x.txt", "5 0 0 0\n");
    auto e = Parse(R"(<Body name="u" material="n" type="Point" density="2.7"><Geometry file="sub/x.txt"/></Body>)");
    auto* loaded = static_cast<pqUserDefinedSourceDialog*>(job.restore("Point", e.get()));
    ASSERT_EQ(loaded->particles().size(), 1);
    EXPECT_EQ(loaded->particles()[0][0], 5.0);
    // The edit keeps the relative name as written in the job, although the file was found through
    // the work folder.
    EXPECT_EQ(W(loaded, "nlistFileLineEdit")->text(), "sub/x.txt");
    EXPECT_EQ(W<QComboBox>(loaded, "comboBox")->currentText(), "n");
    // The density attribute alone switches the density box on, which enables the edit.
    EXPECT_TRUE(W(loaded, "densityEdit")->isEnabled());
    EXPECT_EQ(W(loaded, "densityEdit")->text(), "2.7");
    loaded->release();

    // No file chosen: nothing is copied and nothing asked (the copy would be
    // the work folder itself).
    auto* empty = static_cast<pqUserDefinedSourceDialog*>(job.add("Point"));
    prompts.requests.clear();
    EXPECT_TRUE(Body(empty, "e").contains("<Geometry file=\"\"/>"));
    EXPECT_TRUE(prompts.requests.empty());
}

// A copy that cannot be written whole (the file-size limit stands for a full
// disk) keeps the old file, leaves no partial file and says so.
TEST(UserDefined, AFailedCopyKeepsTheOldFileAndSaysSo)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    auto* d = static_cast<pqUserDefinedSourceDialog*>(job.add("Point"));
    QByteArray many;
    // Each written line takes 26 to 28 bytes, about 11000 in total, far above the limit of 2048
    // set below, so the write is bound to fail partway.
    for (int i = 0; i < 400; ++i)
        many += "0.001 " + QByteArray::number(i) + " 0.5 0.25\n";
    ASSERT_TRUE(d->readInParticles(job.particleFile("many.txt", many)));
    const QString copy = job.work.path() + "/copy.txt";
    WriteText(copy, "old\n");
    // The listing before the attempt. Comparing it afterwards reveals a partial or temporary file
    // left behind.
    const QStringList before = QDir(job.work.path()).entryList(QDir::Files);

    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
    // returns an error instead, and that is the case under test.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later. The limit holds for the whole process, test log
    // included, so nothing else should be written before it is restored.
    const bool written = d->writeParticles(copy);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    // The old content is complete, so the new text was not written straight over the file.
    EXPECT_EQ(ReadAll(copy), "old\n");
    EXPECT_EQ(QDir(job.work.path()).entryList(QDir::Files), before);
    ASSERT_EQ(prompts.requests.size(), 2u); // the overwrite question, then the failure
    EXPECT_EQ(prompts.requests[1].title, "Error !");
    EXPECT_TRUE(prompts.requests[1].text.startsWith("The particles could not be saved to file '" + copy + "': "))
        << prompts.requests[1].text.toStdString();
    // The system's reason, then a full stop.
    EXPECT_TRUE(prompts.requests[1].text.endsWith("': File too large. The file is left as it was."))
        << prompts.requests[1].text.toStdString();

    // Within the limit the same copy replaces the old file.
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    // Same list, same target and a Yes, now without the lowered limit: the earlier failure came
    // from the limit alone.
    EXPECT_TRUE(d->writeParticles(copy));
    EXPECT_TRUE(ReadAll(copy).startsWith("0.001   0   0.5   0.25   \n"));
}

// -------------------------------------------------------- hexahedron import
TEST(HexahedronImport, VolumesAndTheWrittenTableReadBackAsParticles)
{
    // Takes eight nodes and hands eVolumeCalculate a pointer to the coordinates of each. The nodes
    // are passed by value and outlive the call, so the pointers stay valid.
    const auto volume = [](std::vector<std::array<double, 3>> nodes) {
        const double* p[8];
        for (int i = 0; i < 8; ++i)
            p[i] = nodes[static_cast<size_t>(i)].data();
        return pqUserDefinedFileImport::eVolumeCalculate(p);
    };
    using N = std::vector<std::array<double, 3>>;
    // The node order the volume depends on: the bottom face counterclockwise seen from above, then
    // the top face with node i + 4 above node i. This order gives a positive volume.
    const N cube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    N moved = cube, box = cube, swapped, clockwise, prism = cube, flat = cube, twisted = cube;
    for (auto& n : moved)
        n = {n[0] + 10, n[1] - 3, n[2] + 7};
    for (auto& n : box)
        n = {2 * n[0], 3 * n[1], 5 * n[2]};
    // Top and bottom exchanged turn the element inside out, so the 2 x 3 x 5 box gives -30. The
    // sign is part of the result and is not removed.
    swapped = {box[4], box[5], box[6], box[7], box[0], box[1], box[2], box[3]};
    // Both faces run the other way round, which also reverses the orientation and gives -1.
    clockwise = {cube[0], cube[3], cube[2], cube[1], cube[4], cube[7], cube[6], cube[5]};
    // Node 3 falls onto node 2 and node 7 onto node 6. The base is then a triangle of area 0.5 and
    // the height is 1, hence 0.5.
    prism[3] = prism[2];
    prism[7] = prism[6];
    // Both faces lie in the plane z = 0; the collapsed element must give 0 and not an error.
    for (auto& n : flat)
        n[2] = 0;
    // A trilinear element with a warped top face: the closed form is exact,
    // so the volume is the mean height times the base, 1 + 0.5 / 4.
    twisted[6] = {1, 1, 1.5};
    const struct
    {
        const char* what;
        N nodes;
        double v;
    } cases[] = {{"unit cube", cube, 1},    {"moved", moved, 1},        {"2 x 3 x 5", box, 30},
                 {"faces swapped", swapped, -30}, {"clockwise", clockwise, -1}, {"prism", prism, 0.5},
                 {"flat", flat, 0},         {"warped top", twisted, 1.125}};
    for (const auto& c : cases)
        EXPECT_NEAR(volume(c.nodes), c.v, 1e-12) << c.what;

    // The table as text: every value followed by a tab, a line feed per row.
    QTemporaryDir dir;
    pqUserDefinedFileImport import;
    // Without a path the call fails before the rows are needed, so null can be passed here.
    EXPECT_FALSE(import.writeData(0, 4, nullptr)); // no path yet
    import.setPath(dir.path() + "/OutPut.txt");
    const double r0[4] = {0.125, 0, 0, 0}, r1[4] = {0.125, 1, 0, 0};
    const double* rows[2] = {r0, r1};
    ASSERT_TRUE(import.writeData(2, 4, rows));
    EXPECT_EQ(ReadAll(import.path()), "0.125\t0\t0\t0\t\n0.125\t1\t0\t0\t\n");
    // No rows still counts as success and empties the file, so an earlier table does not linger.
    ASSERT_TRUE(import.writeData(0, 4, rows));
    EXPECT_EQ(ReadAll(import.path()), "");
    // Rows without columns are written as bare line feeds, one per row.
    ASSERT_TRUE(import.writeData(2, 0, rows));
    EXPECT_EQ(ReadAll(import.path()), "\n\n");

    // Read back by the point-set dialog.
    pqUserPromptRecorder prompts;
    BodyJob job;
    // Written again because the previous call left nothing but two empty lines in the file.
    ASSERT_TRUE(import.writeData(2, 4, rows));
    auto* d = static_cast<pqUserDefinedSourceDialog*>(job.add("Point"));
    ASSERT_TRUE(d->readInParticles(import.path()));
    ASSERT_EQ(d->particles().size(), 2);
    // The values come back exactly: 0.125 and the integers have short decimal forms that lose
    // nothing as text.
    EXPECT_EQ(d->particles()[1], (pqUserDefinedSourceDialog::Particle{0.125, 1, 0, 0}));
}

// ------------------------------------------------------- the whole model
// One body of each kind, saved by the workbench, passes the checker and runs
// three steps in the console solver; the particles' mass is the bodies' mass.
TEST(BodyModel, OneBodyOfEachKindRunsInTheSolverAndPassesTheChecker)
{
    pqUserPromptRecorder prompts;
    for (int i = 0; i < 20; ++i)
        prompts.answerButton(QMessageBox::Yes);
    BodyJob job;
    CreateNewModel* header = job.d.modal->getCurrentHeader();
    // The job name, from which the file names bodies.xmp and bodies.sta used below follow.
    header->form()->lineEdit_2->setText("bodies");
    header->form()->comboBox_1->setCurrentIndex(2);
    header->form()->comboBox_2->setCurrentIndex(2);
    header->form()->comboBox_3->setCurrentIndex(2);
    // Takes over the form's new entries, so it comes after the fields and combo boxes have been
    // set.
    header->UpdateNewModelDialog();
    header->setPath(job.work.path());
    auto settings = LathwerkXmlParser::parseFile(MODEL_DATA "/plate-settings.xml");
    ASSERT_TRUE(settings);
    // The data set item, child 0 of the job, takes its settings from the file, so the solver has a
    // complete job to run.
    job.d.job(0)->child(0)->UnSerialModelState(settings.get());

    const struct
    {
        const char* type;
        // Pairs of an edit's name and its text; fields not listed keep their defaults. The bodies
        // are placed apart along x: the points end at 0.70, the cylinder starts at 1.0, the sphere
        // at 1.8, and the ogive is centred at 2.6.
        std::vector<std::pair<const char*, const char*>> fields;
    } bodies[] = {
        {"Block", {{"DivX", "0.1"}, {"x0Edit", "0"}, {"y0Edit", "0"}, {"z0Edit", "0"}, {"XLength", "0.4"},
                   {"YLength", "0.4"}, {"ZLength", "0.4"}}},
        {"Cylinder", {{"lineEdit_3", "1.2"}, {"lineEdit_4", "0.25"}, {"lineEdit_5", "0"}, {"lineEdit_21", "0.2"}, {"lineEdit_23", "0.2"},
                      {"lineEdit_7", "0.4"}, {"dpBottomEdit", "0.1"}, {"dpTopEdit", "0.1"}}},
        {"Sphere", {{"lineEdit_3", "2.0"}, {"lineEdit_4", "0.3"}, {"lineEdit_5", "0.3"}, {"lineEdit_6", "0.2"},
                    {"dpEdit", "0.1"}}},
        {"Ogive", {{"lineEdit_3", "2.6"}, {"lineEdit_4", "0.3"}, {"lineEdit_5", "0.0"}, {"lineEdit_20", "0.2"},
                   {"lineEdit_21", "0.6"}, {"dpBottomEdit", "0.1"}, {"dpTopEdit", "0.1"}}},
        {"Point", {}},
    };
    for (const auto& b : bodies) {
        LathwerkBodyDialog* d = job.add(b.type);
        for (const auto& f : b.fields)
            Set(d, f.first, f.second);
        if (auto* points = qobject_cast<pqUserDefinedSourceDialog*>(d)) {
            const QString pts = job.particleFile("pts.txt", kTenParticles);
            Set(d, "nlistFileLineEdit", pts);
            ASSERT_TRUE(points->readInParticles(pts));
        }
    }
    // SaveJob takes no argument, so the job is selected first.
    job.d.select(job.d.job(0));
    job.d.modal->SaveJob();
    const QString path = job.work.path() + "/bodies.xmp";
    ASSERT_TRUE(QFileInfo::exists(path));
    const QByteArray text = ReadAll(path);
    for (const char* type : {"Block", "Cylinder", "Sphere", "Ogive", "Point"})
        EXPECT_TRUE(text.contains(QByteArray("type=\"") + type + "\"")) << type;

    // The checker and the solver are expected beside the test program.
    const QString bin = QCoreApplication::applicationDirPath();
    QProcess checker;
    checker.setWorkingDirectory(job.work.path());
    checker.start(bin + "/Scrutel", {path});
    ASSERT_TRUE(checker.waitForFinished(60000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();

    QProcess solver;
    // The solver runs in the job's folder, where the test then looks for bodies.sta.
    solver.setWorkingDirectory(job.work.path());
    solver.start(bin + "/tolvapp", {path, "-nsteps", "3"});
    ASSERT_TRUE(solver.waitForFinished(120000));
    // Checked as well as the exit code, because the code means nothing after a crash.
    EXPECT_EQ(solver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(solver.exitCode(), 0) << solver.readAll().toStdString();
    QFile sta(job.work.path() + "/bodies.sta");
    ASSERT_TRUE(sta.open(QIODevice::ReadOnly | QIODevice::Text));
    // Trimmed before splitting, since the final line feed would otherwise add an empty fifth line.
    const QList<QByteArray> lines = sta.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4); // the heading and three steps
    // Mass is conserved from step to step.
    const double first = lines[1].simplified().split(' ')[5].toDouble();
    // The mass is the sixth column; simplified() reduces runs of blanks to one so that index 5
    // finds it. A positive value rules out a run that conserves nothing but zeros.
    EXPECT_GT(first, 0.0);
    // The second and third step against the first, with a tolerance relative to the mass itself.
    for (int i = 2; i < 4; ++i)
        EXPECT_NEAR(lines[i].simplified().split(' ')[5].toDouble(), first, 1e-9 * first);
}

// Geometry read back: absent attributes, the angle's default, the half flag,
// the scheme code and the density, and what writing again gives (a field
// left blank is written as 0, the value the solver takes for it when absent).
TEST(BodyElement, GeometryRestoreCases)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    const struct
    {
        const char* type;
        const char* body;
        std::function<void(LathwerkBodyDialog*)> check;
        // The whole Body element expected on writing again; null where the check of the widgets is
        // enough.
        const char* rewritten;
    } cases[] = {
        {"Cylinder", R"(<Body name="c" material="m" type="Cylinder" density="2.7"><Geometry x0="1" discretization="1"/></Body>)",
         [](LathwerkBodyDialog* d) {
             EXPECT_TRUE(W<QCheckBox>(d, "checkBox")->isChecked());
             EXPECT_EQ(W(d, "densityEdit")->text(), "2.7");
             // The Geometry has no angle, and 360 is filled in, not left blank like the other
             // missing fields: a blank would be written as 0.
             EXPECT_EQ(W(d, "angleEdit")->text(), "360");
             EXPECT_EQ(W<QComboBox>(d, "discretizationBox")->currentIndex(), 1);
         },
         R"(<Body name="c" material="m" type="Cylinder" density="2.7">
  <Geometry x0="1" y0="0" z0="0" Bottom_Inner_Radius="0" Bottom_Outer_Radius="0" Top_Inner_Radius="0" Top_Outer_Radius="0" height="0" angle="360" dp_bottom="0" dp_top="0" discretization="1"/>
</Body>
)"},
        {"Sphere", R"(<Body name="s" material="n" type="Sphere"><Geometry dp="0.1" half="1" Outer_Radius="2"/></Body>)",
         [](LathwerkBodyDialog* d) {
             EXPECT_TRUE(W<QCheckBox>(d, "halfBox")->isChecked());
             // The inner radius is absent and shows as blank, although a new sphere shows 0. It
             // turns into Inner_Radius="0" when the body is written.
             EXPECT_EQ(W(d, "lineEdit_7")->text(), "");
         },
         R"(<Body name="s" material="n" type="Sphere">
  <Geometry dp="0.1" discretization="0" x0="0" y0="0" z0="0" Outer_Radius="2" Inner_Radius="0" angle="360" half="1"/>
</Body>
)"},
        {"Sphere", R"(<Body name="s" material="m" type="Sphere"><Geometry half="0" angle="90"/></Body>)",
         [](LathwerkBodyDialog* d) { EXPECT_FALSE(W<QCheckBox>(d, "halfBox")->isChecked()); }, nullptr},
        {"Ogive", R"(<Body name="o" material="m" type="Ogive"/>)",
         [](LathwerkBodyDialog* d) { EXPECT_EQ(W(d, "lineEdit_21")->text(), "3.0"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto e = Parse(c.body);
        LathwerkBodyDialog* d = job.restore(c.type, e.get());
        c.check(d);
        if (c.rewritten) {
            EXPECT_EQ(Body(d, e->attribute("name").value_or(QString())), c.rewritten);
        }
        d->release();
    }
    // None of these incomplete elements may raise a message; missing attributes are an ordinary
    // case.
    EXPECT_TRUE(prompts.requests.empty());
}

// Visibility set on the component reaches every body's preview; the block,
// cylinder and sphere dialogs show it in their "Visible" box.
TEST(Component, VisibilityReachesEveryBody)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    std::vector<LathwerkBodyDialog*> bodies;
    // The bodies exist before the switch is used, since the component passes the change on to the
    // bodies it has at that moment.
    for (const KindNames& k : kKinds)
        bodies.push_back(job.add(k.type));
    auto* component = static_cast<LathwerkComponentDialog*>(job.component->getBodyDlg());
    W<QCheckBox>(component, "checkBox_2")->setChecked(false);
    for (LathwerkBodyDialog* d : bodies) {
        SCOPED_TRACE(d->typeName().toStdString());
        EXPECT_FALSE(d->previewActor()->GetVisibility());
        const bool follows = d->typeName() != "Ogive" && d->typeName() != "Point";
        // The ogive's and the point set's own boxes are expected to stay checked, although their
        // previews are hidden too.
        EXPECT_EQ(W<QCheckBox>(d, "checkBox_2")->isChecked(), !follows);
    }
}

// The model state of a shaped body: its geometry fields, then the loads, the
// display and the material, each under its name and in this order. Every
// line edit holds its own object name so that a field read from the wrong
// edit shows.
TEST(BodyState, ShapedBodiesWriteTheirFieldsLoadsAndDisplayInOrder)
{
    pqUserPromptRecorder prompts;
    BodyJob job;
    // Builds the part of the expected text that the kinds share, from the edit names in kKinds.
    // InitialVelocity=1 follows from the chosen radioButton; the test does not touch the velocity
    // group.
    const auto loads = [](const KindNames& k) {
        return QString("InitialVelocity=1 InitialVelocityTerm1=") + k.initial[0] + " InitialVelocityTerm2=" +
               k.initial[1] + " InitialVelocityTerm3=" + k.initial[2] +
               " PrescribedVelocity=0 PrescribedVelocityTerm1=" + k.prescribed[0] +
               " PrescribedVelocityTerm2=" + k.prescribed[1] + " PrescribedVelocityTerm3=" + k.prescribed[2] +
               " AdaptiveSplit=1 AdaptiveSplitTerm=" + k.split + " Visible=0";
    };
    // The representation combo's first entry.
    const QString display = " Representation=Surface LineWidth=3 PointRadius=4 Material=m";
    // Entry k belongs to kKinds[k]. As each edit holds its own name, "CenterX=lineEdit_3" reads
    // as: CenterX was taken from lineEdit_3.
    const QString expected[] = {
        "XLength=XLength YLength=YLength ZLength=ZLength CenterX=x0Edit CenterY=y0Edit CenterZ=z0Edit workPlane=None " +
            loads(kKinds[0]) + display + " dp=DivX",
        "CenterX=lineEdit_3 CenterY=lineEdit_4 CenterZ=lineEdit_5 StartInnerRadius=lineEdit_20 "
        "StartOuterRadius=lineEdit_21 EndInnerRadius=lineEdit_22 EndOuterRadius=lineEdit_23 Length=lineEdit_7 " +
            loads(kKinds[1]) + display,
        "CenterX=lineEdit_3 CenterY=lineEdit_4 CenterZ=lineEdit_5 Outer_Radius=lineEdit_6 Inner_Radius=lineEdit_7 " +
            loads(kKinds[2]) + display,
        "CenterX=lineEdit_3 CenterY=lineEdit_4 CenterZ=lineEdit_5 PrincipalDirection=Surface "
        "OuterEndRadius=lineEdit_20 OuterOuterRadius=lineEdit_21 " +
            loads(kKinds[3]) + display,
    };
    // The first four kinds; the point set has no shape fields and is left out.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kKinds[k].type);
        LathwerkBodyDialog* dialog = job.add(kKinds[k].type);
        // Qt names the edits inside spin boxes with the prefix qt_. They are skipped, since they
        // must go on holding numbers.
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (!edit->objectName().isEmpty() && !edit->objectName().startsWith("qt_"))
                edit->setText(edit->objectName());
        W<QRadioButton>(dialog, "radioButton")->setChecked(true);
        W<QCheckBox>(dialog, "checkBox_3")->setChecked(true);
        W<QCheckBox>(dialog, "checkBox_2")->setChecked(false);
        W<QGroupBox>(dialog, "prescribedAccelerationBox")->setChecked(true);
        // These two values differ from each other, so that LineWidth=3 and PointRadius=4 cannot be
        // mixed up unnoticed.
        W<QSpinBox>(dialog, "spinBox")->setValue(3);
        W<QSpinBox>(dialog, "spinBox_2")->setValue(4);
        LathwerkXmlElement state("State");
        dialog->SerialModelState(&state);
        QStringList written;
        for (int i = 0; i < state.attributeCount(); ++i)
            written << state.attributeName(i) + "=" + state.attributeValue(i);
        // Joined into one string, so that a missing, extra or misplaced field fails a single
        // comparison that shows the whole state.
        EXPECT_EQ(written.join(' ').toStdString(), expected[k].toStdString());
    }
}
