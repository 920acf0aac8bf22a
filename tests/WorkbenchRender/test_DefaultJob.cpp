// A job made from the Create menu's defaults, saved, checked and run through
// the window as a user does: every default body lies in the default grid and
// is more than one particle; a run that finds particles out of the region at
// set-up shows the solver's line.
#include "Workbench/JobFixtures.h"
#include "WorkbenchRender/WindowFixture.h"

#include "CMylistMaterial.h"
#include "Compute.h"
#include "MaterialDefinition.h"
#include "XML.h"
#include "LathwerkBodyDialog.h"
#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqClientMainWindow.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkModelControll.h"

#include "body/Body.h"
#include "domain/Domain.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QStandardItemModel>
#include <map>
#include <memory>

namespace {

class DefaultJob : public EmptyStore
{
protected:
    void SetUp() override
    {
        EmptyStore::SetUp();
        window = std::make_unique<pqClientMainWindow>();
        window->show();
        QApplication::processEvents();
        ui = window->form();
    }
    void TearDown() override
    {
        if (window->job()) {
            prompts.answerButton(QMessageBox::Yes);
            window->quit();
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EmptyStore::TearDown();
    }
    // New Job: the new job's tree item.
    pqBody* NewJob()
    {
        ui->actionNew_Job->trigger();
        QStandardItem* root = window->modelController()->Cmodal->GetRootItem();
        return static_cast<pqBody*>(root->child(root->rowCount() - 1));
    }
    // The user clicks the job's data set, then Create Component.
    void CreateComponent(pqBody* job)
    {
        window->modelController()->TreeView->setCurrentJobIndex(job->child(0));
        ui->actionContact_Component->trigger();
    }
    // The prompts of that title.
    std::vector<pqPromptRequest> Prompts(const QString& title) const { return PromptsTitled(prompts, title); }
    // Starts the current job and waits until its run has returned; the job
    // object is still there (its end is handled by the next events).
    Compute* RunToItsEnd()
    {
        ui->actionStart->trigger();
        Compute* job = window->job();
        if (!job || !job->wait(120000))
            return nullptr;
        return job;
    }
    // Lets the job's queued signals through until it is removed.
    bool Removed()
    {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return window->job() == nullptr;
            },
            300000);
    }

    pqUserPromptRecorder prompts;
    std::unique_ptr<pqClientMainWindow> window;
    Ui_pqClientMainWindow* ui = nullptr;
};

} // namespace

// New Job, Create Component, then one body of each kind with its defaults;
// Save, Check Input Data, Start. The solver keeps every particle: none lies
// out of the grid, and the block is a lattice, not one particle.
TEST_F(DefaultJob, TheCreateMenusDefaultsRunWithEveryParticleInTheGrid)
{
    vtkModelControll* controller = window->modelController();
    pqBody* job = NewJob();
    ASSERT_EQ(job->rowCount(), 1);
    LoadFirstLibraryMaterial(*window);
    CreateComponent(job);
    for (QAction* create :
         {ui->actionBlock, ui->actionCylinder, ui->actionOgive, ui->actionSphere, ui->actionUserDefined})
        create->trigger();
    ASSERT_EQ(job->child(0)->rowCount(), 1);
    ASSERT_EQ(job->child(0)->child(0)->rowCount(), 5);
    // The user-defined body has no points of its own: Browse picks a list
    // of eight points in the middle of the grid.
    QTemporaryDir dir;
    const QString list = dir.path() + "/points.txt";
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 8; ++i)
            f.write(QString("0.001 %1 %2 %3\n").arg(4.5 + (i & 1)).arg(4.5 + (i >> 1 & 1)).arg(4.5 + (i >> 2)).toUtf8());
    }
    prompts.answerPath(list);
    QTest::mouseClick(controller->Cmodal->getCurrentBody()->getBodyDlg()->findChild<QPushButton*>("pushButton_nlistFile"),
                      Qt::LeftButton);
    prompts.requests.clear();
    ui->actionSaveJob->trigger();
    const QString file = CurrentJobPath + ".xmp";
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(Prompts("Save Model").size(), 1u);
    for (const pqPromptRequest& r : prompts.requests)
        if (r.title != "Save Model" && r.title != "Save Particles")
            ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();

    // The checker passes the file.
    prompts.requests.clear();
    ui->actionCheckInputData->trigger();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Congratulations !") << prompts.requests[0].text.toStdString();
    prompts.requests.clear();

    Compute* run = RunToItsEnd();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->status(), 0);
    CDomain* domain = run->driver()->Domain;
    ASSERT_NE(domain, nullptr);
    ASSERT_EQ(domain->getBodyNum(), 5);
    std::uint32_t total = 0;
    for (int b = 0; b < domain->getBodyNum(); ++b) {
        SCOPED_TRACE(b);
        const CBody* body = domain->Bodies[b];
        EXPECT_GT(body->ParticleCount, 1u);
        EXPECT_EQ(body->OutOfGridCount, 0u);
        total += body->ParticleCount;
    }
    EXPECT_EQ(domain->OutParticleNum, 0u);
    EXPECT_EQ(domain->getParticleNum(), total);
    ASSERT_TRUE(Removed());
    for (const pqPromptRequest& r : prompts.requests)
        ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
    QFile::remove(file);
}

