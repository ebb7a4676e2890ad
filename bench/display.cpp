// One full paint pass of a dense city view through CGDIPainter (areas, roads with their
// casings, labels with halos, icons with collision, the scale bar) at two screen sizes,
// against the floor: the same screen geometry drawn by QPainter directly, with no view
// transform, no style lookup and no clipping of our own. Prints the time per frame of
// both and their ratio (the goal: a frame under 16 ms, a ratio under 1.3), then runs the
// same passes as Google Benchmark cases. The two pictures of the first frame are saved
// beside the program for a person to look at.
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
#include "platform/resources/Resources.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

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

    void Frame(const CSharedDCPtr& dc, int w, int h)
    {
        painter.BeginPaintPass(nullptr, dc, Rect{0, 0, w, h}, 0, false);
        for (const MapObject& o : city.areas) {
            if (!painter.IsRectVisible(o.box))
                continue;
            painter.StartPolygon(o.type, o.label.empty() ? nullptr : o.label.c_str());
            for (const GeoPoint& p : o.points)
                painter.AddPoint(p);
            painter.FinishObject();
        }
        for (const MapObject& o : city.lines) {
            if (!painter.IsRectVisible(o.box))
                continue;
            painter.StartPolyline(o.type, o.label.empty() ? nullptr : o.label.c_str());
            for (const GeoPoint& p : o.points)
                painter.AddPoint(p);
            painter.FinishObject();
        }
        for (const MapPoint& p : city.points)
            painter.PaintPoint(p.type, p.point, p.label.c_str());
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

// The floor: what a frame draws, as screen geometry and plain Qt objects, drawn straight.
struct Floor {
    struct Shape {
        std::vector<QPoint> pts;
        QPen pen, pen2;
        bool twoPens = false;
        QBrush brush;
        bool area = false;
        QString label;
        QPointF labelAt;
        qreal angle = 0;
    };
    struct Icon {
        QPoint at;
        const QImage* image;
        QString label;
    };
    std::vector<Shape> shapes;
    std::vector<Icon> icons;
    std::map<std::string, QImage> images;
    QFont lineFont, pointFont;
    QColor background, text;
    int w, h;

    Floor(Fixture& f, int w_, int h_) : w(w_), h(h_)
    {
        CGDIPainter& p = f.painter;
        CColorScheme& s = p.GetScheme();
        background = ToQ(s.m_BackgroundColor);
        text = ToQ(s.m_TextColor);
        lineFont = QFont("DejaVu Sans");
        lineFont.setPixelSize(16);
        lineFont.setBold(true);
        pointFont = QFont("DejaVu Sans");
        pointFont.setPixelSize(14);
        auto qpen = [](const PenPtr& pen) {
            QPen q(ToQ(pen->GetColor()));
            q.setWidth(pen->Width());
            q.setStyle(pen->Style() == PenStyle::Dash ? Qt::DashLine : Qt::SolidLine);
            q.setCapStyle(Qt::RoundCap);
            q.setJoinStyle(Qt::RoundJoin);
            return q;
        };
        for (const MapObject& o : f.city.areas) {
            const CAreaStyle* st = s.FindArea(o.type);
            if (!st || !p.IsRectVisible(o.box))
                continue;
            Shape sh;
            sh.area = true;
            sh.pen = qpen(st->pen);
            sh.brush = QBrush(ToQ(st->brush->GetColor()));
            for (const GeoPoint& g : o.points) {
                const auto q = p.GeoToScreen(g);
                sh.pts.emplace_back(q.x, q.y);
            }
            shapes.push_back(std::move(sh));
        }
        for (const MapObject& o : f.city.lines) {
            const CLineStyle* st = s.FindLine(o.type);
            if (!st || !p.IsRectVisible(o.box))
                continue;
            Shape sh;
            sh.pen = qpen(st->pen);
            if (st->pen2) {
                sh.pen2 = qpen(st->pen2);
                sh.twoPens = true;
            }
            for (const GeoPoint& g : o.points) {
                const auto q = p.GeoToScreen(g);
                sh.pts.emplace_back(q.x, q.y);
            }
            const QPoint a = sh.pts.front(), b = sh.pts.back();
            if (!o.label.empty() && std::hypot(a.x() - b.x(), a.y() - b.y()) > 100) {
                const QPoint m0 = sh.pts[(sh.pts.size() - 1) / 2], m1 = sh.pts[(sh.pts.size() - 1) / 2 + 1];
                sh.label = QString::fromStdWString(o.label);
                sh.labelAt = m0;
                sh.angle = std::atan2(m1.y() - m0.y(), m1.x() - m0.x()) * 180 / 3.14159265;
            }
            shapes.push_back(std::move(sh));
        }
        CLabelRects taken;
        for (const MapPoint& mp : f.city.points) {
            const auto q = p.GeoToScreen(mp.point);
            const CPointStyle* st = s.FindPoint(mp.type);
            if (q.x < 0 || q.y < 0 || q.x > w || q.y > h || !st || !st->icon)
                continue;
            if (!taken.Reserve(Rect{q.x, q.y, q.x + 32, q.y + 32}))
                continue;
            // The floor decodes its own copies of the icons once.
            const std::string iconName = IconNameOf(mp.type);
            auto it = images.find(iconName);
            if (it == images.end()) {
                QImage img;
                if (auto bytes = platform::FindResource("icons/" + iconName))
                    img.loadFromData(bytes->data(), int(bytes->size()), "PNG");
                it = images.emplace(iconName, img.convertToFormat(QImage::Format_ARGB32_Premultiplied)).first;
            }
            icons.push_back(Icon{QPoint(q.x - 16, q.y - 16), &it->second, QString::fromStdWString(mp.label)});
        }
    }

    static std::string IconNameOf(unsigned type)
    {
        std::ifstream in(std::string(TOLMO_SOURCE_DIR) + "/resources/schemes/QXC1.qxc");
        static std::map<unsigned, std::string> names;
        if (names.empty()) {
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("10 ", 0) != 0)
                    continue;
                const unsigned t = unsigned(std::strtoul(line.c_str() + 3, nullptr, 16));
                const auto q = line.find('"');
                names[t] = line.substr(q + 1, line.find('"', q + 1) - q - 1);
            }
        }
        auto it = names.find(type);
        return it == names.end() ? "dot" : it->second;
    }

    static void Halo(QPainter& qp, const QColor& bg, const QColor& fg, QPointF at, const QString& s)
    {
        qp.setPen(bg);
        for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            qp.drawText(at + d, s);
        qp.setPen(fg);
        qp.drawText(at, s);
    }

    void Draw(QImage& image)
    {
        QPainter qp(&image);
        qp.fillRect(0, 0, w, h, background);
        for (const Shape& s : shapes) {
            if (!s.area)
                continue;
            qp.setPen(s.pen);
            qp.setBrush(s.brush);
            qp.drawPolygon(s.pts.data(), int(s.pts.size()), Qt::OddEvenFill);
        }
        for (const Shape& s : shapes) {
            if (s.area)
                continue;
            qp.setPen(s.pen);
            qp.drawPolyline(s.pts.data(), int(s.pts.size()));
            if (s.twoPens) {
                qp.setPen(s.pen2);
                qp.drawPolyline(s.pts.data(), int(s.pts.size()));
            }
        }
        qp.setFont(lineFont);
        for (const Shape& s : shapes) {
            if (s.label.isEmpty())
                continue;
            qp.save();
            qp.translate(s.labelAt);
            qp.rotate(s.angle);
            Halo(qp, background, text, QPointF(0, -4), s.label);
            qp.restore();
        }
        qp.setFont(pointFont);
        for (const Icon& i : icons) {
            qp.drawImage(i.at, *i.image);
            if (!i.label.isEmpty())
                Halo(qp, background, text, QPointF(i.at.x() + 18, i.at.y() + 30), i.label);
        }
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
        f.painter.BeginPaintPass(nullptr, dc, Rect{0, 0, w, h}, 0, false);
        floor = std::make_unique<Floor>(f, w, h);
        f.painter.EndPaintPass();
    }
    void Painter() { GetFixture().Frame(dc, w, h); }
    void FloorFrame() { floor->Draw(floorImage); }
    void Save(const std::string& name)
    {
        Painter();
        const BitmapPtr& bmp = dc.GetRecord()->GetBitmap();
        QImage mine(reinterpret_cast<const uchar*>(bmp->Bits()), w, h, bmp->Stride() * 4, QImage::Format_RGB32);
        mine.save(QString::fromStdString(std::string(TOLMO_BUILD_DIR) + "/" + name + ".png"));
        FloorFrame();
        floorImage.save(QString::fromStdString(std::string(TOLMO_BUILD_DIR) + "/" + name + "-floor.png"));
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

template <class F>
double MillisecondsPerFrame(F&& frame)
{
    for (int i = 0; i < 5; ++i)
        frame();
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

} // namespace

int main(int argc, char** argv)
{
    Fixture& f = GetFixture();
    std::printf("city: %zu areas, %zu lines, %zu points\n", f.city.areas.size(), f.city.lines.size(),
                f.city.points.size());
    for (auto [w, h] : {std::pair{480, 640}, std::pair{800, 480}}) {
        Screen& s = GetScreen(w, h);
        s.Save("display-bench-" + std::to_string(w) + "x" + std::to_string(h));
        const double mine = MillisecondsPerFrame([&] { s.Painter(); });
        const double floor = MillisecondsPerFrame([&] { s.FloorFrame(); });
        std::printf("%dx%d: painter %.2f ms/frame, QPainter floor %.2f ms/frame, ratio %.2f\n", w, h, mine, floor,
                    mine / floor);
    }
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
