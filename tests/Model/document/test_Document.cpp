// The job document: naming, numbering, deleting, the input-file writer and
// loader, the header, the dialog base, the factory and the facade.
#include "Model/ModelFixtures.h"

#include "LathwerkKeptBodyDialog.h"

#include "input/ParseXMP.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened reads as an empty array, the same as an empty file. Where existence
// matters the test asserts it first, as the golden-file test does with QFileInfo::exists before it
// compares bytes.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the plate job of the golden file in a document: header "plate" in
// folder, units kg, m, s, settings from the fixture, one component with three
// blocks whose materials sit at list positions 1, 0, 1.
void BuildPlate(Document& d, const QString& folder, const QString& job = "plate",
                const QStringList& bodies = {"Block1", "Block2", "Block3"})
{
    XML* set = d.modal->GetCurrentXml();
    // The order of these two calls fixes the list positions: steel is 0 and aluminium is 1. With
    // positions 1, 0, 1 the blocks become aluminium, steel, aluminium, so first use runs opposite
    // to list order and the numbering tests can tell the two apart.
    set->addMaterial(ElasticMaterial("steel", "7850", "2e11", "0.3"));
    set->addMaterial(ElasticMaterial("aluminium", "2700", "7e10", "0.33"));
    d.modal->createDefaultJob();
    CreateNewModel* header = d.modal->getCurrentHeader();
    header->setPath(folder);
    header->form()->lineEdit_2->setText(job);
    header->form()->lineEdit_3->setText("A plate struck by two blocks.");
    header->form()->textEdit->setPlainText("Golden file of the input-file writer.");
    // Index 2 in all three boxes is kg, m, s, whose unit exponents are 0, 0, 0. The material
    // values above therefore reach the file unscaled.
    header->form()->comboBox_1->setCurrentIndex(2);
    header->form()->comboBox_2->setCurrentIndex(2);
    header->form()->comboBox_3->setCurrentIndex(2);
    header->UpdateNewModelDialog();

    auto settings = LathwerkXmlParser::parseFile(MODEL_DATA "/plate-settings.xml");
    ASSERT_TRUE(settings);
    pqBody* dataSet = d.job(0)->child(0);
    dataSet->UnSerialModelState(settings.get());

    // New items go under the selected item, so the data set is selected for the component and the
    // component for the blocks. A body asked for while a data set is selected is refused with a
    // message.
    d.select(dataSet);
    d.modal->createComponent();
    pqBody* component = dataSet->child(0);
    component->setText("plate");
    d.select(component);
    const int positions[3] = {1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        d.modal->createBody("Block");
        // The component is selected again after each block, so the next block becomes its child
        // whatever createBody left selected.
        d.select(component);
        pqBody* body = component->child(i);
        body->setText(bodies[i]);
        LathwerkDialog* dialog = body->getBodyDlg();
        dialog->findChild<QComboBox*>("comboBox")->setCurrentIndex(positions[i]);
        dialog->findChild<QLineEdit*>("DivX")->setText("0.1");
        // The origins lie 1 apart along x and the edges are 0.4 long, so the three blocks do not
        // touch: the gap between neighbours is 0.6.
        dialog->findChild<QLineEdit*>("x0Edit")->setText(QString::number(i));
        for (const char* origin : {"y0Edit", "z0Edit"})
            dialog->findChild<QLineEdit*>(origin)->setText("0");
        for (const char* length : {"XLength", "YLength", "ZLength"})
            dialog->findChild<QLineEdit*>(length)->setText("0.4");
    }
    // The loop leaves the component selected. The job is made current again because the callers go
    // on to save it or to read its header.
    d.select(d.job(0));
    d.modal->setCurrentJobIndex(d.job(0));
}
} // namespace

