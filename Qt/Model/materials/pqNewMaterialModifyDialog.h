#pragma once
// A material data input dialog the manager keeps beside the others.
#include "pqNewMaterialDialog.h"

class LATHWERK_EXPORT pqNewMaterialModifyDialog : public pqNewMaterialDialog
{
    Q_OBJECT
public:
    pqNewMaterialModifyDialog();
    ~pqNewMaterialModifyDialog() override;
};
