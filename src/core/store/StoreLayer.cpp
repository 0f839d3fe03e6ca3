/*
 * Keeps the open account boxes in a map keyed by lower-cased name. open() builds a box from the
 * layer's directory, file system, codecs and notice sink; store() and close() find it again under
 * the same key. The directory must be set before the first open.
 */
#include "store/StoreLayer.h"

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "io/FileSystem.h"
#include "store/FrameFormat.h"

namespace pendrel {
namespace {

void printNotice(const QString &line)
{
    diagnostic(line);
}

} // namespace

StoreLayer::StoreLayer(std::shared_ptr<FileSystem> files)
    : _files(files ? std::move(files) : systemFileSystem()), _notices(printNotice)
{
}

StoreLayer::~StoreLayer() = default;

StoreLayer &StoreLayer::instance()
{
    static StoreLayer layer;
    return layer;
}

void StoreLayer::setDirectory(const QString &directory)
{
    _directory = directory;
    // "/data/" becomes "/data", while a lone "/" stays, since chopping it would leave an empty
    // directory, which open() refuses.
    if (_directory.size() > 1 && _directory.endsWith(QLatin1Char('/')))
        _directory.chop(1);
}

void StoreLayer::registerAdapter(std::shared_ptr<const RecordAdapter> adapter)
{
    _adapters.add(std::move(adapter));
}

void StoreLayer::setNoticeSink(NoticeSink sink)
{
    // An empty sink brings printNotice back, so _notices can be called at any time.
    _notices = sink ? std::move(sink) : NoticeSink(printNotice);
}

AccountBox &StoreLayer::open(const QString &name, const std::function<StoreFormat()> &chooseFormat,
                             StoreReading reading)
{
    // A hit needs no name check: the key passed fileNameOf() when it was added.
    if (const auto found = _stores.find(name.toLower()); found != _stores.end())
        return *found->second;

    if (_directory.isEmpty())
        throw StateError(QStringLiteral("The store directory is not set."));
    const QString lower = fileNameOf(name);
    auto box =
        AccountBox::open(lower, _directory, _files, _adapters, _notices, chooseFormat, reading);
    // Reached only once the box has opened, so a throw leaves the map as it was. The returned
    // reference lasts until close() erases the entry.
    return *_stores.emplace(lower, std::move(box)).first->second;
}

QString StoreLayer::fileNameOf(const QString &name)
{
    // The name becomes part of file names in the store directory.
    const QString lower = name.toLower();
    if (lower.isEmpty() || lower == QStringLiteral(".") || lower == QStringLiteral("..") ||
        lower.contains(QLatin1Char('/')) || lower.contains(QLatin1Char('\\')) ||
        lower.contains(QChar(0)))
        throw ArgumentError(QStringLiteral("\"%1\" cannot be the name of a store.").arg(name));
    return lower;
}

AccountBox &StoreLayer::store(const QString &name) const
{
    const auto found = _stores.find(name.toLower());
    if (found == _stores.end())
        throw StateError(QStringLiteral("The store \"%1\" is not open.").arg(name));
    return *found->second;
}

void StoreLayer::close(const QString &name)
{
    _stores.erase(name.toLower());
}

bool StoreLayer::hasAdapter(int typeId) const
{
    // The range test comes first because the cast would wrap: typeId 224 gives code 256, which
    // becomes 0 as a quint8.
    return typeId >= 0 && typeId <= frame::maxTypeId &&
           _adapters.forCode(static_cast<quint8>(frame::firstRecordCode + typeId)) != nullptr;
}

} // namespace pendrel