// The word must match exactly, including case: "block" gives null although "Block" is registered.
// Two requests for one word give two separate dialogs.
TEST(DialogFactory, MakesRegisteredWordsOnly)
{
    RegisterStandIns();
    LathwerkDialogFactor* f = LathwerkDialogFactor::instance();
    EXPECT_EQ(f, LathwerkDialogFactor::instance());
    for (const char* word : {"block", "Unknown", ""})
        EXPECT_EQ(f->CreateDialog(word), nullptr) << word;
    std::unique_ptr<LathwerkDialog> a(f->CreateDialog("Block")), b(f->CreateDialog("Block"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // The first release() is unique_ptr's and only gives up the pointer; the second is the
    // dialog's own and frees it together with its scroll area. Letting unique_ptr delete the
    // dialog would bypass that.
    a.release()->release();
    b.release()->release();
    LathwerkDialog* settings = f->CreateDialog("PreDataSet");
    EXPECT_TRUE(qobject_cast<LathwerkPreDataSetDialog*>(settings));
    settings->release();
}

TEST(DialogBase, DefaultsAndPaletteRepeats)
{
    auto* d = new StandInBlockDialog;
    EXPECT_EQ(d->GetItemName(), "");
    EXPECT_EQ(d->GetId(), -1);
    EXPECT_TRUE(d->GetIdBool());
    EXPECT_EQ(d->visibilityState(), 2);
    EXPECT_EQ(d->getScrollArea()->widget(), d);
    EXPECT_EQ(d->paletteColor(0), QColor(255, 255, 0));
    EXPECT_EQ(d->paletteColor(4), QColor(155, 55, 255));
    // The palette has five entries and wraps around: index 5 gives 5 mod 5 = 0, the yellow of the
    // first material.
    EXPECT_EQ(d->paletteColor(5), d->paletteColor(0)); // the sixth material
    // On an empty map the call adds nothing. Once the map holds one colour, the same call with an
    // unknown name adds an entry, as the next lines show.
    d->setMaterialColor("x"); // no colours yet: nothing happens
    EXPECT_TRUE(d->materialColors().isEmpty());
    d->materialColors()["a"] = Qt::red;
    d->setMaterialColor("b"); // a new name is added
    EXPECT_TRUE(d->materialColors().contains("b"));
    d->release();
}

TEST(JobHeader, DefaultsUnitsAndPaths)
{
    TestRoot();
    // Dialogs live in their scroll areas: release() frees both.
    const auto release = [](LathwerkDialog* d) { d->release(); };
    std::unique_ptr<CreateNewModel, decltype(release)> header(new CreateNewModel, release);
    CreateNewModel& h = *header;
    EXPECT_EQ(h.getName(), "JobName");
    EXPECT_TRUE(h.header().folder.endsWith("/work/"));
    EXPECT_EQ(h.form()->comboBox_1->currentText(), "mg");
    h.setPath("/data/work");
    EXPECT_EQ(h.header().folder, "/data/work/");
    // A folder already ending in a slash is taken as it is, and one without gets a slash added.
    // Either way the job name can be appended directly to give the file path.
    h.setPath("/data/work/");
    EXPECT_EQ(h.getFilePath(), "/data/work/JobName");
    EXPECT_EQ(h.GetOutPutPrestysDataFilePath(), "/data/work/JobName.xmp");

    // The first three numbers are box positions, the last three the expected powers of ten between
    // the shown units and kg, m, s. Position 0 is mg, mm, ms: 1 kg is 10^6 mg, 1 m is 10^3 mm and
    // 1 s is 10^3 ms, hence 6, 3, 3.
    const struct
    {
        int mass, length, time;
        int codes[3];
    } cases[] = {{0, 0, 0, {6, 3, 3}}, {2, 2, 2, {0, 0, 0}}, {1, 1, 1, {3, 2, 6}}};
    for (const auto& c : cases) {
        h.form()->comboBox_1->setCurrentIndex(c.mass);
        h.form()->comboBox_2->setCurrentIndex(c.length);
        h.form()->comboBox_3->setCurrentIndex(c.time);
        int codes[3];
        h.GetTransParamete(codes);
        // The arrays are copied into vectors because built-in arrays would be compared by address,
        // not by content.
        EXPECT_EQ(std::vector<int>(codes, codes + 3), std::vector<int>(c.codes, c.codes + 3));
    }

    // A unit the file does not name, or names with an unknown text, is the
    // solver's (kg, m, s), whatever the boxes showed; Name is not read.
    auto root = LathwerkXmlParser::parseData("<R><Header><Name value=\"x\"/><Heading value=\"H\"/>"
                                             "<Unit time=\"ms\" length=\"furlong\"/></Header></R>");
    // The mass and length boxes are first moved off the solver's units, so the zeros expected
    // below can only come from LoadHeader. Mass is absent and "furlong" is unknown, so both become
    // 0; "ms" is known and gives 3.
    h.form()->comboBox_1->setCurrentIndex(1);
    h.form()->comboBox_2->setCurrentIndex(1);
    h.form()->comboBox_3->setCurrentIndex(0);
    h.LoadHeader(root.get());
    EXPECT_EQ(h.header().mass, "0");
    EXPECT_EQ(h.header().length, "0");
    EXPECT_EQ(h.header().time, "3");
    EXPECT_EQ(h.form()->comboBox_1->currentText(), "kg");
    EXPECT_EQ(h.getHeading(), "H");
    EXPECT_EQ(h.getName(), "JobName");
    auto none = LathwerkXmlParser::parseData("<R/>");
    h.LoadHeader(none.get()); // no Header: the defaults stay
    EXPECT_EQ(h.getHeading(), "H");

    // A second header is needed because the first has by now a loaded heading, another folder and
    // other units, while the text below is made of the defaults.
    std::unique_ptr<CreateNewModel, decltype(release)> fresh(new CreateNewModel, release);
    LathwerkXmlElement element("Header");
    fresh->OutPutHeading(&element);
    EXPECT_EQ(element.toString(), "<Header>\n  <Name value=\"JobName\"/>\n  <Heading value=\"Heading of the job.\"/>\n"
                                 "  <Description value=\"A brief description about this job.\"/>\n"
                                 "  <Unit mass=\"mg\" length=\"mm\" time=\"ms\"/>\n</Header>\n");
}

TEST(Document, NamesItemsAndEmitsJobChangedOnce)
{
    pqUserPromptRecorder prompts;
    Document d;
    // The spy is connected before the first job is made, so it catches the signal of that
    // creation. Making a default job also adds a data set and changes the current item, yet the
    // signal must come once.
    QSignalSpy changed(d.modal.get(), &pqCmodal::JobChanged);
    d.modal->createDefaultJob();
    ASSERT_EQ(d.modal->GetRootItem()->rowCount(), 1);
    EXPECT_EQ(d.job(0)->text(), "Job1");
    EXPECT_EQ(d.job(0)->child(0)->text(), "PreDataSet");
    EXPECT_EQ(d.modal->getCurrentBody(), d.job(0));
    EXPECT_EQ(static_cast<pqBody*>(d.modal->getCurrentJob()), d.job(0));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), d.modal->getCurrentHeader()->getFilePath());

    d.modal->createJob();
    d.modal->createJob();
    EXPECT_EQ(d.job(2)->text(), "Job3");

    pqBody* set = d.job(0)->child(0);
    for (int i = 0; i < 3; ++i) {
        d.select(set);
        d.modal->createComponent();
    }
    EXPECT_EQ(set->child(2)->text(), "component3");

    // The counter is static and shared by all documents in the process, so tests that ran earlier
    // may have moved it. Names are checked relative to its present value: with a base of 3 they
    // would be Block4, Block5, Cylinder6 and UserDefined7. The number runs on across kinds and
    // does not restart for each.
    const int base = pqCmodal::bodyCounter();
    const char* types[] = {"Block", "Block", "Cylinder", "Point"};
    for (const char* t : types) {
        d.select(set->child(0));
        d.modal->createBody(t);
    }
    QStringList names;
    for (int i = 0; i < set->child(0)->rowCount(); ++i)
        names << set->child(0)->child(i)->text();
    EXPECT_EQ(names, QStringList({QString("Block%1").arg(base + 1), QString("Block%1").arg(base + 2),
                                  QString("Cylinder%1").arg(base + 3), QString("UserDefined%1").arg(base + 4)}));

    // A body asked for on a data set: the error message, nothing made.
    d.select(set);
    d.modal->createBody("Block");
    ASSERT_FALSE(prompts.requests.empty());
    EXPECT_EQ(prompts.requests.back().text, "Please specify a component first !");
    // A refused request uses up no number: the counter still stands at the four bodies made above.
    EXPECT_EQ(pqCmodal::bodyCounter(), base + 4);

    // Renaming through a header renames the tree item only while that job is current.
    d.modal->setCurrentJobIndex(d.job(1));
    d.modal->getCurrentHeader()->form()->lineEdit_2->setText("Renamed");
    EXPECT_EQ(d.job(1)->text(), "Renamed");
    auto* otherHeader = static_cast<CreateNewModel*>(d.job(2)->getBodyDlg());
    otherHeader->form()->lineEdit_2->setText("NotMe");
    EXPECT_EQ(d.job(1)->text(), "Renamed");
    EXPECT_EQ(d.job(2)->text(), "Job3");
}

