/*
 * Adds no behaviour of its own to the base dialog.
 */
#include "pqNewMaterialModifyDialog.h"

pqNewMaterialModifyDialog::pqNewMaterialModifyDialog() = default;
pqNewMaterialModifyDialog::~pqNewMaterialModifyDialog() = default;
