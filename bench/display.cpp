// One full paint pass of a dense city view through CGDIPainter (areas, roads with their
// casings, labels with halos, icons with collision, the scale bar) at two screen sizes,
// against floors that draw exactly what the painter drew in that frame with QPainter
// directly. The painter's frame is recorded once from its device context: every fill,
// polygon, line, text, icon and rounded shape with the pens, brushes, fonts and colours it
// used. Then
//   - "drawing" replays the recorded screen geometry: the same pens as the layer hands them
//     to Qt, the same fonts from the painter's own font cache with their glyph runs laid out
//     once, the same labels with their halos, the same icons;
//   - "drawing + transform and style lookup" does the same from the map's coordinates each
//     frame: it culls every object by its box, transforms the points of the visible ones and
//     looks their styles up by type, as any renderer of this map must.
// The painter and the floors are timed in turns in one run; printed are the times per frame
// and the ratios painter / floor (the goal: at most 1.1), then the same passes run as Google
// Benchmark cases. The painter's picture and the floor's are saved beside the program, and the
// share of pixels in which they differ is printed, to show that the floor drew the same frame.
//
// The city comes from tools/osm/make-synthetic-city.py (generated on first use into the
// build's fixture folder) and is read here with a small OSM reader; its tags are given
// the Garmin types that the map compiler gives them.
#include "display/GDIPainter.h"
#include "display/LabelRects.h"
#include "display/SharedDC.h"
#include "foundation/RegBase.h"
#include "platform/Registry.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/QtAccess.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>
#include <QTextLayout>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace platform::gdi;

namespace {

struct MapObject {
    unsigned type = 0;
    bool area = false;
    std::wstring label;
    std::vector<GeoPoint> points;
    GeoRect box;
};

struct MapPoint {
    unsigned type = 0;
    std::wstring label;
    GeoPoint point;
};

struct City {
    std::vector<MapObject> areas;
    std::vector<MapObject> lines;
    std::vector<MapPoint> points;
    GeoPoint centre;
};

std::string Attr(const std::string& line, const char* name, std::size_t from = 0)
{
    const std::string key = std::string(name) + "=";
    std::size_t p = line.find(key, from);
    if (p == std::string::npos)
        return {};
    p += key.size();
    const char q = line[p];
    const std::size_t e = line.find(q, p + 1);
    return line.substr(p + 1, e - p - 1);
}

std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

unsigned AreaType(const std::map<std::string, std::string>& t)
{
    auto is = [&](const char* k, const char* v) {
        auto it = t.find(k);
        return it != t.end() && (v == nullptr || it->second == v);
    };
    if (is("natural", "water") || is("water", nullptr) || is("landuse", "reservoir"))
        return 0x3C;
    if (is("natural", "wood") || is("landuse", "forest"))
        return 0x50;
    if (is("leisure", "park") || is("landuse", "grass") || is("leisure", "playground"))
        return 0x17;
    if (is("leisure", "pitch") || is("leisure", "sports_centre"))
        return 0x19;
    if (is("landuse", "cemetery"))
        return 0x1A;
    if (is("amenity", "parking"))
        return 0x05;
    if (is("amenity", "school"))
        return 0x0A;
    if (is("landuse", "industrial") || is("landuse", "railway"))
        return 0x0C;
    if (is("landuse", "retail"))
        return 0x08;
    if (is("building", nullptr))
        return 0x13;
    if (is("landuse", "residential"))
        return 0x01;
    return 0;
}

unsigned LineType(const std::map<std::string, std::string>& t)
{
    auto h = t.find("highway");
    if (h != t.end()) {
        static const std::map<std::string, unsigned> kinds = {
            {"motorway", 0x01}, {"trunk", 0x02},       {"primary", 0x03}, {"secondary", 0x04},
            {"tertiary", 0x05}, {"residential", 0x06}, {"service", 0x07}, {"footway", 0x16},
            {"path", 0x16},     {"cycleway", 0x16}};
        auto k = kinds.find(h->second);
        return k == kinds.end() ? 0x06 : k->second;
    }
    if (t.count("railway"))
        return 0x14;
    auto w = t.find("waterway");
    if (w != t.end())
        return w->second == "river" ? 0x1F : 0x18;
    return 0;
}

unsigned PointType(const std::map<std::string, std::string>& t)
{
    static const std::map<std::string, unsigned> amenity = {
        {"restaurant", 0x2A00}, {"cafe", 0x2A0E},      {"fast_food", 0x2A07}, {"pub", 0x2D02},
        {"bar", 0x2D02},        {"fuel", 0x2F01},      {"bank", 0x2F06},      {"atm", 0x2F06},
        {"post_office", 0x2F05}, {"school", 0x2C05},   {"kindergarten", 0x2C05}, {"library", 0x2C03},
        {"pharmacy", 0x2E05},   {"police", 0x3001},    {"hospital", 0x3002},  {"doctors", 0x3002},
        {"telephone", 0x5100},  {"parking", 0x2F0B},   {"place_of_worship", 0x2C0B},
        {"theatre", 0x2D01},    {"fire_station", 0x3008}, {"cinema", 0x2D03}};
    auto a = t.find("amenity");
    if (a != t.end()) {
        auto k = amenity.find(a->second);
        if (k != amenity.end())
            return t.count("cuisine") && t.at("cuisine") == "pizza" ? 0x2A0A : k->second;
    }
    if (t.count("shop"))
        return t.at("shop") == "supermarket" ? 0x2E02 : t.at("shop") == "computer" ? 0x2E0B : 0x2E00;
    if (t.count("tourism"))
        return t.at("tourism") == "museum" ? 0x2C02 : 0x2B02;
    if (t.count("place"))
        return 0x0A00;
    if (t.count("leisure"))
        return 0x2D0A;
    return 0;
}

std::string CityFile()
{
    const std::string path = std::string(TOLMO_FIXTURE_DIR) + "/bench-synthetic-city.osm";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(TOLMO_FIXTURE_DIR);
        const std::string cmd = "python3 '" + std::string(TOLMO_SOURCE_DIR) +
                                "/tools/osm/make-synthetic-city.py' --blocks 20 -o '" + path + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not generate %s\n", path.c_str());
    }
    return path;
}

