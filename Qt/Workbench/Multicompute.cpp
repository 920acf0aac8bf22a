/*
 * Runs a list of cases one by one on a worker thread, with a new driver and log file for each, and
 * reports progress by signals. An atomic flag ends the loop, and the mutex keeps the driver from
 * being deleted while stop uses it. The list has to be set before the thread starts, and as the
 * flag is never cleared, an object serves one run.
 */
#include "Multicompute.h"

#include "TestLayout.h"
#include "domain/Exception.h"
#include "mpm/Tolva.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <exception>
#include <fstream>

Multicompute::Multicompute(QObject* parent) : QThread(parent) {}

Multicompute::~Multicompute()
{
    stop();
    wait();
    QMutexLocker lock(&m_driverMutex);
    delete driver;
    driver = nullptr;
}

void Multicompute::setMessage(const QStringList& files)
{
    caseFiles = files;
}

void Multicompute::stop()
{
    // The flag is set before the lock is taken: if no driver exists yet, run sees the flag right
    // after creating one.
    stopRequested = true;
    QMutexLocker lock(&m_driverMutex);
    if (driver)
        driver->stop();
}

void Multicompute::run()
{
    for (const QString& input : caseFiles) {
        if (stopRequested)
            break;
        const QString base = TestLayout::casePath(input);
        // The driver's messages go to the case's log, as the console
        // solver's standard output does under Benchrun.
        std::ofstream log(QString(base + QStringLiteral(".log")).toLocal8Bit().constData(), std::ios::trunc);
        {
            QMutexLocker lock(&m_driverMutex);
            driver = new CTOLVAPP;
            driver->Console = &log;
            driver->TestSteps = m_stepLimit;
            // A stop that came before the driver existed still reaches it.
            if (stopRequested)
                driver->stop();
        }
        emit testingStart(QFileInfo(input).path());

        QString failure;
        try {
            // Runs without the mutex held, or stop would block until the case had ended.
            driver->run(QString(base + QStringLiteral(".xmp")).toLocal8Bit().constData());
        } catch (const CException& e) {
            failure = QString::fromStdString(e.Message);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        const bool stopped = stopRequested;
        {
            // The driver is deleted before the log it was given as Console is closed.
            QMutexLocker lock(&m_driverMutex);
            delete driver;
            driver = nullptr;
        }
        log.close();
        if (stopped)
            break; // the stopped case keeps its waiting mark, uncompared
        if (!failure.isEmpty())
            emit caseFailed(input, QStringLiteral("*** Error *** ") + failure);
        else
            emit compareFile(TestLayout::withExtension(input, QStringLiteral("sta")));
    }
    emit endThread();
}