// A listed parameter found in the element becomes a row, and its value is multiplied by ten to the
// power M*mass + L*length + T*time. Here Young is 5 and M is 1, so 5 * 10^(1 * -3) gives 0.005;
// the length and time exponents are 0 and add nothing.
TEST(Document, SetParametersScalesByUnitExponent)
{
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    // Reading a file fills the definition reader.
    auto root = LathwerkXmlParser::parseData("<R/>");
    d.modal->LoadMaterial(root.get());
    ASSERT_TRUE(prompts.requests.empty()) << prompts.requests[0].text.toStdString();
    auto element = LathwerkXmlParser::parseData("<StrengthModel type=\"IsoElastic\" Young=\"5\" Other=\"1\"/>");
    TermList rows;
    int mass = -3, length = 0, time = 0;
    const int counts[] = {2};
    d.modal->setParameters(1, counts, "StrengthModel", {"IsoElastic"}, rows, element.get(), mass, length, time);
    ASSERT_EQ(rows.size(), 1); // Poisson is missing, Other is not listed
    EXPECT_EQ(rows[0]->keyword, "Young");
    EXPECT_EQ(rows[0]->value, "0.005"); // M=1 times mass -3
}

// Materials are numbered in the order the bodies meet them, not by their place in the list. The
// blocks use aluminium, steel, aluminium, which gives 1, 2, 1.
TEST(Document, NumbersMaterialsByFirstUse)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    BuildPlate(d, dir.path());
    auto* set = static_cast<pqPreDataSet*>(d.job(0)->child(0));
    pqOutputMPHelp help;
    help.SetPreDataSet(set);
    help.NumberMaterials();
    ASSERT_EQ(help.numbers().size(), 3);
    EXPECT_EQ(help.numbers()[0].second, 1);
    EXPECT_EQ(help.numbers()[1].second, 2);
    EXPECT_EQ(help.numbers()[2].second, 1);
    // The flag is 1 for a body that brings in a material not met before and 0 for one that repeats
    // it. The third block uses aluminium again, so its flag is 0.
    EXPECT_EQ(help.firstUse(), (QVector<int>{1, 1, 0}));
    EXPECT_EQ(set->BodyCount(), 3);

    // The writer has to follow the same numbering: aluminium is number 1 and comes first, although
    // steel was added to the set first. A material used by two blocks is written once.
    LathwerkXmlElement root("Orvantide");
    d.modal->OutPutPrestysDataFile(&root);
    QStringList materials;
    for (int i = 0; i < root.nestedElementCount(); ++i)
        if (root.nestedElement(i)->name() == "Material")
            materials << *root.nestedElement(i)->attribute("name");
    EXPECT_EQ(materials, QStringList({"aluminium", "steel"}));
}

// The return value says whether the name is new; the number is filled in either way, so a caller
// can use it without checking. A null number is accepted when only the answer is wanted.
TEST(Document, MaterialHelperNumbersNamesByFirstMeeting)
{
    pqWriteMatHelper helper;
    int number = 0;
    EXPECT_TRUE(helper.inputMaterialName("steel", &number));
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(helper.inputMaterialName("copper", &number));
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(helper.inputMaterialName("steel", &number));
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(helper.inputMaterialName("copper", nullptr));
    EXPECT_EQ(helper.Count(), 2);
    // Starting a new write forgets all names. Copper, which was number 2, is met first this time
    // and becomes number 1, so numbers from one write must not be carried into the next.
    helper.startWriteMat();
    EXPECT_EQ(helper.Count(), 0);
    EXPECT_TRUE(helper.inputMaterialName("copper", &number));
    EXPECT_EQ(number, 1);
}

