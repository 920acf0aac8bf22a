#pragma once
// Numbers the material names of a job in order of registration.
#include "lathwerk_export.h"

#include <QObject>
#include <QStringList>

class LATHWERK_EXPORT pqWriteMatHelper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Forgets every name.
    void startWriteMat();
    // A new name is appended: number = its 1-based position, true. A known
    // name: number = its 1-based position, false.
    bool inputMaterialName(const QString& name, int* number);
    int Count() const { return m_names.size(); }

private:
    QStringList m_names;
};
