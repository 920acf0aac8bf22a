/*
 * OK hides the dialog through accept; the form object is deleted here, its widgets by Qt's parent
 * ownership.
 */
#include "pqClientAboutDialog.h"

#include "ui_pqClientAboutDialog.h"

pqClientAboutDialog::pqClientAboutDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_pqClientAboutDialog)
{
    ui->setupUi(this);
    setObjectName("pqClientAboutDialog");
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
}

pqClientAboutDialog::~pqClientAboutDialog() { delete ui; }
