/*
 * Gives the running test a folder named after its suite and name, and writes and reads small files
 * by path. Ask for the folder first and once per tag, since asking again empties it.
 */
#pragma once
// Scratch folders and small files for the test-database tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>
#include <gtest/gtest.h>

namespace testdbtest {

// An empty folder of its own for the running test (canonical path).
inline QString ScratchFolder(const QString& tag = QString())
{
    const char* root = std::getenv("TEST_TMPDIR");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // An unset or empty TEST_TMPDIR falls back to the temporary folder of gtest.
    const QString base = QString::fromLocal8Bit(root && *root ? root : ::testing::TempDir().c_str());
    QString folder = base + QStringLiteral("/testdb/") + QString::fromUtf8(info->test_suite_name()) +
                     QLatin1Char('.') + QString::fromUtf8(info->name()) + tag;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return QFileInfo(folder).canonicalFilePath();
}

// A failed open marks the test as failed but returns from here alone, so the caller goes on.
inline void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// A file that cannot be opened reads as empty, just like an empty one.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace testdbtest
