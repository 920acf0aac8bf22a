#pragma once
// The item dialog of a "Point" body: its particles are read from a particle
// list (one "mass x y z" line per particle), shown as points, and copied into
// the job's work folder when the job is saved; the input file names the copy.
// A list written in the input file itself (Point children of Geometry) is
// shown and kept there.
#include "LathwerkBodyDialog.h"
#include "LathwerkXmlElement.h"

#include <array>
#include <memory>
#include <vtkSmartPointer.h>

namespace Ui {
class UserDefinedDialog;
}
class vtkPoints;
class vtkUserDefinedDataActor;

class LATHWERK_EXPORT pqUserDefinedSourceDialog : public LathwerkBodyDialog
{
    Q_OBJECT
public:
    using Particle = std::array<double, 4>; // mass, x, y, z

    pqUserDefinedSourceDialog();
    ~pqUserDefinedSourceDialog() override;

    void OutPutBody(LathwerkXmlElement* body) override;
    void createParameterTable() { m_loads->createParameterTable(); }
    const QVector<Particle>& particles() const { return m_particles; }
    // True while the body's points are the list written in the input file.
    bool hasInlineList() const;
    vtkUserDefinedDataActor* pointActor() const { return m_points; }

public slots:
    // "Browse": choose a particle list and read it in place of the current one.
    void openNlistFile();
    // Reads a particle list; on any error the previous list and preview stay.
    // True when the file was read to its end.
    bool readInParticles(QString path);
    // Writes the list, one "mass x y z" line per particle; asks before
    // overwriting. False when not written: declined, or failed (said why).
    bool writeParticles(QString path);
    // Shows the particle list in the preview.
    void showParticles();

protected:
    QVector<GeometryField> geometryFields() const override { return {}; }
    void updatePreviewGeometry() override {}
    void writeGeometry(LathwerkXmlElement* body) override;
    void readGeometry(const LathwerkXmlElement* body) override;
    void afterRestore() override {}

private:
    QString workFolder() const;
    // The folder of the job's file: relative list names are read from there.
    QString jobFolder() const;

    std::unique_ptr<Ui::UserDefinedDialog> ui;
    vtkUserDefinedDataActor* m_points = nullptr;
    vtkSmartPointer<vtkPoints> m_shown;
    QVector<Particle> m_particles;
    std::unique_ptr<LathwerkXmlElement> m_inlineList;
    // The file the list was last read from (absolute; empty for an inline list).
    QString m_source;
    // The last writeParticles failed (not declined).
    bool m_writeFailed = false;
    // The File field was typed into since its list was last read: saving
    // reads the path typed first.
    bool m_typed = false;
};
