#pragma once
// The parameter rows of every model of one model chooser, grouped by model:
// rows[m][p] is parameter p of model m. The list owns its rows.
#include "lathwerk_export.h"

#include <QStringList>

class QWidget;
class pqMaterialLineEdit;

class LATHWERK_EXPORT pqMaterialList
{
public:
    pqMaterialList() = default;
    virtual ~pqMaterialList();
    pqMaterialList(const pqMaterialList&) = delete;
    pqMaterialList& operator=(const pqMaterialList&) = delete;

    // Makes counts[m] new rows (without parent) for each of the n models.
    void init(int n, const int* counts, int countLength, const QStringList& models);
    QStringList& getList() { return m_models; }
    pqMaterialLineEdit*** getMaterialLineEdits() { return m_rows; }
    // The rows of model m; their number goes to count. m must be valid.
    pqMaterialLineEdit** getMaterialLineEditPointer(int m, int* count);
    int modelCount() const { return m_modelCount; }

    void setParent(QWidget* parent);
    void setVisible(bool visible);
    // True when any row of any model has an empty value.
    bool IsEmpty() const;
    void Clear();
    void StoreValue();
    void ReStoreValue();

private:
    template <class F> void forEachRow(F f) const;
    void release();

    pqMaterialLineEdit*** m_rows = nullptr;
    int m_modelCount = 0;
    int* m_counts = nullptr;
    int m_countLength = 0;
    QStringList m_models;
};
