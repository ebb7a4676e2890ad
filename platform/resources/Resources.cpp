/*
 * Finds files compiled into the program by a name that ignores ASCII case and may leave out the
 * extension. The first lookup or listing builds an index of everything below the root, and later
 * calls only read it. Lookups return views into the bytes that the index refers to or owns, so no
 * caller frees anything.
 */
#include "platform/resources/Resources.h"

#include <QByteArray>
#include <QDirIterator>
#include <QResource>
#include <QString>

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Where the build puts the files of resources/ (see platform/CMakeLists.txt).
constexpr const char* kRoot = ":/tolmo/";

struct Entry {
    std::string path;  // below resources/, as spelt in the tree
    QByteArray bytes;  // refers to the data compiled into the program, or owns a copy
};

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

struct Index {
    std::vector<Entry> entries;
    std::map<std::string, std::size_t> byName; // lower-case path, with and without extension

    Index()
    {
        const QString root = QString::fromLatin1(kRoot);
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        std::vector<QString> files;
        while (it.hasNext())
            files.push_back(it.next());
        // A fixed order decides which file wins a shared stem, and is also the order of
        // ListResources.
        std::sort(files.begin(), files.end());
        for (const QString& file : files) {
            QResource res(file);
            if (!res.isValid())
                continue;
            Entry e;
            e.path = file.mid(root.size()).toStdString();
            // Uncompressed data is used in place without a copy; compressed data has to be
            // unpacked into a buffer that the entry owns.
            if (res.compressionAlgorithm() == QResource::NoCompression)
                e.bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(res.data()), qsizetype(res.size()));
            else
                e.bytes = res.uncompressedData();
            entries.push_back(std::move(e));
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string key = Lower(entries[i].path);
            // emplace keeps a name that is already there. "Icons/Open.png" is entered as
            // "icons/open.png" and "icons/open".
            byName.emplace(key, i);
            const std::size_t slash = key.rfind('/');
            const std::size_t dot = key.rfind('.');
            // The dot must lie in the file name and not be its first character below a directory:
            // "v1.2/readme" and "icons/.list" get no short name.
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
                byName.emplace(key.substr(0, dot), i); // the first of equal stems wins
        }
    }
};

const Index& GetIndex()
{
    // Built once, even when threads call together, and never changed afterwards, so reading needs
    // no lock and returned spans stay valid.
    static const Index index;
    return index;
}

} // namespace

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name)
{
    const Index& index = GetIndex();
    auto it = index.byName.find(Lower(name));
    if (it == index.byName.end())
        return std::nullopt;
    const QByteArray& bytes = index.entries[it->second].bytes;
    // An empty file gives an empty span, which differs from the nullopt of an unknown name.
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         std::size_t(bytes.size()));
}

std::vector<std::string> ListResources()
{
    std::vector<std::string> names;
    for (const Entry& e : GetIndex().entries)
        names.push_back(e.path);
    return names;
}

} // namespace platform