// A job whose body reaches out of the grid: the run goes on without those
// particles, and the window shows the solver's line once.
TEST_F(DefaultJob, ParticlesOutOfTheRegionAtSetUpAreShown)
{
    QTemporaryDir dir;
    JobCase c;
    c.speed = 0.0;
    QByteArray text = JobText(c);
    // Body a's first layer of particles lies below the grid's x minimum.
    text.replace("x0=\"0.001\"", "x0=\"-0.001\"");
    const QString file = dir.path() + "/outside.xmp";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    window->OpenJob({file});
    Compute* run = RunToItsEnd();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->status(), 0);
    const std::uint32_t out = run->driver()->Domain->OutParticleNum;
    EXPECT_EQ(out, 9u);
    ASSERT_TRUE(Removed());
    const auto shown = Prompts("Tolva Warning !");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(shown[0].text, QString::number(out) + " Particles are out of the region!");
    EXPECT_TRUE(Prompts("Tolva Error !").empty());
}

namespace {
// The bodies of the job's first component, in tree order.
QList<pqBody*> Bodies(pqBody* job)
{
    QList<pqBody*> bodies;
    QStandardItem* component = job->child(0)->child(0);
    for (int i = 0; i < component->rowCount(); ++i)
        bodies << static_cast<pqBody*>(component->child(i));
    return bodies;
}
} // namespace

// New Job, Create Component, the five bodies, a material loaded while only
// the last body is selected, Save Job As: the job is written, each body
// without a material says so, and the closing message says the job is
// incomplete and names those bodies by their names.
TEST_F(DefaultJob, AJobWithBodiesWithoutAMaterialIsSavedIncompleteNamingThem)
{
    vtkModelControll* controller = window->modelController();
    pqBody* job = NewJob();
    CreateComponent(job);
    for (QAction* create :
         {ui->actionBlock, ui->actionCylinder, ui->actionOgive, ui->actionSphere, ui->actionUserDefined})
        create->trigger();
    QTemporaryDir dir;
    const QString list = dir.path() + "/points.txt";
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0.001 5 5 5\n0.001 5.1 5 5\n");
    }
    prompts.answerPath(list);
    QTest::mouseClick(controller->Cmodal->getCurrentBody()->getBodyDlg()->findChild<QPushButton*>("pushButton_nlistFile"),
                      Qt::LeftButton);
    LoadFirstLibraryMaterial(*window);
    const QList<pqBody*> bodies = Bodies(job);
    ASSERT_EQ(bodies.size(), 5);
    // The selected body took the material; every other body's material box
    // offers it, none chosen.
    for (pqBody* body : bodies) {
        auto* dialog = qobject_cast<LathwerkBodyDialog*>(body->getBodyDlg());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->materialBox()->count(), 1) << body->text().toStdString();
        EXPECT_EQ(dialog->materialBox()->currentIndex(), body == bodies[4] ? 0 : -1) << body->text().toStdString();
    }
    prompts.requests.clear();
    const QString file = dir.path() + "/parts.xmp";
    prompts.answerPath(file);
    ui->actionSaveJobAs->trigger();
    ASSERT_TRUE(QFile::exists(file));
    const auto errors = Prompts("Error !");
    ASSERT_EQ(errors.size(), 4u);
    const QStringList kinds = {"Block", "Cylinder", "Ogive", "Sphere"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(errors[i].text, kinds[i] + " has not been assigned a material !");
    // The tree names the job after its file, though a body is selected.
    EXPECT_EQ(job->text(), "parts");
    const auto saved = Prompts("Save Model");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(saved[0].text, "The job has been saved incomplete to file '" + file +
                                 "': the checker and the solver refuse it until this is mended:\n"
                                 "No material is assigned to " +
                                 bodies[0]->text() + ", " + bodies[1]->text() + ", " + bodies[2]->text() + ", " +
                                 bodies[3]->text() + ".");
}

