/*
 * Uses the position in the name list as the number, so names A, B, A get 1, 2, 1.
 */
#include "pqWriteMatHelper.h"

void pqWriteMatHelper::startWriteMat() { m_names.clear(); }

bool pqWriteMatHelper::inputMaterialName(const QString& name, int* number)
{
    const int at = m_names.indexOf(name);
    if (at >= 0) {
        if (number)
            *number = at + 1;
        return false;
    }
    m_names.append(name);
    if (number)
        *number = m_names.size();
    return true;
}