TEST(Document, DeletingAsksAndLeavesNothingDangling)
{
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    d.modal->createJob();
    d.modal->createJob();
    // The default job uses the shared header, while the other jobs have headers of their own. The
    // pointer is kept to check that deleting the default job does not destroy the header and that
    // a later default job takes it up again.
    CreateNewModel* shared = CreateNewModel::instance();

    // No keeps the tree.
    d.select(d.job(0));
    // The answer is set before the delete because the recorder replies in place of the question
    // box, while deleteCurrentItem is still running.
    prompts.answerButton(QMessageBox::No);
    d.modal->deleteCurrentItem();
    EXPECT_EQ(d.modal->GetRootItem()->rowCount(), 3);
    EXPECT_EQ(prompts.requests.back().text, "Attention ! Job1 will be deleted !");
    EXPECT_EQ(prompts.requests.back().informative, "Are you sure to continue ?");
    // Enter answers No: deleting is never the default.
    EXPECT_EQ(prompts.requests.back().defaultButton, QMessageBox::No);

    // A body and a component: the parent becomes current.
    pqBody* set = d.job(2)->child(0);
    d.select(set);
    d.modal->createComponent();
    pqBody* component = set->child(0);
    d.select(component);
    d.modal->createBody("Block");
    d.select(component->child(0));
    // The block is both the selected item and the current select body when it is deleted, so the
    // document refers to it in two ways at that moment. Afterwards the current body must be the
    // parent, not the freed item.
    d.modal->setCurrentSelectBody(component->child(0));
    prompts.answerButton(QMessageBox::Yes);
    d.modal->deleteCurrentItem();
    EXPECT_EQ(component->rowCount(), 0);
    EXPECT_EQ(d.modal->getCurrentBody(), component);
    d.select(component);
    prompts.answerButton(QMessageBox::Yes);
    d.modal->deleteCurrentItem();
    EXPECT_EQ(set->rowCount(), 0);
    EXPECT_EQ(d.modal->getCurrentBody(), set);

    // The first of three jobs (the default job): the new first job is current,
    // and the shared header lives on.
    d.select(d.job(0));
    prompts.answerButton(QMessageBox::Yes);
    d.modal->deleteCurrentItem();
    // The remaining jobs move up one place but keep their names: index 0 now holds Job2. An index
    // taken before a delete cannot be used after it.
    ASSERT_EQ(d.modal->GetRootItem()->rowCount(), 2);
    EXPECT_EQ(d.job(0)->text(), "Job2");
    EXPECT_EQ(d.modal->getCurrentBody(), d.job(0));
    EXPECT_EQ(CreateNewModel::existingInstance(), shared);
    // The shared header lets go of the deleted job, since a kept pointer would refer to a freed
    // item. Its texts stay, so the name is still Job1.
    EXPECT_EQ(shared->GetBody(), nullptr);
    EXPECT_EQ(shared->getName(), "Job1");

    // The last job: the new last job is current.
    d.select(d.job(1));
    prompts.answerButton(QMessageBox::Yes);
    d.modal->deleteCurrentItem();
    EXPECT_EQ(d.modal->getCurrentBody(), d.job(0));
    EXPECT_EQ(d.modal->getCurrentHeader(), d.job(0)->getBodyDlg());
    EXPECT_EQ(d.modal->getPreDataSet() == nullptr, false);

    // The only job: nothing is current, and saving says there is no job.
    d.select(d.job(0));
    prompts.answerButton(QMessageBox::Yes);
    d.modal->deleteCurrentItem();
    EXPECT_EQ(d.modal->GetRootItem()->rowCount(), 0);
    EXPECT_EQ(d.modal->getCurrentBody(), nullptr);
    EXPECT_EQ(d.modal->getCurrentJob(), nullptr);
    EXPECT_EQ(d.modal->getCurrentHeader(), nullptr);
    EXPECT_EQ(d.modal->getPreDataSet(), nullptr);
    // The recorder still holds the delete questions, so the count is taken here. The two saves
    // must then add exactly one message each, and their texts are found at asked and asked + 1.
    const size_t asked = prompts.requests.size();
    d.modal->SaveJob();
    d.modal->SaveJobAs();
    ASSERT_EQ(prompts.requests.size(), asked + 2);
    EXPECT_EQ(prompts.requests[asked].text, "There is no job to save: create or load a job first !");
    EXPECT_EQ(prompts.requests[asked + 1].text, "There is no job to save: create or load a job first !");

    // A new default job takes the shared header again.
    d.modal->createDefaultJob();
    EXPECT_EQ(d.job(0)->getBodyDlg(), shared);
    EXPECT_EQ(shared->GetBody(), d.job(0));
}

TEST(Writer, PlateMatchesTheGoldenFileAndTheSolverReadsIt)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    BuildPlate(d, dir.path());
    // The spy is created after BuildPlate, so the signal from making the job is not counted and
    // the single one expected below belongs to the save.
    QSignalSpy changed(d.modal.get(), &pqCmodal::JobChanged);
    d.modal->SaveJob();
    const QString path = dir.path() + "/plate.xmp";
    ASSERT_TRUE(QFileInfo::exists(path));
    // With the variable set, the written file is also copied to the path it names, for renewing
    // the golden file. QFile::copy does not overwrite, so the target must not exist yet. The
    // comparison below runs either way.
    if (qEnvironmentVariableIsSet("ORVANTIDE_WRITE_GOLDEN"))
        QFile::copy(path, qEnvironmentVariable("ORVANTIDE_WRITE_GOLDEN"));
    EXPECT_EQ(ReadAll(path), ReadAll(MODEL_DATA "/plate.xmp"));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Save Model");
    EXPECT_EQ(prompts.requests[0].text, "The job has been saved to file '" + QFileInfo(path).absoluteFilePath() + "'.");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), dir.path() + "/plate");

    // The file is also read with the solver's own parser, which shares no code with the writer's
    // expected text. Three bodies but two materials show that the aluminium shared by two blocks
    // is stored once.
    CParseXMP parser;
    parser.setFile(path.toStdString());
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.Bodies.size(), 3u);
    EXPECT_EQ(parser.Materials.size(), 2u);

    // Parsing, loading and saving again gives the same bytes.
    Document again;
    again.modal->GetCurrentXml(); // the loader fills the set
    auto root = LathwerkXmlParser::parseFile(path);
    ASSERT_TRUE(root);
    QTemporaryDir second;
    // The copy must keep the name plate.xmp because the loader takes the job name from the file
    // name, not from the Name element. Another file name would change the written name and the
    // bytes would differ.
    const QString copy = second.path() + "/plate.xmp";
    QFile::copy(path, copy);
    again.modal->LoadModelFile(root.get(), copy);
    // The copy is removed before saving, so the bytes compared below can only come from this save.
    // If it stayed, a save that wrote nothing would still find a matching file.
    QFile::remove(copy);
    again.modal->SaveJob();
    EXPECT_EQ(ReadAll(copy), ReadAll(path));
}

