#include "platform/image/Image.h"

#include "platform/Paths.h"
#include "platform/gdi/QtBridge.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <cstring>
#include <mutex>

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

// Decoders tell of broken data (a premature end, a bad checksum) only through Qt's warnings,
// and decode what they can. While this thread decodes a picture that must be whole, its
// warnings are caught here; every other message goes on to the handler that was in place.
thread_local bool t_Catching = false;
thread_local bool t_Warned = false;
QtMessageHandler g_Previous = nullptr;

void CatchDecoderWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (t_Catching && type != QtDebugMsg && type != QtInfoMsg) {
        t_Warned = true;
        return;
    }
    if (g_Previous)
        g_Previous(type, context, text);
}

size_t WithoutPadding(const unsigned char* p, size_t n)
{
    while (n > 0 && p[n - 1] == 0)
        --n;
    return n;
}

uint32_t BigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

bool HasPictureEnd(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || size == 0)
        return false;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        const size_t n = WithoutPadding(p, size);
        return n >= 4 && p[n - 2] == 0xFF && p[n - 1] == 0xD9;
    }
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(p, kPng, 8) == 0) {
        // Chunk by chunk: an IEND that is only a few bytes inside some chunk's data is not it.
        size_t at = 8;
        while (size - at >= 12) {
            const uint64_t length = BigEndian32(p + at);
            if (length > size - at - 12)
                return false;
            if (std::memcmp(p + at + 4, "IEND", 4) == 0)
                return true;
            at += 12 + size_t(length);
        }
        return false;
    }
    if (size >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) {
        const size_t n = WithoutPadding(p, size);
        return n > 6 && p[n - 1] == 0x3B;
    }
    return true;
}

gdi::BitmapPtr LoadWholeImageFromBuffer(const void* data, std::size_t size)
{
    if (!HasPictureEnd(data, size))
        return nullptr;
    static std::once_flag installed;
    std::call_once(installed, [] { g_Previous = qInstallMessageHandler(CatchDecoderWarnings); });
    t_Catching = true;
    t_Warned = false;
    gdi::BitmapPtr bitmap = LoadImageFromBuffer(data, size);
    t_Catching = false;
    return t_Warned ? nullptr : bitmap;
}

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