City ReadCity()
{
    City city;
    std::ifstream in(CityFile());
    std::unordered_map<long, GeoPoint> nodes;
    std::string line;
    double minLat = 1e9, maxLat = -1e9, minLon = 1e9, maxLon = -1e9;
    std::map<std::string, std::string> tags;
    std::vector<long> refs;
    bool inWay = false;
    auto addTags = [&](const std::string& l) {
        for (std::size_t p = l.find("<tag "); p != std::string::npos; p = l.find("<tag ", p + 1))
            tags[Attr(l, "k", p)] = Attr(l, "v", p);
    };
    auto finishWay = [&] {
        if (refs.size() < 2)
            return;
        MapObject o;
        const bool closed = refs.front() == refs.back();
        o.type = closed ? AreaType(tags) : 0;
        o.area = o.type != 0;
        if (!o.area)
            o.type = LineType(tags);
        if (o.type == 0)
            return;
        if (tags.count("name"))
            o.label = Wide(tags["name"]);
        o.box = GeoRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (long r : refs) {
            auto n = nodes.find(r);
            if (n == nodes.end())
                continue;
            o.points.push_back(n->second);
            o.box = GeoRect(std::min(o.box.minLon, n->second.lon), std::min(o.box.minLat, n->second.lat),
                            std::max(o.box.maxLon, n->second.lon), std::max(o.box.maxLat, n->second.lat));
        }
        (o.area ? city.areas : city.lines).push_back(std::move(o));
    };
    while (std::getline(in, line)) {
        if (line.rfind("<node ", 0) == 0) {
            const double lat = std::atof(Attr(line, "lat").c_str());
            const double lon = std::atof(Attr(line, "lon").c_str());
            const GeoPoint g(lon, lat);
            nodes[std::atol(Attr(line, "id").c_str())] = g;
            minLat = std::min(minLat, lat), maxLat = std::max(maxLat, lat);
            minLon = std::min(minLon, lon), maxLon = std::max(maxLon, lon);
            if (line.find("<tag ") != std::string::npos) {
                tags.clear();
                addTags(line);
                const unsigned type = PointType(tags);
                if (type != 0)
                    city.points.push_back(MapPoint{type, tags.count("name") ? Wide(tags["name"]) : L"", g});
            }
        } else if (line.rfind("<way ", 0) == 0) {
            tags.clear();
            refs.clear();
            inWay = true;
            for (std::size_t p = line.find("<nd "); p != std::string::npos; p = line.find("<nd ", p + 1))
                refs.push_back(std::atol(Attr(line, "ref", p).c_str()));
            addTags(line);
            if (line.find("</way>") != std::string::npos) {
                finishWay();
                inWay = false;
            }
        } else if (inWay) {
            addTags(line);
            if (line.find("</way>") != std::string::npos) {
                finishWay();
                inWay = false;
            }
        }
    }
    // Buildings last among the areas so they sit on their blocks, as map compilers order them.
    std::stable_sort(city.areas.begin(), city.areas.end(),
                     [](const MapObject& a, const MapObject& b) { return (a.type == 0x13) < (b.type == 0x13); });
    city.centre = GeoPoint((minLon + maxLon) / 2, (minLat + maxLat) / 2);
    return city;
}

