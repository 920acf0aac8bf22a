#pragma once
// Walks files and folders and reports every file whose name matches one of
// its name filters: the files of a folder in name order, then its sub-folders
// in name order, depth first. Folders whose canonical path contains "CVS" are
// not walked.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

class FileVisitor : public QObject
{
    Q_OBJECT
public:
    explicit FileVisitor(QString nameFilter = QStringLiteral("*"), bool recursive = true, bool symlinks = false);
    FileVisitor(QStringList nameFilters, bool recursive, bool symlinks);

    void setRecursive(bool recursive) { m_recursive = recursive; }
    void setFilters(QStringList filters) { m_nameFilters = std::move(filters); }
    void addNameFilter(QString filter) { m_nameFilters.append(std::move(filter)); }
    void clearFilter() { m_nameFilters.clear(); }

    // A leading "~" replaced by the home folder ("HOME", read once).
    static QString expandTilde(QString path);
    // Every line of a text file, line ends removed; empty when it cannot be opened.
    static QStringList readLines(QFile& file);
    static QStringList readLines(QString fileName);

signals:
    void foundFile(QString filename);

public slots:
    void processFileList(QStringList sl);
    void processEntry(QString pathname);

protected:
    void processEntry(const QFileInfo& info);
    void processDir(QString path);
    void processDir(QDir& dir);

    virtual void processFile(QString filename);
    virtual bool skipDir(const QDir& dir);

private:
    QStringList m_nameFilters;
    bool m_recursive;
    QDir::Filters m_dirFilters;
};
