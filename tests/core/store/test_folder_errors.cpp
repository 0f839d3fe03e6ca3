// Opening a store in folders the user may not change: the error names the
// system's reason for the step that failed.

#include "StoreTestSupport.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace pendrel::test {
namespace {

using StoreFolderErrors = StoreFixture;

TEST_F(StoreFolderErrors, AnUnwritableFolderIsReportedWithItsReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const QString parent = QFileInfo(databaseDir()).path();
    const auto reasonOf = [this] {
        try {
            restart();
            openBox();
        } catch (const IoError &error) {
            return error.message();
        }
        return QStringLiteral("<opened>");
    };

    // The store folder cannot be created ...
    ASSERT_TRUE(QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString creating = reasonOf();
    // ... or exists, but its files cannot be created.
    ASSERT_TRUE(QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    QDir().mkpath(databaseDir());
    ASSERT_TRUE(
        QFile::setPermissions(databaseDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString opening = reasonOf();
    QFile::setPermissions(databaseDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(creating.startsWith(QStringLiteral("Could not create the folder ") + databaseDir()))
        << creating.toStdString();
    EXPECT_TRUE(creating.endsWith(QStringLiteral(": Permission denied"))) << creating.toStdString();
    EXPECT_TRUE(opening.endsWith(QStringLiteral(": Permission denied"))) << opening.toStdString();
}

} // namespace
} // namespace pendrel::test
