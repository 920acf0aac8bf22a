/*
 * Sets up the generated form on construction and deletes it on destruction.
 */
#include "pqNewBuildApplay.h"

#include "ui_pqNewBuildApplay.h"

pqNewBuildApplay::pqNewBuildApplay(QWidget* parent) : QWidget(parent), m_ui(new Ui::NewBuildApplay)
{
    m_ui->setupUi(this);
}

pqNewBuildApplay::~pqNewBuildApplay() { delete m_ui; }