TEST(Writer, OverwriteNeedsYes)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    BuildPlate(d, dir.path());
    const QString path = dir.path() + "/plate.xmp";
    // A file not written by this job is put at the target path. Its short content makes it plain
    // whether the refused save touched it.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QSignalSpy changed(d.modal.get(), &pqCmodal::JobChanged);
    prompts.answerButton(QMessageBox::No);
    d.modal->SaveJob();
    EXPECT_EQ(ReadAll(path), "old");
    // The file was not written by this job: the question says what is replaced.
    EXPECT_EQ(prompts.requests[0].text,
              "File 'plate.xmp' exists and was not loaded into the job 'plate': saving replaces the job it holds !");
    EXPECT_EQ(prompts.requests[0].informative, "Are you sure to over write ?");
    EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(changed.count(), 0);

    // A cancelled chooser writes nothing.
    prompts.requests.clear();
    // No path was given to the recorder, which counts as cancelling the chooser. The chooser is
    // then the only request: neither an error nor a saved message follows, and the job keeps its
    // name.
    d.modal->SaveJobAs();
    EXPECT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(d.modal->getCurrentHeader()->getName(), "plate");
}

TEST(Writer, FailedWriteAndUnsafeNamesWriteNothing)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    // The folder is a file: the save cannot open its file.
    const QString blocker = dir.path() + "/notafolder";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    BuildPlate(d, blocker);
    QSignalSpy changed(d.modal.get(), &pqCmodal::JobChanged);
    d.modal->SaveJob();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Unable to open file");
    EXPECT_FALSE(prompts.requests[0].text.isEmpty());
    EXPECT_EQ(changed.count(), 0);

    // The folder is a usable one from here on, so the refusals in the loop can only be due to the
    // job name. The name becomes part of the path: empty and dot names and both kinds of separator
    // are turned down before a file is opened.
    d.modal->getCurrentHeader()->setPath(dir.path());
    for (const char* name : {"", ".", "..", "../escape", "a\\b"}) {
        prompts.requests.clear();
        d.modal->getCurrentHeader()->setIdent(name);
        d.modal->SaveJob();
        ASSERT_EQ(prompts.requests.size(), 1u) << name;
        EXPECT_EQ(prompts.requests[0].title, "Error !");
        EXPECT_TRUE(prompts.requests[0].text.contains(QString("'%1'").arg(name)));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"notafolder"}));
    // The name ../escape would put its file one level above the folder, where the listing just
    // checked does not look.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/../escape.xmp"));
    EXPECT_EQ(changed.count(), 0);
}

TEST(Writer, MarkupAndNonAsciiNamesSurvive)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    // The job name has to survive in two places: as an attribute value, where these characters
    // need escaping, and in the file name, where they stand unescaped.
    const QString job = QString::fromUtf8("Plätte&<\">");
    BuildPlate(d, dir.path(), job, {QString::fromUtf8("Blöck&1"), "<two>", QString::fromUtf8("\"drei\" ß")});
    d.modal->SaveJob();
    const QString path = dir.path() + "/" + job + ".xmp";
    ASSERT_TRUE(QFileInfo::exists(path));
    auto root = LathwerkXmlParser::parseFile(path);
    ASSERT_TRUE(root);
    Document again;
    again.modal->LoadModelFile(root.get(), path);
    pqBody* loaded = again.job(0);
    EXPECT_EQ(loaded->text(), job);
    pqBody* component = loaded->child(0)->child(0);
    ASSERT_EQ(component->rowCount(), 3);
    EXPECT_EQ(component->child(0)->text(), QString::fromUtf8("Blöck&1"));
    EXPECT_EQ(component->child(1)->text(), "<two>");
    EXPECT_EQ(component->child(2)->text(), QString::fromUtf8("\"drei\" ß"));

    // saveState makes element names of any text.
    LathwerkXmlElement state("State");
    again.modal->saveState(&state);
    ASSERT_EQ(state.nestedElementCount(), 1);
    // Characters not allowed in an element name each become an underscore, so the four signs at
    // the end give four; the letter ä is allowed and stays. A leading digit gets an underscore in
    // front, as the next check shows.
    EXPECT_EQ(state.nestedElement(0)->name(), QString::fromUtf8("Plätte____"));
    EXPECT_EQ(pqXmlName("1st job"), "_1st_job");
}

TEST(Loader, PlateBuildsJobFolderAndTree)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir;
    const QString path = dir.path() + "/plate.xmp";
    QFile::copy(MODEL_DATA "/plate.xmp", path);
    auto root = LathwerkXmlParser::parseFile(path);
    ASSERT_TRUE(root);
    d.modal->LoadModelFile(root.get(), path);
    pqBody* job = d.job(0);
    EXPECT_EQ(job->text(), "plate");
    EXPECT_EQ(d.modal->getCurrentHeader()->header().folder, QFileInfo(dir.path()).absoluteFilePath() + "/");
    EXPECT_EQ(d.modal->getCurrentHeader()->getFilePath(), QFileInfo(dir.path()).absoluteFilePath() + "/plate");
    EXPECT_EQ(d.modal->getCurrentBody(), job);
    // The list follows the order in the file, which is order of first use. It is therefore the
    // reverse of the order in which BuildPlate added the materials.
    EXPECT_EQ(d.modal->GetCurrentXml()->materialList(), QStringList({"aluminium", "steel"}));
    EXPECT_TRUE(prompts.requests.empty());

    vtkModelControll* none = nullptr;
    (void)none;
}