// The painter, bound to settings in a scratch folder, showing the city's centre.
struct Fixture {
    City city = ReadCity();
    platform::HKEY key = nullptr;
    CGDIPainter painter;

    Fixture()
    {
        EnsureGuiApplication();
        const std::string config = (std::filesystem::temp_directory_path() / "tolmo-bench-display").string();
        std::filesystem::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key);
        uint8_t b[8];
        CRegBytes<GeoPoint>::Store(city.centre, b);
        platform::RegSetValue(key, L"Center", platform::REG_BINARY, b, 8);
        CRegBytes<int32_t>::Store(1600, b); // about 1.5 m per pixel: streets, houses and shops
        platform::RegSetValue(key, L"ScaleD", platform::REG_DWORD, b, 4);
        painter.Init(nullptr, key);
        painter.LoadSchemeResources(false);
    }

    // Told which object the frame is at while the floor records it (null otherwise).
    struct Tagger {
        virtual void At(int source) = 0;

    protected:
        ~Tagger() = default;
    };
    Tagger* tagger = nullptr;
    void Tag(int source)
    {
        if (tagger)
            tagger->At(source);
    }

    // Sources are numbered areas first, then lines, then points; -1 is the screen furniture.
    void Frame(const CSharedDCPtr& dc, int w, int h)
    {
        Tag(-1);
        painter.BeginPaintPass(nullptr, dc, Rect{0, 0, w, h}, 0, false);
        int source = 0;
        for (const MapObject& o : city.areas) {
            Tag(source++);
            if (!painter.IsRectVisible(o.box))
                continue;
            painter.StartPolygon(o.type, o.label.empty() ? nullptr : o.label.c_str());
            for (const GeoPoint& p : o.points)
                painter.AddPoint(p);
            painter.FinishObject();
        }
        for (const MapObject& o : city.lines) {
            Tag(source++);
            if (!painter.IsRectVisible(o.box))
                continue;
            painter.StartPolyline(o.type, o.label.empty() ? nullptr : o.label.c_str());
            for (const GeoPoint& p : o.points)
                painter.AddPoint(p);
            painter.FinishObject();
        }
        for (const MapPoint& p : city.points) {
            Tag(source++);
            painter.PaintPoint(p.type, p.point, p.label.c_str());
        }
        Tag(-1);
        painter.PaintScaleBar();
        painter.EndPaintPass();
    }
};

Fixture& GetFixture()
{
    static Fixture f;
    return f;
}