// Block1's Geometry fields: a text that is no number, a negative or a zero
// length is marked where it is typed; saving says the job is incomplete and
// names the body and the field. Mended, the job saves whole, passes the
// checker and runs.
TEST_F(DefaultJob, AGeometryFieldWithoutAValidNumberIsMarkedAndNamedAtSaving)
{
    vtkModelControll* controller = window->modelController();
    pqBody* job = NewJob();
    LoadFirstLibraryMaterial(*window);
    CreateComponent(job);
    for (QAction* create :
         {ui->actionBlock, ui->actionCylinder, ui->actionOgive, ui->actionSphere})
        create->trigger();
    const QList<pqBody*> bodies = Bodies(job);
    ASSERT_EQ(bodies.size(), 4);
    // No field of a new body is marked.
    for (pqBody* body : bodies)
        for (QLineEdit* field : body->getBodyDlg()->findChildren<QLineEdit*>())
            EXPECT_FALSE(LathwerkBodyDialog::IsMarkedInvalid(field))
                << body->text().toStdString() << " " << field->objectName().toStdString();

    pqBody* block = bodies[0];
    controller->Cmodal->setCurrentJobIndex(block);
    QWidget* dialog = block->getBodyDlg();
    const struct
    {
        const char* field;
        const char* typed;
        const char* attribute;
        const char* problem;
        const char* who; // what the checker and the solver make of it
    } cases[] = {{"DivX", "", "dp", "is not a number", "the solver refuses it"}, // in the order of the Geometry element
                 {"XLength", "abc", "lx", "is not a number", "the checker and the solver refuse it"},
                 {"YLength", "-2", "ly", "must be above 0", "the checker and the solver refuse it"},
                 {"ZLength", "0", "lz", "must be above 0", "the solver makes no particle of the body"}};
    QStringList notes;
    for (const auto& c : cases) {
        auto* field = dialog->findChild<QLineEdit*>(c.field);
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, c.typed);
        EXPECT_TRUE(LathwerkBodyDialog::IsMarkedInvalid(field)) << c.field;
        EXPECT_EQ(field->toolTip(), QString(c.attribute) + " " + c.problem);
        notes << block->text() + ": the Geometry field " + c.attribute + " ('" + c.typed + "') " + c.problem + ". (" +
                     c.who + ")";
    }
    // x0 may be any number, and a blank one is 0.
    auto* x0 = dialog->findChild<QLineEdit*>("x0Edit");
    x0->setText("-2");
    EXPECT_FALSE(LathwerkBodyDialog::IsMarkedInvalid(x0));

    QTemporaryDir dir;
    const QString file = dir.path() + "/fields.xmp";
    prompts.requests.clear();
    prompts.answerPath(file);
    ui->actionSaveJobAs->trigger();
    auto saved = Prompts("Save Model");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text, "The job has been saved incomplete to file '" + file +
                                 "': the checker or the solver refuses it until this is mended, as each line says:\n" +
                                 notes.join("\n"));

    // Mended, the marks go and the job is saved whole.
    x0->setText("4.5");
    for (const char* name : {"XLength", "YLength", "ZLength"}) {
        auto* field = dialog->findChild<QLineEdit*>(name);
        field->setText("1");
        EXPECT_FALSE(LathwerkBodyDialog::IsMarkedInvalid(field)) << name;
        EXPECT_TRUE(field->styleSheet().isEmpty());
    }
    dialog->findChild<QLineEdit*>("DivX")->setText("0.1");
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    saved = Prompts("Save Model");
    ASSERT_EQ(saved.size(), 2u); // the question, then the message
    EXPECT_EQ(saved[1].text, "The job has been saved to file '" + file + "'.");
    ExpectCheckedAndRun(file);
}

