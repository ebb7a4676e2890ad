/*
 * Turns encoded picture bytes into a gdi bitmap. Both loaders limit the input size, wrap the input
 * in a QIODevice and hand it to Decode, which gives null for a picture it refuses or cannot read.
 */
#include "platform/image/Image.h"

#include "platform/Paths.h"
#include "platform/gdi/QtBridge.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

namespace platform::image {

namespace {

gdi::BitmapPtr Decode(QIODevice& device)
{
    QImageReader reader(&device);
    // The format comes from the bytes, never from a file name.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // The announced size is tested before read() allocates any pixels. A format that does not
    // report its size passes here, so the decoded picture is measured again below.
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide))
        return nullptr;
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return nullptr;
    if (picture.width() > kMaxImageSide || picture.height() > kMaxImageSide)
        return nullptr;
    return gdi::BitmapFromImage(picture);
}

} // namespace

gdi::BitmapPtr LoadImageFile(const std::wstring& path)
{
    QFile file(QString::fromStdString(ToUtf8(path)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kMaxImageBytes))
        return nullptr;
    return Decode(file);
}

gdi::BitmapPtr LoadImageFromBuffer(const void* data, std::size_t size)
{
    if (!data || size == 0 || size > kMaxImageBytes)
        return nullptr;
    // Wraps the caller's memory without copying it; Decode finishes before the return, so data
    // need only stay valid during this call.
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    return Decode(buffer);
}

} // namespace platform::image