QColor ToQ(Color c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

// What the painter drew in one frame, as QPainter calls, and the two ways of drawing it again.
struct Floor : DrawRecorder, Fixture::Tagger {
    enum class Kind { Fill, Polygon, Polyline, Text, Icon, Rounded };
    struct Op {
        Kind kind;
        int source;
        std::vector<QPoint> pts;
        QPen pen;
        QBrush brush;
        QColor color;
        QRect rect;             // fills and rounded shapes
        int ew = 0, eh = 0;     // rounded shapes: corner ellipse; ew < 0 for an ellipse
        QPoint at;              // text cell and icon corners
        qreal angle = 0;        // text: degrees, clockwise on the screen
        qreal baseline = 0;     // text: from the cell top to where the glyph run is placed
        const std::vector<QGlyphRun>* glyphs = nullptr;
        const QImage* image = nullptr;
    };
    // Where the source objects' ops lie, for the floor that works from map coordinates.
    struct Source {
        const std::vector<GeoPoint>* points = nullptr; // areas and lines
        GeoPoint point;                                // points
        GeoRect box;
        unsigned type = 0;
        bool area = false, line = false;
        size_t firstOp = 0, endOp = 0;
    };
    struct AreaStyle {
        QPen pen;
        QBrush brush;
    };
    struct LineStyle {
        QPen pen, pen2;
        bool twoPens = false;
    };
    struct PointStyle {
        const QImage* image = nullptr;
        int dx = 0, dy = 0;
    };

    std::vector<Op> ops;
    std::vector<Source> sources;
    size_t leadingOps = 0; // the background fill, before the first object
    std::map<std::pair<const Font*, std::wstring>, std::vector<QGlyphRun>> runs;
    std::unordered_map<unsigned, AreaStyle> areaStyles;
    std::unordered_map<unsigned, LineStyle> lineStyles;
    std::unordered_map<unsigned, PointStyle> pointStyles;
    int current = -1;
    int w, h;
    // The view as an affine map from map units to pixels.
    double kx = 0, ky = 0, x0 = 0, y0 = 0;
    GeoPoint c0;
    std::vector<QPoint> scratch;

    Floor(Fixture& f, const CSharedDCPtr& dc, int w_, int h_) : w(w_), h(h_)
    {
        const City& city = f.city;
        for (const MapObject& o : city.areas)
            sources.push_back(Source{&o.points, {}, o.box, o.type, true, false});
        for (const MapObject& o : city.lines)
            sources.push_back(Source{&o.points, {}, o.box, o.type, false, true});
        for (const MapPoint& p : city.points)
            sources.push_back(Source{nullptr, p.point, GeoRect(p.point.lon, p.point.lat, p.point.lon, p.point.lat),
                                     p.type, false, false});
        CColorScheme& s = f.painter.GetScheme();
        for (const Source& src : sources) {
            if (src.area) {
                if (const CAreaStyle* st = s.FindArea(src.type))
                    areaStyles[src.type] = AreaStyle{QtStrokePenOf(*st->pen), QtBrushOf(*st->brush)};
            } else if (src.line) {
                if (const CLineStyle* st = s.FindLine(src.type))
                    lineStyles[src.type] = LineStyle{QtStrokePenOf(*st->pen),
                                                     st->pen2 ? QtStrokePenOf(*st->pen2) : QPen(), bool(st->pen2)};
            } else if (const CPointStyle* st = s.FindPoint(src.type)) {
                pointStyles[src.type] = PointStyle{st->icon ? &QtImageOf(*st->icon) : nullptr, st->dx, st->dy};
            }
        }
        // Record one frame.
        dc.GetDC()->SetRecorder(this);
        f.tagger = this;
        f.Frame(dc, w, h);
        f.tagger = nullptr;
        dc.GetDC()->SetRecorder(nullptr);
        for (size_t i = 0; i < ops.size() && ops[i].source < 0; ++i)
            leadingOps = i + 1;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (ops[i].source < 0)
                continue;
            Source& src = sources[size_t(ops[i].source)];
            if (src.endOp == 0)
                src.firstOp = i;
            src.endOp = i + 1;
        }
        // The view, from the painter's own transform of two points far apart.
        f.painter.BeginPaintPass(nullptr, dc, Rect{0, 0, w, h}, 0, false);
        c0 = f.painter.GetCenter();
        const GeoPoint far(c0.lon + 1000000, c0.lat + 1000000);
        const auto a = f.painter.GeoToScreen(c0), b = f.painter.GeoToScreen(far);
        f.painter.EndPaintPass();
        x0 = a.x, y0 = a.y;
        kx = (b.x - a.x) / 1000000.0;
        ky = (b.y - a.y) / 1000000.0;
    }

    // --- recording
    void At(int source) override { current = source; }
    Op& Add(Kind kind)
    {
        ops.push_back(Op{kind, current, {}, {}, {}, {}, {}, 0, 0, {}, 0, 0, nullptr, nullptr});
        return ops.back();
    }
    void FillRect(const Rect& r, const Brush& brush) override
    {
        Op& op = Add(Kind::Fill);
        op.rect = QRect(r.left, r.top, r.Width(), r.Height());
        op.color = ToQ(brush.GetColor());
    }
    void Polygon(const Point* pts, int n, const PenPtr& pen, const BrushPtr& brush) override
    {
        Op& op = Add(Kind::Polygon);
        for (int i = 0; i < n; ++i)
            op.pts.emplace_back(pts[i].x, pts[i].y);
        op.pen = QtStrokePenOf(*pen);
        op.brush = QtBrushOf(*brush);
    }
    void Polyline(const Point* pts, int n, const PenPtr& pen) override
    {
        Op& op = Add(Kind::Polyline);
        for (int i = 0; i < n; ++i)
            op.pts.emplace_back(pts[i].x, pts[i].y);
        op.pen = QtStrokePenOf(*pen);
    }
    void Text(int x, int y, std::wstring_view text, const FontPtr& font, Color color) override
    {
        Op& op = Add(Kind::Text);
        op.at = QPoint(x, y);
        op.color = ToQ(color);
        op.angle = -(font->Spec().escapement % 3600) / 10.0;
        auto key = std::make_pair(font.get(), std::wstring(text));
        auto it = runs.find(key);
        qreal qtAscent = 0;
        if (it == runs.end()) {
            // Qt's own layout of the text in the same font, done once.
            QTextLayout layout(QString::fromWCharArray(text.data(), qsizetype(text.size())), QtFontOf(*font));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> list = layout.glyphRuns();
            it = runs.emplace(key, std::vector<QGlyphRun>(list.begin(), list.end())).first;
        }
        qtAscent = QFontMetricsF(QtFontOf(*font)).ascent();
        op.baseline = font->Ascent() - qtAscent;
        op.glyphs = &it->second;
    }
    void DrawIcon(int x, int y, const Icon& icon) override
    {
        Op& op = Add(Kind::Icon);
        op.at = QPoint(x, y);
        op.image = &QtImageOf(icon);
    }
    void Rounded(const Rect& r, int ew, int eh, const PenPtr& pen, const BrushPtr& brush) override
    {
        Op& op = Add(Kind::Rounded);
        op.rect = QRect(r.left, r.top, r.Width(), r.Height());
        op.ew = ew, op.eh = eh;
        op.pen = QtStrokePenOf(*pen);
        op.brush = QtBrushOf(*brush);
    }

    // --- drawing
    static void DrawOp(QPainter& qp, const Op& op, const QPoint* pts, int n, const QPen& pen, const QBrush& brush)
    {
        switch (op.kind) {
        case Kind::Fill:
            qp.fillRect(op.rect, op.color);
            break;
        case Kind::Polygon:
            qp.setPen(pen);
            qp.setBrush(brush);
            qp.drawPolygon(pts, n, Qt::OddEvenFill);
            break;
        case Kind::Polyline:
            qp.setPen(pen);
            qp.drawPolyline(pts, n);
            break;
        case Kind::Text:
            qp.setPen(op.color);
            if (op.angle == 0) {
                for (const QGlyphRun& r : *op.glyphs)
                    qp.drawGlyphRun(QPointF(op.at.x(), op.at.y() + op.baseline), r);
            } else {
                QTransform t;
                t.translate(op.at.x(), op.at.y());
                t.rotate(op.angle);
                qp.setTransform(t);
                for (const QGlyphRun& r : *op.glyphs)
                    qp.drawGlyphRun(QPointF(0, op.baseline), r);
                qp.resetTransform();
            }
            break;
        case Kind::Icon:
            qp.drawImage(op.at, *op.image);
            break;
        case Kind::Rounded:
            qp.setPen(op.pen);
            qp.setBrush(op.brush);
            if (op.ew < 0)
                qp.drawEllipse(QRectF(op.rect).adjusted(0.5, 0.5, -0.5, -0.5));
            else
                qp.drawRoundedRect(QRectF(op.rect).adjusted(0.5, 0.5, -0.5, -0.5), op.ew / 2.0, op.eh / 2.0);
            break;
        }
    }
    static void DrawOp(QPainter& qp, const Op& op)
    {
        DrawOp(qp, op, op.pts.data(), int(op.pts.size()), op.pen, op.brush);
    }

    // Drawing alone: the recorded screen geometry.
    void Draw(QImage& image)
    {
        QPainter qp(&image);
        for (const Op& op : ops)
            DrawOp(qp, op);
    }

    QPoint ToScreen(const GeoPoint& g) const
    {
        return QPoint(int(x0 + (g.lon - c0.lon) * kx), int(y0 + (g.lat - c0.lat) * ky));
    }

    // Drawing from the map's coordinates: every object culled by its box, the points of the
    // visible ones transformed and their styles looked up by type, then drawn as recorded.
    void DrawFromMap(QImage& image)
    {
        QPainter qp(&image);
        for (size_t i = 0; i < leadingOps; ++i)
            DrawOp(qp, ops[i]);
        for (const Source& src : sources) {
            const QPoint a = ToScreen(GeoPoint(src.box.minLon, src.box.maxLat));
            const QPoint b = ToScreen(GeoPoint(src.box.maxLon, src.box.minLat));
            if (a.x() > w || b.x() < 0 || a.y() > h || b.y() < 0 || src.endOp == 0)
                continue;
            if (src.points) {
                scratch.clear();
                for (const GeoPoint& g : *src.points)
                    scratch.push_back(ToScreen(g));
            } else {
                scratch.assign(1, ToScreen(src.point));
            }
            const AreaStyle* area = nullptr;
            const LineStyle* line = nullptr;
            const PointStyle* point = nullptr;
            if (src.area) {
                auto it = areaStyles.find(src.type);
                area = it == areaStyles.end() ? nullptr : &it->second;
            } else if (src.line) {
                auto it = lineStyles.find(src.type);
                line = it == lineStyles.end() ? nullptr : &it->second;
            } else {
                auto it = pointStyles.find(src.type);
                point = it == pointStyles.end() ? nullptr : &it->second;
            }
            int lines = 0;
            for (size_t i = src.firstOp; i < src.endOp; ++i) {
                const Op& op = ops[i];
                if (op.kind == Kind::Polygon && area) {
                    DrawOp(qp, op, scratch.data(), int(scratch.size()), area->pen, area->brush);
                } else if (op.kind == Kind::Polyline && line) {
                    DrawOp(qp, op, scratch.data(), int(scratch.size()), lines++ == 0 ? line->pen : line->pen2, {});
                } else if (op.kind == Kind::Icon && point && point->image) {
                    const QPoint p = scratch[0] - QPoint(point->dx + 16, point->dy + 16);
                    qp.drawImage(p, *point->image);
                } else {
                    DrawOp(qp, op);
                }
            }
        }
        for (size_t i = sources.empty() ? 0 : std::max(leadingOps, LastObjectOp()); i < ops.size(); ++i)
            if (ops[i].source < 0)
                DrawOp(qp, ops[i]);
    }
    size_t LastObjectOp() const
    {
        size_t end = 0;
        for (const Source& s : sources)
            end = std::max(end, s.endOp);
        return end;
    }
};

