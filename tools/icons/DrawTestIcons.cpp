// Draws the test window's status icons (a case running, a case whose listing
// differs) into a folder. Not part of the build; run once when an icon changes:
//   g++ -std=c++17 -fPIC DrawTestIcons.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw-test-icons
//   QT_QPA_PLATFORM=offscreen ./draw-test-icons ../../Qt/Workbench/Resources/Icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {
const QColor kRed(200, 40, 35);

QImage canvas(int n)
{
    QImage img(n, n, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// A clock in a red ring: the case is running.
QImage waitIcon()
{
    QImage img = canvas(16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRed, 1.8));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return img;
}

// A white cross on a red disc: the listing differs from its reference.
QImage errorIcon()
{
    QImage img = canvas(16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
    p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
    return img;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(out.absolutePath());
    const struct
    {
        const char* name;
        QImage image;
    } icons[] = {{"waitRed.png", waitIcon()}, {"errorRed.png", errorIcon()}};
    for (const auto& i : icons) {
        const QString path = out.absoluteFilePath(QLatin1String(i.name));
        i.image.save(path, "PNG");
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
