#pragma once
// A label that paints the picture at its resource path over its whole area.
#include "lathwerk_export.h"

#include <QLabel>

class LATHWERK_EXPORT pqPixmapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit pqPixmapLabel(QWidget* parent = nullptr);

    // Takes effect at the next paint; callers call update().
    void setImagePath(const QString& path) { m_path = path; }
    const QString& imagePath() const { return m_path; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path = QStringLiteral(":/Resources/Icons/f.PNG");
};
