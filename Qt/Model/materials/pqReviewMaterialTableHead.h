/*
 * Keeps the text and the link target as separate strings, both empty until set, and prints them
 * together.
 */
#pragma once
// One cell of a material's review table: a text and its link target.
#include "lathwerk_export.h"

#include <QString>
#include <vtkObject.h>

class QTextStream;

class LATHWERK_EXPORT pqReviewMaterialTableHead : public vtkObject
{
public:
    static pqReviewMaterialTableHead* New();
    vtkTypeMacro(pqReviewMaterialTableHead, vtkObject);

    void SetMaterialTableHead(const QString& head) { m_head = head; }
    void SetMaterialTableHeadValue(const QString& value) { m_value = value; }
    const QString& head() const { return m_head; }
    const QString& headValue() const { return m_value; }
    void PrintMaterialTableHead(QTextStream& out) const;

protected:
    // Protected, as usual for VTK objects: instances come from New() and are freed by reference
    // counting, not by delete.
    pqReviewMaterialTableHead() = default;
    ~pqReviewMaterialTableHead() override = default;

private:
    QString m_head;
    QString m_value;
};
