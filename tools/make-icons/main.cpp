// Draws the program's icons: the point-of-interest pictograms that colour
// schemes name, the waypoint, start and competitor markers, the aim mark and
// the five GPS status icons. Each is a 32 by 32 PNG with transparency, written
// as <lower-case name>.png into the folder given on the command line.
//
// Map icons are a white pictogram on a rounded badge whose colour tells the
// category at a glance (food orange, fuel red, shops purple, transport blue,
// water cyan, lodging indigo, worship near black, entertainment magenta,
// outdoors green, services teal, civic brown, ...), with a darker outline so
// they stand out on light and dark backgrounds alike.
//
//   make-icons OUTPUT-FOLDER [CONTACT-SHEET.png]

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Paints a set of small icons with QPainter, saves each as a PNG and can lay them all out on one
// sheet for viewing. icons() only collects definitions; nothing is painted until render() makes a
// blank image, adds the badge if the definition has one and runs the stored callback on an Icon.
// Callbacks work like paper cut-outs: each shape covers what was painted before it, so the order
// of calls inside them matters. main() must create the application object and settle g_fontFamily
// before rendering, because text is turned into outlines at that moment.
const QColor kFood(0xE8, 0x70, 0x1A);
const QColor kFuel(0xC6, 0x28, 0x28);
const QColor kShop(0x7B, 0x1F, 0xA2);
const QColor kPharmacy(0x2E, 0x9E, 0x48);
const QColor kTransport(0x1A, 0x5F, 0xB4);
const QColor kWater(0x0A, 0x93, 0xC9);
const QColor kLodging(0x3B, 0x3B, 0x98);
const QColor kWorship(0x33, 0x33, 0x33);
const QColor kEntertainment(0xC2, 0x18, 0x5B);
const QColor kSights(0x9C, 0x5A, 0x26);
const QColor kOutdoor(0x3C, 0x8D, 0x2F);
const QColor kCivic(0x6D, 0x4C, 0x41);
const QColor kPolice(0x1B, 0x2A, 0x6B);
const QColor kPost(0xE8, 0xA6, 0x00);
const QColor kServices(0x00, 0x79, 0x6B);
const QColor kInfo(0x54, 0x6E, 0x7A);
const QColor kUnknown(0x8A, 0x8A, 0x8A);
// Also acts as a signal: render() compares the badge colour with this one and gives a white badge
// a red edge.
const QColor kWhite(Qt::white);
const QColor kInk(0x1E, 0x1E, 0x1E);

// Fallback family. main() replaces it before anything is drawn if the font file loads; Icon::text
// and contactSheet read it.
QString g_fontFamily = "DejaVu Sans";

// The drawing context of one icon: the painter and the badge colour, which
// pictograms use for holes (windows, screens) punched into the white shape.
struct Icon {
    // Borrowed from render(), so an Icon must not outlive that painter. The helpers below change
    // its pen and brush and do not put them back.
    QPainter& p;
    // Starts as the definition's badge colour, which is invalid for icons without a badge; the GPS
    // icons set it to their disc colour themselves.
    QColor bg;

    void fill(const QPainterPath& path, const QColor& c) {
        // Without a pen the shape ends exactly at its path. The painter keeps this state, so code
        // that draws through p directly has to set its own pen and brush first.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
    }
    void white(const QPainterPath& path) { fill(path, kWhite); }
    // Paints with the badge colour instead of erasing, so it must come after the white shape it
    // cuts into, and the result stays opaque.
    void hole(const QPainterPath& path) { fill(path, bg); }
    // Takes two opposite corners, not a size: rect(6, 22.5, 26, 25.5) is 20 wide and 3 high.
    void rect(double x0, double y0, double x1, double y1, const QColor& c) {
        QPainterPath path;
        path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        fill(path, c);
    }
    void rrect(double x0, double y0, double x1, double y1, double r, const QColor& c) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), r, r);
        fill(path, c);
    }
    void circle(double cx, double cy, double r, const QColor& c) {
        QPainterPath path;
        path.addEllipse(QPointF(cx, cy), r, r);
        fill(path, c);
    }
    void poly(std::initializer_list<QPointF> pts, const QColor& c) {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(pts)));
        path.closeSubpath();
        fill(path, c);
    }
    // The width is centred on the path, half to each side. The default round cap also extends each
    // open end by half the width; pass Qt::FlatCap where a line has to stop exactly at its end
    // point.
    void stroke(const QPainterPath& path, double width, const QColor& c,
                Qt::PenCapStyle cap = Qt::RoundCap) {
        p.setPen(QPen(c, width, Qt::SolidLine, cap, Qt::RoundJoin));
        // A brush left over from fill() would otherwise flood the area enclosed by a curve, even
        // an open one.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    void line(double x0, double y0, double x1, double y1, double width, const QColor& c,
              Qt::PenCapStyle cap = Qt::RoundCap) {
        QPainterPath path;
        path.moveTo(x0, y0);
        path.lineTo(x1, y1);
        stroke(path, width, c, cap);
    }
    // Text centred on (cx, cy), its ink box fitted to the given height.
    void text(const QString& s, double cx, double cy, double height, const QColor& c,
              bool bold = true) {
        QFont f(g_fontFamily);
        // The size only sets the scale of the outline, since the path is fitted to the wanted
        // height below.
        f.setPixelSize(64);
        f.setBold(bold);
        QPainterPath path;
        path.addText(0, 0, f, s);
        // Measures the glyph outlines themselves, not the font's line height, so a letter without
        // a descender is still centred. The string needs visible ink, because the next line
        // divides by the height of this box.
        QRectF box = path.boundingRect();
        // Only the height is fitted; the width follows in proportion, so a longer string such as
        // "WC" needs a smaller height to stay inside the badge.
        double k = height / box.height();
        QTransform t;
        // The calls apply to a point in reverse order: the ink centre moves to the origin, is
        // scaled there, and then goes to (cx, cy).
        t.translate(cx, cy);
        t.scale(k, k);
        t.translate(-box.center().x(), -box.center().y());
        fill(t.map(path), c);
    }
};

