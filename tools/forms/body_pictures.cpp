// Draws the sketches of the body dialogs into Qt/Model/Resources/Icons:
//   g++ -std=c++17 -fPIC body_pictures.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/body_pictures
//   QT_QPA_PLATFORM=offscreen /tmp/body_pictures Qt/Model/Resources/Icons
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

namespace {
const QColor kInk(40, 40, 40), kBody(150, 190, 230), kMark(200, 40, 40), kPoint(30, 90, 160);

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

void Arrow(QPainter& p, QPointF a, QPointF b)
{
    p.drawLine(a, b);
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return;
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(b, b - 7 * u + 3.5 * n);
    p.drawLine(b, b - 7 * u - 3.5 * n);
}

void Text(QPainter& p, QPointF at, const QString& s)
{
    p.setPen(kMark);
    p.drawText(at, s);
    p.setPen(QPen(kInk, 1.5));
}

// A box in oblique projection, its minimum corner and edges marked.
QImage BlockSize()
{
    QImage image = Canvas(271, 141);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF o(70, 115), x(120, 0), y(45, -30), z(0, -70);
    const QVector<QPointF> faces[3] = {{o, o + x, o + x + z, o + z},
                                       {o + z, o + x + z, o + x + y + z, o + y + z},
                                       {o + x, o + x + y, o + x + y + z, o + x + z}};
    const int shades[3] = {105, 120, 90};
    p.setPen(QPen(kInk, 1.5));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(kBody.lighter(shades[i]));
        p.drawPolygon(QPolygonF(faces[i]));
    }
    p.setBrush(kMark);
    p.drawEllipse(o, 3.5, 3.5);
    Text(p, o + QPointF(-62, 18), "(x0, y0, z0)");
    Text(p, o + QPointF(x.x() / 2 - 6, 18), "lx");
    Text(p, o + x + y / 2 + QPointF(8, 10), "ly");
    Text(p, o + z / 2 + QPointF(-22, 4), "lz");
    return image;
}

// A rectangle filled with a square lattice of points, spacing dp.
QImage BlockDiv()
{
    QImage image = Canvas(261, 151);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(40, 12, 180, 100);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kBody.lighter(115));
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kPoint);
    const double dp = 20;
    for (double x = r.left() + dp / 2; x < r.right(); x += dp)
        for (double y = r.top() + dp / 2; y < r.bottom(); y += dp)
            p.drawEllipse(QPointF(x, y), 3, 3);
    p.setPen(QPen(kMark, 1.2));
    const QPointF a(r.left() + dp / 2, r.bottom() + 12), b(a.x() + dp, a.y());
    Arrow(p, (a + b) / 2, a);
    Arrow(p, (a + b) / 2, b);
    // The label right of its arrow, inside the picture.
    Text(p, QPointF(b.x() + 6, a.y() + 5), "dp");
    return image;
}

// A hollow tapered tube cut to a sector, with its radii, height and angle.
QImage Cylinder()
{
    QImage image = Canvas(271, 141);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tube stands right of the middle: the origin's label gets the
    // lower left corner to itself.
    const double cx = 160, bottom = 104, top = 34, R0 = 60, R1 = 42, r0 = 26, r1 = 18, e = 0.28;
    QPainterPath outer;
    outer.moveTo(cx - R0, bottom);
    outer.lineTo(cx - R1, top);
    outer.arcTo(QRectF(cx - R1, top - R1 * e, 2 * R1, 2 * R1 * e), 180, 180);
    outer.lineTo(cx + R0, bottom);
    outer.arcTo(QRectF(cx - R0, bottom - R0 * e, 2 * R0, 2 * R0 * e), 0, -180);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kBody);
    p.drawPath(outer);
    p.setBrush(kBody.lighter(125));
    p.drawEllipse(QRectF(cx - R1, top - R1 * e, 2 * R1, 2 * R1 * e));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(cx - r1, top - r1 * e, 2 * r1, 2 * r1 * e));
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.drawEllipse(QRectF(cx - r0, bottom - r0 * e, 2 * r0, 2 * r0 * e));
    p.setPen(QPen(kMark, 1.2));
    Arrow(p, QPointF(cx, bottom), QPointF(cx + R0, bottom));
    Arrow(p, QPointF(cx, bottom), QPointF(cx - r0, bottom));
    Arrow(p, QPointF(cx, top), QPointF(cx - r1, top));
    Arrow(p, QPointF(cx, top), QPointF(cx + R1, top));
    Arrow(p, QPointF(cx + R0 + 18, bottom), QPointF(cx + R0 + 18, top));
    p.setBrush(kMark);
    p.drawEllipse(QPointF(cx, bottom), 3, 3);
    Text(p, QPointF(cx + R0 / 2, bottom + 22), "R0");
    // Above the dashed inner circle, clear of it.
    Text(p, QPointF(cx - r0 + 2, bottom - 12), "r0");
    Text(p, QPointF(cx + R1 - 8, top - 16), "R1");
    Text(p, QPointF(cx - r1 - 14, top - 16), "r1");
    Text(p, QPointF(cx + R0 + 24, (top + bottom) / 2), "L");
    Text(p, QPointF(4, 134), "(x0, y0, z0)");
    p.setPen(QPen(kMark, 1));
    Arrow(p, QPointF(88, 128), QPointF(cx - 4, bottom + 2));
    return image;
}