TEST(Loader, ComponentsUnitsAndBadElements)
{
    pqUserPromptRecorder prompts;
    Document d;
    // Units mg, mm, ms: a density of 7.8 becomes 7800 in the set's units.
    auto root = LathwerkXmlParser::parseData(
        "<Orvantide><Header><Unit mass=\"mg\" length=\"mm\" time=\"ms\"/></Header>"
        "<Material name=\"first\"><ReferenceDensity value=\"7.8\"/><StrengthModel type=\"IsoElastic\"/></Material>"
        "<Material name=\"broken\"><StrengthModel type=\"IsoElastic\"/></Material>"
        "<Material name=\"last\"><ReferenceDensity value=\"1\"/><StrengthModel type=\"IsoElastic\"/></Material>"
        "<Component name=\"A\"><Body name=\"a1\" type=\"Block\"/><Body name=\"a2\" type=\"Block\"/>"
        "<Body name=\"odd\" type=\"Torus\"/><Body name=\"notype\"/><Body name=\"a3\" type=\"Block\"/></Component>"
        "<Component name=\"B\"><Body name=\"b1\" type=\"Block\"/></Component>"
        "</Orvantide>");
    // This path need not exist: the content comes from the parsed tree, and the path supplies the
    // job's name and folder.
    d.modal->LoadModelFile(root.get(), "/data/work/mixed.xmp");
    EXPECT_EQ(d.modal->GetCurrentXml()->materialList(), QStringList({"first", "last"}));
    EXPECT_EQ(d.modal->GetCurrentXml()->GetMaterial("first")->DensityValue, "7800");
    pqBody* set = d.job(0)->child(0);
    ASSERT_EQ(set->rowCount(), 2);
    EXPECT_EQ(set->child(0)->text(), "A");
    // Bodies of a kind without a dialog are kept as written.
    ASSERT_EQ(set->child(0)->rowCount(), 5);
    EXPECT_EQ(set->child(0)->child(2)->text(), "odd");
    EXPECT_TRUE(qobject_cast<LathwerkKeptBodyDialog*>(set->child(0)->child(2)->getBodyDlg()));
    EXPECT_TRUE(qobject_cast<LathwerkKeptBodyDialog*>(set->child(0)->child(3)->getBodyDlg()));
    EXPECT_EQ(set->child(1)->text(), "B");
    EXPECT_EQ(set->child(1)->rowCount(), 1);
    // All messages are gathered and searched, so the test does not depend on how many there are or
    // in which order they come.
    QStringList messages;
    for (const auto& r : prompts.requests)
        messages << r.text;
    EXPECT_TRUE(messages.contains("Element 'ReferenceDensity' does not exist !"));
}

TEST(Loader, MissingDefinitionFileStillLoadsTheJob)
{
    pqUserPromptRecorder prompts;
    Document d;
    const QString def = TestRoot() + "/bin/material_definition.def";
    QFile::rename(def, def + ".away");
    auto root = LathwerkXmlParser::parseData(
        "<Orvantide><Material name=\"m\"><ReferenceDensity value=\"1\"/><StrengthModel type=\"IsoElastic\"/></Material>"
        "<Component name=\"A\"><Body name=\"a1\" type=\"Block\"/></Component></Orvantide>");
    d.modal->LoadModelFile(root.get(), "/data/work/x.xmp");
    // The definition file is put back right after loading and before any check, because other
    // tests use the same folder and a failed ASSERT would leave the test early.
    QFile::rename(def + ".away", def);
    EXPECT_TRUE(d.modal->GetCurrentXml()->materialList().isEmpty());
    EXPECT_EQ(d.job(0)->child(0)->child(0)->rowCount(), 1);
    ASSERT_FALSE(prompts.requests.empty());
    EXPECT_EQ(prompts.requests[0].title, "Error !");
}

TEST(Facade, JobPathAndCommands)
{
    pqUserPromptRecorder prompts;
    RegisterStandIns();
    Document d;
    d.modal->OpenJob("/data/work/opened.xmp");
    EXPECT_EQ(d.job(0)->text(), "opened");
    // A job opened by path has no data set beneath it, unlike a default job, which gets one at
    // once.
    EXPECT_EQ(d.job(0)->rowCount(), 0);
    EXPECT_EQ(d.modal->getCurrentHeader()->getFilePath(), "/data/work/opened");
    // Each call selects a command kind, and the check after the loop sees the result of the last
    // one: 7 gives the edit command.
    for (int kind : {0, 1, 2, 7})
        d.modal->setCurrentCommand(kind);
    EXPECT_TRUE(qobject_cast<pqEditModelCommand*>(d.modal->getAbstractCommand()));
    // A program that cannot start returns at once.
    d.modal->startAsCommand("/nonexistent/program");
}