// New Job with its defaults (1 mm cells, dp 0.1 mm, MUSL, the offered step
// factor), the delivered library's tungsten alloy and 4340 steel, a sphere
// of 0.5 mm radius a cell above a 4 x 4 x 3 mm block, Save and Start at
// 100 m/s, 1 km/s and 3 km/s: each run ends (the energy watch stops none)
// and its total energy stays within 5 % of the start. At the step factor
// 0.9 offered before, the 1 km/s run left that band and the energy watch
// stopped the 3 km/s run at its twelfth step (1.22 times the start).
TEST_F(DefaultJob, ANewJobsDefaultsRunATungstenSphereOntoASteelBlock)
{
    vtkModelControll* controller = window->modelController();
    pqBody* job = NewJob();
    CreateComponent(job);
    ui->actionBlock->trigger();
    ui->actionSphere->trigger();

    // Models > Material, Load, both library materials, Ok.
    ui->actionMaterial->trigger();
    MaterialDefinition& manager = controller->Cmodal->getController()->MaterialDialog;
    emit manager.button("Load")->released();
    CMylistMaterial* load = manager.loadDialog();
    for (const char* name : {"steel-4340", "tungsten-alloy"}) {
        const QList<QStandardItem*> found = load->model()->findItems(name);
        ASSERT_EQ(found.size(), 1) << name;
        load->tree()->selectionModel()->select(found[0]->index(),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    emit load->loadButton()->pressed();
    emit manager.button("Ok")->released();

    const QList<pqBody*> bodies = Bodies(job);
    ASSERT_EQ(bodies.size(), 2);
    const auto set = [](pqBody* body, const std::map<const char*, const char*>& fields, const char* material) {
        auto* dialog = qobject_cast<LathwerkBodyDialog*>(body->getBodyDlg());
        ASSERT_NE(dialog, nullptr);
        dialog->materialBox()->setCurrentIndex(dialog->materialBox()->findText(material));
        for (const auto& [name, value] : fields) {
            auto* field = dialog->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            field->setText(value);
            emit field->editingFinished();
        }
    };
    set(bodies[0], {{"x0Edit", "3"}, {"y0Edit", "3"}, {"z0Edit", "1"}, {"XLength", "4"}, {"YLength", "4"},
                    {"ZLength", "3"}},
        "steel-4340");
    // The Velocity group of the sphere's dialog switched on.
    auto* velocity = bodies[1]->getBodyDlg()->findChild<QGroupBox*>("groupBox_2");
    ASSERT_NE(velocity, nullptr);
    velocity->setChecked(true);
    for (const char* speed : {"-100", "-1000", "-3000"}) {
        SCOPED_TRACE(speed);
        set(bodies[1], {{"lineEdit_3", "5"}, {"lineEdit_4", "5"}, {"lineEdit_5", "5.55"}, {"lineEdit_18", speed}},
            "tungsten-alloy");
        prompts.requests.clear();
        prompts.answerButton(QMessageBox::Yes); // over the file saved before
        ui->actionSaveJob->trigger();
        const QString file = CurrentJobPath + ".xmp";
        ASSERT_TRUE(QFile::exists(file));
        Compute* run = RunToItsEnd();
        for (const pqPromptRequest& r : prompts.requests)
            if (r.title != "Save Model")
                ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->status(), 0);
        ASSERT_TRUE(Removed());
        // The step listing's total energy, against its first row.
        QFile sta(CurrentJobPath + ".sta");
        ASSERT_TRUE(sta.open(QIODevice::ReadOnly));
        std::vector<double> energy;
        for (const QByteArray& line : sta.readAll().split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            bool number = false;
            const double e = columns.size() > 2 ? columns[2].toDouble(&number) : 0.0;
            if (number)
                energy.push_back(e);
        }
        ASSERT_GT(energy.size(), 10u);
        for (double e : energy) {
            EXPECT_GT(e, 0.95 * energy[0]);
            EXPECT_LT(e, 1.05 * energy[0]);
        }
    }
}
