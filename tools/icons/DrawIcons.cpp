// Draws the workbench's tool-bar icons, application icons and about logo into
// a folder. Not part of the build; run once when an icon changes:
//   g++ -std=c++17 -fPIC DrawIcons.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw-icons
//   QT_QPA_PLATFORM=offscreen ./draw-icons ../../Qt/Workbench/Resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
// Each picture is painted into an in-memory image with QPainter and written as a PNG, with its
// path printed to standard output. The flow runs from main, which sets up Qt and the Icons
// subfolder, through a drawing function to save, one picture at a time. Shapes are given in a
// fixed square, 24 units for tool icons and 64 for the application mark, and the painter is scaled
// to the wanted pixel size. The pictures share these colours but no other state, so their order
// does not matter.
const QColor kBlue(40, 90, 170), kGreen(40, 150, 60), kRed(190, 50, 40), kGrey(90, 90, 90), kGold(220, 160, 30);

QImage canvas(int n)
{
    QImage img(n, n, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the unpainted parts would show
    // garbage.
    img.fill(Qt::transparent);
    return img;
}

void save(const QImage& img, const QString& path) { img.save(path, "PNG"); std::printf("%s\n", qPrintable(path)); }

// A coordinate-axis icon: the letter and an arrow pointing right (+) or left (-).
QImage axisIcon(char axis, bool plus)
{
    QImage img = canvas(24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Any letter other than X or Y gets blue, so Z needs no case of its own.
    const QColor c = axis == 'X' ? kRed : axis == 'Y' ? kGreen : kBlue;
    QFont f("DejaVu Sans", 10, QFont::Bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(0, 0, 24, 13), Qt::AlignCenter, QString(plus ? "+" : "-") + axis);
    p.setPen(QPen(c, 2));
    // The shaft is the same for both signs; only the head, at x = 20 or x = 4, shows the
    // direction.
    p.drawLine(4, 18, 20, 18);
    QPolygonF head;
    if (plus)
        head << QPointF(20, 18) << QPointF(15, 14) << QPointF(15, 22);
    else
        head << QPointF(4, 18) << QPointF(9, 14) << QPointF(9, 22);
    p.setBrush(c);
    p.drawPolygon(head);
    return img;
}

// The product mark: a grid of particles struck by a projectile.
QImage appIcon(int n)
{
    QImage img = canvas(n);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is in 64ths of the icon's side: at n = 32 the factor is 0.5, so the square
    // from 2 to 62 covers pixels 1 to 31.
    p.scale(n / 64.0, n / 64.0);
    p.setBrush(QColor(30, 50, 90));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(QColor(120, 180, 230));
    // Centres run from 14 to 50 across and 36 to 54 down; a spacing of 9 with radius 3.2 leaves
    // 2.6 units between discs.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            p.drawEllipse(QPointF(14 + 9 * i, 36 + 9 * j), 3.2, 3.2);
    p.setBrush(kGold);
    p.drawEllipse(QPointF(32, 17), 8, 8);
    p.setPen(QPen(kGold, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 4), QPointF(32, 8));
    p.drawLine(QPointF(24, 5), QPointF(26, 9));
    p.drawLine(QPointF(40, 5), QPointF(38, 9));
    return img;
}

// Runs f at once on a painter whose side is 24 units whatever n is. Pen widths scale as well: with
// n = 32 the factor is 4/3, so a pen of 3 comes out 4 pixels wide.
QImage draw24(const std::function<void(QPainter&)>& f, int n = 24)
{
    QImage img = canvas(n);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(n / 24.0, n / 24.0);
    f(p);
    return img;
}
} // namespace

int main(int argc, char** argv)
{
    // Must exist before any text is drawn, since fonts need it. It also removes Qt's own options
    // from argc and argv, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw-icons FOLDER\n");
        return 2;
    }
    QDir out(argv[1]);
    // QImage::save does not create folders, so this has to come before the first save.
    out.mkpath("Icons");
    const QString I = out.absoluteFilePath("Icons") + "/";
    for (char a : {'X', 'Y', 'Z'}) {
        save(axisIcon(a, true), I + QString("pq%1Plus24.png").arg(a));
        save(axisIcon(a, false), I + QString("pq%1Minus24.png").arg(a));
    }
    save(appIcon(64), I + "pqAppIcon64.png");
    save(appIcon(48), I + "pqAppIcon48.png");
    save(appIcon(32), I + "pqAppIcon32.png");
    save(draw24([](QPainter& p) { // camera
        p.setPen(QPen(kGrey, 1.5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRoundedRect(QRectF(3, 7, 18, 12), 2, 2);
        p.drawRect(QRectF(8, 4, 7, 3));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(12, 13), 4, 4);
    }), I + "pqCaptureScreenshot24.png");
    save(draw24([](QPainter& p) { // reset camera: a box with four corner arrows
        p.setPen(QPen(kBlue, 2));
        p.drawRect(QRectF(7, 7, 10, 10));
        p.setPen(QPen(kGrey, 1.5));
        p.drawLine(2, 2, 6, 6); p.drawLine(22, 2, 18, 6); p.drawLine(2, 22, 6, 18); p.drawLine(22, 22, 18, 18);
    }), I + "pqResetCamera24.png");
    save(draw24([](QPainter& p) { // centre axes
        p.setPen(QPen(kRed, 2)); p.drawLine(12, 12, 22, 12);
        p.setPen(QPen(kGreen, 2)); p.drawLine(12, 12, 12, 2);
        p.setPen(QPen(kBlue, 2)); p.drawLine(12, 12, 4, 20);
    }), I + "pqShowCenterAxes24.png");
    save(draw24([](QPainter& p) {
        // A fresh painter has no brush, so this circle stays a ring; the dot drawn next keeps the
        // grey pen as its outline.
        p.setPen(QPen(kGrey, 2)); p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setBrush(kRed); p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
    }), I + "pqResetCenter24.png");
    save(draw24([](QPainter& p) {
        p.setPen(QPen(kGrey, 2)); p.drawLine(12, 2, 12, 22); p.drawLine(2, 12, 22, 12);
        p.setPen(QPen(kRed, 2)); p.drawEllipse(QPointF(12, 12), 5, 5);
    }), I + "pqPickCenter24.png");
    save(draw24([](QPainter& p) { // check mark
        p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(10, 19), QPointF(20, 5)}));
    }), I + "checkmark.png");
    save(draw24([](QPainter& p) { // pencil over a page
        p.setPen(QPen(kGrey, 1.2)); p.setBrush(Qt::white); p.drawRect(QRectF(3, 3, 13, 18));
        p.setPen(QPen(kGrey, 1)); for (int y = 7; y < 19; y += 3) p.drawLine(5, y, 14, y);
        p.setPen(QPen(kGold.darker(130), 1)); p.setBrush(kGold);
        p.drawPolygon(QPolygonF({QPointF(20, 6), QPointF(23, 9), QPointF(12, 20), QPointF(8, 21), QPointF(9, 17)}));
    }), I + "edit.png");
    save(draw24([](QPainter& p) { // start
        p.setPen(Qt::NoPen); p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(21, 12), QPointF(6, 21)}));
    }), I + "play24.png");
    save(draw24([](QPainter& p) { // pause: two bars
        p.setPen(Qt::NoPen); p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(5, 4, 5, 16), 1, 1);
        p.drawRoundedRect(QRectF(14, 4, 5, 16), 1, 1);
    }), I + "pause24.png");
    save(draw24([](QPainter& p) { // stop
        p.setPen(Qt::NoPen); p.setBrush(kRed); p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
    }), I + "pqUpdate24.png");
    save(draw24([](QPainter& p) { // save restart: disk with a circular arrow
        p.setPen(QPen(kGrey, 1.2)); p.setBrush(kBlue); p.drawRoundedRect(QRectF(3, 3, 14, 14), 1.5, 1.5);
        p.setBrush(Qt::white); p.drawRect(QRectF(6, 3, 8, 5));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one runs from 30 to 310 degrees, leaving a gap of 50.
        p.setPen(QPen(kGreen, 2)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(11, 11, 11, 11), 30 * 16, 280 * 16);
    }), I + "attribute_reload_24.png");
    save(draw24([](QPainter& p) { // restart: a circular arrow
        p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap)); p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen); p.setBrush(kBlue);
        // The arc starts at 60 degrees on a radius of 8 about (12, 12), near (16, 5). The triangle
        // sits over that end, so moving either means moving both.
        p.drawPolygon(QPolygonF({QPointF(13, 1), QPointF(19, 5), QPointF(13, 9)}));
    }, 32), I + "pqBottomCenter32.png");
    save(draw24([](QPainter& p) { // log: page with a magnifier
        p.setPen(QPen(kGrey, 1.2)); p.setBrush(Qt::white); p.drawRect(QRectF(2, 2, 13, 18));
        p.setPen(QPen(kGrey, 1)); for (int y = 6; y < 18; y += 3) p.drawLine(4, y, 13, y);
        // The lens is partly transparent, so the page's lines stay visible through it.
        p.setPen(QPen(kBlue, 2)); p.setBrush(QColor(255, 255, 255, 160)); p.drawEllipse(QPointF(14, 14), 5, 5);
        p.drawLine(18, 18, 22, 22);
    }), I + "row_zoom_24.png");
    save(draw24([](QPainter& p) { // line chart
        p.setPen(QPen(kGrey, 1.5)); p.drawLine(3, 2, 3, 21); p.drawLine(3, 21, 22, 21);
        // Y grows downwards, so going from 17 to 4 makes the curve rise.
        p.setPen(QPen(kRed, 2)); p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(9, 9), QPointF(14, 13), QPointF(21, 4)}));
    }), I + "pqPlotLineOverTime24.png");

    // The about dialog's logo.
    QImage logo(96, 96, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    // The temporary painter ends with this statement, so painting is finished before the logo is
    // saved.
    QPainter(&logo).drawImage(QRect(0, 0, 96, 96), appIcon(256));
    save(logo, out.absoluteFilePath("logo-small.png"));
    return 0;
}
