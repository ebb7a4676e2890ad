/*
 * Turns GDI-style descriptions of pens, brushes, fonts and icons into ready Qt objects, and does
 * the rectangle arithmetic for clipping and invalidation. The factories fill an Impl once and hand
 * it out behind a shared pointer to const, so drawing code reads prepared values instead of
 * working them out per call. Fonts take the longest path: the face is mapped to a family, the
 * family is measured once per weight, and those ratios convert between GDI's cell height and Qt's
 * em size. The null pen, the null brush and the font measurements are kept for the life of the
 * program.
 */
#include "platform/gdi/GdiObjects.h"

#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/detail/GdiImpl.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace platform::gdi {

Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap give crossed edges: (0, 0, 10, 10) and (20, 0, 30, 10) give
    // left 20 and right 10. Returning zeros gives all empty results one form, so they compare
    // equal to Rect{}.
    if (r.IsEmpty())
        return Rect{};
    return r;
}

Rect Union(const Rect& a, const Rect& b)
{
    // Empty rectangles are sorted out before the minimum and maximum are taken. Otherwise Rect{}
    // joined with (50, 50, 60, 60) would stretch to the origin and give (0, 0, 60, 60).
    if (a.IsEmpty())
        return b.IsEmpty() ? Rect{} : b;
    if (b.IsEmpty())
        return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// ---- Pen

Pen::Pen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Pen::~Pen() = default;

PenPtr Pen::Create(PenStyle style, int width, Color color)
{
    auto impl = std::make_unique<Impl>();
    impl->style = style;
    impl->width = std::max(width, 1);
    impl->color = color;
    if (style == PenStyle::Null) {
        impl->pen = QPen(Qt::NoPen);
    } else {
        QPen pen(ToQColor(color));
        pen.setWidth(impl->width);
        if (impl->width > 1) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        } else {
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
        }
        if (style == PenStyle::Dash) {
            // Qt measures dashes in pen widths: 18 on, 6 off at width 1, and dashes three
            // widths long with a gap of one width (at least the thin pen's) when wider, so
            // that a wide dashed line still reads as dashed.
            const int w = impl->width;
            QList<qreal> dashes;
            if (w == 1)
                dashes = {18, 6};
            else
                dashes = {std::max(18.0 / w, 3.0), std::max(6.0 / w, 1.0)};
            // Replaces the round cap set above for wide pens. A round cap adds half the pen width
            // to both ends of a dash, which would close a gap of one width completely.
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern(dashes);
        }
        impl->pen = pen;
        // Only solid pens 2 to 64 wide get a flat-capped segment pen and a disc. For other pens
        // the disc stays empty, and QtStrokePenOf goes by that to choose the ordinary pen.
        if (style == PenStyle::Solid && impl->width > 1 && impl->width <= 64) {
            QPen segment = pen;
            segment.setCapStyle(Qt::FlatCap);
            segment.setJoinStyle(Qt::BevelJoin);
            impl->segmentPen = segment;
            impl->disc = detail::MakeDisc(impl->width);
        }
    }
    // The colour as an opaque 0xAARRGGBB pixel. Color keeps red in the low byte, so red and blue
    // change places: 0x000000FF (red) becomes 0xFFFF0000.
    impl->word = 0xFF000000u | (RedOf(color) << 16) | (GreenOf(color) << 8) | BlueOf(color);
    return std::make_shared<const Pen>(std::move(impl));
}

PenPtr Pen::Null()
{
    static const PenPtr pen = Create(PenStyle::Null, 1, 0);
    return pen;
}

PenStyle Pen::Style() const { return impl_->style; }
int Pen::Width() const { return impl_->width; }
Color Pen::GetColor() const { return impl_->color; }

// ---- Brush