TEST(Writer, GoldenFileRunsInTheSolverAndPassesTheChecker)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/plate.xmp";
    ASSERT_TRUE(QFile::copy(MODEL_DATA "/plate.xmp", path));
    // The checker and the solver are expected beside the test program. Both run with the temporary
    // folder as working directory, so their output stays out of the build tree. Each has 300000
    // ms, five minutes, to finish.
    const QString bin = QCoreApplication::applicationDirPath();
    QProcess checker;
    checker.setWorkingDirectory(dir.path());
    checker.start(bin + "/Scrutel", {path});
    ASSERT_TRUE(checker.waitForFinished(300000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();

    QProcess solver;
    solver.setWorkingDirectory(dir.path());
    solver.start(bin + "/tolvapp", {path, "-nsteps", "3"});
    ASSERT_TRUE(solver.waitForFinished(300000));
    // An exit code means something only after a normal exit, so a crash is tested for separately.
    EXPECT_EQ(solver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(solver.exitCode(), 0);
    QFile sta(dir.path() + "/plate.sta");
    ASSERT_TRUE(sta.open(QIODevice::ReadOnly | QIODevice::Text));
    // Trimming drops the final line break; without it the split would give an empty fifth entry
    // and the count of four would fail.
    const QList<QByteArray> lines = sta.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4); // the heading and three steps
    // The mass of the three blocks (0.4 m cubes of 2700, 7850 and 2700 kg/m3)
    // is the total mass of every step.
    for (int i = 1; i < 4; ++i) {
        // Runs of spaces are collapsed first, since splitting padded columns at single spaces
        // would give empty fields and shift the index. The mass is the sixth column; 0.4 cubed is
        // 0.064, so 848 kg is expected.
        const QList<QByteArray> values = lines[i].simplified().split(' ');
        ASSERT_GT(values.size(), 5);
        EXPECT_NEAR(values[5].toDouble(), 0.064 * (2700 + 7850 + 2700), 0.01);
    }
}

TEST(MaterialWriter, InvertsTheLoadersUnitScaling)
{
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    for (QComboBox* units : {d.modal->getCurrentHeader()->form()->comboBox_1,
                             d.modal->getCurrentHeader()->form()->comboBox_2,
                             d.modal->getCurrentHeader()->form()->comboBox_3})
        units->setCurrentIndex(0); // mg, mm, ms
    auto root = LathwerkXmlParser::parseData(
        "<Orvantide><Material name=\"m\"><ReferenceDensity value=\"7.8\"/>"
        "<StrengthModel type=\"IsoElastic\" Young=\"210\" Poisson=\"0.3\"/>"
        "<EquationOfState type=\"Linear\" K=\"160\"/></Material></Orvantide>");
    d.modal->LoadMaterial(root.get());
    ASSERT_TRUE(prompts.requests.empty());
    const CMaterialPtr m = d.modal->GetCurrentXml()->GetMaterial("m");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->DensityValue, "7800");
    // Row 0 of the terms holds the model type, so Young, the first parameter, is row 1. The
    // exponent adds up to -6 + 3 + 6 = 3, which turns 210 into 210000.
    EXPECT_EQ(m->StrengthTerms[1]->value, "210000"); // 10^(1*-6 + -1*-3 + -2*-3)

    LathwerkXmlElement material("Material");
    // The writer takes the unit exponents with the opposite sign to the loader: 6, 3, 3 against
    // -6, -3, -3. The density goes back as 7800 * 10^(6 - 9) = 7.8. The input named no failure
    // model, and the writer puts in type None.
    const int units[3] = {6, 3, 3};
    ASSERT_TRUE(d.modal->GetCurrentXml()->writeTolvaMaterial(&material, units, "m"));
    EXPECT_EQ(material.toString(),
              "<Material>\n  <ReferenceDensity value=\"7.8\"/>\n"
              "  <StrengthModel type=\"IsoElastic\" Young=\"210\" Poisson=\"0.3\"/>\n"
              "  <EquationOfState type=\"Linear\" K=\"160\"/>\n  <FailureModel type=\"None\"/>\n</Material>\n");

    LathwerkXmlElement nothing("Material");
    EXPECT_FALSE(d.modal->GetCurrentXml()->writeTolvaMaterial(&nothing, units, "absent"));
    EXPECT_EQ(nothing.nestedElementCount(), 0);
    // Both checks are for exact equality, so the power must be the double nearest to the decimal
    // value. Multiplying 0.1 by itself three times gives a slightly different number and would
    // fail.
    EXPECT_EQ(pqPowerOfTen(-3), 0.001);
    EXPECT_EQ(pqPowerOfTen(11), 1e11);
}

// A record whose every text differs, so a field read into the wrong place shows.
CMaterialPtr DistinctMaterial(const QString& name, const QString& density)
{
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    m->DensityKeyword = "Density";
    m->DensityValue = density;
    m->DensityUnit = "g/cm^3";
    m->DensityM = "1";
    m->DensityL = "-3";
    m->DensityT = "0";
    m->DensityUTM = "3";
    // The counter runs on through all three models, so keywords go from k0 to k5 and values from
    // 1.5 to 6.5 without repeating. Row 4, for example, has value 5.5, M 1, L -4, T 0 and UTM 0.
    int n = 0;
    const auto model = [&n](TermList& rows, QString& typeField, const QString& type, int count) {
        typeField = type;
        // Each list starts with a row that carries only the model type as its keyword. A model
        // with three parameters therefore has four rows.
        auto first = tagSTRUCTPtr::create();
        first->keyword = type;
        rows << first;
        for (int i = 0; i < count; ++i, ++n) {
            auto r = tagSTRUCTPtr::create();
            r->keyword = QString("k%1").arg(n);
            r->value = QString::number(1.5 + n);
            r->unit = QString("u%1").arg(n);
            r->M = QString::number(n % 3);
            r->L = QString::number(-n);
            r->T = QString::number(n - 4);
            r->UTM = QString::number(n % 2);
            rows << r;
        }
    };
    model(m->EOSTerms, m->EOSKeyword, "Gruneisen", 3);
    model(m->StrengthTerms, m->StrengthKeyword, "JohnsonCook", 2);
    model(m->FailureTerms, m->FailureKeyword, "MaxStrain", 1);
    return m;
}

// The lists hold pointers, and a restored record has rows of its own, so the rows are compared
// field by field. The size is asserted first because the loop indexes both lists by the length of
// the first.
void ExpectSameRows(const TermList& a, const TermList& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i]->keyword, b[i]->keyword);
        EXPECT_EQ(a[i]->value, b[i]->value);
        EXPECT_EQ(a[i]->unit, b[i]->unit);
        EXPECT_EQ(a[i]->M, b[i]->M);
        EXPECT_EQ(a[i]->L, b[i]->L);
        EXPECT_EQ(a[i]->T, b[i]->T);
        EXPECT_EQ(a[i]->UTM, b[i]->UTM);
    }
}