struct Screen {
    int w, h;
    CMemoryDC dc;
    std::unique_ptr<Floor> floor;
    QImage floorImage;
    Screen(int w_, int h_) : w(w_), h(h_), floorImage(w_, h_, QImage::Format_RGB32)
    {
        dc.Ensure(CSharedDCPtr(), w, h);
        Fixture& f = GetFixture();
        f.Frame(dc, w, h); // sets the view for this size
        floor = std::make_unique<Floor>(f, dc, w, h);
    }
    void Painter() { GetFixture().Frame(dc, w, h); }
    void FloorFrame() { floor->Draw(floorImage); }
    void FloorFromMapFrame() { floor->DrawFromMap(floorImage); }
    QImage Mine() const
    {
        const BitmapPtr& bmp = dc.GetRecord()->GetBitmap();
        return QImage(reinterpret_cast<const uchar*>(bmp->Bits()), w, h, bmp->Stride() * 4, QImage::Format_RGB32);
    }
    // Saves both pictures; the share of pixels in which they differ (anti-aliased text edges
    // and round line ends, mostly) says that the floor drew the same frame.
    double Save(const std::string& name)
    {
        Painter();
        const QImage mine = Mine();
        mine.save(QString::fromStdString(std::string(TOLMO_BUILD_DIR) + "/" + name + ".png"));
        FloorFrame();
        floorImage.save(QString::fromStdString(std::string(TOLMO_BUILD_DIR) + "/" + name + "-floor.png"));
        long differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differ += mine.pixel(x, y) != floorImage.pixel(x, y);
        return double(differ) / (double(w) * h);
    }
};

