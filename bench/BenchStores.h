#pragma once
// What the store benchmarks share: a scratch folder on the disk real stores
// live on, and a store layer with the account codec pointed at a folder.

#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace pendrel::bench {

// A temporary folder under the build tree (not /tmp, which may be memory),
// removed when the program ends.
inline QString benchFolder()
{
    static QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
    return folder.path();
}

inline std::unique_ptr<StoreLayer> freshLayer(const QString &directory)
{
    auto layer = std::make_unique<StoreLayer>();
    layer->setDirectory(directory);
    layer->registerAdapter(std::make_shared<OTPCollectionAdapter>());
    return layer;
}

} // namespace pendrel::bench