// A sphere shell with a quarter cut away: outer and inner radius, centre.
QImage Sphere()
{
    QImage image = Canvas(271, 141);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(125, 72);
    const double R = 54, r = 26;
    QPainterPath shell;
    shell.addEllipse(c, R, R);
    QPainterPath cut;
    cut.moveTo(c);
    cut.arcTo(QRectF(c.x() - R - 1, c.y() - R - 1, 2 * R + 2, 2 * R + 2), 0, 90);
    cut.closeSubpath();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kBody);
    p.drawPath(shell.subtracted(cut));
    p.setBrush(Qt::white);
    p.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 0, 90 * 16);
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(kMark, 1.2));
    Arrow(p, c, c + QPointF(R * std::cos(qDegreesToRadians(-35.0)), -R * std::sin(qDegreesToRadians(-35.0))));
    Arrow(p, c, c + QPointF(-r * std::cos(qDegreesToRadians(30.0)), r * std::sin(qDegreesToRadians(30.0))));
    p.setBrush(kMark);
    p.drawEllipse(c, 3, 3);
    // The lowest corners, where the outline is furthest away.
    Text(p, QPointF(156, 134), "Radius_outer");
    Text(p, QPointF(2, 134), "Radius_inner");
    Text(p, QPointF(2, 18), "(x0, y0, z0)");
    return image;
}

// Side view of a tangent ogive: base radius, ogive radius, axis and sweeps.
QImage OgiveSize()
{
    QImage image = Canvas(271, 141);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double Re = 36, Rog = 110, scale = 1.0;
    const double length = std::sqrt(2 * Rog * Re - Re * Re) * scale;
    // The base stands far enough right for "R_end" left of its arrow.
    const QPointF base(68, 72);
    QPainterPath nose;
    const int n = 40;
    for (int side : {1, -1}) {
        QPolygonF arc;
        for (int i = 0; i <= n; ++i) {
            const double x = length * i / n;
            const double y = std::sqrt(Rog * Rog - (x - 0) * (x - 0)) - (Rog - Re);
            arc << base + QPointF(x, -side * std::max(0.0, y));
        }
        if (side == 1)
            nose.addPolygon(arc);
        else {
            for (int i = arc.size() - 1; i >= 0; --i)
                nose.lineTo(arc[i]);
        }
    }
    nose.closeSubpath();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kBody);
    p.drawPath(nose);
    p.setPen(QPen(kInk, 1, Qt::DashDotLine));
    p.drawLine(base - QPointF(10, 0), base + QPointF(length + 30, 0));
    p.setPen(QPen(kMark, 1.2));
    Arrow(p, base + QPointF(length + 4, 0), base + QPointF(length + 28, 0));
    Arrow(p, base, base + QPointF(0, -Re));
    p.setBrush(kMark);
    p.drawEllipse(base, 3, 3);
    // Right-aligned a few pixels left of the radius arrow, whatever the font.
    const double rEndWidth = p.fontMetrics().horizontalAdvance(QStringLiteral("R_end"));
    Text(p, base + QPointF(-8 - rEndWidth, -Re / 2 + 4), "R_end");
    Text(p, base + QPointF(length * 0.45, -Re - 6), "R_og");
    Text(p, base + QPointF(-20, Re + 22), "(x0, y0, z0)");
    // Below the axis arrow, clear of its head.
    Text(p, base + QPointF(length + 6, 26), "axis");
    // The sweeps: 90, 180 and 360 degrees seen along the axis.
    const double sweeps[3] = {90, 180, 360};
    for (int i = 0; i < 3; ++i) {
        const QPointF c(200, 25 + 42 * i);
        p.setPen(QPen(kInk, 1));
        p.setBrush(kBody);
        p.drawPie(QRectF(c.x() - 14, c.y() - 14, 28, 28), 0, static_cast<int>(sweeps[i] * 16));
        Text(p, c + QPointF(18, 5), QString::number(sweeps[i]));
    }
    return image;
}

// Scattered particles read from a list: "mass x y z" per line.
QImage UserDefine()
{
    QImage image = Canvas(271, 141);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(245, 245, 245));
    p.drawRect(QRectF(10, 14, 110, 112));
    p.setFont(QFont("monospace", 8));
    const char* lines[] = {"1 0 0 0", "1 1 0 0", "1 0 1 0", "1 1 1 0", "1 0 0 1", "..."};
    for (int i = 0; i < 6; ++i)
        p.drawText(QPointF(18, 32 + 17 * i), lines[i]);
    p.setPen(QPen(kMark, 1.5));
    Arrow(p, QPointF(128, 70), QPointF(152, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(kPoint);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            p.drawEllipse(QPointF(170 + 18 * i + 5 * (j % 2), 30 + 20 * j - 3 * i), 3.5, 3.5);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: body_pictures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const struct
    {
        const char* name;
        QImage (*draw)();
    } pictures[] = {{"BlockSize.PNG", &BlockSize}, {"BlockDiv.PNG", &BlockDiv}, {"Cylinder.PNG", &Cylinder},
                    {"sphere.PNG", &Sphere},       {"OgiveSize.PNG", &OgiveSize}, {"UserDefine.PNG", &UserDefine}};
    int failed = 0;
    for (const auto& pic : pictures)
        if (!pic.draw().save(folder + "/" + pic.name, "PNG"))
            ++failed;
    return failed ? 1 : 0;
}