TEST(MaterialStore, RoundTripsReplacesAndRefreshesTheDialogOnRestoreOnly)
{
    Controller c;
    c.CurrentXml.addMaterial(DistinctMaterial("steel", "7.85"));

    // Stored as text and read back, under another name.
    LathwerkXmlElement store("Store");
    c.SerialMaterial("steel", &store);
    c.SerialMaterial("absent", &store); // adds nothing
    ASSERT_EQ(store.nestedElementCount(), 1);
    EXPECT_EQ(c.MaterialDialog.listWidget()->count(), 0); // storing does not refresh the dialog
    // The stored element is turned into text and parsed again, so the round trip also covers what
    // writing and reading XML does to the values.
    auto parsed = LathwerkXmlParser::parseData(store.toString().toUtf8());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->nestedElementCount(), 1);
    EXPECT_EQ(parsed->nestedElement(0)->name(), "material");
    EXPECT_EQ(parsed->nestedElement(0)->attribute("name").value_or(QString()), "steel");
    // The name given here wins over the name attribute in the element, which still says "steel".
    // That is how a record is restored as a copy beside the original.
    c.UnSerialMaterial("copy", parsed->nestedElement(0));

    EXPECT_EQ(c.materialList(), QStringList({"steel", "copy"}));
    ASSERT_EQ(c.MaterialDialog.listWidget()->count(), 2); // restoring does
    EXPECT_EQ(c.MaterialDialog.listWidget()->item(1)->text(), "copy");
    const CMaterialPtr a = c.CurrentXml.GetMaterial("steel");
    const CMaterialPtr b = c.CurrentXml.GetMaterial("copy");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->Name, "copy");
    EXPECT_EQ(b->DensityKeyword, a->DensityKeyword);
    EXPECT_EQ(b->DensityValue, a->DensityValue);
    EXPECT_EQ(b->DensityUnit, a->DensityUnit);
    EXPECT_EQ(QStringList({b->DensityM, b->DensityL, b->DensityT, b->DensityUTM}),
              QStringList({a->DensityM, a->DensityL, a->DensityT, a->DensityUTM}));
    EXPECT_EQ(QStringList({b->EOSKeyword, b->StrengthKeyword, b->FailureKeyword}),
              QStringList({"Gruneisen", "JohnsonCook", "MaxStrain"}));
    ExpectSameRows(a->EOSTerms, b->EOSTerms);
    ExpectSameRows(a->StrengthTerms, b->StrengthTerms);
    ExpectSameRows(a->FailureTerms, b->FailureTerms);

    // The restored copy writes the same solver material as the original.
    const int units[3] = {3, 0, 0};
    LathwerkXmlElement wa("Material"), wb("Material");
    ASSERT_TRUE(c.CurrentXml.writeTolvaMaterial(&wa, units, "steel"));
    ASSERT_TRUE(c.CurrentXml.writeTolvaMaterial(&wb, units, "copy"));
    // The texts can be equal although the names differ, because writeTolvaMaterial does not put
    // the material's name into the element.
    EXPECT_EQ(wa.toString(), wb.toString());

    // Restoring under a name the set holds replaces that record.
    auto lighter = std::make_unique<XML>();
    lighter->addMaterial(DistinctMaterial("x", "2.7"));
    LathwerkXmlElement other("Store");
    lighter->SerialMaterial("x", &other);
    c.UnSerialMaterial("steel", other.nestedElement(0));
    // The replaced record moves to the end: steel, copy becomes copy, steel. List positions noted
    // before a restore may then point to another material.
    EXPECT_EQ(c.materialList(), QStringList({"copy", "steel"}));
    EXPECT_EQ(c.CurrentXml.GetMaterial("steel")->DensityValue, "2.7");

    // An element without its four children restores nothing.
    LathwerkXmlElement bare("material");
    c.UnSerialMaterial("bare", &bare);
    // A null element is accepted and ignored like an incomplete one; the set still holds the two
    // records from before.
    c.UnSerialMaterial("null", nullptr);
    EXPECT_EQ(c.materialList().size(), 2);
}

TEST(Writer, SaveJobAsRenamesMovesAndWrites)
{
    pqUserPromptRecorder prompts;
    Document d;
    QTemporaryDir dir, other;
    BuildPlate(d, dir.path());
    QSignalSpy changed(d.modal.get(), &pqCmodal::JobChanged);

    // A chosen file that cannot be opened: the box, and the job keeps its name and folder.
    prompts.answerPath(other.path() + "/missing/folder/x.xmp");
    d.modal->SaveJobAs();
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].title, "Unable to open file");
    EXPECT_EQ(d.modal->getCurrentHeader()->getFilePath(), dir.path() + "/plate");
    EXPECT_EQ(changed.count(), 0);

    prompts.requests.clear();
    const QString chosen = other.path() + "/moved.xmp";
    prompts.answerPath(chosen);
    d.modal->SaveJobAs();
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].title, "Save Job As");
    EXPECT_EQ(prompts.requests[0].filter, "Orvantide model file (*.xmp);;All Files (*)");
    EXPECT_EQ(prompts.requests[1].text, "The job has been saved to file '" + chosen + "'.");
    EXPECT_EQ(d.job(0)->text(), "moved");
    EXPECT_EQ(d.modal->getCurrentHeader()->getFilePath(), QFileInfo(other.path()).absoluteFilePath() + "/moved");
    ASSERT_EQ(changed.count(), 1);
    const QByteArray written = ReadAll(chosen);
    // The new name is already in the written file, yet the failed attempt above left the old name
    // in the header. The name must reach the writer but may stay with the job only if the write
    // succeeds.
    EXPECT_TRUE(written.contains("<Name value=\"moved\"/>"));
    // Saving under another name renames the job alone: the component that shared its old name
    // keeps it.
    EXPECT_TRUE(written.contains("<Component name=\"plate\">"));
}
