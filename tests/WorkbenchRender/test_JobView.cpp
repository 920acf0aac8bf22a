// What the main window's 3-D view draws of a job: after File > Load Job the
// file's grid and bodies, framed; a body selected in the tree stays in view;
// the new job of start-up framed.
#include "Workbench/WorkbenchFixtures.h"

#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqClientMainWindow.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkBgGridActor.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"
#include "vtkModelProp3D.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>
#include <vtkCamera.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace {
std::unique_ptr<pqClientMainWindow> OpenWindow()
{
    auto window = std::make_unique<pqClientMainWindow>();
    window->resize(1024, 768);
    window->show();
    QApplication::processEvents();
    return window;
}

// File > Load Job, the file chosen in its dialog as a user chooses it.
void LoadThroughMenu(pqClientMainWindow& window, const QString& file)
{
    window.form()->actionLoad_Job->trigger();
    auto* dialog = window.findChild<QFileDialog*>("FileLoadModelStateDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(file);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    open->click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The grid box a job file gives (XMin, XMax, YMin, YMax, ZMin, ZMax of its
// regular cell), read from the file on its own; false when it has none.
bool FileGridBox(const QString& file, double box[6])
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const char* const faces[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
    int found = 0;
    QXmlStreamReader xml(&f);
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Cell"))
            inCell = true;
        else if (xml.isEndElement() && xml.name() == QLatin1String("Cell"))
            inCell = false;
        else if (inCell && xml.isStartElement())
            for (int i = 0; i < 6; ++i)
                if (xml.name() == QLatin1String(faces[i])) {
                    box[i] = xml.attributes().value("value").toDouble();
                    found |= 1 << i;
                }
    }
    return found == 63;
}

// The props the view draws, but the centre axes.
std::vector<vtkProp*> DrawnProps(vtkCactorView* view)
{
    std::vector<vtkProp*> props;
    vtkPropCollection* all = view->getRenderer()->GetViewProps();
    vtkCollectionSimpleIterator it;
    all->InitTraversal(it);
    while (vtkProp* p = all->GetNextProp(it))
        if (p != view->getCenterAxesActor())
            props.push_back(p);
    return props;
}

vtkBgGridActor* DrawnGrid(vtkCactorView* view)
{
    for (vtkProp* p : DrawnProps(view))
        if (auto* grid = dynamic_cast<vtkBgGridActor*>(p))
            return grid;
    return nullptr;
}

// The body actors of the bodies in the tree under `item`.
void BodyActors(QStandardItem* item, std::vector<vtkModelProp3D*>& actors)
{
    auto* body = static_cast<pqBody*>(item);
    if (body->getType() == QLatin1String("pqBody") && body->getBodyDlg() && body->getBodyDlg()->actor())
        actors.push_back(body->getBodyDlg()->actor());
    for (int r = 0; r < item->rowCount(); ++r)
        BodyActors(item->child(r), actors);
}

// The display rectangle (x0, x1, y0, y1) of a world box, as a share of the view.
std::array<double, 4> Projected(vtkRenderer* renderer, const double b[6])
{
    const int* size = renderer->GetSize();
    std::array<double, 4> r = {1e300, -1e300, 1e300, -1e300};
    for (int i = 0; i < 8; ++i) {
        renderer->SetWorldPoint(b[i & 1], b[2 + ((i >> 1) & 1)], b[4 + ((i >> 2) & 1)], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        r[0] = std::min(r[0], d[0] / size[0]);
        r[1] = std::max(r[1], d[0] / size[0]);
        r[2] = std::min(r[2], d[1] / size[1]);
        r[3] = std::max(r[3], d[1] / size[1]);
    }
    return r;
}

bool InsideView(const std::array<double, 4>& r)
{
    return r[0] >= 0.0 && r[1] <= 1.0 && r[2] >= 0.0 && r[3] <= 1.0;
}

// The larger of the shares of the view's width and height the box covers.
double Filled(const std::array<double, 4>& r) { return std::max(r[1] - r[0], r[3] - r[2]); }

// The share of the camera's view angle that the box's bounding sphere spans:
// 1 when the camera frames the box, whatever side of it faces the camera.
double SphereShare(vtkRenderer* renderer, const double b[6])
{
    vtkCamera* camera = renderer->GetActiveCamera();
    const double c[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const double r = std::sqrt(std::pow(b[1] - b[0], 2) + std::pow(b[3] - b[2], 2) + std::pow(b[5] - b[4], 2)) / 2;
    const double* p = camera->GetPosition();
    const double d = std::sqrt(std::pow(p[0] - c[0], 2) + std::pow(p[1] - c[1], 2) + std::pow(p[2] - c[2], 2));
    if (d <= r)
        return 1e300;
    return 2.0 * std::asin(r / d) / (camera->GetViewAngle() * M_PI / 180.0);
}

std::string Text(const std::array<double, 4>& r)
{
    return QString("x %1..%2 y %3..%4").arg(r[0]).arg(r[1]).arg(r[2]).arg(r[3]).toStdString();
}

// Presses an item in the job tree as a user does.
void Press(pqBodyTreeView* tree, QStandardItem* item)
{
    tree->scrollTo(item->index());
    QMouseEvent press(QEvent::MouseButtonPress, tree->visualRect(item->index()).center(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, tree->visualRect(item->index()).center(), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &release);
    QApplication::processEvents();
}
} // namespace

using JobView = EmptyStore;

// Every example through File > Load Job: the view draws the file's grid (its
// box is the file's), the bodies lie inside it, and after Reset Camera the
// whole model is framed with every body inside the view.
TEST_F(JobView, LoadJobDrawsTheFilesGridAndBodiesFramed)
{
    pqUserPromptRecorder prompts; // answers any box the body dialogs may need
    const QDir examples(ORVANTIDE_SOURCE_DIR "/examples");
    auto window = OpenWindow();
    int checked = 0;
    for (const QString& folder : examples.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(examples.filePath(folder)).entryList({"*.xmp"})) {
            const QString file = QDir(examples.filePath(folder)).filePath(name);
            SCOPED_TRACE(name.toStdString());
            double box[6];
            ASSERT_TRUE(FileGridBox(file, box));
            LoadThroughMenu(*window, file);
            QStandardItem* root = window->modelController()->Cmodal->GetRootItem();
            ASSERT_EQ(root->rowCount(), checked + 2);
            QStandardItem* job = root->child(checked + 1);
            ASSERT_EQ(window->modelController()->Cmodal->getCurrentBody(), job);
            vtkCactorView* view = window->modelController()->View;
            vtkRenderer* renderer = view->getRenderer();
            view->getRenwin()->Render();

            vtkBgGridActor* grid = DrawnGrid(view);
            ASSERT_NE(grid, nullptr);
            double drawn[6];
            grid->GetBounds(drawn);
            const double size = std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
            // Single-precision points: a few float ulps of the grid's size.
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(drawn[i], box[i], 1e-6 * size) << "bound " << i;

            // The whole model framed: the grid's box inside the view and its
            // bounding sphere spanning the view angle.
            const std::array<double, 4> gridShown = Projected(renderer, drawn);
            EXPECT_TRUE(InsideView(gridShown)) << Text(gridShown);
            EXPECT_GT(SphereShare(renderer, drawn), 0.4);
            EXPECT_LE(SphereShare(renderer, drawn), 1.01);

            std::vector<vtkModelProp3D*> bodies;
            BodyActors(job, bodies);
            window->form()->actionResetCamera->trigger();
            for (vtkModelProp3D* body : bodies) {
                const std::vector<vtkProp*> props = DrawnProps(view);
                EXPECT_NE(std::find(props.begin(), props.end(), body), props.end());
                double b[6];
                body->GetBounds(b);
                if (!(b[0] <= b[1]))
                    continue; // a body drawing nothing
                const std::array<double, 4> shown = Projected(renderer, b);
                EXPECT_TRUE(InsideView(shown)) << Text(shown);
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 10);
}

// The block example loaded: the camera moved off the model, pressing the
// body in the tree brings it back into view, filling a good part of it; so
// does pressing the job again.
TEST_F(JobView, ASelectedItemIsKeptInView)
{
    pqUserPromptRecorder prompts;
    auto window = OpenWindow();
    LoadThroughMenu(*window, ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
    vtkModelControll* controller = window->modelController();
    vtkCactorView* view = controller->View;
    vtkRenderer* renderer = view->getRenderer();
    QStandardItem* job = controller->Cmodal->GetRootItem()->child(1);
    QStandardItem* body = job->child(0)->child(0)->child(0);
    ASSERT_NE(body, nullptr);
    controller->TreeView->expandAll();
    QApplication::processEvents();

    struct Step
    {
        const char* what;
        QStandardItem* item;
    } steps[] = {{"body", body}, {"job", job}, {"body again", body}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The model far off to the side: a pan of ten model sizes.
        vtkCamera* camera = renderer->GetActiveCamera();
        double f[3], p[3];
        camera->GetFocalPoint(f);
        camera->GetPosition(p);
        camera->SetFocalPoint(f[0] + 1.0, f[1], f[2]);
        camera->SetPosition(p[0] + 1.0, p[1], p[2]);
        Press(controller->TreeView, s.item);
        ASSERT_EQ(controller->Cmodal->getCurrentBody(), s.item);
        view->getRenwin()->Render();
        double b[6];
        ASSERT_TRUE(view->modelBounds(b));
        const std::array<double, 4> shown = Projected(renderer, b);
        EXPECT_TRUE(InsideView(shown)) << Text(shown);
        EXPECT_GT(Filled(shown), 0.4) << Text(shown);
    }
}

// The new job of start-up: its default grid is framed, whole, in the view.
TEST_F(JobView, TheStartUpJobIsFramed)
{
    auto window = OpenWindow();
    vtkCactorView* view = window->modelController()->View;
    view->getRenwin()->Render();
    vtkBgGridActor* grid = DrawnGrid(view);
    ASSERT_NE(grid, nullptr);
    double b[6];
    grid->GetBounds(b);
    const std::array<double, 4> shown = Projected(view->getRenderer(), b);
    EXPECT_TRUE(InsideView(shown)) << Text(shown);
    EXPECT_GT(Filled(shown), 0.4) << Text(shown);
}

namespace {
// The view's pixels as the render window last drew them (RGB).
std::vector<unsigned char> Pixels(vtkCactorView* view)
{
    vtkRenderWindow* window = view->getRenwin();
    window->Render();
    const int* size = window->GetSize();
    unsigned char* data = window->GetPixelData(0, 0, size[0] - 1, size[1] - 1, 1);
    std::vector<unsigned char> pixels(data, data + 3 * size[0] * size[1]);
    delete[] data;
    return pixels;
}
} // namespace

// The shell-cylinder example's body, a cylinder the workbench keeps as
// written, is drawn: selected in the tree, the view has pixels of it, which
// go when its Visible box is cleared.
TEST_F(JobView, TheShellCylindersBodyIsDrawn)
{
    pqUserPromptRecorder prompts;
    auto window = OpenWindow();
    LoadThroughMenu(*window, ORVANTIDE_SOURCE_DIR "/examples/shell-cylinder/shell_cylinder.xmp");
    QStandardItem* root = window->modelController()->Cmodal->GetRootItem();
    QStandardItem* body = root->child(root->rowCount() - 1)->child(0)->child(0)->child(0);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->text(), "can");
    Press(window->modelController()->TreeView, body);
    LathwerkDialog* dialog = static_cast<pqBody*>(body)->getBodyDlg();
    ASSERT_NE(dialog->actor(), nullptr);
    double b[6];
    dialog->actor()->GetBounds(b);
    // The can: radius 50.5 mm around the z axis, 100 mm high from z = 0.2 mm.
    const double expected[6] = {-0.0505, 0.0505, -0.0505, 0.0505, 0.0002, 0.1002};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-3) << "bound " << i;
    vtkCactorView* view = window->modelController()->View;
    const std::vector<vtkProp*> props = DrawnProps(view);
    EXPECT_NE(std::find(props.begin(), props.end(), dialog->actor()), props.end());

    const std::vector<unsigned char> shown = Pixels(view);
    dialog->findChild<QCheckBox*>("checkBox_2")->setChecked(false);
    const std::vector<unsigned char> hidden = Pixels(view);
    ASSERT_EQ(shown.size(), hidden.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); i += 3)
        differing += shown[i] != hidden[i] || shown[i + 1] != hidden[i + 1] || shown[i + 2] != hidden[i + 2];
    EXPECT_GT(differing, shown.size() / 3 / 50) << "of " << shown.size() / 3 << " pixels";
}

// A point list chosen with Browse in the User-Defined body's dialog, far from
// the new job's grid: the view frames it, so its points are inside the view.
TEST_F(JobView, APointListChosenWithBrowseIsInView)
{
    pqUserPromptRecorder prompts;
    auto window = OpenWindow();
    vtkModelControll* controller = window->modelController();
    window->form()->actionNew_Job->trigger();
    QStandardItem* root = controller->Cmodal->GetRootItem();
    controller->TreeView->setCurrentJobIndex(root->child(root->rowCount() - 1)->child(0));
    window->form()->actionContact_Component->trigger();
    window->form()->actionUserDefined->trigger();
    QTemporaryDir dir;
    const QString list = dir.path() + "/far.txt";
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 27; ++i)
            f.write(QString("0.001 %1 %2 %3\n").arg(500 + i % 3).arg(-300 + i / 3 % 3).arg(800 + i / 9).toUtf8());
    }
    prompts.answerPath(list);
    LathwerkDialog* dialog = controller->Cmodal->getCurrentBody()->getBodyDlg();
    QTest::mouseClick(dialog->findChild<QPushButton*>("pushButton_nlistFile"), Qt::LeftButton);
    vtkCactorView* view = controller->View;
    view->getRenwin()->Render();
    double b[6];
    dialog->actor()->GetBounds(b);
    ASSERT_NEAR(b[0], 500.0, 1e-6);
    const std::array<double, 4> shown = Projected(view->getRenderer(), b);
    EXPECT_TRUE(InsideView(shown)) << Text(shown);
}