// The rounded badge behind map pictograms.
void badge(QPainter& p, const QColor& c, const QColor& edge = QColor()) {
    // The pen straddles the rectangle's edge, so the badge reaches from 2.3 to 29.7 and keeps
    // clear of the image border. Without a valid edge colour the outline is a darker shade of the
    // fill.
    p.setPen(QPen(edge.isValid() ? edge : c.darker(180), 1.4));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 5.5, 5.5);
}

using Draw = std::function<void(Icon&)>;

// One icon to be made. The name is both the file name stem and the caption on the sheet, so it has
// to be unique or a later icon overwrites an earlier file. Only the pointer is kept, so it must
// refer to text that lives as long as the program, such as a literal.
struct IconDef {
    const char* name;
    QColor badge;   // invalid: no badge, the picture draws itself
    Draw draw;
};

QPainterPath dropPath(double cx, double top, double bottom, double halfWidth) {
    double r = halfWidth;
    double cy = bottom - r;
    QPainterPath path;
    path.moveTo(cx, top);
    // The second control point lies straight above the circle's rightmost point, so the curve
    // arrives vertically and runs into the arc without a corner.
    path.cubicTo(cx + r * 0.35, top + (cy - top) * 0.45, cx + r, cy - r * 0.6, cx + r, cy);
    // Qt measures angles from three o'clock and counts negative sweeps clockwise, so this follows
    // the lower half of the circle from right to left.
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 0, -180);
    path.cubicTo(cx - r, cy - r * 0.6, cx - r * 0.35, top + (cy - top) * 0.45, cx, top);
    path.closeSubpath();
    return path;
}

// A waving flag on a pole whose foot is at (9, 24): waypoints and the start
// marker are drawn with their anchor 7 pixels left of and 8 below the icon's
// centre, so the pole stands on the point.
void flagPole(Icon& ic) {
    // The white line drawn over this one is 1.6 narrower and 0.5 shorter at each end, which leaves
    // a dark border of 0.8 along both sides.
    ic.line(9, 24.5, 9, 4.5, 3.2, kInk, Qt::FlatCap);
    ic.line(9, 24, 9, 5, 1.6, kWhite, Qt::FlatCap);
    ic.circle(9, 24.5, 2.2, kInk);
}

// Cloth shared by the "flag" and "start" icons. Its left edge at x = 10 lies under the pole's dark
// line, which reaches from 7.4 to 10.6, so callers draw the pole after the cloth to hide the seam.
QPainterPath flagCloth() {
    QPainterPath path;
    path.moveTo(10, 5);
    path.cubicTo(15, 3, 19, 8, 27, 5.5);
    path.lineTo(27, 15);
    path.cubicTo(19, 17.5, 15, 12.5, 10, 14.5);
    path.closeSubpath();
    return path;
}

// The satellite is laid out level around the origin, then turned so that its right panel points up
// and moved to (14.5, 14.5). That is up and left of the icon's centre, which leaves room at the
// lower right for statusMark.
void satellite(Icon& ic) {
    QTransform t;
    t.translate(14.5, 14.5);
    t.rotate(-45);
    QPainterPath panels;
    panels.addRect(QRectF(-13, -4, 7.5, 8));
    panels.addRect(QRectF(5.5, -4, 7.5, 8));
    QPainterPath body;
    body.addRoundedRect(QRectF(-4, -4.5, 8, 9), 1.5, 1.5);
    QPainterPath arms;
    arms.moveTo(-6, 0);
    arms.lineTo(6, 0);
    QPainterPath cells;
    // The middle of each panel: -13 to -5.5 has its centre at -9.25.
    for (double x : {-9.25, 9.25}) {
        cells.moveTo(x, -4);
        cells.lineTo(x, 4);
    }
    // Painted from back to front. The arms reach 0.5 into the panels and run beneath the body, so
    // only the pieces between 4 and 5.5 on each side stay visible.
    ic.stroke(t.map(arms), 1.6, kInk, Qt::FlatCap);
    ic.p.setPen(QPen(kInk, 1.0));
    ic.p.setBrush(QColor(0xA8, 0xCC, 0xFF));
    ic.p.drawPath(t.map(panels));
    ic.stroke(t.map(cells), 0.8, kInk);
    // Set again because stroke() changed the pen and left the painter without a brush.
    ic.p.setPen(QPen(kInk, 1.0));
    ic.p.setBrush(kWhite);
    ic.p.drawPath(t.map(body));
}

// The small mark in the lower right corner of a GPS status icon, so that the
// states differ in shape as well as in colour.
void statusMark(Icon& ic, const std::function<void(Icon&)>& mark) {
    // The disc covers 17.5 to 29.5 in both directions. The mark is drawn over it in whole-icon
    // coordinates, so its shapes have to be centred on (23.5, 23.5), not on the origin.
    ic.p.setPen(QPen(kInk, 1.0));
    ic.p.setBrush(kWhite);
    ic.p.drawEllipse(QPointF(23.5, 23.5), 6, 6);
    mark(ic);
}

// Stacks discs from the largest to the smallest: a white halo of 1.2, a dark disc, a white middle
// that turns the dark disc into a ring, and for a capital a dark centre dot.
void cityMark(Icon& ic, double r, bool capital) {
    ic.circle(16, 16, r + 1.2, kWhite);
    ic.circle(16, 16, r, kInk);
    // The ring is 28 percent of the radius but at least 1.6 thick, so small marks stay legible:
    // radius 9.5 gives 2.66, while radius 5 would give 1.4 and gets 1.6.
    ic.circle(16, 16, r - std::max(1.6, r * 0.28), kWhite);
    if (capital)
        ic.circle(16, 16, r * 0.38, kInk);
}

