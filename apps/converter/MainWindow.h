#pragma once
// The window of MeshpourGUI: pick an LS-DYNA keyword file, type a material
// density, press Apply; the mesh is converted on the GUI thread (each node's
// mass the density times an equal share of the volume of every element that
// uses it) and the particle list is saved to a file chosen in a save dialog.

#include "MeshpourCore.h"

#include <QMainWindow>

namespace Ui {
class MainWindow;
}
class MeshpourPrompts;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The hook that answers file choosers and message boxes (not owned);
    // nullptr restores the real dialogs.
    void setPrompts(MeshpourPrompts* prompts);
    // The last conversion's nodes, masses included.
    const QVector<MeshNode>& nodes() const { return m_Mesh.Nodes; }

    // Signed volume of the hexahedron with corner k at cell[k].
    double EvolumeCalculate(const double (&cell)[8][3]) const;

public slots:
    void openNlistFile();
    void apply();
    // Reads the keyword file into emptied lists; false (after its error
    // window) when it cannot be opened or is refused.
    bool readInParticles(const QString& path);
    // Distributes the mass with the density of the form; false (after its
    // error window) when the density or the mesh is refused.
    bool mainCompute();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool saveParticleList();
    bool writeParticleList(const QString& path);
    bool density(double& value) const;
    // Shows text in an "Error !" window and ends the status with it.
    void fail(const QString& text);

    Ui::MainWindow* ui;
    MeshLists m_Mesh;
    MeshpourPrompts* m_Prompts;
};
