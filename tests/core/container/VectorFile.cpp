/*
 * Turns text files of "name: value" lines into vectors of named fields and gives the values out as
 * text or bytes. readVectorFile gathers lines until a blank one or the end of the file closes a
 * vector; hex builds on text. Problems are recorded as non-fatal test failures, so callers go on
 * with an empty or partial result.
 */
#include "VectorFile.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace pendrel::test {

QString TestVector::text(const QString &name) const
{
    const auto found = fields.find(name);
    if (found == fields.end()) {
        ADD_FAILURE() << "vector has no field " << name.toStdString();
        return {};
    }
    return found->second;
}

QByteArray TestVector::hex(const QString &name) const
{
    QByteArray digits;
    for (QChar c : text(name))
        if (!c.isSpace())
            digits.append(c.toLatin1());
    // fromHex skips invalid characters silently, so they are caught here; a character beyond
    // Latin-1 has become 0 and fails too.
    const bool valid =
        digits.size() % 2 == 0 && std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        });
    if (!valid)
        ADD_FAILURE() << "field " << name.toStdString() << " is not hex";
    return QByteArray::fromHex(digits);
}

std::vector<TestVector> readVectorFile(const QString &relativePath)
{
    QFile file(QStringLiteral(PENDREL_TEST_DATA_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    std::vector<TestVector> vectors;
    TestVector current;
    const auto finish = [&] {
        // Keeps repeated blank lines from adding empty vectors.
        if (!current.fields.empty())
            vectors.push_back(std::move(current));
        current = {};
    };
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            finish();
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Refuses a missing colon (-1) and an empty name (0).
        if (colon <= 0) {
            ADD_FAILURE() << "not a 'name: value' line: " << line.toStdString();
            continue;
        }
        // Only the first colon splits; a repeated name overwrites its earlier value.
        current.fields[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed();
    }
    finish();
    return vectors;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace pendrel::test