// Lists the icons in the order in which they are written and shown on the sheet. The callbacks run
// after this function has returned, so they may capture local values only by copy.
std::vector<IconDef> icons() {
    std::vector<IconDef> v;
    auto add = [&](const char* name, QColor c, Draw d) { v.push_back({name, c, std::move(d)}); };

    add("aim", QColor(), [](Icon& ic) {
        QPainterPath ring;
        ring.addEllipse(QPointF(16, 16), 7, 7);
        QPainterPath cross;
        // Only the first pair names its type; the compiler takes the element type of the list from
        // it. The arms stop 5 short of the centre and cross the ring, whose radius is 7.
        for (auto [a, b] : {std::pair{QPointF(16, 3), QPointF(16, 11)},
                            {QPointF(16, 21), QPointF(16, 29)},
                            {QPointF(3, 16), QPointF(11, 16)},
                            {QPointF(21, 16), QPointF(29, 16)}}) {
            cross.moveTo(a);
            cross.lineTo(b);
        }
        // Both white strokes go first and are 2 wider than the red ones, leaving a white edge of 1
        // on each side. Finishing the ring before starting the cross would let the white of the
        // cross cut through the red ring.
        ic.stroke(ring, 4.0, kWhite);
        ic.stroke(cross, 4.0, kWhite, Qt::FlatCap);
        ic.stroke(ring, 2.0, QColor(0xD0, 0x10, 0x10));
        ic.stroke(cross, 2.0, QColor(0xD0, 0x10, 0x10), Qt::FlatCap);
        ic.circle(16, 16, 1.3, QColor(0xD0, 0x10, 0x10));
    });
    add("airport", kTransport, [](Icon& ic) {
        ic.rrect(14.6, 5.5, 17.4, 26, 1.4, kWhite);
        ic.poly({{16, 12}, {26, 18}, {26, 20.2}, {16, 17}, {6, 20.2}, {6, 18}}, kWhite);
        ic.poly({{16, 21.5}, {20.5, 24.8}, {20.5, 26.2}, {11.5, 26.2}, {11.5, 24.8}}, kWhite);
    });
    add("amusement", kEntertainment, [](Icon& ic) {
        QPainterPath wheel;
        wheel.addEllipse(QPointF(16, 13), 7.5, 7.5);
        // Each pass draws a full diameter, so four steps of 45 degrees give eight spokes.
        for (int i = 0; i < 4; ++i) {
            double a = i * M_PI / 4;
            wheel.moveTo(16 + 7.5 * std::cos(a), 13 + 7.5 * std::sin(a));
            wheel.lineTo(16 - 7.5 * std::cos(a), 13 - 7.5 * std::sin(a));
        }
        ic.stroke(wheel, 1.6, kWhite);
        // The cabins need all eight steps, since each one sits at a single spoke end.
        for (int i = 0; i < 8; ++i) {
            double a = i * M_PI / 4;
            ic.circle(16 + 7.5 * std::cos(a), 13 + 7.5 * std::sin(a), 1.6, kWhite);
        }
        ic.line(16, 13, 10.5, 26, 2.2, kWhite);
        ic.line(16, 13, 21.5, 26, 2.2, kWhite);
    });
    add("bank", kServices, [](Icon& ic) {
        ic.poly({{16, 6}, {26, 11.5}, {6, 11.5}}, kWhite);
        for (double x : {8.0, 12.7, 17.3, 22.0})
            ic.rect(x, 13, x + 2.2, 21.5, kWhite);
        ic.rect(6, 22.5, 26, 25.5, kWhite);
    });
    add("boats", kWater, [](Icon& ic) {
        ic.poly({{16.8, 5.5}, {16.8, 19.5}, {25, 19.5}}, kWhite);
        ic.poly({{15.2, 9}, {15.2, 19.5}, {8.5, 19.5}}, kWhite);
        ic.poly({{6.5, 21}, {25.5, 21}, {22, 26}, {10, 26}}, kWhite);
    });
    add("bridge", kTransport, [](Icon& ic) {
        QPainterPath span;
        span.moveTo(5, 11);
        span.lineTo(27, 11);
        span.lineTo(27, 23.5);
        span.lineTo(23.5, 23.5);
        // The underside of the deck. The curve starts and ends at y = 23.5 with both control
        // points at 16, so the arch peaks at 0.25 * 23.5 + 0.75 * 16 = 17.875, leaving almost 7 of
        // white above it.
        span.cubicTo(23.5, 16, 8.5, 16, 8.5, 23.5);
        span.lineTo(5, 23.5);
        span.closeSubpath();
        ic.white(span);
        ic.rect(5, 13.2, 27, 14.2, ic.bg);
        QPainterPath wave;
        wave.moveTo(10, 25.5);
        // The second curve repeats the first one 6 further right, so the wave continues smoothly.
        wave.cubicTo(12, 24, 14, 27, 16, 25.5);
        wave.cubicTo(18, 24, 20, 27, 22, 25.5);
        ic.stroke(wave, 1.3, kWhite);
    });
    add("car", kTransport, [](Icon& ic) {
        ic.poly({{9.5, 15}, {12, 9}, {20, 9}, {22.5, 15}}, kWhite);
        // The window is cut before the body is drawn. Its lower edge and the top of the body are
        // both at 14.5, so the two must move together.
        ic.poly({{11.5, 14.5}, {13.2, 10.6}, {18.8, 10.6}, {20.5, 14.5}}, ic.bg);
        ic.rrect(6, 14.5, 26, 22, 2.5, kWhite);
        ic.circle(9.5, 18, 1.5, ic.bg);
        ic.circle(22.5, 18, 1.5, ic.bg);
        ic.rrect(7.5, 21, 11.5, 25.5, 1, kWhite);
        ic.rrect(20.5, 21, 24.5, 25.5, 1, kWhite);
    });
    add("casino", kEntertainment, [](Icon& ic) {
        ic.rrect(8, 8, 24, 24, 3, kWhite);
        for (auto [x, y] : {std::pair{12.0, 12.0}, {20.0, 12.0}, {16.0, 16.0}, {12.0, 20.0}, {20.0, 20.0}})
            ic.circle(x, y, 1.8, ic.bg);
    });
    add("church", kWorship, [](Icon& ic) {
        ic.rect(14.3, 5.5, 17.7, 26.5, kWhite);
        ic.rect(9.5, 10.5, 22.5, 13.9, kWhite);
    });
    add("cinema", kEntertainment, [](Icon& ic) {
        ic.circle(10.5, 10, 3.3, kWhite);
        ic.circle(17.5, 10, 3.3, kWhite);
        ic.circle(10.5, 10, 1.1, ic.bg);
        ic.circle(17.5, 10, 1.1, ic.bg);
        ic.rrect(6.5, 14, 20.5, 24, 1.5, kWhite);
        ic.poly({{20, 17}, {26, 13.5}, {26, 24.5}, {20, 21}}, kWhite);
    });
    // Settlements: larger cities get larger marks; the first two have a centre dot.
    const double cityRadius[] = {9.5, 8.0, 7.0, 6.0, 5.0, 4.0};
    // The radius and the flag are copied into each callback, because the loop variables are gone
    // by the time it runs.
    for (int i = 0; i < 6; ++i) {
        static const char* names[] = {"city1", "city2", "city3", "city4", "city5", "city6"};
        double r = cityRadius[i];
        bool capital = i < 2;
        add(names[i], QColor(), [r, capital](Icon& ic) { cityMark(ic, r, capital); });
    }
    add("civil", kCivic, [](Icon& ic) {
        ic.line(16, 4.5, 16, 12, 1.4, kWhite, Qt::FlatCap);
        ic.poly({{16.5, 4.5}, {22, 6.2}, {16.5, 8}}, kWhite);
        ic.poly({{16, 10.5}, {26, 15}, {6, 15}}, kWhite);
        ic.rect(7.5, 15.5, 24.5, 25.5, kWhite);
        ic.rect(14, 19, 18, 25.5, ic.bg);
        ic.rect(9.5, 18, 12, 21, ic.bg);
        ic.rect(20, 18, 22.5, 21, ic.bg);
    });
    add("competitor", QColor(), [](Icon& ic) {
        ic.p.setPen(QPen(kInk, 1.4));
        ic.p.setBrush(QColor(0xFF, 0xD2, 0x00));
        ic.p.drawEllipse(QPointF(16, 16), 10.5, 10.5);
        ic.circle(17.5, 9.5, 2.3, kInk);
        QPainterPath runner;
        // Three strokes in one path: the arms through the shoulders, the trunk with the front leg,
        // and the rear leg. The last one starts again at the hip (15, 18), so a moved hip has to
        // be changed in both places.
        runner.moveTo(11, 14.5);
        runner.lineTo(14.5, 12.5);
        runner.lineTo(18.5, 13);
        runner.lineTo(21, 16.5);
        runner.moveTo(16.5, 12.5);
        runner.lineTo(15, 18);
        runner.lineTo(19, 21);
        runner.lineTo(18.5, 25);
        runner.moveTo(15, 18);
        runner.lineTo(12.5, 21.5);
        runner.lineTo(9.5, 21.5);
        ic.stroke(runner, 2.0, kInk);
    });
    add("computer", kServices, [](Icon& ic) {
        ic.rrect(6.5, 7.5, 25.5, 20, 1.5, kWhite);
        ic.rect(8.7, 9.7, 23.3, 17.8, ic.bg);
        ic.rect(14.5, 20, 17.5, 23, kWhite);
        ic.rrect(10.5, 22.5, 21.5, 25, 1, kWhite);
    });
    add("concert", kEntertainment, [](Icon& ic) {
        QPainterPath heads;
        heads.addEllipse(QPointF(11.2, 22), 3.6, 2.7);
        heads.addEllipse(QPointF(21.2, 20), 3.6, 2.7);
        ic.white(heads);
        ic.rect(13.3, 9, 15.1, 22, kWhite);
        ic.rect(23.3, 7, 25.1, 20, kWhite);
        ic.poly({{13.3, 8.5}, {25.1, 6.5}, {25.1, 10}, {13.3, 12}}, kWhite);
    });
    add("dining", kFood, [](Icon& ic) {
        for (double x : {8.6, 11.0, 13.4})
            ic.rect(x - 0.7, 6, x + 0.7, 13, kWhite);
        ic.rrect(7.9, 12, 14.1, 15, 1.2, kWhite);
        ic.rrect(9.9, 14, 12.1, 26, 1, kWhite);
        QPainterPath knife;
        knife.moveTo(19, 6);
        knife.cubicTo(23.5, 7, 24, 12, 23.5, 16.5);
        knife.lineTo(19, 16.5);
        knife.closeSubpath();
        ic.white(knife);
        ic.rrect(19, 16, 21.4, 26, 1, kWhite);
    });
    add("dot", QColor(), [](Icon& ic) {
        ic.circle(16, 16, 4.2, kWhite);
        ic.circle(16, 16, 3, kInk);
    });
    // Draws nothing and has no badge, so the file is a fully transparent image.
    add("empty", QColor(), [](Icon&) {});
    add("exit", kTransport, [](Icon& ic) {
        ic.rect(8, 7, 10.5, 26, kWhite);
        QPainterPath ramp;
        ramp.moveTo(9.5, 25);
        ramp.cubicTo(10, 18, 13, 14.5, 19, 12.5);
        ic.stroke(ramp, 2.6, kWhite, Qt::FlatCap);
        // The arrowhead comes after the ramp and covers its flat end at (19, 12.5).
        ic.poly({{25.5, 10}, {17.5, 7.3}, {19.6, 16.6}}, kWhite);
    });
    add("facilities", kInfo, [](Icon& ic) {
        ic.circle(10.5, 7.8, 2.3, kWhite);
        ic.rrect(8, 11, 13, 19, 1.2, kWhite);
        ic.rect(8.6, 18, 10.2, 25.5, kWhite);
        ic.rect(10.8, 18, 12.4, 25.5, kWhite);
        ic.line(15.9, 6.5, 15.9, 25.5, 1.0, kWhite, Qt::FlatCap);
        ic.circle(21.5, 7.8, 2.3, kWhite);
        ic.poly({{21.5, 10.8}, {25.5, 20}, {17.5, 20}}, kWhite);
        ic.rect(19.6, 19.5, 21.1, 25.5, kWhite);
        ic.rect(21.9, 19.5, 23.4, 25.5, kWhite);
    });
    add("flag", QColor(), [](Icon& ic) {
        ic.p.setPen(QPen(kInk, 1.3));
        ic.p.setBrush(QColor(0xE0, 0x1B, 0x1B));
        ic.p.drawPath(flagCloth());
        flagPole(ic);
    });
    add("fuel", kFuel, [](Icon& ic) {
        ic.rrect(8, 7, 18.5, 26, 1.5, kWhite);
        ic.rect(10, 9.5, 16.5, 14.5, ic.bg);
        QPainterPath hose;
        hose.moveTo(18, 11);
        hose.lineTo(21.5, 11);
        hose.lineTo(23.5, 14);
        hose.lineTo(23.5, 21.5);
        hose.cubicTo(23.5, 23.5, 20.5, 23.5, 20.5, 21.5);
        hose.lineTo(20.5, 17);
        hose.lineTo(18.5, 17);
        ic.stroke(hose, 1.7, kWhite);
        ic.rect(6.5, 24.5, 20, 26.5, kWhite);
    });
    // The only white badge. Darkened white would give a grey outline, so render() outlines it in
    // the same red as this cross.
    add("hospital", kWhite, [](Icon& ic) {
        QColor red(0xD3, 0x1F, 0x1F);
        ic.rect(13.4, 7, 18.6, 25, red);
        ic.rect(7, 13.4, 25, 18.6, red);
    });
    add("information", kInfo, [](Icon& ic) {
        ic.circle(16, 8.8, 2.5, kWhite);
        ic.rect(14, 13, 18.2, 23.5, kWhite);
        ic.rect(11.5, 13, 16, 15.2, kWhite);
        ic.rect(11.5, 22.5, 20.5, 25, kWhite);
    });
    add("lodging", kLodging, [](Icon& ic) {
        ic.rect(5.5, 9, 8, 25.5, kWhite);
        ic.rect(5.5, 18.5, 26.5, 21.5, kWhite);
        ic.rect(24, 21, 26.5, 25.5, kWhite);
        ic.rrect(9, 13.2, 13.8, 18, 2, kWhite);
        ic.rrect(14.5, 14, 26.5, 18.5, 1.5, kWhite);
    });
    add("marina", kWater, [](Icon& ic) {
        QPainterPath ring;
        ring.addEllipse(QPointF(16, 7.8), 2.3, 2.3);
        ic.stroke(ring, 1.6, kWhite);
        ic.rect(15, 10, 17, 25, kWhite);
        ic.rect(11, 12.5, 21, 14.3, kWhite);
        QPainterPath hook;
        hook.moveTo(8.5, 18.5);
        hook.cubicTo(9.5, 26, 22.5, 26, 23.5, 18.5);
        ic.stroke(hook, 2.2, kWhite);
        // The barbs are drawn over the hook and cover its rounded ends.
        ic.poly({{6.5, 20}, {8.8, 16.2}, {11, 20}}, kWhite);
        ic.poly({{21, 20}, {23.2, 16.2}, {25.5, 20}}, kWhite);
    });
    add("museum", kSights, [](Icon& ic) {
        ic.poly({{16, 5.5}, {26.5, 11.5}, {5.5, 11.5}}, kWhite);
        for (double x : {7.5, 12.2, 16.9, 21.6})
            ic.rect(x, 13, x + 2.9, 21.5, kWhite);
        ic.rect(5.5, 22.5, 26.5, 25.5, kWhite);
    });
    add("park", kOutdoor, [](Icon& ic) {
        ic.rect(14.8, 17, 17.2, 26, kWhite);
        QPainterPath crown;
        crown.addEllipse(QPointF(16, 11.5), 6.2, 6.2);
        crown.addEllipse(QPointF(11.5, 16.5), 4.3, 4.0);
        crown.addEllipse(QPointF(20.5, 16.5), 4.3, 4.0);
        // The three ellipses overlap, and the default odd-even rule would leave gaps where two of
        // them cross.
        crown.setFillRule(Qt::WindingFill);
        ic.white(crown);
    });
    add("parking", kTransport, [](Icon& ic) { ic.text("P", 16.3, 16, 18, kWhite); });
    add("pharmacy", kPharmacy, [](Icon& ic) {
        ic.rect(13.4, 7, 18.6, 25, kWhite);
        ic.rect(7, 13.4, 25, 18.6, kWhite);
    });
    add("photo", kSights, [](Icon& ic) {
        ic.rrect(11, 7.5, 18, 11, 1, kWhite);
        ic.rrect(5.5, 10, 26.5, 24, 2.5, kWhite);
        // A disc of radius 5 with a white one of radius 3 on top leaves a lens ring 2 wide.
        ic.circle(16, 17, 5, ic.bg);
        ic.circle(16, 17, 3, kWhite);
        ic.circle(23, 12.8, 1, ic.bg);
    });
    add("picnic", kOutdoor, [](Icon& ic) {
        ic.rect(6.5, 10.5, 25.5, 13, kWhite);
        ic.rect(5, 18, 27, 20, kWhite);
        ic.line(12.5, 12, 8.5, 25.5, 2.0, kWhite);
        ic.line(19.5, 12, 23.5, 25.5, 2.0, kWhite);
    });
    add("police", kPolice, [](Icon& ic) {
        QPainterPath shield;
        shield.moveTo(16, 5.5);
        shield.lineTo(24.5, 8.5);
        shield.cubicTo(24.5, 17, 21, 23, 16, 26.5);
        shield.cubicTo(11, 23, 7.5, 17, 7.5, 8.5);
        shield.closeSubpath();
        ic.white(shield);
        QPainterPath star;
        // Ten points 36 degrees apart alternate between the tips at 5.2 and the notches at 2.3.
        // The angle starts at -90 degrees, which is up because y grows downwards: point 0 is (16,
        // 9.8) and point 1 about (17.35, 13.14).
        for (int i = 0; i < 10; ++i) {
            double a = -M_PI / 2 + i * M_PI / 5;
            double r = (i % 2) ? 2.3 : 5.2;
            QPointF pt(16 + r * std::cos(a), 15 + r * std::sin(a));
            // The first point opens the outline and the others extend it.
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        ic.hole(star);
    });
    add("post", kPost, [](Icon& ic) {
        // The envelope needs a fill and a border at once, which the helpers do not offer, so it
        // uses the painter directly.
        ic.p.setPen(QPen(QColor(0x5A, 0x3C, 0x00), 1.0));
        ic.p.setBrush(kWhite);
        ic.p.drawRect(QRectF(6.5, 9.5, 19, 13));
        QPainterPath flap;
        flap.moveTo(7, 10);
        flap.lineTo(16, 17);
        flap.lineTo(25, 10);
        ic.stroke(flap, 1.6, QColor(0x5A, 0x3C, 0x00));
    });
    add("repair", kServices, [](Icon& ic) {
        ic.line(9, 23, 18, 14, 3.6, kWhite);
        ic.circle(20.5, 11.5, 5.5, kWhite);
        QTransform t;
        t.translate(20.5, 11.5);
        t.rotate(-45);
        QPainterPath notch;
        // The slot reaches 7 from the middle of a head of radius 5.5, so it breaks through the
        // rim. The excess is painted in the badge colour and vanishes against the badge.
        notch.addRect(QRectF(-1.8, -7, 3.6, 6.5));
        ic.hole(t.map(notch));
    });
    add("restroom", kInfo, [](Icon& ic) { ic.text("WC", 16, 16, 11, kWhite); });
    add("school", kCivic, [](Icon& ic) {
        ic.poly({{16, 7}, {27, 12.5}, {16, 18}, {5, 12.5}}, kWhite);
        QPainterPath cap;
        cap.moveTo(9.5, 15);
        cap.lineTo(9.5, 20.5);
        cap.cubicTo(12, 24, 20, 24, 22.5, 20.5);
        cap.lineTo(22.5, 15);
        cap.lineTo(16, 18.5);
        cap.closeSubpath();
        ic.white(cap);
        ic.line(25.2, 13, 25.2, 21, 1.2, kWhite);
        ic.circle(25.2, 21.5, 1.4, kWhite);
    });
    add("service", kServices, [](Icon& ic) {
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(16, 16);
            t.rotate(i * 45);
            QPainterPath tooth;
            // A tooth runs from 5 to 10 away from the centre. The disc of radius 7 covers its
            // inner part, so it stands out by 3.
            tooth.addRect(QRectF(-1.9, -10, 3.8, 5));
            gear.addPath(t.map(tooth));
        }
        gear.addEllipse(QPointF(16, 16), 7, 7);
        // Teeth and disc overlap; this rule keeps the overlaps solid, and simplified() then merges
        // everything into one outline.
        gear.setFillRule(Qt::WindingFill);
        ic.white(gear.simplified());
        ic.circle(16, 16, 2.8, ic.bg);
    });
    add("shop", kShop, [](Icon& ic) {
        QPainterPath handle;
        handle.moveTo(12, 14);
        handle.lineTo(12, 11);
        handle.cubicTo(12, 6, 20, 6, 20, 11);
        handle.lineTo(20, 14);
        ic.stroke(handle, 2.0, kWhite);
        // Drawn after the handle so that the bag hides the handle's lower ends.
        ic.poly({{8, 12.5}, {24, 12.5}, {25, 25.5}, {7, 25.5}}, kWhite);
        ic.circle(12, 15.5, 1, ic.bg);
        ic.circle(20, 15.5, 1, ic.bg);
    });
    add("sports", kOutdoor, [](Icon& ic) {
        ic.circle(16, 16, 9, kWhite);
        QPainterPath pent;
        for (int i = 0; i < 5; ++i) {
            double a = -M_PI / 2 + i * 2 * M_PI / 5;
            QPointF pt(16 + 3.6 * std::cos(a), 16 + 3.6 * std::sin(a));
            i ? pent.lineTo(pt) : pent.moveTo(pt);
        }
        pent.closeSubpath();
        ic.fill(pent, kInk);
        QPainterPath seams;
        // The seams use the same angles as the pentagon, so each starts at one of its corners, 3.6
        // from the centre, and runs out to 8.6.
        for (int i = 0; i < 5; ++i) {
            double a = -M_PI / 2 + i * 2 * M_PI / 5;
            seams.moveTo(16 + 3.6 * std::cos(a), 16 + 3.6 * std::sin(a));
            seams.lineTo(16 + 8.6 * std::cos(a), 16 + 8.6 * std::sin(a));
        }
        ic.stroke(seams, 1.1, kInk);
    });
    add("start", QColor(), [](Icon& ic) {
        QPainterPath cloth = flagCloth();
        ic.p.setPen(QPen(kInk, 1.3));
        ic.p.setBrush(kWhite);
        ic.p.drawPath(cloth);
        // The clip must be gone again before the outline and the pole are drawn, as both reach
        // outside the cloth.
        ic.p.save();
        ic.p.setClipPath(cloth);
        // Squares 3 wide and 4 high cover x from 10 to 28 and y from 2 to 18, more than the cloth
        // needs; the clip trims them. Only every second square is painted, the others show the
        // white cloth beneath.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 6; ++col)
                if ((row + col) % 2 == 0)
                    ic.rect(10 + col * 3, 2 + row * 4, 13 + col * 3, 6 + row * 4, kInk);
        ic.p.restore();
        // The squares covered the inner half of the first outline, so it is drawn once more on
        // top.
        ic.p.setPen(QPen(kInk, 1.3));
        // The restored brush is white and would paint over the squares.
        ic.p.setBrush(Qt::NoBrush);
        ic.p.drawPath(cloth);
        flagPole(ic);
    });
    add("swimming", kWater, [](Icon& ic) {
        ic.circle(21.5, 9.5, 2.6, kWhite);
        QPainterPath body;
        body.moveTo(7.5, 16);
        body.lineTo(14.5, 11.5);
        body.lineTo(19.5, 16.5);
        ic.stroke(body, 2.4, kWhite);
        QPainterPath waves;
        for (double y : {19.5, 24.0}) {
            waves.moveTo(5.5, y);
            // Four equal pieces of 5.25 run from 5.5 to 26.5. Each rises first and then dips by
            // the same amount, so the pieces join without a visible corner.
            for (int k = 0; k < 4; ++k) {
                double x = 5.5 + k * 5.25;
                waves.cubicTo(x + 1.3, y - 2.2, x + 3.9, y + 2.2, x + 5.25, y);
            }
        }
        ic.stroke(waves, 1.8, kWhite);
    });
    add("telephone", kServices, [](Icon& ic) {
        QPainterPath handset;
        handset.moveTo(10.5, 8);
        handset.cubicTo(5.5, 13, 13, 25, 23.5, 22);
        ic.stroke(handset, 3.4, kWhite);
        QTransform a;
        a.translate(10.8, 8.6);
        a.rotate(45);
        // One ear shape around the origin serves both ends of the handset, each placed by its own
        // transform.
        QPainterPath ear;
        ear.addRoundedRect(QRectF(-3.8, -2, 7.6, 4.4), 1.5, 1.5);
        ic.white(a.map(ear));
        QTransform b;
        b.translate(22.6, 21.8);
        b.rotate(-20);
        ic.white(b.map(ear));
    });
    add("toll", kTransport, [](Icon& ic) {
        ic.rect(6.5, 9.5, 10.5, 26, kWhite);
        ic.rect(10, 11.5, 27, 15.5, kWhite);
        for (double x : {14.0, 20.0})
            ic.poly({{x, 11.5}, {x + 3, 11.5}, {x + 1.5, 15.5}, {x - 1.5, 15.5}}, ic.bg);
        ic.text("$", 19.5, 21.5, 8, kWhite);
    });
    add("tower", kSights, [](Icon& ic) {
        QPainterPath legs;
        legs.moveTo(10, 26);
        legs.lineTo(16, 9);
        legs.lineTo(22, 26);
        // The braces end on the legs, so their coordinates depend on the slope: the left leg goes
        // from (10, 26) to (16, 9), which at y = 19.2 gives x = 10 + 6 * 6.8 / 17 = 12.4. Moving a
        // leg means working these out again.
        legs.moveTo(12.4, 19.2);
        legs.lineTo(19.6, 19.2);
        legs.moveTo(14, 14.5);
        legs.lineTo(18, 14.5);
        legs.moveTo(12.4, 19.2);
        legs.lineTo(21, 23.5);
        legs.moveTo(19.6, 19.2);
        legs.lineTo(11, 23.5);
        ic.stroke(legs, 1.6, kWhite);
        ic.circle(16, 7.5, 2, kWhite);
        QPainterPath waves;
        // Moves to the start of the arc first, since arcTo alone would join the two arcs with a
        // straight line. Both are centred on the dot at (16, 7.5), 60 degrees long, one facing
        // left and one right.
        waves.arcMoveTo(QRectF(10, 1.5, 12, 12), 150);
        waves.arcTo(QRectF(10, 1.5, 12, 12), 150, 60);
        waves.arcMoveTo(QRectF(10, 1.5, 12, 12), -30);
        waves.arcTo(QRectF(10, 1.5, 12, 12), -30, 60);
        ic.stroke(waves, 1.3, kWhite);
    });
    add("transportation", kTransport, [](Icon& ic) {
        ic.rrect(8.5, 6, 23.5, 23.5, 2.5, kWhite);
        ic.rect(10.5, 9.5, 21.5, 15.5, ic.bg);
        ic.rect(11, 6.8, 21, 8.2, ic.bg);
        ic.circle(12, 19.5, 1.5, ic.bg);
        ic.circle(20, 19.5, 1.5, ic.bg);
        ic.rect(9.5, 23, 12.5, 26.5, kWhite);
        ic.rect(19.5, 23, 22.5, 26.5, kWhite);
    });
    add("unknown", kUnknown, [](Icon& ic) { ic.text("?", 16, 16, 17, kWhite); });
    add("water", kWater, [](Icon& ic) { ic.white(dropPath(16, 5.5, 26.5, 7.2)); });
    add("weight", kTransport, [](Icon& ic) {
        QPainterPath ring;
        ring.addEllipse(QPointF(16, 8.5), 3, 3);
        ic.stroke(ring, 1.8, kWhite);
        ic.poly({{11, 12}, {21, 12}, {25.5, 25.5}, {6.5, 25.5}}, kWhite);
        // Written in the badge colour, so the letter looks cut out of the white weight.
        ic.text("t", 16, 19.2, 8.5, ic.bg);
    });

    // GPS status: a satellite on a round badge whose colour follows the state.
    const QColor red(0xD3, 0x2F, 0x2F), amber(0xF0, 0x9A, 0x00), green(0x2E, 0x9E, 0x48),
        blue(0x1A, 0x5F, 0xB4), grey(0x90, 0x90, 0x90);
    // Wraps a status mark into a complete icon. The definition gets no badge, so render() adds no
    // rounded square and the callback paints its own round one. Colour and mark are copied into
    // the callback because it runs later.
    auto gps = [&](const char* name, QColor c, std::function<void(Icon&)> mark) {
        add(name, QColor(), [c, mark](Icon& ic) {
            ic.p.setPen(QPen(c.darker(170), 1.4));
            ic.p.setBrush(c);
            ic.p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
            // Gives the helpers that use the badge colour the disc's colour, as render() passed an
            // invalid one.
            ic.bg = c;
            satellite(ic);
            statusMark(ic, mark);
        });
    };
    gps("satelliteno", red, [red](Icon& ic) {
        ic.line(21, 21, 26, 26, 1.8, red);
        ic.line(26, 21, 21, 26, 1.8, red);
    });
    gps("satellitenofix", amber, [](Icon& ic) { ic.text("?", 23.5, 23.5, 7.5, kInk); });
    gps("satelliteyes", green, [green](Icon& ic) {
        QPainterPath tick;
        tick.moveTo(20.8, 23.6);
        tick.lineTo(22.8, 25.8);
        tick.lineTo(26.4, 21.2);
        ic.stroke(tick, 1.9, green);
    });
    gps("satellitewait", blue, [blue](Icon& ic) {
        // Two bars of 1.6 with a gap of 1.2, placed evenly around the centre of the mark at 23.5.
        ic.rect(21.3, 20.8, 22.9, 26.2, blue);
        ic.rect(24.1, 20.8, 25.7, 26.2, blue);
    });
    gps("satellitedisabled", grey, [](Icon& ic) {
        ic.line(20.5, 26.5, 26.5, 20.5, 1.9, kInk);
    });
    return v;
}