Screen& GetScreen(int w, int h)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Screen>> screens;
    auto& s = screens[{w, h}];
    if (!s)
        s = std::make_unique<Screen>(w, h);
    return *s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The three frames in turns, so that a change in the machine's speed meets all three alike;
// medians of the times and of the ratios taken turn by turn.
struct Turns {
    double painter, drawing, fromMap, ratioDrawing, ratioFromMap;
};
Turns TimeInTurns(Screen& s, int turns)
{
    auto time = [](auto&& frame) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < 5; ++i) {
        s.Painter();
        s.FloorFrame();
        s.FloorFromMapFrame();
    }
    std::vector<double> p, d, m, rd, rm;
    for (int i = 0; i < turns; ++i) {
        p.push_back(time([&] { s.Painter(); }));
        d.push_back(time([&] { s.FloorFrame(); }));
        m.push_back(time([&] { s.FloorFromMapFrame(); }));
        rd.push_back(p.back() / d.back());
        rm.push_back(p.back() / m.back());
    }
    return Turns{Median(p), Median(d), Median(m), Median(rd), Median(rm)};
}

void BM_PaintPass(benchmark::State& state)
{
    Screen& s = GetScreen(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        s.Painter();
}
BENCHMARK(BM_PaintPass)->Args({480, 640})->Args({800, 480})->Unit(benchmark::kMillisecond);

void BM_QPainterFloor(benchmark::State& state)
{
    Screen& s = GetScreen(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        s.FloorFrame();
}
BENCHMARK(BM_QPainterFloor)->Args({480, 640})->Args({800, 480})->Unit(benchmark::kMillisecond);

void BM_QPainterFloorFromMap(benchmark::State& state)
{
    Screen& s = GetScreen(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        s.FloorFromMapFrame();
}
BENCHMARK(BM_QPainterFloorFromMap)->Args({480, 640})->Args({800, 480})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Fixture& f = GetFixture();
    std::printf("city: %zu areas, %zu lines, %zu points\n", f.city.areas.size(), f.city.lines.size(),
                f.city.points.size());
    for (auto [w, h] : {std::pair{480, 640}, std::pair{800, 480}}) {
        Screen& s = GetScreen(w, h);
        const double differ = s.Save("display-bench-" + std::to_string(w) + "x" + std::to_string(h));
        const Turns t = TimeInTurns(s, 60);
        std::printf("%dx%d: %zu drawing calls, %.1f%% of pixels differ from the floor's\n", w, h, s.floor->ops.size(),
                    100 * differ);
        std::printf("%dx%d: painter %.2f ms/frame; QPainter floor: drawing %.2f ms (ratio %.2f), "
                    "drawing + transform and style lookup %.2f ms (ratio %.2f)\n",
                    w, h, t.painter, t.drawing, t.ratioDrawing, t.fromMap, t.ratioFromMap);
    }
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
