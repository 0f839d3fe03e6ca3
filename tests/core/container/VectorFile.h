#pragma once
// Reader of the RNCryptor test-vector files (tests/data/rncryptor-v3): "#"
// starts a comment line, blank lines separate vectors, each line is
// "name: value", and hex values may contain spaces.

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace pendrel::test {

struct TestVector {
    std::map<QString, QString> fields;

    // The trimmed text after "name:"; fails the test when it is missing.
    QString text(const QString &name) const;
    // The value as hex with its white space removed; fails the test when it
    // is missing or not hex.
    QByteArray hex(const QString &name) const;
    QString title() const { return text(QStringLiteral("title")); }
};

// All vectors of a file under PENDREL_TEST_DATA_DIR, e.g. "rncryptor-v3/password".
std::vector<TestVector> readVectorFile(const QString &relativePath);

bool isAscii(const QString &text);

} // namespace pendrel::test