QImage render(const IconDef& def) {
    QImage img(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared even though it should end up
    // transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Icon ic{p, def.badge};
    // Comes before the callback, which paints on top of the badge. An invalid colour means that
    // the callback draws the whole picture.
    if (def.badge.isValid())
        badge(p, def.badge, def.badge == kWhite ? QColor(0xD3, 0x1F, 0x1F) : QColor());
    def.draw(ic);
    p.end();
    return img;
}

// A sheet for checking the icons by eye: every icon at natural size on a
// light map colour and on black, and enlarged three times, with its name.
QImage contactSheet(const std::vector<IconDef>& defs, const std::vector<QImage>& imgs) {
    const int cols = 8, cellW = 150, cellH = 116;
    // Rounds up, so a partly filled last row still gets its space: 8 icons need 1 row and 9 need
    // 2.
    int rows = (int(defs.size()) + cols - 1) / cols;
    QImage sheet(cols * cellW, rows * cellH, QImage::Format_ARGB32);
    sheet.fill(QColor(0xF4, 0xF1, 0xEA));
    QPainter p(&sheet);
    QFont f(g_fontFamily);
    f.setPixelSize(11);
    p.setFont(f);
    for (size_t i = 0; i < defs.size(); ++i) {
        // Fills the rows from left to right: index 10 lands in column 2 of row 1, at x = 300 and y
        // = 116. The same index picks the image, so imgs must have the order and length of defs.
        int x = int(i % cols) * cellW, y = int(i / cols) * cellH;
        // Each tile is 44 wide, which leaves a margin of 6 around an icon of 32.
        p.fillRect(x + 100, y + 6, 44, 44, Qt::black);
        p.drawImage(x + 106, y + 12, imgs[i]);
        p.fillRect(x + 100, y + 52, 44, 44, QColor(0xBF, 0xFF, 0xBF));
        p.drawImage(x + 106, y + 58, imgs[i]);
        p.drawImage(QRect(x + 4, y + 4, 96, 96), imgs[i]);
        p.setPen(Qt::black);
        // The y value is the text's baseline, 12 below the enlarged icon, which ends at y + 100.
        p.drawText(x + 4, y + 112, defs[i].name);
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before fonts are loaded or text is drawn. Qt also removes the options it knows
    // from argc and argv, so the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [CONTACT-SHEET.png]\n", argv[0]);
        return 2;
    }
    // Load the face from its file so the glyphs do not depend on font matching.
    int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    // A negative id means that the font could not be loaded; the fallback family then stays in use
    // and the run continues.
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
        g_fontFamily = QFontDatabase::applicationFontFamilies(id).first();

    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder along with missing parents, and succeeds if it is already there.
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    std::vector<IconDef> defs = icons();
    std::vector<QImage> imgs;
    for (const IconDef& def : defs) {
        // Kept after saving, because the contact sheet shows these same images.
        imgs.push_back(render(def));
        QString path = dir.filePath(QString::fromLatin1(def.name) + ".png");
        // The first failure ends the run with status 1; icons saved before it stay in the folder.
        if (!imgs.back().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%zu icons written to %s\n", defs.size(), argv[1]);
    // The sheet is built only if a second argument is given. If saving it fails, the status is 1
    // although all icons have been written.
    if (argc > 2 && !contactSheet(defs, imgs).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
