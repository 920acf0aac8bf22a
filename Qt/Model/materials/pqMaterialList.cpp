/*
 * Holds the rows as one array per model and applies each group operation to all models at once.
 * init() creates the rows without a parent and setParent() places them in a widget. That widget
 * would delete its children too, so the list must release its rows while the parent still lives.
 */
#include "pqMaterialList.h"

#include "pqMaterialLineEdit.h"

pqMaterialList::~pqMaterialList() { release(); }

// Makes every row pointer handed out earlier invalid. The reset members make a second call
// harmless.
void pqMaterialList::release()
{
    for (int m = 0; m < m_modelCount; ++m) {
        for (int p = 0; p < m_counts[m]; ++p)
            delete m_rows[m][p];
        delete[] m_rows[m];
    }
    delete[] m_rows;
    delete[] m_counts;
    m_rows = nullptr;
    m_counts = nullptr;
    m_modelCount = m_countLength = 0;
}

void pqMaterialList::init(int n, const int* counts, int countLength, const QStringList& models)
{
    // Must come before the new counts are stored, since release() walks the old table by the old
    // ones.
    release();
    m_modelCount = n;
    m_countLength = countLength;
    // The counts are copied, so the caller's array may go afterwards.
    m_counts = new int[static_cast<size_t>(n > 0 ? n : 1)];
    m_rows = new pqMaterialLineEdit**[static_cast<size_t>(n > 0 ? n : 1)];
    for (int m = 0; m < n; ++m) {
        m_counts[m] = counts[m];
        m_rows[m] = new pqMaterialLineEdit*[static_cast<size_t>(counts[m] > 0 ? counts[m] : 1)];
        for (int p = 0; p < counts[m]; ++p)
            m_rows[m][p] = new pqMaterialLineEdit;
    }
    m_models = models;
}

pqMaterialLineEdit** pqMaterialList::getMaterialLineEditPointer(int m, int* count)
{
    if (m < 0 || m >= m_modelCount) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = m_counts[m];
    return m_rows[m];
}

template <class F> void pqMaterialList::forEachRow(F f) const
{
    for (int m = 0; m < m_modelCount; ++m)
        for (int p = 0; p < m_counts[m]; ++p)
            f(m_rows[m][p]);
}

// Qt hides a widget when its parent changes, so rows must be made visible again afterwards.
void pqMaterialList::setParent(QWidget* parent)
{
    forEachRow([parent](pqMaterialLineEdit* r) { r->setParent(parent); });
}

void pqMaterialList::setVisible(bool visible)
{
    forEachRow([visible](pqMaterialLineEdit* r) { r->setVisible(visible); });
}

// A list without rows gives false.
bool pqMaterialList::IsEmpty() const
{
    bool empty = false;
    forEachRow([&empty](pqMaterialLineEdit* r) { empty = empty || r->IsEmpty(); });
    return empty;
}

void pqMaterialList::Clear()
{
    forEachRow([](pqMaterialLineEdit* r) { r->Clear(); });
}

void pqMaterialList::StoreValue()
{
    forEachRow([](pqMaterialLineEdit* r) { r->StoreValue(); });
}

void pqMaterialList::ReStoreValue()
{
    forEachRow([](pqMaterialLineEdit* r) { r->ReStoreValue(); });
}