Brush::Brush(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Brush::~Brush() = default;

BrushPtr Brush::CreateSolid(Color color)
{
    auto impl = std::make_unique<Impl>();
    impl->color = color;
    impl->brush = QBrush(ToQColor(color));
    return std::make_shared<const Brush>(std::move(impl));
}

BrushPtr Brush::Null()
{
    static const BrushPtr brush = [] {
        auto impl = std::make_unique<Impl>();
        impl->null = true;
        impl->brush = QBrush(Qt::NoBrush);
        return std::make_shared<const Brush>(std::move(impl));
    }();
    return brush;
}

bool Brush::IsNull() const { return impl_->null; }
Color Brush::GetColor() const { return impl_->color; }

// ---- Font

namespace {

QString FamilyFor(const std::wstring& face)
{
    // The program's fonts name the handheld's face; DejaVu Sans stands in for it on every
    // machine so that labels measure and wrap the same everywhere.
    if (face.empty() || face == L"Tahoma")
        return QStringLiteral("DejaVu Sans");
    return QString::fromStdWString(face);
}

// Ascent and descent of a family and weight per pixel of em size, measured once.
std::pair<double, double> VerticalMetrics(const QString& family, int weight)
{
    static std::mutex mutex;
    static std::map<std::pair<QString, int>, std::pair<double, double>> cache;
    // Held while measuring too, so threads that ask for the same new font wait for one result
    // instead of measuring it twice.
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_pair(family, weight);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    QFont probe(family);
    // A large em without hinting keeps rounding to whole pixels out of the ratios, so they hold
    // for any size after the division by 1000.
    probe.setPixelSize(1000);
    probe.setWeight(QFont::Weight(weight));
    probe.setHintingPreference(QFont::PreferNoHinting);
    QFontMetricsF m(probe);
    std::pair<double, double> v{m.ascent() / 1000.0, m.descent() / 1000.0};
    // Font::Create divides by the sum of the two, so it must be above zero even for a font that
    // reports no metrics.
    if (v.first + v.second <= 0)
        v = {0.8, 0.2};
    cache.emplace(key, v);
    return v;
}

} // namespace

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

FontPtr Font::Create(const FontSpec& spec)
{
    // Has to come before VerticalMetrics, because Qt cannot measure fonts without an application
    // object.
    EnsureGuiApplication();
    const QString family = FamilyFor(spec.face);
    int weight = spec.weight <= 0 ? 400 : std::clamp(spec.weight, 1, 1000);
    auto [asc, desc] = VerticalMetrics(family, weight);

    // GDI's positive height is the cell (ascent plus descent); its negative height is the
    // em size. Qt takes the em size in whole pixels.
    int cell = spec.height > 0 ? spec.height : spec.height == 0 ? 16 : 0;
    // A cell of 0 marks a height given as em size. With ratios 0.93 and 0.24, a height of 16 gives
    // 16 / 1.17, so em 14; a height of -14 takes em 14 directly and gets cell 16 below.
    int em = spec.height < 0 ? -spec.height : int(std::lround(cell / (asc + desc)));
    // Qt needs a pixel size above zero. The clamp comes before the cell is derived, so that cell
    // matches the em size really used.
    em = std::clamp(em, 1, 4000);
    if (cell == 0)
        cell = std::max(1, int(std::lround(em * (asc + desc))));

    QFont font(family);
    font.setPixelSize(em);
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(spec.antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    font.setKerning(false); // GDI's TextOut does not kern

    auto impl = std::make_unique<Impl>(font);
    impl->spec = spec;
    impl->cellHeight = cell;
    // Splits the cell in the font's own proportion instead of using the rounded em size, so the
    // ascent never exceeds the cell: 16 * 0.93 / 1.17 gives 13, which leaves 3 for the descent.
    impl->ascent = std::clamp(int(std::lround(cell * asc / (asc + desc))), 0, cell);
    return std::make_shared<const Font>(std::move(impl));
}

const FontSpec& Font::Spec() const { return impl_->spec; }
int Font::CellHeight() const { return impl_->cellHeight; }
int Font::Ascent() const { return impl_->ascent; }
std::string Font::ResolvedFamily() const { return QFontInfo(impl_->font).family().toStdString(); }

// ---- Icon

Icon::Icon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Icon::~Icon() = default;

IconPtr Icon::FromPng(const void* data, std::size_t size)
{
    // The 64 MiB limit also keeps the size within int for the cast below.
    if (!data || size == 0 || size > (64u << 20))
        return nullptr;
    QImage image;
    // No format is named, so Qt detects it from the bytes, and other picture formats it can read
    // are accepted as well as PNG.
    if (!image.loadFromData(static_cast<const uchar*>(data), int(size)) || image.isNull())
        return nullptr;
    auto impl = std::make_unique<Impl>();
    // Premultiplied alpha is the form QPainter blends fastest; converting here spares a conversion
    // at each draw.
    impl->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_shared<const Icon>(std::move(impl));
}

IconPtr Icon::FromFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // The size is checked before reading, so an oversized file is never loaded into memory. An
    // empty file passes here and becomes null in FromPng.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20))
        return nullptr;
    const QByteArray bytes = file.readAll();
    return FromPng(bytes.constData(), std::size_t(bytes.size()));
}

int Icon::Width() const { return impl_->image.width(); }
int Icon::Height() const { return impl_->image.height(); }

} // namespace platform::gdi
