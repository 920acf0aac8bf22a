// Pictures of the regression-test window: after a search with a case's
// properties shown, and after a run in which one reference was changed.
#include "Screenshots.h"

#include "Multicompute.h"
#include "Test.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A copy of the built test database below a temporary installation root.
bool CopyDatabase(const QString& root)
{
    const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/../data/TestDatabase");
    const QString to = root + QStringLiteral("/data/TestDatabase");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + f.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(f, target))
            return false;
        any = true;
    }
    return any;
}

// A window over a database copy, searched, with the folders shown.
std::unique_ptr<Test> SearchedWindow(const QString& root)
{
    qputenv("ORVANTIDE_ROOT", root.toLocal8Bit());
    auto window = std::make_unique<Test>(QStringLiteral("TestDatabase"));
    window->findChild<QLineEdit*>(QStringLiteral("inputEdit"))->setText(root + QStringLiteral("/data/TestDatabase"));
    window->findChild<QLineEdit*>(QStringLiteral("outputEdit"))->setText(root + QStringLiteral("/out"));
    window->findChild<QPushButton*>(QStringLiteral("findButton"))->click();
    return window;
}

bool DrawSearched(const QString& path)
{
    QTemporaryDir root;
    if (!CopyDatabase(root.path()))
        return false;
    auto window = SearchedWindow(root.path());
    QTableWidget* files = window->findChild<QTableWidget*>(QStringLiteral("filesTable"));
    if (files->rowCount() < 4)
        return false;
    files->selectRow(3);
    emit files->itemPressed(files->item(3, 0));
    return SaveWidget(window.get(), path);
}

bool DrawResults(const QString& path)
{
    QTemporaryDir root;
    if (!CopyDatabase(root.path()))
        return false;
    // One reference changed by a digit: that case gets the error icon.
    QFile ref(root.path() + QStringLiteral("/data/TestDatabase/Level-2/jc_steel/jc_steel.sta"));
    if (!ref.open(QIODevice::ReadWrite))
        return false;
    QByteArray text = ref.readAll();
    const int at = text.lastIndexOf('e') - 1;
    text[at] = text[at] == '9' ? '8' : '9';
    ref.seek(0);
    ref.write(text);
    ref.close();

    auto window = SearchedWindow(root.path());
    window->show();
    window->findChild<QPushButton*>(QStringLiteral("computeButton"))->click();
    QElapsedTimer t;
    t.start();
    while (window->thread() && !window->thread()->isFinished() && t.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QApplication::processEvents();
    return SaveWidget(window.get(), path);
}

} // namespace

void AddTestWindowPictures(PictureList& pictures)
{
    pictures.push_back({QStringLiteral("test-window"), &DrawSearched});
    pictures.push_back({QStringLiteral("test-window-results"), &DrawResults});
}
